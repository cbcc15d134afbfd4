/*
 * Bytes are repaired, escaped, folded or compared here without regard to the locale. Each function
 * reads a view and returns a new string or a verdict, and no changing state is shared, so calls
 * can be made in any order.
 */
#include "src/core/text.h"

#include <algorithm>

namespace engine {
namespace {

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) { out.push_back(static_cast<char>(c)); ++i; continue; }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // A lead byte that fits none of these, such as 0x80, 0xC0 or 0xF5, leaves len at 0. The
    // narrowed second-byte ranges bar overlong forms, surrogates and values above U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    if (len == 0) { out += kReplacement; ++i; continue; }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned char b = p[i + k];
      bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
    }
    if (k == len) {
      out.append(s.substr(i, len));
    } else {
      out += kReplacement;  // one replacement per maximal invalid prefix
    }
    // After a bad sequence the byte that broke it is read again as a start: E2 82 41 gives one
    // replacement, then "A".
    i += k;
  }
  return out;
}

std::string printable(std::string_view text, bool keep_line_feeds) {
  auto escaped = [keep_line_feeds](char ch) {
    // The cast comes first because, where char is signed, bytes from 0x80 up would be negative and
    // count as control bytes.
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 && c != '\t' && !(keep_line_feeds && c == '\n');
  };
  if (std::none_of(text.begin(), text.end(), escaped)) return std::string(text);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 16);
  for (char ch : text) {
    if (!escaped(ch)) {
      out += ch;
      continue;
    }
    auto c = static_cast<unsigned char>(ch);
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace engine
