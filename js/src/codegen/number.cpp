#include "js/src/codegen/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace js::codegen {

void append_number(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (std::isinf(value)) {
    out += "1e999";
    return;
  }
  if (value == 0) {
    out.push_back('0');
    return;
  }
  if (value < 9007199254740992.0 && value == std::floor(value)) {
    // Below 2^53 every integer is a double and its neighbours lie a whole unit away, so its
    // shortest round-trip digits are its own: the common case, without the scientific detour.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(value));
    std::string_view all(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t zeros = 0;
    while (all[all.size() - 1 - zeros] == '0') ++zeros;
    std::string suffix = zeros ? "e" + std::to_string(zeros) : std::string();
    if (all.size() - zeros + suffix.size() < all.size()) {
      out.append(all.substr(0, all.size() - zeros));
      out += suffix;
    } else {
      out.append(all);
    }
    return;
  }
  // Shortest round-trip digits, read back out of the scientific form "d.ddde±x".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp10 = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int n = static_cast<int>(digits.size());

  // Decimal form: digits with the point placed by the exponent.
  std::string decimal;
  if (exp10 >= n - 1) {
    decimal = digits;
    decimal.append(static_cast<std::size_t>(exp10 - (n - 1)), '0');
  } else if (exp10 >= 0) {
    decimal = digits.substr(0, static_cast<std::size_t>(exp10 + 1));
    decimal.push_back('.');
    decimal += digits.substr(static_cast<std::size_t>(exp10 + 1));
  } else {
    decimal = ".";
    decimal.append(static_cast<std::size_t>(-exp10 - 1), '0');
    decimal += digits;
  }
  // Exponent form with an integer mantissa: "15e-8" rather than "1.5e-7".
  std::string exponent = digits;
  int shifted = exp10 - (n - 1);
  if (shifted != 0) {
    exponent.push_back('e');
    exponent += std::to_string(shifted);
  }
  out += exponent.size() < decimal.size() ? exponent : decimal;
}

}  // namespace js::codegen
