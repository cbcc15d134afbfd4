#include "plugins/style/selector.h"

#include <vector>

#include "plugins/style/text.h"
#include "plugins/style/value.h"

namespace plugins::style {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_name_start(char c) {
  return is_ascii_alpha(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) { return is_name_start(c) || is_ascii_digit(c) || c == '-'; }

// One pass over a selector list with a cursor; every step moves forward, so the whole reading is
// linear in the text.
class SelectorReader {
 public:
  explicit SelectorReader(std::string_view text) : s_(text) {}

  bool whole() { return list(false, 0) && i_ == s_.size(); }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  void skip_blanks() {
    while (!at_end() && is_blank(s_[i_])) ++i_;
  }
  // Steps over one character of a name; an escape is two (the text is sealed, so one follows).
  void take_name_char() { i_ += s_[i_] == '\\' ? 2 : 1; }

  // A name: at most two leading "-", then a name start unless both were there.
  bool name() {
    std::size_t dashes = 0;
    while (dashes < 2 && peek() == '-') ++i_, ++dashes;
    if (!at_end() && is_name_start(peek())) take_name_char();
    else if (dashes < 2) return false;
    while (!at_end() && is_name_char(peek())) take_name_char();
    return true;
  }

  // Steps over a balanced run up to the ")" that closes it, strings and escapes included.
  bool skip_to_close() {
    int depth = 0;
    char quote = 0;
    for (; !at_end(); ++i_) {
      char c = s_[i_];
      if (c == '\\') {
        ++i_;
      } else if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(' || c == '[') {
        ++depth;
      } else if (c == ')' || c == ']') {
        if (depth == 0) return c == ')';
        --depth;
      }
    }
    return false;
  }

  bool string() {
    char quote = s_[i_++];
    while (!at_end() && s_[i_] != quote) i_ += s_[i_] == '\\' ? 2 : 1;
    if (at_end()) return false;
    ++i_;
    return true;
  }

  // "[" name ( operator ( name | string ) flag? )? "]"
  bool attribute() {
    ++i_;
    skip_blanks();
    if (!name()) return false;
    skip_blanks();
    if (peek() == ']') return ++i_, true;
    if (peek() == '~' || peek() == '|' || peek() == '^' || peek() == '$' || peek() == '*') ++i_;
    if (peek() != '=') return false;
    ++i_;
    skip_blanks();
    if (peek() == '"' || peek() == '\'') {
      if (!string()) return false;
    } else if (!name()) {
      return false;
    }
    skip_blanks();
    if (peek() == 'i' || peek() == 's' || peek() == 'I' || peek() == 'S') {
      ++i_;
      skip_blanks();
    }
    if (peek() != ']') return false;
    ++i_;
    return true;
  }

  // ":" or "::", a name, and for a function its argument up to ")".
  bool pseudo() {
    ++i_;
    if (peek() == ':') ++i_;
    std::size_t start = i_;
    if (!name()) return false;
    if (peek() != '(') return true;
    std::string_view function = s_.substr(start, i_ - start);
    ++i_;
    bool nested = function == "is" || function == "where" || function == "not" || function == "has";
    if (!nested) {
      std::size_t argument = i_;
      if (!skip_to_close()) return false;
      auto text = s_.substr(argument, i_ - argument);
      ++i_;
      if (function.starts_with("nth-")) return is_nth_argument(text);
      // No other function of a selector takes an empty argument either.
      for (char c : text)
        if (!is_blank(c)) return true;
      return false;
    }
    if (!list(function == "has", ')')) return false;
    if (peek() != ')') return false;
    ++i_;
    return true;
  }

  // One compound selector: at least one simple selector with nothing between them; "*" and a
  // type name only first.
  bool compound() {
    std::size_t start = i_;
    while (!at_end()) {
      char c = peek();
      if (c == '*') {
        if (i_ != start) return false;
        ++i_;
      } else if (c == '&') {
        ++i_;
      } else if (c == '.' || c == '#') {
        ++i_;
        if (!name()) return false;
      } else if (c == '[') {
        if (!attribute()) return false;
      } else if (c == ':') {
        if (!pseudo()) return false;
      } else if (is_name_start(c) || c == '-') {
        if (i_ != start || !name()) return false;
      } else {
        break;
      }
    }
    return i_ != start;
  }

  // Complex selectors joined by ",", up to `close` (0: the end of the text). In :has() an item
  // may start with a combinator.
  bool list(bool relative, char close) {
    while (true) {
      skip_blanks();
      bool combinator_allowed = relative;
      bool last_was_combinator = false;
      bool any = false;
      while (!at_end() && peek() != ',' && (close == 0 || peek() != close)) {
        char c = peek();
        if (c == '>' || c == '+' || c == '~') {
          if (last_was_combinator || (!any && !combinator_allowed)) return false;
          ++i_;
          last_was_combinator = true;
          any = true;
        } else {
          if (!compound()) return false;
          last_was_combinator = false;
          any = true;
        }
        skip_blanks();
      }
      if (!any || last_was_combinator) return false;
      if (peek() != ',') return true;
      ++i_;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

bool all_digits_or_empty(std::string_view t) {
  for (char c : t)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// An+B without blanks inside the number parts: odd, even, [+-]?N, [+-]?N?n([+-]N)?.
bool is_an_plus_b(std::string_view t) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string text;
  for (char c : t) text.push_back(lower(c));
  if (text == "odd" || text == "even") return true;
  std::string_view v = text;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
  auto n = v.find('n');
  if (n == std::string_view::npos) return !v.empty() && all_digits_or_empty(v);
  if (!all_digits_or_empty(v.substr(0, n))) return false;
  auto rest = v.substr(n + 1);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) return true;
  if (rest[0] != '+' && rest[0] != '-') return false;
  rest.remove_prefix(1);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  return !rest.empty() && all_digits_or_empty(rest);
}

// The top-level pieces of a condition: names, "(...)" groups and functions; commas apart.
struct ConditionPiece {
  enum Kind { Name, Group, Comma } kind;
  std::string_view text;
};

bool split_condition(std::string_view t, std::vector<ConditionPiece>& pieces) {
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (is_blank(c)) {
      ++i;
    } else if (c == ',') {
      pieces.push_back({ConditionPiece::Comma, t.substr(i, 1)});
      ++i;
    } else if (c == '(' || is_name_start(c) || c == '-') {
      std::size_t start = i;
      while (i < t.size() && c != '(' && is_name_char(t[i])) i += t[i] == '\\' ? 2 : 1;
      if (i < t.size() && t[i] == '(') {
        // A group or a function runs to its closing parenthesis (the text is sealed).
        int depth = 0;
        char quote = 0;
        for (; i < t.size(); ++i) {
          char g = t[i];
          if (g == '\\') ++i;
          else if (quote) quote = g == quote ? 0 : quote;
          else if (g == '"' || g == '\'') quote = g;
          else if (g == '(' || g == '[') ++depth;
          else if ((g == ')' || g == ']') && --depth == 0) break;
        }
        ++i;
        pieces.push_back({ConditionPiece::Group, t.substr(start, i - start)});
      } else {
        pieces.push_back({ConditionPiece::Name, t.substr(start, i - start)});
      }
    } else {
      return false;
    }
  }
  return true;
}

bool is_word(const ConditionPiece& p, std::string_view word) {
  if (p.kind != ConditionPiece::Name || p.text.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = p.text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
  }
  return true;
}

// Groups joined by "and" or "or", each maybe preceded by "not"; for a media query also a media
// type first, maybe after "not" or "only", and then only "and" groups.
bool is_condition_list(const std::vector<ConditionPiece>& pieces, bool media) {
  std::size_t i = 0;
  auto group = [&] {
    if (i < pieces.size() && is_word(pieces[i], "not")) ++i;
    if (i >= pieces.size() || pieces[i].kind != ConditionPiece::Group) return false;
    ++i;
    return true;
  };
  while (true) {
    bool typed = false;
    if (media && i < pieces.size()) {
      std::size_t at = i;
      if (is_word(pieces[at], "not") || is_word(pieces[at], "only")) ++at;
      if (at < pieces.size() && pieces[at].kind == ConditionPiece::Name && !is_word(pieces[at], "and") &&
          !is_word(pieces[at], "or") && !is_word(pieces[at], "not") && !is_word(pieces[at], "only")) {
        i = at + 1;
        typed = true;
      }
    }
    if (!typed && !group()) return false;
    while (i < pieces.size() && (is_word(pieces[i], "and") || (!typed && is_word(pieces[i], "or")))) {
      ++i;
      if (!group()) return false;
    }
    if (i == pieces.size()) return true;
    if (!media || pieces[i].kind != ConditionPiece::Comma) return false;
    ++i;
  }
}

}  // namespace

bool is_valid_condition(std::string_view at_rule) {
  bool media = at_rule.starts_with("@media ");
  if (!media && !at_rule.starts_with("@supports ")) return true;
  std::vector<ConditionPiece> pieces;
  auto prelude = at_rule.substr(media ? 7 : 10);
  return split_condition(prelude, pieces) && is_condition_list(pieces, media);
}

bool is_valid_selector(std::string_view selector) { return SelectorReader(selector).whole(); }

bool is_nth_argument(std::string_view text) {
  auto of = text.find(" of ");
  if (of == std::string_view::npos) return is_an_plus_b(text);
  return is_an_plus_b(text.substr(0, of)) && is_valid_selector(text.substr(of + 4));
}

bool is_condition_length(std::string_view value) {
  if (value == "0") return true;
  auto type = infer_value_type(value);
  return type && *type == "length" && !value.ends_with('%');
}

}  // namespace plugins::style
