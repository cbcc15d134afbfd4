/*
 * Classifies, counts, cuts and lower-cases UTF-8 text one character at a time. The code point
 * tables come from the included table file; in_ranges and to_lower search them by bisection and
 * depend on their order. decode_at reports how many bytes a character takes, and the forward loops
 * advance by that length. Backward steps look for a lead byte, decode from it and check that the
 * character ends where the step began. Nothing is kept between calls.
 */
#include "plugins/markdown/markdown_unicode.h"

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
// The result is a null-terminated string appended as it stands, for a mapping that does not fit
// the single code point of LowerPair.
struct LowerMulti {
  char32_t from;
  const char* to;
};

#include "plugins/markdown/markdown_unicode_tables.inc"

template <std::size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t cp) {
  // upper_bound finds the first range starting after cp, so only the range before it can contain
  // cp. This needs a table sorted by first with no overlaps; with ranges 10-20 and 30-40, 25 is
  // tested against 10-20 and fails.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != std::begin(table) && cp <= (it - 1)->last;
}

bool is_cased(char32_t cp) { return in_ranges(kCased, cp); }
bool is_case_ignorable(char32_t cp) { return in_ranges(kCaseIgnorable, cp); }

}  // namespace

char32_t decode_before(std::string_view s, std::size_t i) {
  std::size_t j = i - 1;
  std::size_t steps = 0;
  while (j > 0 && steps < 3 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) {
    --j;
    ++steps;
  }
  std::size_t len = 0;
  char32_t cp = decode_at(s, j, &len);
  // The character must end exactly at i. For "a" followed by a stray 0x80, the walk lands on "a",
  // whose length 1 stops short of i = 2, so the stray byte reads as U+FFFD.
  if (j + len != i) return 0xFFFD;
  return cp;
}

bool is_unicode_punctuation(char32_t cp) {
  if (cp < 0x80) return is_ascii_punctuation(cp);
  return in_ranges(kPunctuation, cp);
}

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
      // ΟΔΟΣ ends in ς, while a Σ alone or before a cased letter gives σ.
      append_utf8(out, before && !after ? 0x3C2 : 0x3C3);
      i += len;
      continue;
    }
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
      // Copies the source bytes and not cp, so a malformed byte stays as it was instead of turning
      // into an encoded U+FFFD.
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
