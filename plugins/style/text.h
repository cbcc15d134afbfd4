// Character helpers of the style engine over UTF-8 text (the shared ones live in plugins/util.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plugins::style {

// The scanner's separators: Unicode White_Space without U+0085, plus U+FEFF.
bool is_scan_whitespace(char32_t c);

std::size_t count_scalars(std::string_view text);

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alphanumeric(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
// A non-empty run of ASCII digits.
bool all_digits(std::string_view text);
// How a CSS tokenizer reads a text that has to stay inside one rule: a backslash escapes the next
// character and a quoted text runs to its closing quote.
struct CssShape {
  bool sealed = true;           // brackets closed in order, quotes closed, no backslash left over
  bool comment_marker = false;  // "/*" or "*/" outside quoted texts and escapes
  bool block_break = false;     // "{", "}" or ";" outside quoted texts and escapes
};
CssShape css_shape(std::string_view text);

// Replaces every "&" with `with`.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with);

}  // namespace plugins::style
