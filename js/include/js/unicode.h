#pragma once
// Unicode character properties from one table set (Unicode 15.0.0), shared by the whole program.
#include <cstdint>
#include <string>
#include <string_view>

namespace js::unicode {

inline constexpr std::string_view version = "15.0.0";

bool is_id_start(char32_t c);     // ID_Start
bool is_id_continue(char32_t c);  // ID_Continue
bool is_alphabetic(char32_t c);   // Alphabetic
bool is_numeric(char32_t c);      // General_Category Nd, Nl or No
bool is_white_space(char32_t c);  // White_Space
// ECMAScript white space: TAB, VT, FF, U+FEFF and every Zs character.
bool is_es_whitespace(char32_t c);
bool is_line_terminator(char32_t c);  // LF, CR, U+2028, U+2029
// Full lower-case mapping (SpecialCasing unconditional mappings included), appended as UTF-8.
void append_lower(char32_t c, std::string& out);
std::string to_lower(std::string_view utf8);

// Decodes one UTF-8 sequence at text[pos]: the code point and its length, or length 0 when the
// bytes there are not a valid sequence (overlong, surrogate, truncated, above U+10FFFF).
struct Decoded {
  char32_t cp;
  unsigned len;
};
Decoded decode_utf8(std::string_view text, std::size_t pos);
void append_utf8(char32_t c, std::string& out);

}  // namespace js::unicode
