/*
 * Turns the text of one variant, such as "hover" or "max-md", into a function that rewrites a
 * SelectorContext, paired with a rank. resolve_variant goes through its numbered steps from top to
 * bottom and returns at the first one that yields a variant, so the order of the steps decides
 * which reading a name gets. Group, peer and relation variants call resolve_variant again on the
 * text after their prefix and wrap what the inner rewrite yields. A rewrite works on a copy of the
 * context it receives and leaves its input as it was. Text that fits no step gives nullopt.
 */
#include "plugins/style/variants.h"
#include "plugins/util.h"

#include <re2/re2.h>

#include <memory>
#include <utility>
#include <vector>

#include "plugins/style/selector.h"
#include "plugins/style/text.h"
#include "plugins/style/value.h"

namespace plugins::style {

// The position of a name is its rank. Several ranks are also written as literals further down (0,
// 1, 43 to 49, 54, 55, 61, 64 to 66, 69 to 71), so inserting or moving a name here means changing
// those numbers too.
const std::array<std::string_view, 72> VARIANT_ORDER = {
    "group",        "peer",          "first-letter", "first-line",  "marker",        "selection",
    "file",         "placeholder",   "backdrop",     "before",      "after",         "first",
    "last",         "only",          "odd",          "even",        "first-of-type", "last-of-type",
    "only-of-type", "visited",       "target",       "open",        "default",       "checked",
    "indeterminate", "placeholder-shown", "autofill", "optional",   "required",      "valid",
    "invalid",      "in-range",      "out-of-range", "read-only",   "read-write",    "empty",
    "focus-within", "hover",         "focus",        "focus-visible", "active",      "enabled",
    "disabled",     "in",            "has",          "not",         "aria",          "data",
    "nth",          "supports",      "motion-safe",  "motion-reduce", "contrast-more", "forced-colors",
    "max",          "min",           "sm",           "md",          "lg",            "xl",
    "2xl",          "container",     "portrait",     "landscape",   "ltr",           "rtl",
    "dark",         "print",         "starting",     "custom-data", "child",         "arbitrary",
};

// A linear scan that yields the index: "hover" gives 37. The fallback equals the index of the last
// entry, so a theme breakpoint with a name outside the table, say "3xl", ranks with the arbitrary
// variants.
std::uint32_t variant_rank(std::string_view name) {
  for (std::uint32_t i = 0; i < VARIANT_ORDER.size(); ++i)
    if (VARIANT_ORDER[i] == name) return i;
  return 71;
}

namespace {

using Rewrite = std::function<SelectorContext(const SelectorContext&)>;

// One variant name and the CSS text it stands for; the table decides whether that text is a
// selector suffix or a media condition.
struct Row {
  std::string_view name;
  std::string_view text;
};

// Variants that only add a suffix: "odd" turns .x into .x:nth-child(odd). Each name here also
// stands in VARIANT_ORDER; one that did not would rank 71. For "hover" only the name is used,
// since resolve_variant has a branch of its own for it.
constexpr Row PSEUDO_CLASSES[] = {
    {"visited", ":visited"},
    {"target", ":target"},
    {"default", ":default"},
    {"checked", ":checked"},
    {"indeterminate", ":indeterminate"},
    {"placeholder-shown", ":placeholder-shown"},
    {"autofill", ":autofill"},
    {"optional", ":optional"},
    {"required", ":required"},
    {"valid", ":valid"},
    {"invalid", ":invalid"},
    {"in-range", ":in-range"},
    {"out-of-range", ":out-of-range"},
    {"read-only", ":read-only"},
    {"read-write", ":read-write"},
    {"empty", ":empty"},
    {"focus-within", ":focus-within"},
    {"focus", ":focus"},
    {"focus-visible", ":focus-visible"},
    {"active", ":active"},
    {"enabled", ":enabled"},
    {"disabled", ":disabled"},
    {"first", ":first-child"},
    {"last", ":last-child"},
    {"only", ":only-child"},
    {"odd", ":nth-child(odd)"},
    {"even", ":nth-child(even)"},
    {"first-of-type", ":first-of-type"},
    {"last-of-type", ":last-of-type"},
    {"only-of-type", ":only-of-type"},
    {"open", ":is([open], :popover-open, :open)"},
    {"hover", ":hover"},
};

// One name that expands to one or more selector templates, with "&" marking the place of the
// current selector.
struct TemplateRow {
  std::string_view name;
  std::vector<std::string_view> templates;
};

// Templates rather than suffixes, because "marker" and "selection" must also reach descendants: "&
// ::marker" with .x gives .x ::marker, next to .x::marker for the element itself.
const std::vector<TemplateRow>& pseudo_elements() {
  static const std::vector<TemplateRow> rows = {
      {"before", {"&::before"}},
      {"after", {"&::after"}},
      {"first-letter", {"&::first-letter"}},
      {"first-line", {"&::first-line"}},
      {"backdrop", {"&::backdrop"}},
      {"placeholder", {"&::placeholder"}},
      {"file", {"&::file-selector-button"}},
      {"marker", {"& ::marker", "&::marker", "& ::-webkit-details-marker", "&::-webkit-details-marker"}},
      {"selection", {"& ::selection", "&::selection"}},
  };
  return rows;
}

// States behind "data-<name>". Most accept two spellings, data-state="open" or a data-open
// attribute whose value is not "false". The :where() keeps the attribute test from adding
// specificity.
const std::vector<TemplateRow>& data_states() {
  static const std::vector<TemplateRow> rows = {
      {"open", {R"(&:where([data-state="open"]))", R"(&:where([data-open]:not([data-open="false"])))"}},
      {"closed", {R"(&:where([data-state="closed"]))", R"(&:where([data-closed]:not([data-closed="false"])))"}},
      {"checked", {R"(&:where([data-state="checked"]))", R"(&:where([data-checked]:not([data-checked="false"])))"}},
      {"unchecked",
       {R"(&:where([data-state="unchecked"]))", R"(&:where([data-unchecked]:not([data-unchecked="false"])))"}},
      {"selected", {R"(&:where([data-selected="true"]))"}},
      {"disabled",
       {R"(&:where([data-disabled="true"]))", R"(&:where([data-disabled]:not([data-disabled="false"])))"}},
      {"active", {R"(&:where([data-state="active"]))", R"(&:where([data-active]:not([data-active="false"])))"}},
      {"horizontal", {R"(&:where([data-orientation="horizontal"]))"}},
      {"vertical", {R"(&:where([data-orientation="vertical"]))"}},
  };
  return rows;
}

// The text is everything that follows "@media ", which is why "print" has no parentheses while the
// feature tests bring their own.
constexpr Row MEDIA_FEATURES[] = {
    {"motion-safe", "(prefers-reduced-motion: no-preference)"},
    {"motion-reduce", "(prefers-reduced-motion: reduce)"},
    {"contrast-more", "(prefers-contrast: more)"},
    {"forced-colors", "(forced-colors: active)"},
    {"print", "print"},
    {"portrait", "(orientation: portrait)"},
    {"landscape", "(orientation: landscape)"},
};

// Widths for "@" variants, separate from the theme's breakpoints: "@md" means 28rem here whatever
// width the theme gives "md".
constexpr KeywordRow CONTAINER_QUERY_SIZES[] = {
    {"3xs", "16rem"}, {"2xs", "18rem"}, {"xs", "20rem"},  {"sm", "24rem"},  {"md", "28rem"},
    {"lg", "32rem"},  {"xl", "36rem"},  {"2xl", "42rem"}, {"3xl", "48rem"}, {"4xl", "56rem"},
    {"5xl", "64rem"}, {"6xl", "72rem"}, {"7xl", "80rem"},
};

// Replaces the first "&" of a template by the selector.
std::string fill_first(std::string_view templ, std::string_view selector) {
  // The templates in the tables above hold exactly one "&", so filling the first is enough. Custom
  // variants may repeat it and go through replace_all instead.
  auto amp = templ.find('&');
  if (amp == std::string_view::npos) return std::string(templ);
  std::string out(templ.substr(0, amp));
  out += selector;
  out += templ.substr(amp + 1);
  return out;
}

// Makes an inner selector ready to be glued onto something else: "&:hover" becomes ":hover". Text
// without a leading "&" passes through unchanged.
std::string_view drop_leading_amp(std::string_view s) { return s.starts_with('&') ? s.substr(1) : s; }

// Adds the suffix to each selector of the list, so a context with two selectors still has two
// afterwards.
Rewrite append_suffix(std::string suffix) {
  return [suffix = std::move(suffix)](const SelectorContext& in) {
    SelectorContext out = in;
    for (auto& s : out.selectors) s += suffix;
    return out;
  };
}

// Leaves the selectors alone and puts the rule after the at-rules already collected, so at_rules
// keeps the order in which variants are applied.
Rewrite append_at_rule(std::string at) {
  return [at = std::move(at)](const SelectorContext& in) {
    SelectorContext out = in;
    out.at_rules.push_back(at);
    return out;
  };
}

// Yields each selector combined with each template: two selectors and the four "marker" templates
// give eight. The views are kept as views, so the templates must outlive the returned function;
// the callers pass literals from static tables.
Rewrite expand_templates(std::vector<std::string_view> templates, bool sets_content) {
  return [templates = std::move(templates), sets_content](const SelectorContext& in) {
    SelectorContext out = in;
    out.selectors.clear();
    for (const auto& s : in.selectors)
      for (auto t : templates) out.selectors.push_back(fill_first(t, s));
    if (sets_content) out.needs_content = true;
    return out;
  };
}

// Every successful resolution in this file is built here, which keeps the rewrite and its rank
// together.
ResolvedVariant make(Rewrite rewrite, std::uint32_t rank) { return {VariantHandler{std::move(rewrite)}, rank}; }

// Returns the width of the first breakpoint with this name; nullopt lets the caller try another
// reading.
std::optional<std::string> breakpoint_width(const StyleTheme& theme, std::string_view name) {
  for (const auto& b : theme.breakpoints)
    if (b.name == name) return b.width;
  return std::nullopt;
}

// No selector and no media, container or feature condition takes var(), so an argument in
// parentheses gives no variant.
bool is_parenthesised(std::string_view t) { return t.size() > 1 && t.front() == '(' && t.back() == ')'; }

// The bracketed value of a width or container condition: a length, or no variant.
std::optional<std::string> condition_value(std::string_view t) {
  if (is_parenthesised(t)) return std::nullopt;
  auto value = bracket_or_var_value(t);
  // Checked after normalisation, so the test sees the same text that is later written into the
  // condition.
  if (!value || !is_condition_length(*value)) return std::nullopt;
  return value;
}

// Reads "@[max-]size[/name]" and needs a text that starts with "@". "@max-md/card" gives op "<",
// size "md" and name "card", hence "@container card (width < 28rem)"; "@md" gives "@container
// (width >= 28rem)".
std::optional<ResolvedVariant> container_query(std::string_view text) {
  auto rest = text.substr(1);
  std::string_view op = ">=";
  if (rest.starts_with("max-")) {
    rest.remove_prefix(4);
    op = "<";
  }
  std::string_view size = rest;
  std::string_view name;
  auto slash = rest.find('/');
  // A slash at the very start or end does not split. It then stays inside size, and the check
  // below turns the variant down.
  if (slash != std::string_view::npos && slash != 0 && slash != rest.size() - 1) {
    size = rest.substr(0, slash);
    name = rest.substr(slash + 1);
  }
  // Also catches a bare "@" and "@max-", which leave size empty.
  if (size.empty() || size.find('/') != std::string_view::npos) return std::nullopt;
  // A container is named by a name; "card!x" is none.
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The name is written into the at-rule unescaped, so only letters, "_", "-", non-ASCII bytes
    // and, after the first position, digits may pass. A second slash ends up in the name and is
    // refused here as well.
    char c = name[i];
    bool ok = is_ascii_alpha(c) || c == '_' || c == '-' || static_cast<unsigned char>(c) >= 0x80 ||
              (i > 0 && is_ascii_digit(c));
    if (!ok) return std::nullopt;
  }
  std::optional<std::string> value;
  // A named size wins; otherwise the size must be a bracketed length such as "[20rem]".
  if (auto v = lookup_named_value(CONTAINER_QUERY_SIZES, size)) value = std::string(*v);
  else value = condition_value(size);
  if (!value) return std::nullopt;
  std::string at = "@container ";
  if (!name.empty()) {
    at += name;
    at += ' ';
  }
  at += "(width " + std::string(op) + " " + *value + ")";
  return make(append_at_rule(std::move(at)), 61);
}

// Handles "group-<variant>[/label]" and "peer-<variant>[/label]". The inner variant is resolved
// first, then its selectors are moved onto the marker class, and the styled element is matched as
// a descendant of the group or as a later sibling of the peer. Recursion ends because each round
// strips the word and its dash.
std::optional<ResolvedVariant> group_or_peer(std::string_view text, const StyleTheme& theme) {
  for (std::string_view word : {std::string_view("group"), std::string_view("peer")}) {
    if (!(text.size() > word.size() && text.starts_with(word) && text[word.size()] == '-')) continue;
    auto rest = text.substr(word.size() + 1);
    // Finds the last "/" outside brackets and parentheses, so "group-[a/b]/item" splits before
    // "item" and not inside the bracketed part.
    int depth = 0;
    std::optional<std::size_t> split;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      char c = rest[i];
      if (c == '(' || c == '[') ++depth;
      else if (c == ')' || c == ']') --depth;
      else if (c == '/' && depth == 0) split = i;
    }
    auto inner_text = split ? rest.substr(0, *split) : rest;
    auto inner = resolve_variant(inner_text, theme);
    // An unknown inner variant is no error here: the function ends with nullopt and
    // resolve_variant goes on with its later steps.
    if (!inner) continue;
    std::string marker = "." + std::string(word);
    // The label is part of the marker's class name, so its slash has to be escaped:
    // "group-hover/item" looks for .group\/item.
    if (split) marker += "\\/" + escape_class_selector(rest.substr(*split + 1));
    std::string combinator = word == "group" ? " " : " ~ ";
    // The inner handler lives behind a shared pointer, so copies of the rewrite share it instead
    // of copying it.
    auto handler = std::make_shared<VariantHandler>(std::move(inner->handler));
    Rewrite rewrite = [handler, marker, combinator](const SelectorContext& in) {
      // The inner variant runs on a fresh context, not on the caller's, because its result
      // describes the marker. For .x, the marker .group and an inner "&:hover" the loop below
      // builds .x:is(:where(.group):hover *). The :where() takes the marker class out of the
      // specificity.
      SelectorContext inner_out = handler->apply(SelectorContext{});
      SelectorContext out = in;
      out.selectors.clear();
      for (const auto& s : in.selectors)
        for (const auto& x : inner_out.selectors)
          out.selectors.push_back(s + ":is(:where(" + marker + ")" + std::string(drop_leading_amp(x)) + combinator +
                                  "*)");
      // Conditions of the inner variant still apply, so "group-hover" brings the (hover: hover)
      // media rule with it.
      for (auto& a : inner_out.at_rules) out.at_rules.push_back(a);
      return out;
    };
    return make(std::move(rewrite), word == "group" ? 0 : 1);
  }
  return std::nullopt;
}

// Handles "has-", "not-" and "in-", each followed by a bracketed selector or another variant. The
// argument is reduced to one comma-separated list while resolving, so the rewrite only has to wrap
// it. "in-range" never arrives here, as the pseudo-class step takes it first.
std::optional<ResolvedVariant> relation(std::string_view text, const StyleTheme& theme) {
  struct Relation {
    std::string_view word;
    std::uint32_t rank;
  };
  for (auto [word, rank] : {Relation{"has", 44}, Relation{"not", 45}, Relation{"in", 43}}) {
    if (!(text.size() > word.size() && text.starts_with(word) && text[word.size()] == '-')) continue;
    auto rest = text.substr(word.size() + 1);
    if (is_parenthesised(rest)) continue;
    // The inner selectors do not depend on the context the relation is applied to.
    std::vector<std::string> inner_selectors;
    std::vector<std::string> inner_at;
    if (auto b = bracket_or_var_value(rest)) {
      // The "&" is put in front so that normalising sees a complete selector; a leading "&" in the
      // argument is dropped first to avoid a double one. "has-[>img]" passes through "& > img".
      inner_selectors = {normalize_arbitrary_selector("&" + std::string(drop_leading_amp(*b)))};
    } else {
      auto inner = resolve_variant(rest, theme);
      if (!inner) continue;
      // Only selectors and at-rules are taken from the inner result.
      auto r = inner->handler.apply(SelectorContext{});
      inner_selectors = std::move(r.selectors);
      inner_at = std::move(r.at_rules);
    }
    std::string joined;
    // An inner variant that only adds a condition, such as a breakpoint, leaves nothing to put
    // between the parentheses. One empty piece is enough to give up on the whole relation.
    bool empty_piece = inner_selectors.empty();
    for (std::size_t i = 0; i < inner_selectors.size(); ++i) {
      if (i) joined += ", ";
      auto piece = drop_leading_amp(inner_selectors[i]);
      // not-md would read :not(), which is no selector.
      if (plugins::trim_space(piece).empty()) empty_piece = true;
      joined += piece;
    }
    if (empty_piece) continue;
    std::string kind(word);
    Rewrite rewrite = [joined, inner_at, kind](const SelectorContext& in) {
      SelectorContext out = in;
      for (auto& s : out.selectors) {
        // With .x and the list ":checked", "has" gives .x:has(:checked) and "not" gives
        // .x:not(:checked). "in" describes an ancestor, so it goes in front as ":where(:checked)
        // .x" and adds no specificity.
        if (kind == "has") s = s + ":has(" + joined + ")";
        else if (kind == "not") s = s + ":not(" + joined + ")";
        else s = ":where(" + joined + ") " + s;
      }
      if (kind != "in")
        for (auto& a : inner_at) out.at_rules.push_back(a);
      return out;
    };
    return make(std::move(rewrite), rank);
  }
  return std::nullopt;
}

bool has_prefix(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

}  // namespace

// The steps narrow from exact names to prefixes to free-form brackets. Exact names must come
// before prefixes: "in-range" would otherwise be read as "in-" plus "range", and
// "placeholder-shown" and the like have to match whole. To add a variant, choose a step that no
// earlier one shadows.
std::optional<ResolvedVariant> resolve_variant(std::string_view text, const StyleTheme& theme) {
  // 1. Project variants win over every built-in name.
  if (auto it = theme.custom_variants.empty() ? theme.custom_variants.end()
                                               : theme.custom_variants.find(std::string(text));
      it != theme.custom_variants.end()) {
    const CustomVariant& custom = it->second;
    // A custom variant may name an entry of VARIANT_ORDER to be sorted with it; without a name it
    // goes last.
    std::uint32_t rank = custom.rank ? variant_rank(*custom.rank) : 71;
    auto sels = custom.sels;
    auto at = custom.at;
    Rewrite rewrite = [sels, at](const SelectorContext& in) {
      SelectorContext out = in;
      if (sels) {
        out.selectors.clear();
        // Each current selector is combined with each custom one, and every "&" in it is replaced.
        // Without sels the selectors stay and only the at-rule is added.
        for (const auto& s : in.selectors)
          for (const auto& t : *sels) out.selectors.push_back(replace_all(t, "&", s));
      }
      if (at) out.at_rules.push_back(*at);
      return out;
    };
    return make(std::move(rewrite), rank);
  }
  // 2. Pseudo-classes.
  for (const auto& row : PSEUDO_CLASSES) {
    if (row.name != text) continue;
    // Hover alone among the pseudo-classes adds a media rule, so the style applies only where the
    // primary input device can hover.
    if (text == "hover") {
      Rewrite rewrite = [](const SelectorContext& in) {
        SelectorContext out = in;
        for (auto& s : out.selectors) s += ":hover";
        out.at_rules.push_back("@media (hover: hover)");
        return out;
      };
      return make(std::move(rewrite), variant_rank(text));
    }
    return make(append_suffix(std::string(row.text)), variant_rank(text));
  }
  // 3. Pseudo-elements.
  for (const auto& row : pseudo_elements())
    if (row.name == text)
      return make(expand_templates(row.templates, text == "before" || text == "after"), variant_rank(text));
  // 4. Colour scheme.
  if (text == "dark") return make(append_suffix(R"(:is(.dark *, [data-theme="dark"] *))"), 66);
  // 5. Writing direction.
  if (text == "ltr" || text == "rtl") {
    // Matches by computed direction, by a dir attribute on the element or by one on an ancestor,
    // all inside :where() so that the variant adds no specificity.
    std::string d(text);
    return make(append_suffix(":where(:dir(" + d + "), [dir=\"" + d + "\"], [dir=\"" + d + "\"] *)"),
                text == "ltr" ? 64 : 65);
  }
  // 6. Media features.
  for (const auto& row : MEDIA_FEATURES)
    if (row.name == text) return make(append_at_rule("@media " + std::string(row.text)), variant_rank(text));
  // 7. Breakpoints.
  if (auto width = breakpoint_width(theme, text))
    return make(append_at_rule("@media (width >= " + *width + ")"), variant_rank(text));
  // 8, 9. Bounded widths.
  if (has_prefix(text, "max-")) {
    // A breakpoint name is tried before a bracketed length. With "md" at 48rem, "max-md" gives
    // "(width < 48rem)", which meets "md" (width >= 48rem) without overlap.
    auto rest = text.substr(4);
    auto width = breakpoint_width(theme, rest);
    if (!width) width = condition_value(rest);
    if (width) return make(append_at_rule("@media (width < " + *width + ")"), 54);
  }
  if (has_prefix(text, "min-")) {
    // Only a bracketed length counts after "min-", since a plain breakpoint name already means a
    // minimum width.
    if (auto width = condition_value(text.substr(4)))
      return make(append_at_rule("@media (width >= " + *width + ")"), 55);
  }
  // 10. Container queries.
  if (has_prefix(text, "@")) {
    if (auto v = container_query(text)) return v;
  }
  // 11. Children.
  if (text == "*" || text == "**") {
    // "*" means direct children and "**" all descendants. The :is() wrapper keeps the result a
    // single compound, so .x becomes :is(.x > *) and a suffix added later lands on the child.
    bool direct = text == "*";
    Rewrite rewrite = [direct](const SelectorContext& in) {
      SelectorContext out = in;
      for (auto& s : out.selectors) s = direct ? ":is(" + s + " > *)" : ":is(" + s + " *)";
      return out;
    };
    return make(std::move(rewrite), 70);
  }
  // 12. Feature queries.
  if (has_prefix(text, "supports-") && text.size() > 9 && !is_parenthesised(text.substr(9))) {
    auto rest = text.substr(9);
    std::string condition;
    // "supports-[display:grid]" keeps its condition as written, while "supports-grid" asks for the
    // property: "grid: initial".
    if (auto b = bracket_or_var_value(rest)) condition = *b;
    else condition = std::string(rest) + ": initial";
    if (condition.empty()) return std::nullopt;
    // A bracketed property name alone, as in "supports-[backdrop-filter]", is no declaration yet.
    // The unbracketed form already holds a colon, so it is not extended twice.
    if (condition.find_first_of(":()") == std::string::npos) condition += ": initial";
    return make(append_at_rule("@supports (" + condition + ")"), 49);
  }
  // 13. Group and peer states.
  if (auto v = group_or_peer(text, theme)) return v;
  // 14. Relations.
  if (auto v = relation(text, theme)) return v;
  // 15. ARIA attributes.
  if (has_prefix(text, "aria-") && !is_parenthesised(text.substr(5))) {
    // A bare name means the value "true": "aria-checked" gives [aria-checked="true"]. Brackets
    // carry their own value, so "aria-[sort=ascending]" gives [aria-sort="ascending"].
    auto rest = text.substr(5);
    std::string attribute;
    if (auto b = bracket_or_var_value(rest)) attribute = "[aria-" + quote_attribute_value(*b) + "]";
    else attribute = "[aria-" + std::string(rest) + "=\"true\"]";
    return make(append_suffix(std::move(attribute)), 46);
  }
  // 16. Data attributes and states.
  if (has_prefix(text, "data-") && !is_parenthesised(text.substr(5))) {
    auto rest = text.substr(5);
    // Brackets come first, then the known states, then plain presence: "data-open" expands through
    // data_states with rank 69, while "data-foo" becomes [data-foo] with rank 47.
    if (auto b = bracket_or_var_value(rest)) return make(append_suffix("[data-" + quote_attribute_value(*b) + "]"), 47);
    for (const auto& row : data_states())
      if (row.name == rest) return make(expand_templates(row.templates, false), 69);
    return make(append_suffix("[data-" + std::string(rest) + "]"), 47);
  }
  // 17. nth-child.
  if (has_prefix(text, "nth-") && text.size() > 4 && !is_parenthesised(text.substr(4))) {
    auto rest = text.substr(4);
    // An unclosed bracket gives no value, and a value that is_nth_argument refuses gives no
    // variant.
    auto value = rest.front() == '[' ? bracket_or_var_value(rest) : std::string(rest);
    if (value && is_nth_argument(*value)) return make(append_suffix(":nth-child(" + *value + ")"), 48);
  }
  // 18. Bracketed selectors and at-rules.
  if (text.size() > 1 && text.front() == '[' && text.back() == ']') {
    auto inner = text.substr(1, text.size() - 2);
    if (inner.starts_with('@')) {
      // An at-rule is named by a name: "[@&/]" would open a block of nothing.
      if (inner.size() < 2 || !(is_ascii_alpha(inner[1]) || inner[1] == '-')) return std::nullopt;
      // Puts a blank between the at-rule's name and a parenthesis that follows directly:
      // "[@media(width>=40rem)]" becomes "@media (width>=40rem)". The ">" stays unspaced because
      // it sits inside parentheses.
      static const RE2 at_name(R"(^([A-Za-z0-9_]+)\()");
      std::string a(inner.substr(1));
      RE2::Replace(&a, at_name, "\\1 (");
      return make(append_at_rule("@" + normalize_arbitrary_selector(a)), 71);
    }
    // Without "&" the pattern is taken as a descendant: "[p]" turns .x into ".x p", just as
    // "[&_p]" does.
    std::string pattern = normalize_arbitrary_selector(inner);
    Rewrite rewrite = [pattern](const SelectorContext& in) {
      SelectorContext out = in;
      bool has_amp = pattern.find('&') != std::string::npos;
      for (auto& s : out.selectors) s = has_amp ? replace_all(pattern, "&", s) : s + " " + pattern;
      return out;
    };
    return make(std::move(rewrite), 71);
  }
  return std::nullopt;
}

// Puts the value of an attribute test in double quotes and keeps the operator: state=open becomes
// state="open" and size^=lg becomes size^="lg". Text with no name before the operator, or with no
// operator at all, comes back unchanged.
std::string quote_attribute_value(std::string_view t) {
  // (?s)^([^=~|^$*]+)([~|^$*]?=)(.*)$
  auto at = t.find_first_of("=~|^$*");
  if (at == std::string_view::npos || at == 0) return std::string(t);
  std::size_t op_end;
  // Either "=" alone or one of the other operator characters directly followed by "="; a stray "~"
  // as in "a~b" is not an operator.
  if (t[at] == '=') op_end = at + 1;
  else if (at + 1 < t.size() && t[at + 1] == '=') op_end = at + 2;
  else return std::string(t);
  auto value = t.substr(op_end);
  // Quotes already present are removed first, so state='open' and state=open end up the same.
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  if (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
  return std::string(t.substr(0, op_end)) + "\"" + std::string(value) + "\"";
}

// "[...]" yields its normalised content and "(--w)" yields "var(--w)". The callers here turn
// parentheses away beforehand, because their conditions and selectors cannot take var().
std::optional<std::string> bracket_or_var_value(std::string_view t) {
  if (t.size() > 1 && t.front() == '[' && t.back() == ']') return normalize_arbitrary_value(t.substr(1, t.size() - 2));
  if (t.size() > 1 && t.front() == '(' && t.back() == ')') return "var(" + std::string(t.substr(1, t.size() - 2)) + ")";
  return std::nullopt;
}

// Turns a selector written without blanks into CSS: "_" becomes a blank and top-level combinators
// get spaced, so "&>p" becomes "& > p". The depth count leaves "+", ">" and "~" alone inside
// parentheses and brackets, which keeps ":nth-child(2n+1)" whole.
std::string normalize_arbitrary_selector(std::string_view t) {
  std::string out;
  out.reserve(t.size() + 8);
  int depth = 0;
  for (char c : t) {
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '(' || c == '[') {
      ++depth;
      out.push_back(c);
    } else if (c == ')' || c == ']') {
      --depth;
      out.push_back(c);
    } else if (depth == 0 && (c == '+' || c == '>' || c == '~')) {
      out.push_back(' ');
      out.push_back(c);
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  // Combinators that already had blanks around them now have two on each side: "&_>_p" has to
  // shrink back to "& > p".
  std::string collapsed;
  collapsed.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed.push_back(out[i]);
  }
  std::string result(plugins::trim_space(collapsed));
  static const RE2 leading(R"(^&\s+([>+~]\s))");
  RE2::Replace(&result, leading, "& \\1");
  return result;
}

}  // namespace plugins::style
