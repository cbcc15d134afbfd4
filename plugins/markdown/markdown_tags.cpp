// HTML/JSX tags with their attribute values, and the writer of attribute lists.
#include <algorithm>
#include <array>
#include <charconv>

#include "base/json.h"
#include "plugins/markdown/markdown.h"
#include "plugins/markdown/markdown_unicode.h"
#include "plugins/util.h"

namespace plugins::markdown {
namespace {

using namespace detail;

// Works by code point, not by byte: i moves by the decoded length, so a multi-byte Unicode space
// is skipped whole.
std::size_t skip_whitespace(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t len = 0;
    if (!is_unicode_space(decode_at(s, i, &len))) break;
    i += len;
  }
  return i;
}

// Accepts the text only if it is one literal from end to end. In "a" + "b" the second quote is
// found before the end and the test fails, so that the outer quotes of two strings are not taken
// for a pair.
bool is_double_quoted_literal(std::string_view e) {
  if (e.size() < 2 || e.front() != '"' || e.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < e.size(); ++i) {
    if (e[i] == '"') return false;
    if (e[i] == '\\') {
      // "\\." does not take a line feed, and the escape may not swallow the closing quote.
      if (i + 2 >= e.size() || e[i + 1] == '\n') return false;
      ++i;
    }
  }
  return true;
}

bool is_single_quoted_literal(std::string_view e) {
  if (e.size() < 2 || e.front() != '\'' || e.back() != '\'') return false;
  for (std::size_t i = 1; i + 1 < e.size(); ++i) {
    if (e[i] == '\'') return false;
    if (e[i] == '\\') {
      if (i + 2 >= e.size() || e[i + 1] == '\n') return false;
      ++i;
    }
  }
  return true;
}

// Takes an optional minus, digits, and a fraction with digits on both sides of the point: "-1.5"
// passes, while "1.", ".5", "+1" and "1e3" do not.
bool is_decimal_literal(std::string_view e) {
  std::size_t i = 0;
  if (i < e.size() && e[i] == '-') ++i;
  std::size_t digits = i;
  while (i < e.size() && is_ascii_digit(e[i])) ++i;
  if (i == digits) return false;
  if (i == e.size()) return true;
  if (e[i] != '.') return false;
  ++i;
  std::size_t frac = i;
  while (i < e.size() && is_ascii_digit(e[i])) ++i;
  return i > frac && i == e.size();
}

// Works in one pass and does not search the replaced text again. The search text must not be
// empty, because pos would then stop advancing and the loop would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

// Turns the text between the braces of an attribute into a typed value without evaluating any
// JavaScript. Whatever is not a string, number, boolean, null or undefined becomes an error naming
// the attribute and line, and parse_tag passes it on instead of treating the tag as plain text.
std::expected<AttrValue, std::string> classify_expression(std::string_view expr, std::string_view name,
                                                          std::size_t line) {
  std::string_view e = trim_space(expr);
  if (is_double_quoted_literal(e)) {
    auto parsed = base::parse_json(e);
    if (parsed && parsed->is_string()) return AttrValue{parsed->get<std::string>()};
    // JavaScript has escapes that JSON refuses, such as \x41; the inner text is then kept with its
    // backslashes.
    return AttrValue{std::string(e.substr(1, e.size() - 2))};
  }
  if (is_single_quoted_literal(e)) {
    std::string inner(e.substr(1, e.size() - 2));
    return AttrValue{replace_all(replace_all(std::move(inner), "\\'", "'"), "\\\\", "\\")};
  }
  if (is_decimal_literal(e)) {
    double v = 0;
    std::from_chars(e.data(), e.data() + e.size(), v);
    return AttrValue{v};
  }
  if (e == "true") return AttrValue{true};
  if (e == "false") return AttrValue{false};
  if (e == "null" || e == "undefined") return AttrValue{Null{}};
  return std::unexpected("línea " + std::to_string(line) + ": expresión JS no soportada en el atributo " +
                         std::string(name) + "={} (usa un literal)");
}

}  // namespace

// The first call scans the whole text once and records the pairs; later calls are just a binary
// search, so a text with many tags is not scanned again for each of them. Braces inside string
// literals count like any others.
std::size_t BraceMatcher::close(std::size_t open) {
  if (!built_) {
    built_ = true;
    detail::inline_step_counter() += text_.size();
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '{') {
        // The stack holds indexes into pairs_, not text offsets. Pairs are added when a brace
        // opens, which keeps pairs_ sorted by opening offset as the search below requires. In
        // "{a{b}" the entries are (0, npos) and (2, 4): the inner brace closes and the outer one
        // stays unmatched.
        stack.push_back(pairs_.size());
        pairs_.emplace_back(i, std::string_view::npos);
      } else if (text_[i] == '}' && !stack.empty()) {
        pairs_[stack.back()].second = i;
        stack.pop_back();
      }
    }
  }
  ++detail::inline_step_counter();
  // Zero is the smallest second value, so the search lands on the entry for this offset if there
  // is one. An offset that holds no opening brace gives npos.
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::make_pair(open, std::size_t{0}));
  return it != pairs_.end() && it->first == open ? it->second : std::string_view::npos;
}

// An empty optional means the text at start is no complete tag and may be treated as text; an
// error means a tag whose attribute expression is not supported. The optional matcher must have
// been made for this same text, since offsets are exchanged with it. On success, end is the offset
// just past ">".
std::expected<std::optional<Tag>, std::string> parse_tag(std::string_view s, std::size_t start, std::size_t line,
                                                         BraceMatcher* braces) {
  const std::optional<Tag> none;
  std::size_t i = start;
  if (i >= s.size() || s[i] != '<') return none;
  ++i;
  Tag tag;
  if (i < s.size() && s[i] == '/') {
    tag.closing = true;
    ++i;
  }
  if (i >= s.size() || !is_ascii_alpha(s[i])) return none;
  std::size_t name_start = i++;
  while (i < s.size() && is_tag_name_char(s[i])) ++i;
  tag.name.assign(s.substr(name_start, i - name_start));
  while (true) {
    i = skip_whitespace(s, i);
    // A closing tag may hold whitespace after its name but no attributes.
    if (tag.closing) {
      if (i < s.size() && s[i] == '>') {
        tag.end = i + 1;
        return tag;
      }
      return none;
    }
    if (i >= s.size()) return none;
    char c = s[i];
    if (c == '>') {
      tag.end = i + 1;
      return tag;
    }
    if (c == '/') {
      if (i + 1 < s.size() && s[i + 1] == '>') {
        tag.self_closing = true;
        tag.end = i + 2;
        return tag;
      }
      return none;
    }
    if (!(is_ascii_alpha(c) || c == ':' || c == '_')) return none;
    std::size_t attr_start = i++;
    while (i < s.size() && is_tag_name_char(s[i])) ++i;
    std::string attr_name(s.substr(attr_start, i - attr_start));
    i = skip_whitespace(s, i);
    // A name without "=" is a flag and gets the value true, which render_attributes writes as
    // name="". The next round goes on from the character already reached.
    if (i >= s.size() || s[i] != '=') {
      push_attribute(tag.attributes, std::move(attr_name), AttrValue{true});
      continue;
    }
    i = skip_whitespace(s, i + 1);
    if (i >= s.size()) return none;
    char q = s[i];
    if (q == '"' || q == '\'') {
      std::size_t close = s.find(q, i + 1);
      if (close == std::string_view::npos) return none;
      std::string value = decode_entities(s.substr(i + 1, close - i - 1));
      // The pair "\r\n" is replaced first so that it becomes one space; with "\n" first, a stray
      // "\r" would remain.
      value = replace_all(replace_all(std::move(value), "\r\n", " "), "\n", " ");
      push_attribute(tag.attributes, std::move(attr_name), AttrValue{std::move(value)});
      i = close + 1;
    } else if (q == '{') {
      std::size_t j = i;
      if (braces) {
        j = braces->close(i);
      } else {
        // The scan starts on the opening brace, so depth is 1 before a "}" can lower it and cannot
        // wrap below zero.
        for (std::size_t depth = 0; j < s.size(); ++j) {
          if (s[j] == '{') {
            ++depth;
          } else if (s[j] == '}') {
            if (--depth == 0) break;
          }
        }
      }
      // One test covers both ways of failing: the matcher returns npos, and the scan stops at the
      // size of the text.
      if (j >= s.size()) return none;
      auto value = classify_expression(s.substr(i + 1, j - i - 1), attr_name, line);
      if (!value) return std::unexpected(value.error());
      push_attribute(tag.attributes, std::move(attr_name), std::move(*value));
      i = j + 1;
    } else {
      return none;
    }
  }
}

// The comparison is case-sensitive, so "BR" is not treated as void.
bool is_void_element(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kVoid = {"area", "base", "br",   "col",    "embed", "hr",  "img",
                                                             "input", "link", "meta", "source", "track", "wbr"};
  for (auto v : kVoid)
    if (v == name) return true;
  return false;
}

// A repeated name keeps its first position but takes the last value: x="1" y="2" x="3" gives x="3"
// y="2".
void push_attribute(Attributes& list, std::string name, AttrValue value) {
  for (auto& a : list) {
    if (a.name == name) {
      a.value = std::move(value);
      return;
    }
  }
  list.push_back({std::move(name), std::move(value)});
}

// Starts each written attribute with a space, so the result can follow a tag name directly and an
// empty list adds nothing. Strings and numbers are escaped and quoted, true becomes an empty
// value, and false and null are left out altogether.
std::string render_attributes(const Attributes& list) {
  std::string out;
  for (const auto& a : list) {
    // The JSX spellings className and htmlFor are mapped to their HTML names only on output; the
    // list itself keeps the names as written, which is also how components receive them.
    std::string_view name = a.name == "className" ? "class" : a.name == "htmlFor" ? "for" : std::string_view(a.name);
    if (const auto* text = std::get_if<std::string>(&a.value)) {
      out += ' ';
      out += name;
      out += "=\"";
      out += escape_html(*text);
      out += '"';
    } else if (const auto* num = std::get_if<double>(&a.value)) {
      out += ' ';
      out += name;
      out += "=\"";
      out += escape_html(format_number(*num));
      out += '"';
    } else if (const auto* flag = std::get_if<bool>(&a.value); flag && *flag) {
      out += ' ';
      out += name;
      out += "=\"\"";
    }
  }
  return out;
}

}  // namespace plugins::markdown
