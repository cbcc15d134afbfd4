/*
 * Turns the value text of a utility into CSS, or nullopt when the text does not fit. resolve_color
 * and resolve_spacing are the main entries: each tries names, numbers and bracketed values in a
 * fixed order, and the first form that matches decides. Both hand bracketed text to
 * resolve_arbitrary_value, which splits off a type hint and has normalize_arbitrary_value restore
 * the blanks. Colours then go through infer_value_type when no hint is given, and through the
 * alpha helpers when a "/" modifier follows.
 */
#include "plugins/style/value.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "plugins/style/palette.h"
#include "plugins/style/text.h"
#include "plugins/util.h"

namespace plugins::style {

const KeywordRow CONTAINER_SCALE[16] = {
    {"3xs", "16rem"}, {"2xs", "18rem"}, {"xs", "20rem"},  {"sm", "24rem"},  {"md", "28rem"},  {"lg", "32rem"},
    {"xl", "36rem"},  {"2xl", "42rem"}, {"3xl", "48rem"}, {"4xl", "56rem"}, {"5xl", "64rem"}, {"6xl", "72rem"},
    {"7xl", "80rem"}, {"8xl", "88rem"}, {"9xl", "96rem"}, {"10xl", "104rem"},
};

namespace {

// Words accepted before the colon in "[hint:value]"; any other word there stays part of the value.
// The array size has to follow the list, since a size that is too large would leave empty entries
// at the end.
constexpr std::array<std::string_view, 21> ARBITRARY_TYPE_HINTS = {
    "color", "length", "percentage", "number", "integer", "url",        "image",         "position",
    "size",  "angle",  "ratio",      "line-width", "family-name", "absolute-size", "relative-size", "bg-size",
    "any",   "shadow", "time",       "string", "flex"};

// True for an empty text as well, so callers rule out a colon at position 0 first.
bool is_hint_word(std::string_view text) {
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

// Math marks functions whose operators need blanks around them. Reference marks those whose
// arguments hold names such as --gap-x, where a "-" must stay untouched.
enum class FunctionKind { Math, Reference, Other };

FunctionKind function_kind(std::string_view name) {
  if (name == "calc" || name == "min" || name == "max" || name == "clamp") return FunctionKind::Math;
  if (name == "var" || name == "env") return FunctionKind::Reference;
  return FunctionKind::Other;
}

void drop_one_blank(std::string& out) {
  if (!out.empty() && out.back() == ' ') out.pop_back();
}

}  // namespace

std::string escape_class_selector(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    // ASCII punctuation gets a backslash, so "w-1/2" becomes "w-1\/2". Bytes from 0x80 up belong
    // to multi-byte characters, which CSS allows in names.
    if (b < 0x80 && !is_ascii_alphanumeric(c) && c != '-' && c != '_') out.push_back('\\');
    out.push_back(c);
  }
  // A CSS identifier cannot start with a digit, nor with "-" and a digit. The digit becomes its
  // hex code, 0x30 plus its value, and the blank ends the escape so that following hex digits are
  // not drawn in: "2xl" becomes "\32 xl".
  std::size_t at = !out.empty() && out[0] == '-' ? 1 : 0;
  if (at < out.size() && is_ascii_digit(out[at])) {
    char d = out[at];
    out.replace(at, 1, std::string{'\\', '3', d, ' '});
  }
  return out;
}

// Class names cannot hold blanks, so "_" stands for one and "\_" for a real underscore. A stack of
// open functions tells where operators need spacing: "calc(100%-1rem)" becomes "calc(100% -
// 1rem)", while "1/2" outside a math function stays as it is.
std::string normalize_arbitrary_value(std::string_view v) {
  std::string out;
  out.reserve(v.size() + 8);
  std::vector<FunctionKind> stack;
  bool any_reference = false;
  // After a pop the flag depends on what is still open, since an outer var() may enclose the
  // function just closed.
  auto recount = [&] {
    any_reference = false;
    for (auto k : stack)
      if (k == FunctionKind::Reference) any_reference = true;
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 1 < v.size() && v[i + 1] == '_') {
      out.push_back('_');
      ++i;
      continue;
    }
    // A url is copied verbatim up to its first ")", or to the end if there is none, so its
    // underscores survive. Its brackets never reach the stack, which therefore stays balanced.
    if (v.substr(i, 4) == "url(") {
      auto close = v.find(')', i);
      std::size_t end = close == std::string_view::npos ? v.size() : close + 1;
      out.append(v.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (c == '_') {
      out.push_back(' ');
      continue;
    }
    if (c == ')') {
      if (!stack.empty()) {
        stack.pop_back();
        recount();
      }
      out.push_back(')');
      continue;
    }
    if (c == '(') {
      // The function name is read back from the letters and hyphens already written before the
      // bracket.
      std::size_t start = out.size();
      while (start > 0 && (is_ascii_alpha(out[start - 1]) || out[start - 1] == '-')) --start;
      auto kind = function_kind(std::string_view(out).substr(start));
      stack.push_back(kind);
      if (kind == FunctionKind::Reference) any_reference = true;
      out.push_back('(');
      continue;
    }
    // Inside a reference, at any depth, nothing is respaced: the hyphens of "var(--a-b)" are part
    // of the name.
    if (stack.empty() || stack.back() != FunctionKind::Math || any_reference) {
      out.push_back(c);
      continue;
    }
    if (c == '*' || c == '/') {
      drop_one_blank(out);
      out.push_back(' ');
      out.push_back(c);
      out.push_back(' ');
    } else if (c == '+' || c == '-') {
      // The character before any blanks tells an operator from a sign. After an operand "-" is
      // binary; after "(", "," or another operator it is a sign, so "calc(1px*-2)" becomes
      // "calc(1px * -2)".
      std::size_t k = out.size();
      while (k > 0 && out[k - 1] == ' ') --k;
      bool binary = false;
      if (k > 0) {
        char last = out[k - 1];
        binary = is_ascii_alphanumeric(last) || last == '%' || last == ')' || last == '_';
      }
      if (binary) {
        drop_one_blank(out);
        out.push_back(' ');
        out.push_back(c);
        out.push_back(' ');
        // The author's own "_" after the operator is consumed, as its blank has just been written.
        if (i + 1 < v.size() && v[i + 1] == '_') ++i;
      } else {
        out.push_back(c);
      }
    } else if (c == ',') {
      out.append(", ");
      if (i + 1 < v.size() && v[i + 1] == '_') ++i;
    } else {
      out.push_back(c);
    }
  }
  // Blanks can still double up, as in "calc(2px*_3)", where "*" and "_" each write one; each run
  // shrinks to a single blank.
  std::string collapsed;
  collapsed.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ' && i + 1 < out.size() && out[i + 1] == ' ') {
      std::size_t j = i;
      while (j < out.size() && out[j] == ' ') ++j;
      collapsed.push_back(' ');
      i = j - 1;
      continue;
    }
    collapsed.push_back(out[i]);
  }
  return std::string(plugins::trim_space(collapsed));
}

std::optional<ArbitraryValue> resolve_arbitrary_value(std::string_view v) {
  // Both brackets must be there; the check also keeps front() and back() off an empty view.
  if (v.size() < 2) return std::nullopt;
  if (v.front() == '[' && v.back() == ']') {
    auto inner = v.substr(1, v.size() - 2);
    auto colon = inner.find(':');
    if (colon != std::string_view::npos && colon != 0) {
      auto hint = inner.substr(0, colon);
      auto rest = inner.substr(colon + 1);
      bool known = false;
      for (auto h : ARBITRARY_TYPE_HINTS)
        if (h == hint) known = true;
      // "[length:10px]" gives the value "10px" with the hint "length". With an unknown word, or
      // "::" after it, the whole inner text is the value and there is no hint.
      if (is_hint_word(hint) && !rest.starts_with(':') && known)
        return ArbitraryValue{normalize_arbitrary_value(rest), std::string(hint), ArbitraryForm::Bracket};
    }
    return ArbitraryValue{normalize_arbitrary_value(inner), std::nullopt, ArbitraryForm::Bracket};
  }
  if (v.front() == '(' && v.back() == ')') {
    auto inner = v.substr(1, v.size() - 2);
    auto colon = inner.find(':');
    std::optional<std::string> hint;
    std::string_view reference = inner;
    // "(--w)" gives "var(--w)" and "(color:--brand)" gives "var(--brand)" with the hint "color".
    // Here a hint is recognised by the "--" after the colon and is not looked up in the hint list.
    if (colon != std::string_view::npos && colon != 0 && is_hint_word(inner.substr(0, colon)) &&
        inner.substr(colon + 1).starts_with("--")) {
      hint = std::string(inner.substr(0, colon));
      reference = inner.substr(colon + 1);
    }
    return ArbitraryValue{"var(" + std::string(reference) + ")", std::move(hint), ArbitraryForm::Parenthesised};
  }
  return std::nullopt;
}

// Guesses the type from the spelling alone. Percentages and math functions count as "length", and
// a figure without a unit, even 0, is a "number". The patterns are compiled once, and the returned
// views point at literals, so they outlive the argument.
std::optional<std::string_view> infer_value_type(std::string_view value) {
  static const RE2 colour(R"((?i)^(#|rgb|hsl|oklch|oklab|lab|lch|color-mix|color\(|currentcolor$|transparent$))");
  static const RE2 image(R"((?i)^(url\(|image-set|(repeating-)?(linear|radial|conic)-gradient))");
  static const RE2 length(
      R"((?i)^-?[0-9.]+(px|rem|em|vw|vh|vmin|vmax|svh|dvh|lvh|ch|ex|cm|mm|in|pt|pc|%|lh|rlh|cqw|cqh)$)");
  static const RE2 math(R"(^(calc|min|max|clamp)\()");
  static const RE2 angle(R"(^-?[0-9.]+(deg|rad|turn|grad)$)");
  static const RE2 number(R"(^-?[0-9.]+$)");
  re2::StringPiece text(value.data(), value.size());
  if (RE2::PartialMatch(text, colour)) return "color";
  if (RE2::PartialMatch(text, image)) return "image";
  if (RE2::PartialMatch(text, length)) return "length";
  if (RE2::PartialMatch(text, math)) return "length";
  if (RE2::PartialMatch(text, angle)) return "angle";
  if (RE2::PartialMatch(text, number)) return "number";
  return std::nullopt;
}

std::optional<std::string> arbitrary_type(const ArbitraryValue& value) {
  // An explicit hint wins over the guess, which is how a value such as var(--x), whose spelling
  // tells nothing, gets a type.
  if (value.type_hint) return value.type_hint;
  if (auto t = infer_value_type(value.value)) return std::string(*t);
  return std::nullopt;
}

bool optional_text_equals(const std::optional<std::string>& text, std::string_view expected) {
  return text && *text == expected;
}

AlphaSplit split_alpha_modifier(std::string_view value) {
  int depth = 0;
  std::optional<std::size_t> split;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Slashes inside brackets belong to the value: "[rgb(0_0_0/50%)]/20" splits before "20". Among
    // several outer slashes the last one counts.
    if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (c == '/' && depth == 0) split = i;
  }
  if (!split) return {value, std::nullopt};
  // A trailing slash yields an empty modifier, not an absent one, and resolve_color then rejects
  // the value. Both parts are views into the argument.
  return {value.substr(0, *split), value.substr(*split + 1)};
}

namespace {

// ^[0-9]+(\.[0-9]+)?$
bool is_decimal_modifier(std::string_view m) {
  auto dot = m.find('.');
  if (dot == std::string_view::npos) return all_digits(m);
  return all_digits(m.substr(0, dot)) && all_digits(m.substr(dot + 1));
}

bool only_digits_and_dots(std::string_view m) {
  if (m.empty()) return false;
  for (char c : m)
    if (!is_ascii_digit(c) && c != '.') return false;
  return true;
}

// Reads a float the way the engine's number parser does: digits with at most one ".", at least
// one digit.
std::optional<double> parse_float(std::string_view text) {
  int dots = 0, digits = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    else if (is_ascii_digit(c)) ++digits;
    else return std::nullopt;
  }
  // Refuses "." and "1.2.3", which only_digits_and_dots lets through.
  if (dots > 1 || digits == 0) return std::nullopt;
  // strtod needs a terminating zero, which a view does not promise.
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

// Bare numbers are percentages and bracketed ones are fractions: "50" gives "50%", "[0.5]" also
// "50%", and "(--a)" gives "calc(var(--a) * 100%)". A bracketed value ending in "%" is used as
// written.
std::optional<std::string> alpha_from_modifier(std::string_view m) {
  if (is_decimal_modifier(m)) return std::string(m) + "%";
  auto arbitrary = resolve_arbitrary_value(m);
  if (!arbitrary) return std::nullopt;
  if (arbitrary->form == ArbitraryForm::Parenthesised) return "calc(" + arbitrary->value + " * 100%)";
  const std::string& v = arbitrary->value;
  if (v.size() >= 2 && v.back() == '%' && only_digits_and_dots(std::string_view(v).substr(0, v.size() - 1))) return v;
  if (only_digits_and_dots(v)) {
    auto number = parse_float(v);
    if (!number) return std::nullopt;
    char buffer[64];
    // Rounding to four decimals removes binary noise: 0.07 * 100 is 7.000000000000001 and becomes
    // 7 again.
    std::snprintf(buffer, sizeof buffer, "%.4f", *number * 100.0);
    return plugins::format_number(std::strtod(buffer, nullptr)) + "%";
  }
  return std::nullopt;
}

// ^([a-z]+)-([0-9]+)$
std::optional<std::pair<std::string_view, std::string_view>> name_and_shade(std::string_view base) {
  // The split is at the first dash and the rest must be digits, so a name that itself contains a
  // dash does not match.
  auto dash = base.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  auto name = base.substr(0, dash);
  auto shade = base.substr(dash + 1);
  for (char c : name)
    if (c < 'a' || c > 'z') return std::nullopt;
  if (!all_digits(shade)) return std::nullopt;
  return std::pair{name, shade};
}

// The order sets precedence: a project colour hides a keyword or palette entry of the same name.
// Project names become "var(--name)", palette entries "var(--color-name-shade)".
std::optional<std::string> colour_from_base(std::string_view base, const std::vector<std::string>& names) {
  if (auto arbitrary = resolve_arbitrary_value(base)) {
    if (arbitrary->type_hint) {
      // Bracketed text must be a colour by hint or by spelling, so "[12px]" is refused. A
      // parenthesised reference without a hint is accepted, as its type cannot be seen.
      if (*arbitrary->type_hint != "color") return std::nullopt;
    } else if (arbitrary->form == ArbitraryForm::Bracket) {
      auto type = infer_value_type(arbitrary->value);
      if (!type || *type != "color") return std::nullopt;
    }
    return std::move(arbitrary->value);
  }
  if (special_colour_value(base)) return "var(--color-" + std::string(base) + ")";
  for (const auto& name : names)
    if (name == base) return "var(--" + name + ")";
  if (base == "transparent") return "transparent";
  if (base == "current") return "currentcolor";
  if (base == "inherit") return "inherit";
  if (auto parts = name_and_shade(base); parts && palette_lookup(parts->first, parts->second))
    return "var(--color-" + std::string(base) + ")";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> resolve_color(std::string_view value, const std::vector<std::string>& colour_names) {
  auto [base, modifier] = split_alpha_modifier(value);
  auto colour = colour_from_base(base, colour_names);
  if (!colour) return std::nullopt;
  if (!modifier) return colour;
  auto alpha = alpha_from_modifier(*modifier);
  if (!alpha) return std::nullopt;
  // Mixing with transparent applies the alpha to colours known just by a variable: "red-500/50",
  // if the palette has that shade, gives "color-mix(in oklab, var(--color-red-500) 50%,
  // transparent)".
  return "color-mix(in oklab, " + *colour + " " + *alpha + ", transparent)";
}

bool is_plain_number(std::string_view text) {
  // ^-?[0-9]*\.?[0-9]+$
  if (text.starts_with('-')) text.remove_prefix(1);
  // The last character must be a digit, so ".5" passes and "5." does not.
  if (text.empty() || !is_ascii_digit(text.back())) return false;
  auto dot = text.find('.');
  if (dot == std::string_view::npos) return all_digits(text);
  return (dot == 0 || all_digits(text.substr(0, dot))) && all_digits(text.substr(dot + 1));
}

std::string negate_value(std::string value, bool negative) {
  if (!negative) return value;
  return "calc(" + value + " * -1)";
}

// Keywords come first, so a table entry can override a number. The sign arrives in `negative`, and
// a value that itself starts with "-" is refused.
std::optional<std::string> resolve_spacing(std::string_view value, bool negative, KeywordTable keywords) {
  if (auto keyword = lookup_named_value(keywords, value)) {
    if (!negative) return std::string(*keyword);
    // Only lengths have a negative; "auto" and the intrinsic sizes do not.
    if (*keyword == "auto" || *keyword == "min-content" || *keyword == "max-content" || *keyword == "fit-content")
      return std::nullopt;
    return "calc(" + std::string(*keyword) + " * -1)";
  }
  if (!value.starts_with('-') && is_plain_number(value)) {
    // Zero comes before the sign, since it has no negative. Then "4" gives "calc(var(--spacing) *
    // 4)", or "* -4" when negative, and "1" shortens to the bare variable.
    if (std::strtod(std::string(value).c_str(), nullptr) == 0.0) return "0px";
    if (negative) return "calc(var(--spacing) * -" + std::string(value) + ")";
    if (std::strtod(std::string(value).c_str(), nullptr) == 1.0) return "var(--spacing)";
    return "calc(var(--spacing) * " + std::string(value) + ")";
  }
  // "1/2" gives "calc(1 / 2 * 100%)". Both sides must be whole numbers, so "1.5/2" is refused.
  if (auto fraction = split_fraction(value);
      fraction && all_digits(fraction->first) && all_digits(fraction->second)) {
    return negate_value("calc(" + std::string(fraction->first) + " / " + std::string(fraction->second) + " * 100%)",
                        negative);
  }
  if (auto arbitrary = resolve_arbitrary_value(value)) return negate_value(std::move(arbitrary->value), negative);
  return std::nullopt;
}

bool is_container_size(std::string_view name) { return lookup_named_value(CONTAINER_SCALE, name).has_value(); }

std::optional<std::string_view> lookup_named_value(KeywordTable table, std::string_view name) {
  // Names match exactly, and the first row with the name wins.
  for (const auto& [key, value] : table)
    if (key == name) return value;
  return std::nullopt;
}

std::string animation_shorthand(std::string_view name) {
  // Each part reads a variable with a fallback, so other declarations can change one part without
  // repeating the shorthand. Duration must stay ahead of delay, because CSS takes the first time
  // as the duration.
  return std::string(name) +
         " var(--os-animation-duration, var(--os-duration, 0.15s)) var(--os-ease, ease) var(--os-animation-delay, "
         "0s) var(--os-animation-iteration-count, 1) var(--os-animation-direction, normal) "
         "var(--os-animation-fill-mode, none)";
}

std::optional<std::pair<std::string_view, std::string_view>> split_fraction(std::string_view text) {
  // Splits at the first slash, so "1/2/3" leaves "2/3" on the right, which the digit check in
  // resolve_spacing refuses.
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, slash), text.substr(slash + 1)};
}

}  // namespace plugins::style
