// Byte-level text helpers shared by the servers and the optimisation pass: UTF-8 repair for
// display, control bytes made visible for logs, and ASCII-only case folding (names, tags and
// extensions are ASCII by definition).
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// The text with every C0 control byte but tab written as a "\u001b"-style escape, so that a
// value quoted in a log line stays text and cannot start a line of its own. The logger keeps
// line feeds (`keep_line_feeds`): its own multi-line messages are the callers' to split.
std::string printable(std::string_view text, bool keep_line_feeds = false);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);

}  // namespace engine
