/*
 * CSS and HTML are shortened by scanning the text and copying what must stay, without building a
 * tree. minify_html gathers ordinary markup in a run, which collapse_whitespace writes out when a
 * script, style, pre or textarea element begins and at the end. The content of such an element, if
 * it is closed, goes to transform_raw_content, which sends styles to minify_css and JSON scripts
 * to compact_json_text and leaves the rest as it is. Markup or CSS that breaks off early is
 * processed to its end without an error.
 */
#include "src/minify/minify_text.h"

#include <array>

#include "base/json.h"
#include "js/unicode.h"

namespace engine {

namespace {

constexpr bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_ws(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters compared without case.
bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (lower_ascii(text[k]) != lower_ascii(prefix[k])) return false;
  return true;
}

// `needle` at text[pos], ASCII letters compared without case.
bool tag_matches_at(std::string_view text, size_t pos, std::string_view needle) {
  return pos <= text.size() && starts_with_ignore_case(text.substr(pos), needle);
}

// ---------------------------------------------------------------------------------------------
// CSS

bool css_needs_space(const std::string& out) {
  if (out.empty()) return false;
  // A closing parenthesis is not in the list: the blank in ":not(.b) .c" separates two selectors.
  switch (out.back()) {
    case '(': case ',': case ':': case ';': case '{': case '}': return false;
    default: return true;
  }
}

// The last character of `out` is a Unicode letter or digit, "_" or "-": then "url(" there is
// the tail of a longer name.
bool ends_with_name_char(const std::string& out) {
  if (out.empty()) return false;
  // Steps back over at most three continuation bytes to the start of the last character. If no
  // whole character ends there, the last byte alone is judged as ASCII.
  size_t start = out.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80 && out.size() - start < 4) --start;
  auto d = js::unicode::decode_utf8(out, start);
  if (d.len == 0 || start + d.len != out.size()) {
    char c = out.back();
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
  }
  char32_t c = d.cp;
  return c == '_' || c == '-' || js::unicode::is_alphabetic(c) || js::unicode::is_numeric(c);
}

// ---------------------------------------------------------------------------------------------
// HTML

constexpr std::array<std::string_view, 4> raw_text_tags = {"script", "style", "pre", "textarea"};

// First position at or after `from` where `needle` (lower case) occurs, ASCII case-insensitively.
size_t find_closing_tag(std::string_view text, size_t from, std::string_view needle) {
  if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    i = text.find_first_of(needle[0], i);  // needle starts with "<", which has no case
    if (i == std::string_view::npos || i + needle.size() > text.size()) return std::string_view::npos;
    if (tag_matches_at(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

// Appends run to out with each stretch of blanks cut to one space, or to none at the start of the
// run and between ">" and "<". "<b>a</b> <i> x" gives "<b>a</b><i> x".
void collapse_whitespace(std::string& run, std::string& out, bool trim_end) {
  if (run.empty()) return;
  const size_t base = out.size();
  bool pending = false;
  for (char c : run) {
    if (is_ws(c)) {
      pending = true;
      continue;
    }
    if (pending && out.size() > base && !(c == '<' && out.back() == '>')) out += ' ';
    out += c;
    pending = false;
  }
  if (pending && out.size() > base) out += ' ';
  // The base limit keeps this from eating blanks at the end of what was written before the run.
  if (trim_end)
    while (out.size() > base && is_ws(out.back())) out.pop_back();
  run.clear();
}

std::string transform_raw_content(std::string_view tag, std::string_view open, std::string_view content) {
  if (tag == "style") return minify_css(content);
  if (tag == "script") {
    std::string lower(open);
    for (char& c : lower) c = lower_ascii(c);  // no non-ASCII letter lower-cases to one of "json"
    // The word may stand anywhere in the opening tag, as in type="application/ld+json". Content
    // that does not parse as JSON falls through and is copied unchanged.
    if (lower.find("json") != std::string::npos) {
      if (auto compact = compact_json_text(content)) {
        std::string escaped;
        escaped.reserve(compact->size());
        for (size_t i = 0; i < compact->size(); ++i) {
          // In JSON "</" can only stand inside a string, where "\/" means "/", so "</b>" becomes
          // "<\/b>" with the same value.
          if ((*compact)[i] == '<' && i + 1 < compact->size() && (*compact)[i + 1] == '/') escaped += "<\\";
          else escaped += (*compact)[i];
        }
        return escaped;
      }
    }
  }
  return std::string(content);
}

}  // namespace

std::optional<std::string> compact_json_text(std::string_view json) {
  // The parse only checks the text. The output is copied from the input, so numbers, key order and
  // escapes stay as written.
  if (!base::parse_json(json)) return std::nullopt;
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    out += c;
    if (c != '"') continue;
    for (++i; i < json.size(); ++i) {
      out += json[i];
      if (json[i] == '\\' && i + 1 < json.size()) out += json[++i];
      else if (json[i] == '"') break;
    }
  }
  return out;
}

std::string minify_css(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending = false;
  const size_t n = s.size();
  size_t i = 0;
  size_t escape_end = std::string::npos;  // the end of `out` right after an escape
  // After an escape the last character is part of a name, so in ".a\: b" the blank after the colon
  // stays.
  auto needs_space = [&] { return out.size() == escape_end || css_needs_space(out); };
  auto blank_if_needed = [&] {
    if (pending && needs_space()) out += ' ';
    pending = false;
  };
  while (i < n) {
    const char c = s[i];
    // An escaped character belongs to a name: it opens no string or comment and is no blank.
    if (c == '\\' && i + 1 < n) {
      blank_if_needed();
      out += c;
      out += s[i + 1];
      i += 2;
      escape_end = out.size();
      continue;
    }
    if (c == '"' || c == '\'') {
      blank_if_needed();
      out += c;
      for (++i; i < n; ++i) {
        if (s[i] == '\\') {
          out += s[i];
          if (i + 1 < n) out += s[++i];
          continue;
        }
        out += s[i];
        if (s[i] == c) break;
      }
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
      pending = true;
      continue;
    }
    if (is_ws(c)) {
      ++i;
      pending = true;
      continue;
    }
    if ((c == 'u' || c == 'U') && starts_with_ignore_case(s.substr(i), "url(") && !ends_with_name_char(out)) {
      size_t v = i + 4;
      while (v < n && is_ws(s[v])) ++v;
      if (v < n && s[v] != '"' && s[v] != '\'') {
        blank_if_needed();
        size_t close = s.find(')', v);
        size_t end = close == std::string_view::npos ? n : close;
        out += "url(";
        out += trim_ws(s.substr(v, end - v));
        out += ')';
        i = close == std::string_view::npos ? n : close + 1;
        continue;
      }
    }
    // A colon is not in this list because "a :hover" and "a:hover" select different things. "a , b
    // { color : red ; }" gives "a,b{color :red}".
    if (pending && c != ')' && c != ',' && c != ';' && c != '{' && c != '}' && needs_space()) out += ' ';
    pending = false;
    // The last semicolon of a block is not needed, but an escaped one belongs to a name and stays.
    if (c == '}' && !out.empty() && out.back() == ';' && out.size() != escape_end) out.pop_back();
    out += c;
    ++i;
  }
  return std::string(trim_ws(out));
}

std::string minify_html(std::string_view s) {
  std::string out, run;
  out.reserve(s.size());
  const size_t n = s.size();
  size_t seg = 0;  // start of the input not yet added to the run
  size_t i = 0;
  while (i < n) {
    if (s[i] != '<') {
      size_t lt = s.find('<', i + 1);
      i = lt == std::string_view::npos ? n : lt;
      continue;
    }
    if (s.compare(i + 1, 3, "!--") == 0) {
      // Only the text before the comment joins the run, so the blanks on both sides meet and
      // collapse together: "a <!-- x --> b" gives "a b".
      run.append(s.substr(seg, i - seg));
      size_t end = s.find("-->", i + 4);
      i = end == std::string_view::npos ? n : end + 3;
      seg = i;
      continue;
    }
    std::string_view tag;
    for (std::string_view name : raw_text_tags) {
      if (!tag_matches_at(s, i + 1, name)) continue;
      size_t after = i + 1 + name.size();
      // The character after the name must end it, so "<pre>" matches and "<preview>" does not.
      if (after == n || is_ws(s[after]) || s[after] == '/' || s[after] == '>') {
        tag = name;
        break;
      }
    }
    if (tag.empty()) {
      ++i;
      continue;
    }
    run.append(s.substr(seg, i - seg));
    // The run must be written before the element to keep the order. Its last blank goes, so "a
    // <pre>" gives "a<pre>".
    collapse_whitespace(run, out, true);
    const std::string closing = "</" + std::string(tag);
    // Without a complete closing tag the element reaches to the end of the input.
    size_t end = n;
    if (size_t close = find_closing_tag(s, i, closing); close != std::string_view::npos) {
      size_t gt = s.find('>', close);
      if (gt != std::string_view::npos) end = gt + 1;
    }
    std::string_view element = s.substr(i, end - i);
    size_t open_end = element.find('>');
    size_t close_at = open_end == std::string_view::npos ? std::string_view::npos
                                                         : find_closing_tag(element, open_end, closing);
    if (close_at == std::string_view::npos) {
      out.append(element);
    } else {
      std::string_view open = element.substr(0, open_end + 1);
      out.append(open);
      out += transform_raw_content(tag, open, element.substr(open_end + 1, close_at - open_end - 1));
      out.append(element.substr(close_at));
    }
    i = end;
    size_t j = i;
    while (j < n && is_ws(s[j])) ++j;
    if (j < n && s[j] == '<') i = j;
    seg = i;
  }
  run.append(s.substr(seg));
  collapse_whitespace(run, out, false);
  return std::string(trim_ws(out));
}

}  // namespace engine
