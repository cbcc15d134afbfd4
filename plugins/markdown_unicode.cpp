/*
 * Decodes and encodes UTF-8, and builds trimming, counting, character classes and lower-casing on
 * top of that. decode_at is the base: it consumes at least one byte and reads a malformed one as
 * U+FFFD of length 1, so the scanning loops end on malformed input too. Backward scans step to a
 * possible lead byte, decode from there and check that the character ends where they began. The
 * functions keep no state, and the trimming ones return views into the caller's text.
 */
#include "plugins/markdown_unicode.h"

#include <algorithm>
#include <cstdint>

namespace plugins::markdown::detail {
namespace {

struct CodeRange {
  char32_t first, last;
};
struct LowerPair {
  char32_t from, to;
};
struct LowerMulti {
  char32_t from;
  const char* to;
};

#include "plugins/markdown_unicode_tables.inc"

template <std::size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t cp) {
  // Needs a table sorted by first and free of overlaps, since just the last range starting at or
  // before cp is tested.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != std::begin(table) && cp <= (it - 1)->last;
}

bool is_cased(char32_t cp) { return in_ranges(kCased, cp); }
bool is_case_ignorable(char32_t cp) { return in_ranges(kCaseIgnorable, cp); }

}  // namespace

char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    *len = 1;
    return b;
  }
  // The lead byte gives the length. 0x80 to 0xBF are continuation bytes and give 0, and a lead
  // byte above 0xF4 would pass U+10FFFF; the size test keeps the loop below inside s.
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || b > 0xF4 || i + n > s.size()) {
    *len = 1;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for n of 2, 3 or 4. E2 82
  // AC gives 0x2, then 0x82, then 0x20AC.
  char32_t cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    // The length is 1 and not k, so the byte that broke the sequence is decoded afresh as a
    // possible start.
    if ((c & 0xC0) != 0x80) {
      *len = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Smallest code point for each length, indexed by n; it rejects overlong forms such as C0 80,
  // which would decode to 0 from two bytes.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *len = 1;
    return 0xFFFD;
  }
  *len = n;
  return cp;
}

char32_t decode_before(std::string_view s, std::size_t i) {
  std::size_t j = i - 1;
  std::size_t steps = 0;
  while (j > 0 && steps < 3 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) {
    --j;
    ++steps;
  }
  std::size_t len = 0;
  char32_t cp = decode_at(s, j, &len);
  if (j + len != i) return 0xFFFD;
  return cp;
}

// Expects a code point up to U+10FFFF that is no surrogate, as neither is checked. U+00E9 takes
// the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The zero width space U+200B falls just past the 0x2000 to 0x200A range and does not count.
bool is_unicode_whitespace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_unicode_punctuation(char32_t cp) {
  if (cp < 0x80) return is_ascii_punctuation(cp);
  return in_ranges(kPunctuation, cp);
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 0;
    if (!is_unicode_whitespace(decode_at(s, i, &len))) break;
    i += len;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t j = s.size();
  while (j > 0) {
    auto b = static_cast<unsigned char>(s[j - 1]);
    if (b < 0x80) {
      if (!is_unicode_whitespace(b)) break;
      --j;
      continue;
    }
    // Walks back over at most three continuation bytes. For "a" and a no-break space (61 C2 A0), k
    // stops at 1, the length 2 reaches j = 3, and the cut moves to 1.
    std::size_t k = j - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && j - k < 4) --k;
    std::size_t len = 0;
    char32_t cp = decode_at(s, k, &len);
    if (k + len != j || !is_unicode_whitespace(cp)) break;
    j = k;
  }
  return s.substr(0, j);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string_view trim_end_blanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string to_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = decode_at(s, i, &len);
    if (cp == 0x3A3) {
      // Capital sigma is final (ς) after a cased letter and not before one, case-ignorable
      // characters being skipped on both sides.
      bool before = false;
      for (std::size_t j = i; j > 0;) {
        std::size_t k = j - 1;
        while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && j - k < 4) --k;
        std::size_t plen = 0;
        char32_t p = decode_at(s, k, &plen);
        // A sequence that does not end at j leaves a stray byte there, treated as U+FFFD so that
        // it is not mistaken for the character before it.
        if (k + plen != j) p = 0xFFFD;
        j = k;
        if (is_case_ignorable(p)) continue;
        before = is_cased(p);
        break;
      }
      bool after = false;
      for (std::size_t j = i + len; j < s.size();) {
        std::size_t nlen = 0;
        char32_t n = decode_at(s, j, &nlen);
        j += nlen;
        if (is_case_ignorable(n)) continue;
        after = is_cased(n);
        break;
      }
      append_utf8(out, before && !after ? 0x3C2 : 0x3C3);
      i += len;
      continue;
    }
    // Needs kLower sorted by from. kLowerMulti is searched only when kLower has no entry.
    auto it = std::lower_bound(std::begin(kLower), std::end(kLower), cp,
                               [](const LowerPair& p, char32_t c) { return p.from < c; });
    if (it != std::end(kLower) && it->from == cp) {
      append_utf8(out, it->to);
    } else {
      bool multi = false;
      for (const auto& m : kLowerMulti) {
        if (m.from == cp) {
          out += m.to;
          multi = true;
          break;
        }
      }
      if (!multi) out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    decode_at(s, i, &len);
    i += len;
    ++n;
  }
  return n;
}

// The cut falls between characters, and a text shorter than n comes back whole.
std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) {
    std::size_t len = 0;
    decode_at(s, i, &len);
    i += len;
  }
  return s.substr(0, i);
}

}  // namespace plugins::markdown::detail
