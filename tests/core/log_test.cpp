/*
 * Pins the log line: its layout, clock, threshold and treatment of unusual bytes. Formatting is
 * checked through functions that take time, process number and colour as arguments, so the results
 * are fixed; the printing functions are checked by capturing the error stream.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "src/core/log.h"
#include "src/core/text.h"

using namespace engine;

namespace {

std::tm at(int hour, int min, int sec) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so this is 2 January 2026 and the output
  // "01/02/2026" has the month first.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

}  // namespace

TEST(Logger, LineLayoutPlainAndColoured) {
  // The level is right-aligned to 7 characters after one space, so LOG follows five spaces and
  // ERROR three.
  EXPECT_EQ(format_log_line(LogLevel::Log, "Build", "done in 3 ms", "01/02/2026, 9:05:07 AM", 4242, false),
            "[Orvane] 4242  - 01/02/2026, 9:05:07 AM     LOG [Build] done in 3 ms");
  EXPECT_EQ(format_log_line(LogLevel::Error, "Engine", "x", "T", 1, false), "[Orvane] 1  - T   ERROR [Engine] x");
  EXPECT_EQ(format_log_line(LogLevel::Warn, "Build", "x", "T", 1, false), "[Orvane] 1  - T    WARN [Build] x");
  EXPECT_EQ(format_log_line(LogLevel::Debug, "Dev", "x", "T", 1, false), "[Orvane] 1  - T   DEBUG [Dev] x");
  // The padding sits inside the colour codes, or it would be counted wrongly. The message takes
  // the level's colour, and every coloured part ends in its own reset.
  EXPECT_EQ(format_log_line(LogLevel::Error, "Build", "bad", "T", 7, true),
            "\x1b[90m[Orvane] 7  - T\x1b[0m \x1b[31m  ERROR\x1b[0m \x1b[33m[Build] \x1b[0m\x1b[31mbad\x1b[0m");
}

// Hours 0 and 12 both show as 12. The hour has no leading zero, unlike minutes and seconds.
TEST(Logger, TwelveHourClock) {
  struct Case {
    int h, m, s;
    const char* want;
  } cases[] = {
      {0, 30, 0, "01/02/2026, 12:30:00 AM"}, {12, 5, 0, "01/02/2026, 12:05:00 PM"},
      {13, 0, 0, "01/02/2026, 1:00:00 PM"},  {9, 7, 3, "01/02/2026, 9:07:03 AM"},
      {23, 59, 59, "01/02/2026, 11:59:59 PM"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_timestamp(at(c.h, c.m, c.s)), c.want) << c.h << ":" << c.m;
}

// Outer blanks and case are ignored. Higher numbers let more through, from 0 for errors to 4 for
// verbose; an unknown word such as "info" gives the default, 2.
TEST(Logger, ThresholdFromEnvironmentValue) {
  struct Case {
    const char* value;
    int want;
  } cases[] = {
      {nullptr, 2}, {"", 2},     {"  ERROR \t", 0}, {"Warn", 1},  {"log", 2},
      {"debug", 3}, {"VERBOSE", 4}, {"info", 2},     {"err or", 2}, {"\xff", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(log_threshold_from(c.value), c.want) << (c.value ? c.value : "(unset)");
}

TEST(Logger, ErrorLinesSkipBlankLinesAndKeepIndent) {
  testing::internal::CaptureStderr();
  // Of the four lines, the empty one and the one of spaces are dropped, and the first loses its
  // carriage return.
  log_error_lines("Build", "app.js:3:5: error: unexpected token\r\n\n   \n  at line two\n");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("[Build] app.js:3:5: error: unexpected token\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[Build]   at line two\n"), std::string::npos) << err;

  // Only log_error_lines splits: a message with a line feed is one call, one prefix.
  testing::internal::CaptureStderr();
  log_error("Build", "one\ntwo");
  err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.ends_with("[Build] one\ntwo\n")) << err;
  // First and last occurrence coincide, so the prefix appears once.
  EXPECT_EQ(err.find("[Orvane]"), err.rfind("[Orvane]"));
}

// Values from input are shown with JSON's escapes; tab and ordinary text stay as they are.
TEST(Logger, ControlBytesAreShownAsEscapes) {
  using namespace std::literals;
  // The sv suffix keeps the length, so the text runs on past the zero byte; a plain literal would
  // end at "a". Byte 0x7F is not escaped.
  EXPECT_EQ(printable("a\0b\x1b[31m\r\n\x1f\x7f\tz \xC3\xA9"sv), "a\\u0000b\\u001b[31m\\u000d\\u000a\\u001f\x7f\tz \xC3\xA9");
  EXPECT_EQ(printable("a\nb", true), "a\nb");
  EXPECT_EQ(printable("plain 'text' \\u0000"), "plain 'text' \\u0000");
  // The logger keeps its callers' line feeds (only log_error_lines splits) and escapes the rest.
  EXPECT_EQ(format_log_line(LogLevel::Error, "Build", "x\x1b]0;t\x07\ny\0"sv, "T", 1, false),
            "[Orvane] 1  - T   ERROR [Build] x\\u001b]0;t\\u0007\ny\\u0000");
}
