// Byte-level text helpers shared by the servers and the optimisation pass: UTF-8 repair for
// display and ASCII-only case folding (names, tags and extensions are ASCII by definition).
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);

}  // namespace engine
