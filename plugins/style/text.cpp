#include "plugins/style/text.h"
#include "plugins/util.h"

namespace plugins::style {

bool is_scan_whitespace(char32_t c) { return (c != 0x85 && plugins::is_unicode_space(c)) || c == 0xFEFF; }

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  for (char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_ascii_digit(c)) return false;
  return true;
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  out.reserve(text.size() + with.size());
  std::size_t pos = 0;
  while (true) {
    auto hit = text.find(what, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(with);
    pos = hit + what.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace plugins::style
