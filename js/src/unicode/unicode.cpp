// Character properties over the generated range tables, and UTF-8 decoding.
#include "js/unicode.h"

#include <algorithm>
#include <string_view>

#include "js/src/unicode/tables.h"

namespace js::unicode {

// Finds the first range that starts after c; the one before it is then the only range that can
// hold c. The ranges must be sorted and must not overlap, and both ends are inclusive.
bool in_ranges(std::span<const Range> ranges, char32_t c) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != ranges.begin() && c <= (it - 1)->last;
}

bool is_id_start(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower case, and the unsigned subtraction wraps for
  // anything below 'a', so one comparison tests both alphabets. '$' and '_' are not accepted here.
  if (c < 0x80) return (c | 0x20) - 'a' < 26u;
  return in_ranges(kIdStart, c);
}

bool is_id_continue(char32_t c) {
  if (c < 0x80) return (c | 0x20) - 'a' < 26u || c - '0' < 10u || c == '_';
  return in_ranges(kIdContinue, c);
}

bool is_alphabetic(char32_t c) { return in_ranges(kAlphabetic, c); }
bool is_numeric(char32_t c) { return in_ranges(kNumeric, c); }
bool is_white_space(char32_t c) { return in_ranges(kWhiteSpace, c); }

bool is_es_whitespace(char32_t c) {
  if (c == '\t' || c == '\v' || c == '\f' || c == ' ' || c == 0xA0 || c == 0xFEFF) return true;
  // The lower bound spares most text the search: the space separators below U+1680, the plain and
  // the no-break space, have been matched already.
  return c >= 0x1680 && in_ranges(kSpaceSeparator, c);
}

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

void append_lower(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c - 'A' < 26u ? c + 32 : c);
    return;
  }
  // Needs kLower sorted by cp. The mapping is a string, so one code point may become several;
  // without an entry the code point is copied as it is.
  auto it = std::lower_bound(std::begin(kLower), std::end(kLower), c,
                             [](const LowerMapping& m, char32_t v) { return m.cp < v; });
  if (it != std::end(kLower) && it->cp == c)
    out += it->lower;
  else
    append_utf8(c, out);
}

std::string to_lower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    Decoded d = decode_utf8(utf8, i);
    // One malformed byte gives one U+FFFD and decoding resumes at the next byte, which also
    // guarantees progress, as a zero length would loop forever.
    if (d.len == 0) {
      append_utf8(0xFFFD, out);
      ++i;
      continue;
    }
    append_lower(d.cp, out);
    i += d.len;
  }
  return out;
}

Decoded decode_utf8(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (pos >= text.size()) return {0, 0};
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t left = text.size() - pos;
  auto cont = [&](std::size_t i) { return i < left && (byte(pos + i) & 0xC0) == 0x80; };
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. A length of
  // 0 means malformed input or a position at the end.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return {0, 0};
    return {char32_t((b0 & 0x1F) << 6 | (byte(pos + 1) & 0x3F)), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return {0, 0};
    // For E2 82 AC this is 0x2000 | 0x80 | 0x2C = U+20AC.
    char32_t c = (b0 & 0x0F) << 12 | (byte(pos + 1) & 0x3F) << 6 | (byte(pos + 2) & 0x3F);
    // Rejects overlong forms and the surrogates, which are not valid in UTF-8.
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return {0, 0};
    char32_t c = (b0 & 0x07) << 18 | (byte(pos + 1) & 0x3F) << 12 | (byte(pos + 2) & 0x3F) << 6 |
                 (byte(pos + 3) & 0x3F);
    // The lead byte F4 can still reach beyond U+10FFFF, so the upper limit needs its own test.
    if (c < 0x10000 || c > 0x10FFFF) return {0, 0};
    return {c, 4};
  }
  return {0, 0};
}

// Picks the shortest form by magnitude and does not validate: the caller must pass a real code
// point and no surrogate.
void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_known_property_value(std::span<const std::string_view> names, std::string_view name) {
  return std::binary_search(names.begin(), names.end(), name);
}

}  // namespace js::unicode
