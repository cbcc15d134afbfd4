/*
 * Answers small questions about UTF-8 text and does literal replacement. The functions share no
 * state and work byte by byte, except the whitespace test, which takes a decoded character.
 * css_shape does the most: one pass that tracks escapes, quotes and open brackets.
 */
#include "plugins/style/text.h"
#include "plugins/util.h"

namespace plugins::style {

bool is_scan_whitespace(char32_t c) { return (c != 0x85 && plugins::is_unicode_space(c)) || c == 0xFEFF; }

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once, at its
  // first byte: "é" is C3 A9 and counts as 1.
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

CssShape css_shape(std::string_view text) {
  CssShape shape;
  std::string closers;  // the closing brackets still owed, innermost last
  char quote = 0;
  auto is_newline = [](char c) { return c == '\n' || c == '\r' || c == '\f'; };
  // Flags are set during the scan and not reset, so one offence anywhere decides the result.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      // Inside a quoted text an escaped line break continues the text; outside it is no escape.
      if (i + 1 == text.size() || (!quote && is_newline(text[i + 1]))) shape.sealed = false;
      // The escaped character is stepped over, so "\)" closes nothing. For a multi-byte character
      // this skips just the first byte; the remaining ones match no case below.
      ++i;
      continue;
    }
    if (quote) {
      if (c == quote) quote = 0;
      else if (is_newline(c)) shape.sealed = false;
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '(':
        closers.push_back(')');
        break;
      case '[':
        closers.push_back(']');
        break;
      case ')':
      case ']':
        // Closers must arrive in reverse order of opening: in "([)]" the ")" comes while "]" is
        // owed.
        if (closers.empty() || closers.back() != c) shape.sealed = false;
        else closers.pop_back();
        break;
      case '{':
      case '}':
      case ';':
        shape.block_break = true;
        break;
      case '/':
      case '*':
        if (i + 1 < text.size() && text[i + 1] == (c == '/' ? '*' : '/')) shape.comment_marker = true;
        break;
      default:
        break;
    }
  }
  if (quote || !closers.empty()) shape.sealed = false;
  return shape;
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  out.reserve(text.size() + with.size());
  std::size_t pos = 0;
  // Inserted text is not searched again, so `with` may itself contain `what`. `what` must not be
  // empty, because the position advances by its length.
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
