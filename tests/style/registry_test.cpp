// The rule registry: its size, its roots and the first and last rule of every registration row.
#include <gtest/gtest.h>

#include <map>

#include "plugins/style/rules.h"
#include "plugins/style/variants.h"

namespace {

using plugins::style::rule_registry;

// Turns the registry's index, which maps a root to its rule numbers, into a map from rule number
// to root. The row test needs this direction because its table starts from numbers. A number
// listed under two roots would keep the root visited last, and a number under no root gets no
// entry.
std::map<std::uint32_t, std::string> root_of_rules() {
  std::map<std::uint32_t, std::string> roots;
  for (const auto& [root, numbers] : rule_registry().index)
    for (auto n : numbers) roots[n] = root;
  return roots;
}

// Pins the totals and the per-rule flags. The three totals fit together: 556 roots, of which 35
// hold two rules, leave 521 with one, and 521 + 2 * 35 = 591. Adding a rule under a new root
// therefore raises the rule and root counts, while a second rule for an existing root raises the
// rule and pair counts.
TEST(StyleRegistry, HoldsFiveHundredNinetyOneRulesUnderTheirRoots) {
  const auto& registry = rule_registry();
  ASSERT_EQ(registry.rules.size(), 591u);
  EXPECT_EQ(registry.index.size(), 556u);
  std::vector<std::string> pairs;
  for (const auto& [root, numbers] : registry.index) {
    // No root may hold more than two rules. The roots with exactly two are collected here only for
    // their number; the next test names them and gives their rule numbers.
    EXPECT_LE(numbers.size(), 2u) << root;
    if (numbers.size() == 2) pairs.push_back(root);
  }
  EXPECT_EQ(pairs.size(), 35u);
  for (std::uint32_t n = 0; n < registry.rules.size(); ++n) {
    // A rule's sort order is its position in the list, so inserting a rule anywhere but at the end
    // shifts the order of all later ones. The field is a floating-point number, hence the cast.
    EXPECT_EQ(registry.rules[n].order, static_cast<double>(n));
    // Rule 48 is the container rule in the row table below, and it must be the sole rule with this
    // flag. The number has to move along if a rule is inserted before it.
    EXPECT_EQ(registry.rules[n].breakpoint_copies, n == 48) << n;
    // The range 252 to 255 covers two neighbouring rows of the table below: space-y and space-x,
    // then divide-x and divide-y. Both ends are inclusive, and each rule outside the range must
    // have the flag off.
    EXPECT_EQ(registry.rules[n].child_selector, n >= 252 && n <= 255) << n;
  }
}

// Checks the roots that own two rules, and that the lower number comes first in each list. The map
// has 35 entries, the same number of pairs the previous test counts, so a new two-rule root needs
// a change in both places.
TEST(StyleRegistry, TwoRuleRootsTryTheirRulesInOrder) {
  // The two numbers of a root come from different rows of the registration list. For example, flex
  // is 63 inside the row from block to table-row-group and 94 in a row of its own; border is 320
  // in the row that ends at 330 and 337 in the one that ends at 345.
  const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> expected = {
      {"@container", {0, 15}}, {"col", {29, 35}},       {"row", {30, 36}},          {"block", {61, 92}},
      {"inline", {67, 93}},    {"flex", {63, 94}},      {"border", {320, 337}},     {"border-x", {321, 338}},
      {"border-y", {322, 339}}, {"border-s", {323, 340}}, {"border-e", {324, 341}},   {"border-t", {327, 342}},
      {"border-r", {328, 343}}, {"border-b", {329, 344}}, {"border-l", {330, 345}},   {"bg", {346, 388}},
      {"font", {427, 430}},    {"text", {428, 455}},    {"shadow", {500, 507}},     {"ring", {501, 508}},
      {"ring-offset", {509, 510}}, {"fade-in", {553, 557}}, {"zoom-in", {554, 558}}, {"blur-in", {555, 559}},
      {"fade-out", {568, 572}}, {"zoom-out", {569, 573}}, {"blur-out", {570, 574}},
      {"slide-in-from-top", {560, 561}}, {"slide-in-from-bottom", {562, 563}},
      {"slide-in-from-left", {564, 565}}, {"slide-in-from-right", {566, 567}},
      {"slide-out-to-top", {575, 576}}, {"slide-out-to-bottom", {577, 578}},
      {"slide-out-to-left", {579, 580}}, {"slide-out-to-right", {581, 582}},
  };
  for (const auto& [root, numbers] : expected) {
    const auto* found = rule_registry().find(root);
    // Lookup yields a null pointer for an unknown root, so this check must be fatal: the next line
    // dereferences the result.
    ASSERT_NE(found, nullptr) << root;
    // Comparing whole vectors checks the length and the order at once; {94, 63} for flex would
    // fail just as a missing or third number would.
    EXPECT_EQ(*found, (std::vector<std::uint32_t>{numbers.first, numbers.second})) << root;
  }
  // These two roots have one rule each, unlike the other border sides. It shows in the numbers
  // above: border to border-e lie 17 apart (320 and 337, 324 and 341), but border-t to border-l
  // only 15 (327 and 342, 330 and 345), as the second row is two rules shorter.
  EXPECT_EQ(rule_registry().find("border-bs")->size(), 1u);
  EXPECT_EQ(rule_registry().find("border-be")->size(), 1u);
}

// Walks the registration list row by row and checks that the rows join without gap or overlap from
// 0 to 590. Only the two ends of a row are compared by root, so a swap of two rules inside a row
// goes unnoticed here.
TEST(StyleRegistry, EveryRowStartsAndEndsWhereItShould) {
  // (first number, its root, last number, its root) for every row of the registration list.
  struct Row {
    std::uint32_t first;
    const char* first_root;
    std::uint32_t last;
    const char* last_root;
  };
  // Rows stand in ascending order, and a row with a single rule repeats its number and root.
  // Inserting a rule moves each later number by one: a new rule right after 48 would turn {49,
  // "m", 57, "ml"} into {50, "m", 58, "ml"} and likewise shift the rows below, the pair map above
  // and the range 252 to 255.
  const Row rows[] = {
      {0, "@container", 2, "@container-normal"}, {3, "pointer-events-auto", 4, "pointer-events-none"},
      {5, "collapse", 7, "visible"}, {8, "sr-only", 8, "sr-only"}, {9, "not-sr-only", 9, "not-sr-only"},
      {10, "absolute", 14, "sticky"}, {15, "@container", 15, "@container"}, {16, "inset", 24, "left"},
      {25, "isolate", 26, "isolation-auto"}, {27, "z", 27, "z"}, {28, "order", 28, "order"}, {29, "col", 30, "row"},
      {31, "col-start", 34, "row-end"}, {35, "col", 35, "col"}, {36, "row", 36, "row"},
      {37, "float-start", 41, "float-none"}, {42, "clear-start", 47, "clear-none"}, {48, "container", 48, "container"},
      {49, "m", 57, "ml"}, {58, "box-border", 59, "box-content"}, {60, "line-clamp", 60, "line-clamp"},
      {61, "block", 81, "table-row-group"}, {82, "field-sizing-content", 83, "field-sizing-fixed"},
      {84, "aspect", 84, "aspect"}, {85, "size", 93, "inline"}, {94, "flex", 94, "flex"},
      {95, "flex-shrink", 95, "flex-shrink"}, {96, "shrink", 96, "shrink"}, {97, "flex-grow", 97, "flex-grow"},
      {98, "grow", 98, "grow"}, {99, "basis", 99, "basis"}, {100, "table-auto", 101, "table-fixed"},
      {102, "caption-top", 103, "caption-bottom"}, {104, "border-collapse", 105, "border-separate"},
      {106, "origin", 106, "origin"}, {107, "translate", 107, "translate"}, {108, "translate-x", 110, "translate-z"},
      {111, "scale", 111, "scale"}, {112, "scale-x", 113, "scale-y"}, {114, "rotate", 114, "rotate"},
      {115, "skew-x", 116, "skew-y"}, {117, "transform", 119, "transform-gpu"},
      {120, "transform-none", 120, "transform-none"}, {121, "transform-3d", 122, "transform-flat"},
      {123, "backface-hidden", 124, "backface-visible"}, {125, "animate", 125, "animate"},
      {126, "cursor-auto", 137, "cursor-crosshair"}, {138, "touch-auto", 142, "touch-pan-y"},
      {143, "resize", 146, "resize-y"}, {147, "snap-none", 150, "snap-both"},
      {151, "snap-mandatory", 152, "snap-proximity"}, {153, "snap-align-none", 156, "snap-center"},
      {157, "snap-normal", 158, "snap-always"}, {159, "scroll-m", 165, "scroll-ml"}, {166, "scroll-p", 172, "scroll-pl"},
      {173, "list-inside", 174, "list-outside"}, {175, "list-none", 177, "list-decimal"},
      {178, "appearance-none", 179, "appearance-auto"}, {180, "columns", 180, "columns"},
      {181, "grid-cols", 182, "grid-rows"}, {183, "grid-flow-row", 187, "grid-flow-col-dense"},
      {188, "auto-cols", 189, "auto-rows"}, {190, "flex-row", 193, "flex-col-reverse"},
      {194, "flex-wrap", 196, "flex-wrap-reverse"}, {197, "place-content-around", 206, "place-content-end-safe"},
      {207, "content-start", 217, "content-end-safe"}, {218, "items-start", 225, "items-baseline-last"},
      {226, "justify-start", 236, "justify-end-safe"}, {237, "justify-items-start", 243, "justify-items-end-safe"},
      {244, "place-items-start", 248, "place-items-baseline"}, {249, "gap", 251, "gap-y"},
      {252, "space-y", 253, "space-x"}, {254, "divide-x", 255, "divide-y"},
      {256, "place-self-auto", 262, "place-self-end-safe"}, {263, "self-auto", 271, "self-end-safe"},
      {272, "justify-self-auto", 278, "justify-self-end-safe"}, {279, "truncate", 279, "truncate"},
      {280, "overflow-auto", 284, "overflow-scroll"}, {285, "overflow-x-auto", 289, "overflow-x-scroll"},
      {290, "overflow-y-auto", 294, "overflow-y-scroll"}, {295, "overscroll-auto", 297, "overscroll-none"},
      {298, "overscroll-x-contain", 301, "overscroll-y-none"}, {302, "scroll-auto", 303, "scroll-smooth"},
      {304, "no-scrollbar", 304, "no-scrollbar"}, {305, "rounded", 319, "rounded-bl"}, {320, "border", 330, "border-l"},
      {331, "border-solid", 336, "border-none"}, {337, "border", 345, "border-l"}, {346, "bg", 346, "bg"},
      {347, "bg-linear-to", 347, "bg-linear-to"}, {348, "bg-linear", 348, "bg-linear"},
      {349, "bg-gradient-to", 349, "bg-gradient-to"}, {350, "bg-radial", 350, "bg-radial"},
      {351, "bg-conic", 351, "bg-conic"}, {352, "from", 354, "to"}, {355, "bg-auto", 357, "bg-contain"},
      {358, "bg-fixed", 360, "bg-scroll"}, {361, "bg-clip-border", 364, "bg-clip-text"},
      {365, "bg-bottom", 377, "bg-top-right"}, {378, "bg-no-repeat", 383, "bg-repeat-space"},
      {384, "bg-origin-border", 386, "bg-origin-content"}, {387, "bg-none", 387, "bg-none"}, {388, "bg", 388, "bg"},
      {389, "fill-none", 389, "fill-none"}, {390, "stroke-none", 390, "stroke-none"},
      {391, "object-contain", 395, "object-scale-down"}, {396, "object-center", 400, "object-right"},
      {401, "fill", 401, "fill"}, {402, "stroke", 402, "stroke"}, {403, "p", 411, "pl"},
      {412, "text-left", 417, "text-end"}, {418, "align-baseline", 425, "align-super"}, {426, "indent", 426, "indent"},
      {427, "font", 427, "font"}, {428, "text", 428, "text"}, {429, "leading", 429, "leading"},
      {430, "font", 430, "font"}, {431, "tracking", 431, "tracking"}, {432, "text-wrap", 435, "text-pretty"},
      {436, "break-normal", 436, "break-normal"}, {437, "break-words", 437, "break-words"},
      {438, "break-all", 439, "break-keep"}, {440, "wrap-anywhere", 442, "wrap-normal"},
      {443, "text-ellipsis", 445, "overflow-ellipsis"}, {446, "hyphens-none", 448, "hyphens-auto"},
      {449, "whitespace-normal", 454, "whitespace-break-spaces"}, {455, "text", 455, "text"},
      {456, "uppercase", 459, "normal-case"}, {460, "italic", 461, "not-italic"}, {462, "underline", 465, "no-underline"},
      {466, "tabular-nums", 472, "ordinal"}, {473, "decoration-solid", 477, "decoration-wavy"},
      {478, "decoration", 478, "decoration"}, {479, "underline-offset", 479, "underline-offset"},
      {480, "antialiased", 480, "antialiased"}, {481, "subpixel-antialiased", 481, "subpixel-antialiased"},
      {482, "accent", 482, "accent"}, {483, "caret", 483, "caret"}, {484, "scheme-normal", 489, "scheme-only-light"},
      {490, "opacity", 490, "opacity"}, {491, "mix-blend-normal", 499, "mix-blend-plus-darker"},
      {500, "shadow", 500, "shadow"}, {501, "ring", 501, "ring"}, {502, "inset-ring", 502, "inset-ring"},
      {503, "inset-shadow", 503, "inset-shadow"}, {504, "ring-inset", 504, "ring-inset"},
      {505, "shadow-initial", 505, "shadow-initial"}, {506, "inset-shadow-initial", 506, "inset-shadow-initial"},
      {507, "shadow", 507, "shadow"}, {508, "ring", 508, "ring"}, {509, "ring-offset", 509, "ring-offset"},
      {510, "ring-offset", 510, "ring-offset"}, {511, "outline", 511, "outline"},
      {512, "outline-offset", 512, "outline-offset"}, {513, "blur", 520, "sepia"},
      {521, "drop-shadow", 521, "drop-shadow"}, {522, "filter", 522, "filter"}, {523, "filter-none", 523, "filter-none"},
      {524, "backdrop-blur", 532, "backdrop-sepia"}, {533, "backdrop-filter", 533, "backdrop-filter"},
      {534, "backdrop-filter-none", 534, "backdrop-filter-none"}, {535, "transition", 535, "transition"},
      {536, "transition-discrete", 537, "transition-normal"}, {538, "delay", 538, "delay"},
      {539, "duration", 539, "duration"}, {540, "ease", 540, "ease"},
      {541, "will-change-auto", 544, "will-change-transform"}, {545, "content-none", 545, "content-none"},
      {546, "select-none", 549, "select-auto"}, {550, "forced-color-adjust-auto", 551, "forced-color-adjust-none"},
      {552, "content", 552, "content"}, {553, "fade-in", 556, "spin-in"}, {557, "fade-in", 559, "blur-in"},
      {560, "slide-in-from-top", 567, "slide-in-from-right"}, {568, "fade-out", 571, "spin-out"},
      {572, "fade-out", 574, "blur-out"}, {575, "slide-out-to-top", 582, "slide-out-to-right"},
      {583, "running", 584, "paused"}, {585, "prose-gray", 590, "prose-invert"},
  };
  auto roots = root_of_rules();
  std::uint32_t next = 0;
  for (const auto& row : rows) {
    // Equality catches an overlap as well as a gap. The first row ends at 2, which sets next to 3,
    // and the second row must then start at exactly 3.
    EXPECT_EQ(row.first, next) << "gap before " << row.first_root;
    // A number that is missing from the index makes operator[] add an empty string, which differs
    // from any root in the table, so the comparison fails with the number as its message.
    EXPECT_EQ(roots[row.first], row.first_root) << row.first;
    EXPECT_EQ(roots[row.last], row.last_root) << row.last;
    next = row.last + 1;
  }
  // After the last row, 585 to 590, next is 591, the same total the first test demands. This
  // catches a table that stops short, which the loop itself cannot see.
  EXPECT_EQ(next, 591u);
}

// Pins the rank of variants by name, then checks the lookup against the order table itself. Moving
// or inserting an entry in the table changes the rank of those after it, so the samples from that
// point on need new numbers.
TEST(StyleVariants, OrderTableHasSeventyTwoRanks) {
  using plugins::style::variant_rank;
  EXPECT_EQ(plugins::style::VARIANT_ORDER.size(), 72u);
  // The samples are spread over the table, with several taken from neighbouring places, such as
  // max 54, min 55 and sm 56, where a swap would show. The last one is a name outside the table:
  // it must share rank 71 with arbitrary, so an unknown variant sorts at the end rather than
  // failing.
  const std::pair<const char*, std::uint32_t> samples[] = {
      {"group", 0},     {"peer", 1},      {"before", 9},   {"first", 11},    {"only-of-type", 18}, {"visited", 19},
      {"empty", 35},    {"focus-within", 36}, {"hover", 37}, {"focus", 38},   {"disabled", 42},     {"in", 43},
      {"has", 44},      {"not", 45},      {"aria", 46},    {"data", 47},     {"nth", 48},          {"supports", 49},
      {"forced-colors", 53}, {"max", 54}, {"min", 55},     {"sm", 56},       {"2xl", 60},          {"container", 61},
      {"ltr", 64},      {"rtl", 65},      {"dark", 66},    {"print", 67},    {"starting", 68},     {"custom-data", 69},
      {"child", 70},    {"arbitrary", 71}, {"nonsense", 71},
  };
  for (const auto& [name, rank] : samples) EXPECT_EQ(variant_rank(name), rank) << name;
  // Each name must be found at its own index. This also rules out duplicates: two equal names
  // would get one rank from the lookup but need two different ones here.
  for (std::uint32_t i = 0; i < 72; ++i) EXPECT_EQ(variant_rank(plugins::style::VARIANT_ORDER[i]), i);
}

}  // namespace
