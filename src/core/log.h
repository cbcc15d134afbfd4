// The console logger: "[Orvane] PID  - MM/DD/YYYY, h:mm:ss AM   LEVEL [Tag] message".
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace engine {

// The tag of every line the build and its steps write (the minifiers and the optimisation pass too).
inline constexpr std::string_view kBuildTag = "Build";

enum class LogLevel { Error = 0, Warn = 1, Log = 2, Debug = 3 };

void log_info(std::string_view tag, std::string message);
void log_warn(std::string_view tag, std::string message);
void log_error(std::string_view tag, std::string message);
void log_debug(std::string_view tag, std::string message);
void log_info_text(std::string_view tag, std::string_view message);
void log_error_text(std::string_view tag, std::string_view message);
void log_loader_error(std::string_view message);
// One error line per non-blank line of `text`, each as it stands (leading blanks kept).
void log_error_lines(std::string_view tag, std::string_view text);

bool log_enabled(LogLevel level);
// Threshold 0..4 from an ORVANE_LOG_LEVEL value (null: unset).
int log_threshold_from(const char* value);
// "MM/DD/YYYY, h:mm:ss AM" of a broken-down time.
std::string log_timestamp(const std::tm& t);
std::string format_log_line(LogLevel level, std::string_view tag, std::string_view message,
                            std::string_view timestamp, long pid, bool colour);

}  // namespace engine
