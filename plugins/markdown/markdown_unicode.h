// Character-level helpers of the markdown engine: UTF-8 stepping, the Unicode classes it tests
// (White_Space, punctuation and symbols) and full lower-casing. Internal to plugins/markdown*.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plugins/util.h"

namespace plugins::markdown::detail {

// The character starting at byte `i` and its length in bytes (a malformed byte reads as U+FFFD of
// length 1).
inline char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) {
  std::size_t j = i;
  char32_t cp = next_code_point(s, j);
  *len = j - i;
  return cp;
}
// The character that ends just before byte `i` (i > 0).
char32_t decode_before(std::string_view s, std::size_t i);
// General category P* or S*.
bool is_unicode_punctuation(char32_t cp);
inline bool is_ascii_punctuation(char32_t c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
inline bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline bool is_tag_name_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_'; }

// Trailing spaces and tabs only.
std::string_view trim_end_blanks(std::string_view s);

// The work counter of the inline renderers of this thread (characters and pieces visited).
std::size_t& inline_step_counter();

// Full Unicode lower-casing, with the final-sigma rule.
std::string to_lower(std::string_view s);

// Number of characters (code points) of a UTF-8 text, and its first `n` characters.
std::size_t char_count(std::string_view s);
std::string_view first_chars(std::string_view s, std::size_t n);

// Length of the entity reference "&name;", "&#digits;" or "&#xhex;" starting at byte `i`
// (which holds "&"), or 0 when none starts there.
std::size_t entity_length(std::string_view s, std::size_t i);

}  // namespace plugins::markdown::detail
