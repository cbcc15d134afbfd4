// Character helpers of the style engine over UTF-8 text: whitespace classes, trimming, counting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plugins::style {

// Decodes the scalar at `i` (the text is valid UTF-8) and advances `i` past it.
char32_t next_scalar(std::string_view text, std::size_t& i);

// Unicode White_Space.
bool is_unicode_whitespace(char32_t c);
// The scanner's separators: White_Space without U+0085, plus U+FEFF.
bool is_scan_whitespace(char32_t c);

std::size_t count_scalars(std::string_view text);
// Trims Unicode White_Space at both ends.
std::string_view trim_unicode(std::string_view text);

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alphanumeric(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
// A non-empty run of ASCII digits.
bool all_digits(std::string_view text);
// Replaces every "&" with `with`.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with);

}  // namespace plugins::style
