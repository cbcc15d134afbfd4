// Temporary: escape_html and format_number until the shared plugin helpers land.
#pragma once
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace plugins {
// Both quote characters are escaped along with the markup ones, so the result fits inside an
// attribute in either quote style as well as in text.
inline std::string escape_html(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#x27;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}
inline std::string format_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[512];
  if (v == std::trunc(v) && std::fabs(v) < 1e21) {
    // Passing 0.0 for a zero drops its sign, so -0.0 prints as "0".
    auto r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v, std::chars_format::fixed, 0);
    return std::string(buf, r.ptr);
  }
  // Gives the shortest digits that read back as v, without an exponent: 0.1 prints as "0.1".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}
}  // namespace plugins
