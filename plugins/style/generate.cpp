/*
 * Turns class names into CSS rules and puts a whole layered stylesheet together from them.
 * generate_stylesheet gathers candidates from the source files and the safelist, hands each to
 * resolve_candidate, sorts the rules that come back and prints them between the embedded
 * documents. resolve_candidate first checks characters and brackets, then splits off the variants,
 * looks the utility up in the rule registry, applies the variants to the selector and checks the
 * finished rule once more. A candidate that fails at any stage yields no rules and no error; only
 * an include file that cannot be read fails a generation.
 */
#include "plugins/style/generate.h"
#include "plugins/util.h"

#include <chrono>
#include <cstring>
#include <unordered_set>

#include "base/json.h"
#include "plugins/style/collate.h"
#include "plugins/style/documents.h"
#include "plugins/style/emit.h"
#include "plugins/style/palette.h"
#include "plugins/style/rules.h"
#include "plugins/style/scan.h"
#include "plugins/style/selector.h"
#include "plugins/style/text.h"
#include "plugins/style/value.h"
#include "plugins/style/variants.h"

namespace plugins::style {

const std::vector<std::string>& default_colour_names() {
  static const std::vector<std::string> names = {"background",
                        "foreground",
                        "card",
                        "card-foreground",
                        "popover",
                        "popover-foreground",
                        "primary",
                        "primary-foreground",
                        "secondary",
                        "secondary-foreground",
                        "muted",
                        "muted-foreground",
                        "accent",
                        "accent-foreground",
                        "destructive",
                        "destructive-foreground",
                        "border",
                        "input",
                        "ring",
                        "chart-1",
                        "chart-2",
                        "chart-3",
                        "chart-4",
                        "chart-5",
                        "sidebar",
                        "sidebar-foreground",
                        "sidebar-primary",
                        "sidebar-primary-foreground",
                        "sidebar-accent",
                        "sidebar-accent-foreground",
                        "sidebar-border",
                        "sidebar-ring"};
  return names;
}

StyleTheme default_theme() {
  StyleTheme theme;
  theme.colour_names = default_colour_names();
  // resolve_candidate walks the breakpoints in this order when a rule asks for breakpoint copies,
  // so the copies are produced from narrow to wide.
  theme.breakpoints = {{"sm", "40rem"}, {"md", "48rem"}, {"lg", "64rem"}, {"xl", "80rem"}, {"2xl", "96rem"}};
  return theme;
}

namespace {

// Control characters never reach a rule, wherever they stand.
bool is_forbidden_control(char32_t c) { return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

// Outside square brackets the restricted characters; anywhere, whatever could end a declaration or
// a block: braces, control characters, white space, and semicolons that are not inside a quoted
// text. Comment markers are left to the check of the finished rule, where variants have been
// put together.
bool passes_character_checks(std::string_view candidate) {
  std::size_t i = 0;
  while (i < candidate.size()) {
    char c = candidate[i];
    if (c == '[') {
      // The section ends at the first "]", even one inside quotes or a nested pair. In "['a]b']"
      // the rest, "b']", therefore falls under the stricter outside check, and its quote refuses
      // the candidate. A "[" without any "]" passes here as ordinary punctuation and is left to
      // the css_shape check.
      auto close = candidate.find(']', i + 1);
      if (close != std::string_view::npos) {
        char quote = 0;
        std::size_t k = i + 1;
        while (k < close) {
          char g = candidate[k];
          if (g == '{' || g == '}') return false;
          if (static_cast<unsigned char>(g) >= 0x80) {
            // A safelist entry may bring white space that no scanned token holds.
            if (is_scan_whitespace(plugins::next_code_point(candidate, k))) return false;
            continue;
          }
          if (g <= ' ' || g == 0x7F) return false;
          // Quotes matter only for semicolons: a brace, a blank or a control character has already
          // been refused above, quoted or not.
          if (quote) {
            if (g == quote) quote = 0;
          } else if (g == '"' || g == '\'') {
            quote = g;
          } else if (g == ';') {
            return false;
          }
          ++k;
        }
        i = close + 1;
        continue;
      }
    }
    // Letters, digits and most punctuation settle it on their own.
    if (c > ' ' && c < 0x7F && c != '"' && c != '\'' && c != ';' && c != '<' && c != '>' && c != '`' && c != '{' &&
        c != '}') {
      ++i;
      continue;
    }
    // Only blanks, control characters, the restricted punctuation and non-ASCII text get here.
    // next_code_point moves j past the whole character, so a multi-byte one is judged once and not
    // byte by byte.
    std::size_t j = i;
    char32_t s = plugins::next_code_point(candidate, j);
    if (is_scan_whitespace(s) || is_forbidden_control(s)) return false;
    switch (s) {
      case '"':
      case '\'':
      case ';':
      case '<':
      case '>':
      case '`':
      case '{':
      case '}':
        return false;
      default:
        break;
    }
    i = j;
  }
  return true;
}

// [(-{0,2}[a-zA-Z][A-Za-z0-9_-]*):(.+)]
bool match_arbitrary_property(std::string_view u, std::string_view& property, std::string_view& value) {
  if (u.size() < 2 || u.front() != '[' || u.back() != ']') return false;
  auto inner = u.substr(1, u.size() - 2);
  auto colon = inner.find(':');
  if (colon == std::string_view::npos) return false;
  auto p = inner.substr(0, colon);
  // At most two leading dashes are skipped and a letter must follow: "color", "-webkit-x" and
  // "--x" pass, "--1" and "---x" do not.
  std::size_t k = 0;
  while (k < p.size() && k < 2 && p[k] == '-') ++k;
  if (k >= p.size() || !is_ascii_alpha(p[k])) return false;
  for (std::size_t i = k + 1; i < p.size(); ++i)
    if (!is_ascii_alphanumeric(p[i]) && p[i] != '_' && p[i] != '-') return false;
  auto v = inner.substr(colon + 1);
  if (v.empty()) return false;
  property = p;
  value = v;
  return true;
}

// The position of the "!" of a final "!important" (blanks and case aside), or npos.
std::size_t important_position(std::string_view value) {
  // Works backwards from the end. For "red !important" the word is cut off, leaving "red !", and
  // the answer is 4. Blanks after the word and between "!" and the word are skipped, so "red !
  // IMPORTANT " gives 4 too.
  static constexpr std::string_view word = "important";
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.size() < word.size()) return std::string_view::npos;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = value[value.size() - word.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return std::string_view::npos;
  }
  value.remove_suffix(word.size());
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return value.ends_with('!') ? value.size() - 1 : std::string_view::npos;
}

// A "!" outside quoted texts is only allowed as the start of a final "!important"; a value that
// already ends in one and gets a second from the "!" marker has a stray one.
bool has_stray_bang(std::string_view value) {
  // The first unquoted "!" settles the answer. In "red !important !important" it stands at 4 while
  // the final one begins at 15, so the value is stray; without a final "!important" the comparison
  // is with npos and fails as well.
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\') ++i;
    else if (quote) quote = c == quote ? 0 : quote;
    else if (c == '"' || c == '\'') quote = c;
    else if (c == '!') return i != important_position(value);
  }
  return false;
}

// Every var( must name a custom property and then close or give a fallback: (--x/y) would
// write var(--x/y), which no parser takes.
bool has_malformed_var(std::string_view value) {
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\') {
      ++i;
    } else if (quote) {
      quote = c == quote ? 0 : quote;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == 'v' && value.substr(i, 4) == "var(" &&
               (i == 0 || !(is_ascii_alphanumeric(value[i - 1]) || value[i - 1] == '-' || value[i - 1] == '_'))) {
      std::size_t j = i + 4;
      while (j < value.size() && value[j] == ' ') ++j;
      if (value.substr(j, 2) != "--") return true;
      j += 2;
      while (j < value.size() && (is_ascii_alphanumeric(value[j]) || value[j] == '-' || value[j] == '_' ||
                                  static_cast<unsigned char>(value[j]) >= 0x80 || value[j] == '\\'))
        j += value[j] == '\\' ? 2 : 1;
      while (j < value.size() && value[j] == ' ') ++j;
      if (j >= value.size() || (value[j] != ')' && value[j] != ',')) return true;
      // Steps back one so that the loop's own increment lands on the ")" or ",". The fallback is
      // then read like the rest, and a var( nested in it is checked too.
      i = j - 1;
    }
  }
  return false;
}

// Variants and values are put together from pieces that are each harmless on their own, such as
// "[&/]" and "[&*]"; only the finished texts show whether a comment or a block could open, or
// whether a selector is one at all ("[&>]" leaves a combinator with nothing after it).
bool stays_inside_its_rule(const StyleRule& rule) {
  // A text is contained when its brackets and quotes are closed and it holds neither a comment
  // marker nor anything css_shape reports as a block break. Each selector, at-rule, property and
  // value has to pass on its own.
  auto contained = [](std::string_view text) {
    auto shape = css_shape(text);
    return shape.sealed && !shape.comment_marker && !shape.block_break;
  };
  for (const auto& s : rule.selectors)
    if (!contained(s) || !is_valid_selector(s)) return false;
  for (const auto& a : rule.at_rules)
    if (!contained(a) || !is_valid_condition(a)) return false;
  for (const auto& d : rule.declarations)
    if (!contained(d.property) || !contained(d.value) || has_stray_bang(d.value) || has_malformed_var(d.value))
      return false;
  return true;
}

}  // namespace

// The cheap refusals come first, since scanned text holds many words that are no class at all.
// Every refusal returns an empty list, which callers treat as "not a class".
std::vector<StyleRule> resolve_candidate(std::string_view candidate, const StyleTheme& theme) {
  // The limit counts characters, not bytes, so 200 accented letters still pass.
  if (candidate.empty() || count_scalars(candidate) > 200) return {};
  if (!passes_character_checks(candidate)) return {};
  // An unclosed bracket or quote in a class would run on into the rules after it.
  if (!css_shape(candidate).sealed) return {};

  // Variants end at every ":" outside brackets and parentheses.
  std::vector<std::string_view> pieces;
  {
    // "md:hover:p-4" gives the variants "md" and "hover" and the utility "p-4"; in "[color:red]"
    // the colon sits at depth 1 and splits nothing. The last piece is always the utility, and it
    // is empty for a candidate such as "md:", which is refused below.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
      char c = candidate[i];
      if (c == '(' || c == '[') ++depth;
      else if (c == ')' || c == ']') --depth;
      else if (c == ':' && depth == 0) {
        pieces.push_back(candidate.substr(start, i - start));
        start = i + 1;
      }
    }
    pieces.push_back(candidate.substr(start));
  }
  std::string_view utility = pieces.back();
  pieces.pop_back();
  if (utility.empty()) return {};

  // One marker is taken, at the end or else at the start. It has to go before the lookup, as the
  // registry and the arbitrary property match expect the bare utility.
  bool important = false;
  if (utility.ends_with('!')) {
    utility.remove_suffix(1);
    important = true;
  } else if (utility.starts_with('!')) {
    utility.remove_prefix(1);
    important = true;
  }

  const RuleRegistry& registry = rule_registry();
  const Rule* rule = nullptr;
  Declarations declarations;
  double order_key = 0;
  std::string_view property, arbitrary;
  if (match_arbitrary_property(utility, property, arbitrary)) {
    declarations.push_back({std::string(property), normalize_arbitrary_value(arbitrary)});
    // Arbitrary properties belong to no registry rule, so their key is made from the registry
    // size: with 300 rules a plain property gets 301 and a custom one 302. `rule` stays null on
    // this path.
    order_key = static_cast<double>(registry.rules.size()) + (property.starts_with("--") ? 2.0 : 1.0);
  } else {
    bool negative = false;
    if (utility.size() > 1 && utility[0] == '-') {
      // "-m-4" is looked up as "m-4" with the negative flag set. A dash before a digit or a second
      // dash is left in place.
      char next = utility[1];
      if ((next >= 'a' && next <= 'z') || next == '(' || next == '[' || next == '@') {
        utility.remove_prefix(1);
        negative = true;
      }
    }
    UtilityContext context{theme, negative};
    // Several rules may share a root. They are tried in the registry's order, and the first whose
    // handler returns at least one declaration wins; a handler that returns nothing passes the
    // value on to the next.
    auto try_root = [&](std::string_view root, std::string_view value) {
      const auto* numbers = registry.find(root);
      if (!numbers) return false;
      for (auto n : *numbers) {
        const Rule& r = registry.rules[n];
        auto result = r.handler(value, context);
        if (result && !result->empty()) {
          rule = &r;
          declarations = std::move(*result);
          order_key = r.order;
          return true;
        }
      }
      return false;
    };
    // The whole utility is tried as a root first, then each split from the right, so the longest
    // root wins: "text-sky-700" is tried whole, then as "text-sky" with "700", then as "text" with
    // "sky-700". Dashes inside brackets do not split, which keeps "w-[calc(100%-2rem)]" to the
    // single root "w".
    if (!try_root(utility, "")) {
      int depth = 0;
      std::vector<std::size_t> dashes;
      for (std::size_t i = 0; i < utility.size(); ++i) {
        char c = utility[i];
        if (c == '(' || c == '[') ++depth;
        else if (c == ')' || c == ']') --depth;
        else if (c == '-' && depth == 0 && i > 0) dashes.push_back(i);
      }
      bool found = false;
      for (auto it = dashes.rbegin(); it != dashes.rend() && !found; ++it)
        found = try_root(utility.substr(0, *it), utility.substr(*it + 1));
      if (!found) return {};
    }
  }

  SelectorContext context;
  VariantMask mask = 0;
  for (auto piece : pieces) {
    if (piece.starts_with('!')) piece.remove_prefix(1);
    auto variant = resolve_variant(piece, theme);
    if (!variant) return {};
    // Variants are applied from left to right, each to the context the one before it left. One
    // unknown variant refuses the whole candidate.
    context = variant->handler.apply(context);
    // The remainder keeps the shift below 128. Ranks 128 apart, such as 3 and 131, share a bit,
    // and a variant given twice sets its bit once.
    mask |= static_cast<VariantMask>(1) << (variant->rank % 128);
  }
  // A rule without a selector could not be printed.
  if (context.selectors.empty()) return {};

  // Built from the full candidate, variants and "!" included, because that is the class name as it
  // stands in the markup.
  std::string class_selector = "." + escape_class_selector(candidate);
  StyleRule out;
  out.variant_mask = mask;
  out.class_name = std::string(candidate);
  bool children = rule && rule->child_selector;
  for (const auto& s : context.selectors) {
    // The wrapping is done while "&" is still a placeholder: "&" becomes ":where(& >
    // :not(:last-child))", and the class is filled in afterwards, wherever "&" occurs.
    std::string selector = children ? ":where(" + s + " > :not(:last-child))" : s;
    out.selectors.push_back(replace_all(selector, "&", class_selector));
  }
  if (important)
    for (auto& d : declarations) d.value += " !important";
  // Goes in front so that a content declaration of the utility itself comes later and wins. It is
  // added after the "!important" loop and so never carries that mark.
  if (context.needs_content) declarations.insert(declarations.begin(), Declaration{"content", "var(--os-content)"});
  out.at_rules = context.at_rules;
  out.declarations = std::move(declarations);
  out.order_key = order_key;
  // Has to follow all the assembly above, since it judges the final selectors, at-rules and
  // values. The copies below are made only from a rule that passed.
  if (!stays_inside_its_rule(out)) return {};

  std::vector<StyleRule> rules;
  if (rule && rule->breakpoint_copies) {
    rules.reserve(1 + theme.breakpoints.size());
    rules.push_back(out);
    // For the breakpoint "md" of 48rem the copy sets max-width to 48rem under "@media (width >=
    // 48rem)", added after the at-rules of the variants. The extra 0.1 gives copies a higher key
    // than the rule they come from. A copy that fails the check is dropped alone.
    for (const auto& b : theme.breakpoints) {
      StyleRule copy;
      copy.variant_mask = out.variant_mask;
      copy.class_name = out.class_name;
      copy.selectors = out.selectors;
      copy.at_rules = context.at_rules;
      copy.at_rules.push_back("@media (width >= " + b.width + ")");
      copy.declarations = {Declaration{"max-width", b.width}};
      copy.order_key = out.order_key + 0.1;
      if (stays_inside_its_rule(copy)) rules.push_back(std::move(copy));
    }
  } else {
    rules.push_back(std::move(out));
  }
  return rules;
}

namespace {

using Clock = std::chrono::steady_clock;

// Also moves the start point to now, so successive calls measure adjoining spans with no gap
// between them.
double ms_since(Clock::time_point& t) {
  auto now = Clock::now();
  double ms = std::chrono::duration<double, std::milli>(now - t).count();
  t = now;
  return ms;
}

// The set holds views into the declaration values, so `rules` must outlive it and stay unchanged.
// Each word is collected, not just the name: "spin 1s linear" adds "spin", "1s" and "linear". The
// extra words matter only if a keyframes block bears that name.
void collect_animation_names(const std::vector<StyleRule>& rules, std::unordered_set<std::string_view>& names) {
  for (const auto& rule : rules)
    for (const auto& d : rule.declarations) {
      if (d.property != "animation" && d.property != "animation-name") continue;
      std::string_view v = d.value;
      std::size_t start = 0, i = 0;
      while (i < v.size()) {
        std::size_t j = i;
        char32_t c = plugins::next_code_point(v, j);
        if (c == ',' || plugins::is_unicode_space(c)) {
          if (i > start) names.insert(v.substr(start, i - start));
          start = j;
        }
        i = j;
      }
      if (v.size() > start) names.insert(v.substr(start));
    }
}

}  // namespace

std::expected<std::string, std::string> generate_stylesheet(const StyleTheme& theme, const StyleOptions& options,
                                                            const std::string& root, GenerateTimings* timings) {
  GenerateTimings local;
  GenerateTimings& t = timings ? *timings : local;
  auto clock = Clock::now();

  // 1. Candidates, rules, order and the rules text.
  CandidateSet set;
  std::vector<char> buffer;
  for (const auto& path : options.files) {
    auto text = read_source_file(path, buffer);
    // A source without text is passed over and not counted, unlike an include file. The clock is
    // not reset here, so the time spent on it falls into the next span measured.
    if (!text) continue;
    t.files++;
    t.bytes += text->size();
    auto read = ms_since(clock);
    t.read_ms += read;
    tokenise_padded(*text, set);
    t.scan_ms += ms_since(clock);
  }
  auto candidates = candidate_list(set, options.safelist);
  t.candidates = candidates.size();
  t.scan_ms += ms_since(clock);

  std::vector<StyleRule> rules;
  for (auto candidate : candidates) {
    auto produced = resolve_candidate(candidate, theme);
    for (auto& r : produced) rules.push_back(std::move(r));
  }
  t.rules = rules.size();
  t.resolve_ms += ms_since(clock);
  // Must come before printing, which groups only neighbouring rules with equal at-rules.
  sort_rules(rules);
  t.sort_ms += ms_since(clock);
  std::string rules_text = render_utilities(rules, options.minify);

  // 2. Animation names referenced by the rules.
  std::unordered_set<std::string_view> animation_names;
  // Runs after the sort because sorting moves the rules and their strings, which would leave the
  // collected views pointing at the wrong text.
  collect_animation_names(rules, animation_names);

  // 3, 4. Chosen sections and keyframes.
  auto components = select_document_sections(COMPONENTS_CSS, candidates);
  auto prose = select_document_sections(PROSE_CSS, candidates);
  auto keyframes = select_keyframes(KEYFRAMES_CSS, animation_names);

  // 5 to 9. The pieces in their fixed order.
  std::vector<std::string> pieces;
  // Stands first because CSS ranks layers by their first mention: utilities win over components,
  // whichever blocks follow.
  pieces.emplace_back("@layer tokens, base, components, utilities;");
  if (options.tokens) pieces.emplace_back(TOKENS_CSS);
  if (options.base) pieces.emplace_back(BASE_CSS);
  if (components) pieces.push_back(std::move(*components));
  if (prose) pieces.push_back(std::move(*prose));
  pieces.push_back(wrap_utilities_layer(rules_text, options.minify));
  for (auto& block : keyframes) pieces.push_back(std::move(block));

  // 10 to 12. Palette tokens and registrations for what the stylesheet mentions.
  std::string scan = rules_text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) scan += '\n';
    scan += pieces[i];
  }
  auto palette = build_palette_layer(scan);
  auto registrations = build_property_registrations(scan);
  if (!palette.empty()) pieces.push_back(std::move(palette));
  if (!registrations.empty()) pieces.push_back(std::move(registrations));

  // 13. Include files, unchanged; the first that cannot be read fails the whole call.
  for (const auto& include : options.include) {
    auto text = plugins::read_text_file(plugins::join_root(root, include));
    if (!text) return std::unexpected(text.error());
    pieces.push_back(std::move(*text));
  }

  // 14 to 16.
  std::string sheet;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) sheet += "\n\n";
    sheet += pieces[i];
  }
  // Covers everything since the sort, including the reading of the include files.
  t.print_ms += ms_since(clock);
  if (options.minify) {
    auto minified = minify_stylesheet(sheet);
    t.minify_ms += ms_since(clock);
    return minified;
  }
  // Only the pretty form gets this heading; the minified one has already been returned.
  return "/* Generado por orvane-style (plugin nativo de Orvane) \xE2\x80\x94 no editar a mano. */\n" + sheet + "\n";
}

}  // namespace plugins::style
