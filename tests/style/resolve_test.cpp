// Candidate resolution and variants: selectors, group rules, importance, negatives and masks.
#include <gtest/gtest.h>

#include "plugins/style/collate.h"
#include "plugins/style/emit.h"
#include "plugins/style/generate.h"
#include "plugins/style/variants.h"
#include "style_test_util.h"

namespace {

using plugins::style::default_theme;
using plugins::style::resolve_candidate;
using style_test::css;
using style_test::decls;

struct Case {
  const char* candidate;
  // Read it from the outside in: " | " separates each wrapping at-rule from what it wraps, and "
  // || " separates one rule from the next. An empty text means that the candidate gives no rule.
  const char* expected;
};

// The order of variants in the class name decides the nesting: in hover:md:p-4 the hover query is
// outermost, in md:hover:flex the width query is. The selector carries the whole candidate as its
// class, with special characters escaped.
TEST(StyleResolve, SelectorsGroupRulesAndMarkers) {
  // An exclamation mark counts at either end of the utility, so p-4! and !p-4 are both important,
  // but in !hover:p-4 it stands before a variant and leaves the declaration plain. In after:p-1!
  // the added content declaration stays without !important. A class cannot start with a bare
  // digit, so the 2 of 2xl becomes the hex escape \32 and a blank.
  const Case cases[] = {
      {"hover:md:p-4", "@media (hover: hover) | @media (width >= 48rem) | .hover\\:md\\:p-4:hover { padding: calc(var(--spacing) * 4); }"},
      {"md:hover:flex", "@media (width >= 48rem) | @media (hover: hover) | .md\\:hover\\:flex:hover { display: flex; }"},
      {"p-4!", ".p-4\\! { padding: calc(var(--spacing) * 4) !important; }"},
      {"!p-4", ".\\!p-4 { padding: calc(var(--spacing) * 4) !important; }"},
      {"!hover:p-4", "@media (hover: hover) | .\\!hover\\:p-4:hover { padding: calc(var(--spacing) * 4); }"},
      {"p-4!!", ""},
      {"[color:red]", ".\\[color\\:red\\] { color: red; }"},
      {"[--brand:red]", ".\\[--brand\\:red\\] { --brand: red; }"},
      {"-mt-4", ".-mt-4 { margin-top: calc(var(--spacing) * -4); }"},
      {"hover:", ""},
      {"foo:p-4", ""},
      {"2xl:p-4", "@media (width >= 96rem) | .\\32 xl\\:p-4 { padding: calc(var(--spacing) * 4); }"},
      {"before:p-1", ".before\\:p-1::before { content: var(--os-content); padding: var(--spacing); }"},
      {"after:p-1!", ".after\\:p-1\\!::after { content: var(--os-content); padding: var(--spacing) !important; }"},
      {"group-hover/item:p-1",
       "@media (hover: hover) | .group-hover\\/item\\:p-1:is(:where(.group\\/item):hover *) { padding: var(--spacing); }"},
      {"group-data-[state=open]:p-1",
       ".group-data-\\[state\\=open\\]\\:p-1:is(:where(.group)[data-state=\"open\"] *) { padding: var(--spacing); }"},
      {"peer-checked:p-1", ".peer-checked\\:p-1:is(:where(.peer):checked ~ *) { padding: var(--spacing); }"},
      {"group-before:p-1", ".group-before\\:p-1:is(:where(.group)::before *) { padding: var(--spacing); }"},
      {"has-checked:p-1", ".has-checked\\:p-1:has(:checked) { padding: var(--spacing); }"},
      {"not-first:p-1", ".not-first\\:p-1:not(:first-child) { padding: var(--spacing); }"},
      {"in-[.dark]:p-1", ":where(.dark) .in-\\[\\.dark\\]\\:p-1 { padding: var(--spacing); }"},
      {"has-[>img]:p-1", ".has-\\[\\>img\\]\\:p-1:has( > img) { padding: var(--spacing); }"},
      {"in-hover:p-1", ":where(:hover) .in-hover\\:p-1 { padding: var(--spacing); }"},
      {"aria-expanded:p-1", ".aria-expanded\\:p-1[aria-expanded=\"true\"] { padding: var(--spacing); }"},
      {"aria-[sort=ascending]:p-1",
       ".aria-\\[sort\\=ascending\\]\\:p-1[aria-sort=\"ascending\"] { padding: var(--spacing); }"},
      {"data-open:p-1",
       ".data-open\\:p-1:where([data-state=\"open\"]), .data-open\\:p-1:where([data-open]:not([data-open=\"false\"])) "
       "{ padding: var(--spacing); }"},
      {"data-foo:p-1", ".data-foo\\:p-1[data-foo] { padding: var(--spacing); }"},
      {"max-md:p-1", "@media (width < 48rem) | .max-md\\:p-1 { padding: var(--spacing); }"},
      {"min-[30rem]:p-1", "@media (width >= 30rem) | .min-\\[30rem\\]\\:p-1 { padding: var(--spacing); }"},
      {"min-md:p-1", ""},
      {"@md:p-1", "@container (width >= 28rem) | .\\@md\\:p-1 { padding: var(--spacing); }"},
      {"@max-sm/card:p-1", "@container card (width < 24rem) | .\\@max-sm\\/card\\:p-1 { padding: var(--spacing); }"},
      {"@[500px]:p-1", "@container (width >= 500px) | .\\@\\[500px\\]\\:p-1 { padding: var(--spacing); }"},
      {"@/card:p-1", ""},
      {"@md/:p-1", ""},
      {"supports-grid:p-1", "@supports (grid: initial) | .supports-grid\\:p-1 { padding: var(--spacing); }"},
      {"supports-[display:grid]:p-1",
       "@supports (display:grid) | .supports-\\[display\\:grid\\]\\:p-1 { padding: var(--spacing); }"},
      {"*:p-1", ":is(.\\*\\:p-1 > *) { padding: var(--spacing); }"},
      {"**:p-1", ":is(.\\*\\*\\:p-1 *) { padding: var(--spacing); }"},
      {"[&_p]:p-1", ".\\[\\&_p\\]\\:p-1 p { padding: var(--spacing); }"},
      {"[.dark_&]:p-1", ".dark .\\[\\.dark_\\&\\]\\:p-1 { padding: var(--spacing); }"},
      {"[@media(min-width:30rem)]:p-1",
       "@media (min-width:30rem) | .\\[\\@media\\(min-width\\:30rem\\)\\]\\:p-1 { padding: var(--spacing); }"},
      {"[@media_print]:p-1", "@media print | .\\[\\@media_print\\]\\:p-1 { padding: var(--spacing); }"},
      {"dark:p-1", ".dark\\:p-1:is(.dark *, [data-theme=\"dark\"] *) { padding: var(--spacing); }"},
      {"rtl:p-1", ".rtl\\:p-1:where(:dir(rtl), [dir=\"rtl\"], [dir=\"rtl\"] *) { padding: var(--spacing); }"},
      {"marker:p-1",
       ".marker\\:p-1 ::marker, .marker\\:p-1::marker, .marker\\:p-1 ::-webkit-details-marker, "
       ".marker\\:p-1::-webkit-details-marker { padding: var(--spacing); }"},
      {"open:p-1", ".open\\:p-1:is([open], :popover-open, :open) { padding: var(--spacing); }"},
      {"print:p-1", "@media print | .print\\:p-1 { padding: var(--spacing); }"},
      {"nth-3:p-1", ".nth-3\\:p-1:nth-child(3) { padding: var(--spacing); }"},
      {"starting:p-1", ""},
      {":p-1", ""},
      {"container",
       ".container { width: 100%; } || @media (width >= 40rem) | .container { max-width: 40rem; } || @media (width >= "
       "48rem) | .container { max-width: 48rem; } || @media (width >= 64rem) | .container { max-width: 64rem; } || "
       "@media (width >= 80rem) | .container { max-width: 80rem; } || @media (width >= 96rem) | .container { "
       "max-width: 96rem; }"},
  };
  for (const auto& c : cases) EXPECT_EQ(css(c.candidate), c.expected) << c.candidate;
}

TEST(StyleResolve, MasksAndOrderKeys) {
  auto theme = default_theme();
  auto rules = resolve_candidate("hover:md:p-4", theme);
  ASSERT_EQ(rules.size(), 1u);
  // The cast comes before the shift because a plain int is too narrow: this file tests bits up to
  // 71, so the mask type itself has to hold more than 64 bits.
  auto bit = [](int n) { return static_cast<plugins::style::VariantMask>(1) << n; };
  // Two variants leave two bits joined by OR, so the mask tells which variants apply but not the
  // order in which they were written.
  EXPECT_TRUE(rules[0].variant_mask == (bit(37) | bit(57)));
  EXPECT_EQ(rules[0].order_key, 403.0);
  // A bare property sorts after the utilities checked here (48.1, 403 and 590), and a custom
  // property one step later still.
  EXPECT_EQ(resolve_candidate("[color:red]", theme)[0].order_key, 592.0);
  EXPECT_EQ(resolve_candidate("[--x:1]", theme)[0].order_key, 593.0);
  auto container = resolve_candidate("container", theme);
  ASSERT_EQ(container.size(), 6u);
  // Index 0 is the plain width: 100% rule, so index 1 is the first max-width rule. The comparison
  // is exact: the key must be the very double that the literal 48.1 gives.
  EXPECT_EQ(container[1].order_key, 48.1);
  EXPECT_EQ(resolve_candidate("prose-invert", theme)[0].order_key, 590.0);
  // The group form has a bit of its own; the hover inside it adds no second one.
  EXPECT_TRUE(resolve_candidate("group-hover:p-1", theme)[0].variant_mask == bit(0));
  EXPECT_TRUE(resolve_candidate("data-open:p-1", theme)[0].variant_mask == bit(69));
}

TEST(StyleResolve, LengthAndRestrictedCharacters) {
  auto theme = default_theme();
  // The frame "[--x:" and "]" takes 6 characters, so 194 letters make 200, the longest candidate
  // accepted; 195 letters make 201 and give nothing.
  std::string at_limit = "[--x:" + std::string(194, 'a') + "]";
  ASSERT_EQ(at_limit.size(), 200u);
  EXPECT_EQ(resolve_candidate(at_limit, theme).size(), 1u);
  EXPECT_TRUE(resolve_candidate("[--x:" + std::string(195, 'a') + "]", theme).empty());
  // Underscores turn into spaces in the value, here even inside quotes, while the class name keeps
  // them because it must match the text in the markup.
  EXPECT_EQ(css("[content:'a_b']"), ".\\[content\\:\\'a_b\\'\\] { content: 'a b'; }");
  // Candidates that would break out of their rule give nothing.
  for (const char* hostile : {"[color:red}*{display:none]", "[color:red;display:none]", "p-4;", "[color:red]{",
                              "p-[1px]/*", "[--x:a\x01]", "bg-[red\x7f]", "p 4", "p-4\"", "a<b", "[--x:a/*b]",
                              "bg-(--x/*)", "[content:'a'/*]",
                              // White space inside brackets, which only a safelist entry can bring.
                              "[margin:1px 2px]", "[margin:1px\n2px]", "[--x:a\xE2\x80\xA8" "b]"})
    EXPECT_EQ(css(hostile), "") << hostile;
  // Inside a quoted string the two characters open no comment, so the value passes, whereas the
  // same pair after the closing quote is refused in the list above.
  EXPECT_EQ(decls("[content:'/*']"), "content: '/*';");
  EXPECT_EQ(css("content-['a;b']"), ".content-\\[\\'a\\;b\\'\\] { --os-content: 'a;b'; content: var(--os-content); }");
}

// Brackets have to match by kind and nesting, not just by number: [--x:[(])] has as many openers
// as closers, but they cross.
TEST(StyleResolve, UnclosedOrComposedBreakoutsGiveNothing) {
  // The --y candidate holds two backslashes: the first escapes the second, so the bracket still
  // closes, and escaping the class name doubles them to four. In the last row the variant's
  // content comes first and the candidate's own second, so the later one wins.
  const Case cases[] = {
      // Unclosed brackets, parentheses and quotes, and a backslash that takes the closing bracket.
      {"w-[calc(100%-2rem]", ""},
      {"w-[[10px]", ""},
      {"w-[url(x]", ""},
      {"[--x:(]", ""},
      {"w-[calc(1px))]", ""},
      {"[--x:[(])]", ""},
      {"content-['x]", ""},
      {"content-['x\\']", ""},
      {"w-[10px\\]", ""},
      {"[color:red\\]", ""},
      {"[&:is(.a]:flex", ""},
      // Each bracket is harmless, the finished selector opens or closes a comment.
      {"[&/]:[&*]:flex", ""},
      {"[&*]:[&/]:flex", ""},
      {"[&_a[x='/*']]:flex", ".\\[\\&_a\\[x\\=\\'\\/\\*\\'\\]\\]\\:flex a[x='/*'] { display: flex; }"},
      // Balanced, quoted and escaped texts pass.
      {"content-['(']", ".content-\\[\\'\\(\\'\\] { --os-content: '('; content: var(--os-content); }"},
      {"content-['it\\'s']",
       ".content-\\[\\'it\\\\\\'s\\'\\] { --os-content: 'it\\'s'; content: var(--os-content); }"},
      {"[--y:a\\\\]", ".\\[--y\\:a\\\\\\\\\\] { --y: a\\\\; }"},
      {"before:[content:'/*']",
       ".before\\:\\[content\\:\\'\\/\\*\\'\\]::before { content: var(--os-content); content: '/*'; }"},
  };
  for (const auto& c : cases) EXPECT_EQ(css(c.candidate), c.expected) << c.candidate;
}

TEST(StyleVariants, NoEmptyOrCustomPropertyArguments) {
  // No selector and no condition takes var(), and none may be left empty.
  for (const char* refused : {"not-md", "has-md", "in-md", "has-[]", "nth-(--n)", "min-(--x)", "max-(--x)",
                              "@(--x)", "@max-(--x)/card", "supports-(--x)", "aria-(--x)", "data-(--x)", "has-(--x)",
                              "not-(--x)", "min-[]", "max-[]", "@[]", "nth-[]", "nth-", "supports-", "supports-[]"})
    EXPECT_EQ(css(std::string(refused) + ":p-1"), "") << refused;
  // Negation applies to the selector part alone: :hover becomes :not(:hover), while the query
  // around it stays as it is.
  EXPECT_EQ(css("not-hover:p-1"), "@media (hover: hover) | .not-hover\\:p-1:not(:hover) { padding: var(--spacing); }");
  // The upper bound is a strict "<" and the lower bound of min-[30rem] is ">=", so a max and a min
  // variant of the same width cannot both match.
  EXPECT_EQ(css("max-[40rem]:p-1"), "@media (width < 40rem) | .max-\\[40rem\\]\\:p-1 { padding: var(--spacing); }");
  EXPECT_EQ(css("nth-[2n+1]:p-1"), ".nth-\\[2n\\+1\\]\\:p-1:nth-child(2n+1) { padding: var(--spacing); }");
}

TEST(StyleVariants, SelectorsAndConditionsAParserTakes) {
  // A dangling combinator, an empty list item, a name missing after "." or "#", an attribute
  // without a value, an nth or a width that is none, and "!important" twice.
  for (const char* refused : {"[&>]:p-1", "[&_+]:p-1", "[&,]:p-1", "[,&]:p-1", "has-[.a,]:p-1", "[.]:p-1", "[&.]:p-1",
                              "[#]:p-1", "[#1]:p-1", "[&:]:p-1", "[&[x=]]:p-1", "[&[x=1]]:p-1", "[&[=x]]:p-1",
                              "[&:is(>a)]:p-1", "data-[=]:p-1", "nth-foo:p-1", "nth-[a]:p-1", "nth-2n+:p-1",
                              "min-[foo]:p-1", "max-[50%]:p-1", "@[10]:p-1", "[color:red!important]!",
                              "[color:red_!_IMPORTANT]!", "[--x:a!b]", "[&*]:p-1", "[&_p*]:p-1", "[@&/]:p-1",
                              "bg-(--x/y)", "bg-[var(x)]", "@md/card!x:p-1", "@md/1a:p-1", "[&:nth-child(foo)]:p-1",
                              "[&:dir()]:p-1", "[@supports_foo]:p-1", "[@media_foo_bar]:p-1", "[@media_and]:p-1",
                              "[@media_(x)_(y)]:p-1", "[@media_print_or_(x)]:p-1"})
    EXPECT_EQ(css(refused), "") << refused;
  // Near neighbours of the refused rows: min-[0] passes without a unit although @[10] does not,
  // [&_*] takes the star after a space although [&*] does not, and !important inside the brackets
  // passes as long as no second mark follows the candidate.
  const Case kept[] = {
      {"[&[data-x='1']]:p-1", ".\\[\\&\\[data-x\\=\\'1\\'\\]\\]\\:p-1[data-x='1'] { padding: var(--spacing); }"},
      {"[&_#a]:p-1", ".\\[\\&_\\#a\\]\\:p-1 #a { padding: var(--spacing); }"},
      {"[&:is(.a,.b)]:p-1", ".\\[\\&\\:is\\(\\.a\\,\\.b\\)\\]\\:p-1:is(.a,.b) { padding: var(--spacing); }"},
      {"nth-[-n+3_of_.x]:p-1", ".nth-\\[-n\\+3_of_\\.x\\]\\:p-1:nth-child(-n+3 of .x) { padding: var(--spacing); }"},
      {"min-[0]:p-1", "@media (width >= 0) | .min-\\[0\\]\\:p-1 { padding: var(--spacing); }"},
      {"[color:red!important]", ".\\[color\\:red\\!important\\] { color: red!important; }"},
      {"[--x:a_!_important]", ".\\[--x\\:a_\\!_important\\] { --x: a ! important; }"},
      {"[&_*]:p-1", ".\\[\\&_\\*\\]\\:p-1 * { padding: var(--spacing); }"},
      {"[@media_not_print_and_(x),(y)]:p-1",
       "@media not print and (x),(y) | .\\[\\@media_not_print_and_\\(x\\)\\,\\(y\\)\\]\\:p-1 { padding: var(--spacing); }"},
      {"[@supports_not_(a:b)_or_selector(p)]:p-1",
       "@supports not (a:b) or selector(p) | .\\[\\@supports_not_\\(a\\:b\\)_or_selector\\(p\\)\\]\\:p-1 { padding: "
       "var(--spacing); }"},
      {"[--c:var(--a,_var(--b))]", ".\\[--c\\:var\\(--a\\,_var\\(--b\\)\\)\\] { --c: var(--a, var(--b)); }"},
  };
  for (const auto& c : kept) EXPECT_EQ(css(c.candidate), c.expected) << c.candidate;
}

// A custom variant has three optional parts: the name of a variant whose rank it takes, a list of
// selectors, and an at-rule. The theme edited here is a local copy.
TEST(StyleResolve, CustomVariantsAndBreakpoints) {
  auto theme = default_theme();
  // This entry takes the place of the built-in hover: its rule has no hover query any more, and
  // its mask bit is 38 instead of one of the bits that hover:md sets.
  theme.custom_variants["hover"] = {std::string("focus"), std::vector<std::string>{"&:hover:not(:disabled)"},
                                    std::nullopt};
  theme.custom_variants["wide"] = {std::nullopt, std::nullopt, std::string("@media (min-aspect-ratio: 2)")};
  // An empty selector list differs from an absent one: x gives no rule at all, while odd-rank,
  // which has no list, still gives one.
  theme.custom_variants["x"] = {std::nullopt, std::vector<std::string>{}, std::nullopt};
  // No variant is called nope, so the rank falls back to bit 71.
  theme.custom_variants["odd-rank"] = {std::string("nope"), std::nullopt, std::nullopt};
  // One new breakpoint serves twice: it brings the variant 3xl and one more rule for container,
  // seven in place of six.
  theme.breakpoints.push_back({"3xl", "120rem"});
  auto one = [&](std::string_view c) { return style_test::one_line(resolve_candidate(c, theme)); };
  EXPECT_EQ(one("hover:p-1"), ".hover\\:p-1:hover:not(:disabled) { padding: var(--spacing); }");
  EXPECT_TRUE(resolve_candidate("hover:p-1", theme)[0].variant_mask ==
              (static_cast<plugins::style::VariantMask>(1) << 38));
  EXPECT_EQ(one("wide:p-1"), "@media (min-aspect-ratio: 2) | .wide\\:p-1 { padding: var(--spacing); }");
  EXPECT_EQ(one("x:p-2"), "");
  EXPECT_TRUE(resolve_candidate("odd-rank:p-1", theme)[0].variant_mask ==
              (static_cast<plugins::style::VariantMask>(1) << 71));
  // The digit 3 is U+0033, hence \33. The blank after it belongs to the escape and is no
  // combinator.
  EXPECT_EQ(one("3xl:p-1"), "@media (width >= 120rem) | .\\33 xl\\:p-1 { padding: var(--spacing); }");
  EXPECT_EQ(resolve_candidate("container", theme).size(), 7u);
}

TEST(StyleVariantHelpers, AttributesAndSelectors) {
  using namespace plugins::style;
  EXPECT_EQ(quote_attribute_value("state=open"), "state=\"open\"");
  // Quotes already present are replaced, not nested, and the operator |= stays whole.
  EXPECT_EQ(quote_attribute_value("lang|='en'"), "lang|=\"en\"");
  EXPECT_EQ(quote_attribute_value("open"), "open");
  EXPECT_EQ(normalize_arbitrary_selector("&_>_p"), "& > p");
  EXPECT_EQ(normalize_arbitrary_selector("a+b"), "a + b");
  EXPECT_EQ(normalize_arbitrary_selector("[a~=b]"), "[a~=b]");
  EXPECT_EQ(bracket_or_var_value("(--x)"), "var(--x)");
  // A single character cannot be both the opening and the closing bracket.
  EXPECT_EQ(bracket_or_var_value("["), std::nullopt);
}

}  // namespace

namespace {

TEST(StyleOrder, VariantsThenRegistryThenNaturalNames) {
  using namespace plugins::style;
  auto theme = default_theme();
  std::vector<StyleRule> rules;
  // p-007 and p-7 are equal in natural order; they come out in the order in which they are listed
  // here.
  for (const char* c : {"md:p-4", "hover:sm:p-4", "sm:p-4", "[--x:1]", "[color:red]", "p-10", "p-2", "mt-4", "-mt-4",
                        "container", "p-007", "p-7"})
    for (auto& r : resolve_candidate(c, theme)) rules.push_back(std::move(r));
  // The mask outranks the key: [--x:1] with key 593 stays ahead of sm:p-4, whose utility has a
  // lower one. Keys come next, then names. hover:sm falls between sm and md, as it does when masks
  // are compared as whole numbers and the width bits are the higher ones.
  sort_rules(rules);
  std::vector<std::string> order;
  // container gives six rules with one class name. Only neighbours are merged, so a class whose
  // rules had been torn apart would show up twice and fail.
  for (const auto& r : rules)
    if (order.empty() || order.back() != r.class_name) order.push_back(r.class_name);
  EXPECT_EQ(order, (std::vector<std::string>{"container", "-mt-4", "mt-4", "p-2", "p-007", "p-7", "p-10",
                                             "[color:red]", "[--x:1]", "sm:p-4", "hover:sm:p-4", "md:p-4"}));
}

TEST(StyleOrder, GroupsOpenAndCloseAroundRuns) {
  using namespace plugins::style;
  // Builds a rule by hand, so the printer is tested apart from resolution. The second selector,
  // .z, makes every rule show how a selector list is joined.
  auto rule = [](std::vector<std::string> at, std::string sel) {
    StyleRule r;
    r.at_rules = std::move(at);
    r.selectors = {std::move(sel), ".z"};
    r.declarations = {{"p", "v"}};
    return r;
  };
  // The two middle rules share @a but differ below it: the printer must close @c, keep @a open and
  // then open @b. It does not sort, so @c stays ahead of @b.
  std::vector<StyleRule> rules = {rule({}, ".s"), rule({"@a", "@c"}, ".t"), rule({"@a", "@b"}, ".u"),
                                  rule({"@d"}, ".w")};
  EXPECT_EQ(render_utilities(rules, false),
            ".s, .z {\n  p: v;\n}\n@a {\n  @c {\n    .t, .z {\n      p: v;\n    }\n  }\n  @b {\n    .u, .z {\n"
            "      p: v;\n    }\n  }\n}\n@d {\n  .w, .z {\n    p: v;\n  }\n}\n");
  EXPECT_EQ(render_utilities(rules, true), ".s,.z{p:v;}@a{@c{.t,.z{p:v;}}@b{.u,.z{p:v;}}}@d{.w,.z{p:v;}}");
  // Without any utilities the layer block is still written, so the layer keeps its place in the
  // cascade order.
  EXPECT_EQ(wrap_utilities_layer("", false), "@layer utilities {\n}");
  EXPECT_EQ(wrap_utilities_layer("", true), "@layer utilities{}");
}

}  // namespace
