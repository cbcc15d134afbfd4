/*
 * Turns a WTF-8 string value into a double-quoted JavaScript literal, copying plain stretches as
 * whole runs and breaking a run only where an escape has to be written.
 */
#include "js/src/codegen/quote.h"

namespace js::codegen {

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  std::size_t run = 0;
  // Copies the bytes waiting since `run` up to i, then starts the next run after the `skip` bytes
  // that the escape replaces.
  auto flush = [&](std::size_t i, std::size_t skip) {
    out.append(s.data() + run, i - run);
    run = i + skip;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') continue;
    if (c < 0x80) {
      flush(i, 1);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case 0:
          // "\0" followed by a digit would read as a legacy octal escape.
          out += (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') ? "\\x00" : "\\0";
          break;
        default:
          // Other controls and DEL take two hex digits: byte 0x1B becomes `\x1B`.
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
      }
      continue;
    }
    // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9.
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      flush(i, 3);
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    // A lone surrogate in WTF-8: ED A0..BF xx.
    if (c == 0xED && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
      unsigned cp = 0xD000 | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                    (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      flush(i, 3);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 15]);
      i += 2;
    }
  }
  // Other non-ASCII bytes never broke the run, so they are copied here or by the next flush.
  flush(s.size(), 0);
  out.push_back('"');
}

}  // namespace js::codegen
