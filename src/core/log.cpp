/*
 * Messages are filtered by level, stamped, formatted and written to the console as whole lines.
 * Calls that write a message end in log_text, which asks log_enabled first, builds the line with
 * format_log_line and writes it under the stream's lock. Errors go to stderr and the other levels
 * to stdout. The threshold and the two terminal checks are worked out once, on first use, and kept
 * for the life of the process.
 */
#include "src/core/log.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "src/core/text.h"

namespace engine {
namespace {

// The field needed is the lowest threshold at which the level is written. The labels are padded to
// seven characters so that what follows them lines up.
struct LevelInfo {
  int needed;
  const char* label;
  const char* colour;
};

LevelInfo info(LogLevel l) {
  switch (l) {
    case LogLevel::Error: return {0, "  ERROR", "\x1b[31m"};
    case LogLevel::Warn: return {1, "   WARN", "\x1b[33m"};
    case LogLevel::Log: return {2, "    LOG", "\x1b[32m"};
    case LogLevel::Debug: return {3, "  DEBUG", "\x1b[35m"};
  }
  return {2, "    LOG", "\x1b[32m"};
}

int log_level() {
  static const int t = log_threshold_from(std::getenv("ORVANE_LOG_LEVEL"));
  return t;
}

bool stdout_is_terminal() {
  static const bool out = isatty(STDOUT_FILENO);
  return out;
}

bool stderr_is_terminal() {
  static const bool err = isatty(STDERR_FILENO);
  return err;
}

// Local time, or UTC from the system clock when the time or its local form cannot be had; a clock
// before the epoch counts as 0.
std::string now_stamp() {
  std::time_t secs = std::time(nullptr);
  std::tm t{};
  if (secs == static_cast<std::time_t>(-1) || !localtime_r(&secs, &t)) {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    long long s = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
    std::time_t ts = static_cast<std::time_t>(s);
    gmtime_r(&ts, &t);
  }
  return log_timestamp(t);
}

void log_text(LogLevel level, std::string_view tag, std::string_view message) {
  if (!log_enabled(level)) return;
  // Colour follows the stream the line goes to, so redirecting stdout alone leaves errors coloured
  // on a terminal.
  bool colour = level == LogLevel::Error ? stderr_is_terminal() : stdout_is_terminal();
  std::string line = format_log_line(level, tag, message, now_stamp(), static_cast<long>(getpid()), colour);
  line += '\n';
  FILE* stream = level == LogLevel::Error ? stderr : stdout;
  // One locked write per line, so lines of different threads never interleave.
  flockfile(stream);
  // The stream lock is recursive, so these calls may take it again. Flushing inside it sends the
  // line out before another thread can write.
  fwrite(line.data(), 1, line.size(), stream);
  fflush(stream);
  funlockfile(stream);
}

void log_message(LogLevel level, std::string_view tag, std::string message) { log_text(level, tag, message); }

}  // namespace

// Case and outer blanks do not count: " WARN " gives 1. An empty or unknown word gives 2, the same
// as an unset variable.
int log_threshold_from(const char* value) {
  if (!value) return 2;
  std::string_view v(value);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  std::string low(v);
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (low == "error") return 0;
  if (low == "warn") return 1;
  if (low == "log") return 2;
  if (low == "debug") return 3;
  if (low == "verbose") return 4;
  return 2;
}

// At the default threshold 2, Log (needs 2) passes and Debug (needs 3) does not.
bool log_enabled(LogLevel level) { return log_level() >= info(level).needed; }

std::string log_timestamp(const std::tm& t) {
  // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
  int h = t.tm_hour % 12;
  if (h == 0) h = 12;
  return fmt::format("{:02}/{:02}/{}, {}:{:02}:{:02} {}", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, h, t.tm_min,
                     t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
}

std::string format_log_line(LogLevel level, std::string_view tag, std::string_view message,
                            std::string_view timestamp, long pid, bool colour) {
  auto li = info(level);
  // Control bytes from file names or configuration must not reach the terminal as such.
  const std::string shown = printable(message, true);
  // The view now points into shown, which must live until the line is formatted.
  message = shown;
  if (!colour) return fmt::format("[Orvane] {}  - {} {} [{}] {}", pid, timestamp, li.label, tag, message);
  constexpr const char* grey = "\x1b[90m";
  constexpr const char* reset = "\x1b[0m";
  constexpr const char* yellow = "\x1b[33m";
  return fmt::format("{}[Orvane] {}  - {}{} {}{}{} {}[{}] {}{}{}{}", grey, pid, timestamp, reset, li.colour, li.label,
                     reset, yellow, tag, reset, li.colour, message, reset);
}

void log_info(std::string_view tag, std::string message) { log_message(LogLevel::Log, tag, std::move(message)); }
void log_warn(std::string_view tag, std::string message) { log_message(LogLevel::Warn, tag, std::move(message)); }
void log_error(std::string_view tag, std::string message) { log_message(LogLevel::Error, tag, std::move(message)); }
void log_debug(std::string_view tag, std::string message) { log_message(LogLevel::Debug, tag, std::move(message)); }
void log_info_text(std::string_view tag, std::string_view message) { log_text(LogLevel::Log, tag, message); }
void log_error_text(std::string_view tag, std::string_view message) { log_text(LogLevel::Error, tag, message); }
void log_loader_error(std::string_view message) { log_text(LogLevel::Error, "Loader", message); }

void log_error_lines(std::string_view tag, std::string_view text) {
  size_t start = 0;
  // A text ending in a line feed gets one last pass with an empty line, which is skipped as blank.
  // "a\r\n\n  b" logs "a" and "  b".
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t\r\n\v\f") != std::string_view::npos) log_error_text(tag, line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace engine
