// Utility handlers: what each class name gives, by family, against the documented values.
#include <gtest/gtest.h>

#include "style_test_util.h"

namespace {

using style_test::decls;

// One table row: a class name and the declarations it must give. The fields are bare pointers, so
// strings built at run time have to outlive the check call that reads them.
struct Case {
  const char* candidate;
  const char* expected;  // declarations of the first rule, or "(none)"
};

// Compares the whole declaration text, so order, spacing and the final semicolon count. The
// expectation is not fatal: a run reports each failing row, labelled with its class name, instead
// of stopping at the first.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(decls(c.candidate), c.expected) << c.candidate;
}

// The full box-shadow list, in layer order. Shadow and ring classes set their own variable and
// then repeat this list, so several of them on one element add up instead of replacing each
// other's box-shadow.
const char* const STACK =
    "var(--os-inset-shadow), var(--os-inset-ring-shadow), var(--os-ring-offset-shadow), var(--os-ring-shadow), "
    "var(--os-shadow)";

// Numbers multiply --spacing and are copied as written, so 2.50 keeps its zero, with two
// shortcuts: 1 (also written 1.0) gives the bare variable and 0 gives 0px. A minus goes into the
// factor where there is one, as in calc(var(--spacing) * -4); fixed lengths and fractions are
// wrapped instead, as in calc(1px * -1). A negative zero margin is plain 0px.
TEST(StyleHandlers, SpacingAndSizing) {
  // Keywords depend on the property. Margins take auto but padding does not, none belongs to the
  // max- sizes, and screen is 100vw for widths, 100vh for heights and 100vw twice for size-screen.
  // The minus also varies: -h-lh is negated, -min-h-lh ignores the sign, and -w-fit gives nothing.
  // In a bracketed calc, blanks are added around the minus because CSS requires them there. A
  // ratio needs a number on both sides of the slash.
  check({
      {"p-4", "padding: calc(var(--spacing) * 4);"},
      {"p-1", "padding: var(--spacing);"},
      {"p-1.0", "padding: var(--spacing);"},
      {"p-0", "padding: 0px;"},
      {"-m-0", "margin: 0px;"},
      {"p-.5", "padding: calc(var(--spacing) * .5);"},
      {"p-2.50", "padding: calc(var(--spacing) * 2.50);"},
      {"p-px", "padding: 1px;"},
      {"-mt-px", "margin-top: calc(1px * -1);"},
      {"-mt-1", "margin-top: calc(var(--spacing) * -1);"},
      {"-mt-4", "margin-top: calc(var(--spacing) * -4);"},
      {"w-1/3", "width: calc(1 / 3 * 100%);"},
      {"-mx-1/3", "margin-inline: calc(calc(1 / 3 * 100%) * -1);"},
      {"p-[3px]", "padding: 3px;"},
      {"p-auto", "(none)"},
      {"m-auto", "margin: auto;"},
      {"-m-auto", "(none)"},
      {"-w-fit", "(none)"},
      {"-h-lh", "height: calc(1lh * -1);"},
      {"h-lh", "height: 1lh;"},
      {"min-h-lh", "min-height: 1lh;"},
      {"-min-h-lh", "min-height: 1lh;"},
      {"w-screen", "width: 100vw;"},
      {"h-screen", "height: 100vh;"},
      {"size-screen", "width: 100vw; height: 100vw;"},
      {"max-w-md", "max-width: var(--container-md);"},
      {"max-w-10xl", "max-width: var(--container-10xl);"},
      {"max-w-none", "max-width: none;"},
      {"max-h-none", "max-height: none;"},
      {"w-none", "(none)"},
      {"min-h-none", "(none)"},
      {"h-full", "height: 100%;"},
      {"w-fit", "width: fit-content;"},
      {"min-w-min", "min-width: min-content;"},
      {"h-dvh", "height: 100dvh;"},
      {"container-lg", "(none)"},
      {"aspect-16/9", "aspect-ratio: 16 / 9;"},
      {"aspect-4/x", "(none)"},
      {"aspect-/9", "(none)"},
      {"aspect-[4/3]", "aspect-ratio: 4/3;"},
      {"aspect-video", "aspect-ratio: var(--aspect-video);"},
      {"inset-x-full", "inset-inline: 100%;"},
      {"gap-x-2", "column-gap: calc(var(--spacing) * 2);"},
      {"w-[calc(100%-2rem)]", "width: calc(100% - 2rem);"},
  });
}

// One prefix can lead to several properties, and what follows it decides: flex alone sets display,
// flex-1 sets flex, and columns takes either a count or a container size. Underscores in brackets
// stand for blanks, so flex-[2_2_0%] becomes "2 2 0%". grow-[2] accepts a bracketed value, but its
// longer spelling flex-grow-[2] does not.
TEST(StyleHandlers, FlexGridAndStacking) {
  // Track counts must be whole, so grid-cols-1.5 gives nothing, while 3 becomes repeat(3,
  // minmax(0, 1fr)). A minus is applied to plain numbers for order, z-index and grid lines, as in
  // calc(2 * -1). It is silently dropped for the bracketed -z-[5] and for the keyword class
  // -hidden, which still match.
  check({
      {"flex", "display: flex;"},
      {"flex-1", "flex: 1;"},
      {"flex-initial", "flex: 0 auto;"},
      {"flex-[2_2_0%]", "flex: 2 2 0%;"},
      {"grow", "flex-grow: 1;"},
      {"grow-[2]", "flex-grow: 2;"},
      {"flex-grow-[2]", "(none)"},
      {"flex-grow-(--g)", "(none)"},
      {"shrink-0", "flex-shrink: 0;"},
      {"basis-md", "flex-basis: var(--container-md);"},
      {"basis-full", "flex-basis: 100%;"},
      {"columns-3", "columns: 3;"},
      {"columns-md", "columns: var(--container-md);"},
      {"grid-cols-3", "grid-template-columns: repeat(3, minmax(0, 1fr));"},
      {"grid-cols-subgrid", "grid-template-columns: subgrid;"},
      {"grid-cols-1.5", "(none)"},
      {"auto-rows-fr", "grid-auto-rows: minmax(0, 1fr);"},
      {"col-span-2", "grid-column: span 2 / span 2;"},
      {"row-span-full", "grid-row: 1 / -1;"},
      {"col-auto", "grid-column: auto;"},
      {"col-[1/3]", "grid-column: 1/3;"},
      {"-order-2", "order: calc(2 * -1);"},
      {"order-first", "order: -9999;"},
      {"-z-10", "z-index: calc(10 * -1);"},
      {"-z-[5]", "z-index: 5;"},
      {"-col-start-2", "grid-column-start: calc(2 * -1);"},
      {"-hidden", "display: none;"},
      {"block-x", "(none)"},
  });
}

// Scaling, skewing and translating classes store their part in a variable, and the final property
// reads the variables back. This lets scale-x-50 and -scale-y-50 work on the same element. The
// bracketed scale-[1.5] is different: it writes scale directly, bypasses the variables and ignores
// a minus.
TEST(StyleHandlers, Transforms) {
  // A rotation takes its sign before the class or inside the value, not both: rotate--45 gives
  // -45deg and -rotate--45 gives nothing. Scale numbers are percentages, so 1.5 means 1.5%, while
  // a bracketed axis value is copied unchanged. In the transform list, var(--os-rotate-x, ) has an
  // empty fallback: an unset part then vanishes, where a missing fallback would make the whole
  // declaration invalid.
  check({
      {"rotate-45", "rotate: 45deg;"},
      {"-rotate-45", "rotate: -45deg;"},
      {"-rotate-[1turn]", "rotate: calc(1turn * -1);"},
      {"rotate-none", "rotate: none;"},
      {"rotate--45", "rotate: -45deg;"},
      {"-rotate--45", "(none)"},
      {"scale-150",
       "--os-scale-x: 150%; --os-scale-y: 150%; --os-scale-z: 150%; scale: var(--os-scale-x) var(--os-scale-y);"},
      {"-scale-150",
       "--os-scale-x: -150%; --os-scale-y: -150%; --os-scale-z: -150%; scale: var(--os-scale-x) var(--os-scale-y);"},
      {"scale-[1.5]", "scale: 1.5;"},
      {"-scale-[1.5]", "scale: 1.5;"},
      {"scale-x-50", "--os-scale-x: 50%; scale: var(--os-scale-x) var(--os-scale-y);"},
      {"-scale-y-50", "--os-scale-y: -50%; scale: var(--os-scale-x) var(--os-scale-y);"},
      {"scale-x-1.5", "--os-scale-x: 1.5%; scale: var(--os-scale-x) var(--os-scale-y);"},
      {"scale-x-(--s)", "--os-scale-x: var(--s); scale: var(--os-scale-x) var(--os-scale-y);"},
      {"-scale-x-[2]", "--os-scale-x: 2; scale: var(--os-scale-x) var(--os-scale-y);"},
      {"scale-x-abc", "(none)"},
      {"skew-y-3",
       "--os-skew-y: skewY(3deg); transform: var(--os-rotate-x, ) var(--os-rotate-y, ) var(--os-rotate-z, ) "
       "var(--os-skew-x, ) var(--os-skew-y, );"},
      {"skew-x", "(none)"},
      {"translate-x-full", "--os-translate-x: 100%; translate: var(--os-translate-x) var(--os-translate-y);"},
      {"translate-z-px",
       "--os-translate-z: 1px; translate: var(--os-translate-x) var(--os-translate-y) var(--os-translate-z);"},
      {"translate-none", "translate: none;"},
      {"translate-2",
       "--os-translate-x: calc(var(--spacing) * 2); --os-translate-y: calc(var(--spacing) * 2); translate: "
       "var(--os-translate-x) var(--os-translate-y);"},
      {"origin-left", "transform-origin: 0;"},
      {"origin-top-right", "transform-origin: 100% 0;"},
      {"origin-[30%_40%]", "transform-origin: 30% 40%;"},
      {"transform-gpu",
       "transform: translateZ(0) var(--os-rotate-x, ) var(--os-rotate-y, ) var(--os-rotate-z, ) var(--os-skew-x, ) "
       "var(--os-skew-y, );"},
  });
}

// The border prefix serves width, colour and style, and the kind of value picks the property: 2 is
// a width in pixels, red-500 a colour, dashed a style. Logical sides such as border-bs take a
// width but decline a colour. A minus is ignored for widths and radii, so -border-2 equals
// border-2.
TEST(StyleHandlers, BordersAndRadius) {
  // A bracketed 3px is recognised as a length, but var(--w) does not reveal its type, so a hint
  // before the colon settles it: "length:" or "line-width:" leads to border-width and "color:" to
  // border-color. The hint itself is not written out. rounded-t-lg has to set two properties, one
  // for each top corner, and a size that is not on the radius scale gives nothing.
  check({
      {"rounded", "border-radius: 0.25rem;"},
      {"rounded-none", "border-radius: 0px;"},
      {"rounded-full", "border-radius: calc(infinity * 1px);"},
      {"rounded-lg", "border-radius: var(--radius-lg);"},
      {"rounded-[12px]", "border-radius: 12px;"},
      {"rounded-(--r)", "border-radius: var(--r);"},
      {"rounded-t-lg", "border-top-left-radius: var(--radius-lg); border-top-right-radius: var(--radius-lg);"},
      {"rounded-5xl", "(none)"},
      {"-rounded-sm", "border-radius: var(--radius-sm);"},
      {"border", "border-width: 1px;"},
      {"border-2", "border-width: 2px;"},
      {"border-0.5", "border-width: 0.5px;"},
      {"-border-2", "border-width: 2px;"},
      {"border-[length:var(--w)]", "border-width: var(--w);"},
      {"border-[line-width:thin]", "border-width: thin;"},
      {"border-[3px]", "border-width: 3px;"},
      {"border-[color:red]", "border-color: red;"},
      {"border-red-500", "border-color: var(--color-red-500);"},
      {"border-x-red-500", "border-inline-color: var(--color-red-500);"},
      {"border-bs-2", "border-block-start-width: 2px;"},
      {"border-bs-red-500", "(none)"},
      {"border-dashed", "border-style: dashed;"},
  });
}

// An alpha after the slash becomes a mix with transparent. A plain number is already a percentage,
// so /12.5 gives 12.5%. A bracketed number is a fraction and is multiplied by 100: 0.125 gives
// 12.5%. For a custom property the value is unknown here, so the multiplication is left to CSS as
// calc(var(--a) * 100%). A slash with nothing after it declines the class.
TEST(StyleHandlers, ColoursAndAlpha) {
  // The bg prefix sorts bracketed values by form or hint: #f00 is a colour, url(...) an image,
  // "length:" a size and "position:" a position. A bracketed var(--x) without a hint is ambiguous
  // and declined, whereas bg-(--x) in parentheses is taken as a colour. Shades must exist, so
  // red-1000 gives nothing. Palette colours read --color- variables, while primary reads --primary
  // directly.
  check({
      {"bg-red-500", "background-color: var(--color-red-500);"},
      {"bg-red-1000", "(none)"},
      {"bg-white/10", "background-color: color-mix(in oklab, var(--color-white) 10%, transparent);"},
      {"text-current", "color: currentcolor;"},
      {"bg-primary/[0.25]", "background-color: color-mix(in oklab, var(--primary) 25%, transparent);"},
      {"bg-primary/[0.125]", "background-color: color-mix(in oklab, var(--primary) 12.5%, transparent);"},
      {"bg-red-500/12.5", "background-color: color-mix(in oklab, var(--color-red-500) 12.5%, transparent);"},
      {"bg-red-500/(--a)", "background-color: color-mix(in oklab, var(--color-red-500) calc(var(--a) * 100%), transparent);"},
      {"bg-[#f00]", "background-color: #f00;"},
      {"bg-[var(--x)]", "(none)"},
      {"bg-[color:var(--x)]", "background-color: var(--x);"},
      {"bg-(--x)", "background-color: var(--x);"},
      {"bg-red-500/", "(none)"},
      {"bg-[url(/a.png)]", "background-image: url(/a.png);"},
      {"bg-[length:50%]", "background-size: 50%;"},
      {"bg-[position:top_left]", "background-position: top left;"},
      {"fill-[#000]", "fill: #000;"},
      {"stroke-2", "stroke-width: 2;"},
      {"stroke-blue-500", "stroke: var(--color-blue-500);"},
      {"accent-auto", "accent-color: auto;"},
      {"caret-primary", "caret-color: var(--primary);"},
  });
}

// The direction classes set the position and the background image, and the from, via and to
// classes supply the stops. Both halves meet in --os-gradient-stops, so neither draws a gradient
// alone. Three spellings of the same direction must give identical text. A minus moves inside the
// angle: -45deg, or "from -90deg" for a conic gradient.
TEST(StyleHandlers, Gradients) {
  // The stops set by from-red-500 first look for --os-gradient-via-stops and otherwise use a list
  // of two colours. A via class defines that variable with three colours and so takes over.
  // via-none sets it to initial, which counts as unset in CSS and brings the list of two back.
  // Stop positions need the percent sign and digits on both sides of a point: 12.5% passes, while
  // .5%, 5.% and a bare 10 do not.
  check({
      {"bg-linear-to-r",
       "--os-gradient-position: to right in oklab; background-image: linear-gradient(var(--os-gradient-stops));"},
      {"bg-gradient-to-r",
       "--os-gradient-position: to right in oklab; background-image: linear-gradient(var(--os-gradient-stops));"},
      {"bg-linear-r",
       "--os-gradient-position: to right in oklab; background-image: linear-gradient(var(--os-gradient-stops));"},
      {"bg-linear-to-45", "(none)"},
      {"bg-linear-45",
       "--os-gradient-position: 45deg in oklab; background-image: linear-gradient(var(--os-gradient-stops));"},
      {"-bg-linear-45",
       "--os-gradient-position: -45deg in oklab; background-image: linear-gradient(var(--os-gradient-stops));"},
      {"bg-radial", "--os-gradient-position: in oklab; background-image: radial-gradient(var(--os-gradient-stops));"},
      {"bg-conic",
       "--os-gradient-position: from 0deg in oklab; background-image: conic-gradient(var(--os-gradient-stops));"},
      {"-bg-conic-90",
       "--os-gradient-position: from -90deg in oklab; background-image: conic-gradient(var(--os-gradient-stops));"},
      {"from-red-500",
       "--os-gradient-from: var(--color-red-500); --os-gradient-stops: var(--os-gradient-via-stops, "
       "var(--os-gradient-position), var(--os-gradient-from) var(--os-gradient-from-position), var(--os-gradient-to) "
       "var(--os-gradient-to-position));"},
      {"via-red-500",
       "--os-gradient-via: var(--color-red-500); --os-gradient-via-stops: var(--os-gradient-position), "
       "var(--os-gradient-from) var(--os-gradient-from-position), var(--os-gradient-via) "
       "var(--os-gradient-via-position), var(--os-gradient-to) var(--os-gradient-to-position); --os-gradient-stops: "
       "var(--os-gradient-via-stops);"},
      {"via-none", "--os-gradient-via-stops: initial;"},
      {"from-none", "(none)"},
      {"from-10%", "--os-gradient-from-position: 10%;"},
      {"to-12.5%", "--os-gradient-to-position: 12.5%;"},
      {"from-.5%", "(none)"},
      {"from-5.%", "(none)"},
      {"from-1.2.3%", "(none)"},
      {"from-10", "(none)"},
      {"via-[20px]", "--os-gradient-via-position: 20px;"},
      {"from-(percentage:--p)", "--os-gradient-from-position: var(--p);"},
  });
  // Without the "percentage:" hint used in the last row above, a variable in parentheses is read
  // as a colour. The prefix is enough here, as the stop list is compared in full for from-red-500.
  EXPECT_TRUE(decls("from-(--p)").starts_with("--os-gradient-from: var(--p); --os-gradient-stops:"));
}

// A filter class sets one variable and then repeats the complete filter list, so separate classes
// such as a blur and a brightness combine on one element.
TEST(StyleHandlers, FiltersAndBackdrops) {
  // The order is part of the result, because CSS applies filters from left to right. Empty
  // fallbacks let unset filters drop out.
  const std::string chain =
      "var(--os-blur, ) var(--os-brightness, ) var(--os-contrast, ) var(--os-grayscale, ) var(--os-hue-rotate, ) "
      "var(--os-invert, ) var(--os-saturate, ) var(--os-sepia, ) var(--os-drop-shadow, )";
  // Backdrop filters have their own variables, so they do not disturb the element's own filter.
  // The list has opacity, which the plain one lacks, and no drop shadow.
  const std::string backdrop =
      "var(--os-backdrop-blur, ) var(--os-backdrop-brightness, ) var(--os-backdrop-contrast, ) "
      "var(--os-backdrop-grayscale, ) var(--os-backdrop-hue-rotate, ) var(--os-backdrop-invert, ) "
      "var(--os-backdrop-opacity, ) var(--os-backdrop-saturate, ) var(--os-backdrop-sepia, )";
  EXPECT_EQ(decls("blur-md"), "--os-blur: blur(var(--blur-md)); filter: " + chain + ";");
  // The prefixed property comes before the standard one, and both carry the same list.
  EXPECT_EQ(decls("backdrop-blur"), "--os-backdrop-blur: blur(8px); -webkit-backdrop-filter: " + backdrop +
                                        "; backdrop-filter: " + backdrop + ";");
  EXPECT_EQ(decls("drop-shadow"), "--os-drop-shadow: drop-shadow(0 1px 2px rgb(0 0 0 / 0.1)) drop-shadow(0 1px 1px "
                                  "rgb(0 0 0 / 0.06)); filter: " + chain + ";");
  // Keeps the text up to and including the first semicolon, which is the variable; the long list
  // is compared above. For a result without a semicolon, such as "(none)", npos + 1 wraps to 0 and
  // the text is empty, so a declined class can't match a row below.
  auto first = [](std::string_view c) {
    auto d = decls(c);
    return d.substr(0, d.find(';') + 1);
  };
  // Plain numbers get the unit of the filter, so brightness-0.5 is 0.5%, while the bracketed 1.25
  // is copied as a factor. The minus counts for hue-rotate and is ignored for brightness. Turning
  // off differs too: backdrop-blur-none resets its variable and leaves the list, but
  // drop-shadow-none stays in it as a fully transparent shadow.
  const std::vector<Case> cases = {
      {"backdrop-blur-sm", "--os-backdrop-blur: blur(var(--blur-sm));"},
      {"backdrop-blur-none", "--os-backdrop-blur: initial;"},
      {"backdrop-blur-[3px]", "--os-backdrop-blur: blur(3px);"},
      {"backdrop-brightness-50", "--os-backdrop-brightness: brightness(50%);"},
      {"backdrop-brightness-0.5", "--os-backdrop-brightness: brightness(0.5%);"},
      {"backdrop-brightness-[1.25]", "--os-backdrop-brightness: brightness(1.25);"},
      {"backdrop-grayscale", "--os-backdrop-grayscale: grayscale(100%);"},
      {"backdrop-grayscale-50", "--os-backdrop-grayscale: grayscale(50%);"},
      {"backdrop-hue-rotate-15", "--os-backdrop-hue-rotate: hue-rotate(15deg);"},
      {"-backdrop-hue-rotate-15", "--os-backdrop-hue-rotate: hue-rotate(-15deg);"},
      {"backdrop-opacity-50", "--os-backdrop-opacity: opacity(50%);"},
      {"-backdrop-brightness-50", "--os-backdrop-brightness: brightness(50%);"},
      {"-hue-rotate-15", "--os-hue-rotate: hue-rotate(-15deg);"},
      {"drop-shadow-xl", "--os-drop-shadow: drop-shadow(0 9px 7px rgb(0 0 0 / 0.1));"},
      {"drop-shadow-none", "--os-drop-shadow: drop-shadow(0 0 #0000);"},
  };
  for (const auto& c : cases) EXPECT_EQ(first(c.candidate), c.expected) << c.candidate;
  // Brackets are accepted filter by filter: blur and brightness take them, while grayscale,
  // hue-rotate and opacity decline them. DEFAULT is not a usable suffix; the bare class name is
  // the way to that value. A doubled minus is declined, as it is for rotations.
  for (const char* declined :
       {"backdrop-blur-5", "backdrop-brightness", "backdrop-grayscale-[0.3]", "backdrop-hue-rotate-[1rad]",
        "backdrop-opacity", "backdrop-opacity-[0.5]", "blur-4", "hue-rotate-[10deg]", "drop-shadow-DEFAULT",
        "drop-shadow-[0_0_2px_red]", "blur-DEFAULT", "backdrop-blur-DEFAULT", "-hue-rotate--15"})
    EXPECT_EQ(decls(declined), "(none)") << declined;
}

// A shadow's colour sits in a variable with the built-in colour as fallback, so shadow-red-500 can
// recolour a shadow set by another class. In brackets, a value with lengths is a whole shadow,
// whose colour becomes the fallback, and a lone colour sets the variable. With an alpha the colour
// is mixed twice: first with the given 50%, then with --os-shadow-alpha. A ring adds the offset
// width to its own, so with ring-offset-2 a 3px ring spreads 5px.
TEST(StyleHandlers, ShadowsRingsAndOutlines) {
  // A std::string copy, because two character pointers can't be joined with a plus sign.
  const std::string stack = STACK;
  // The c_str() pointers refer to temporary strings that live until the end of this whole call
  // statement. Storing the rows in a named vector first and checking them afterwards would leave
  // the pointers dangling.
  check({
      {"shadow", ("--os-shadow: 0 1px 3px 0 var(--os-shadow-color, rgb(0 0 0 / 0.1)), 0 1px 2px -1px "
                  "var(--os-shadow-color, rgb(0 0 0 / 0.1)); box-shadow: " + stack + ";").c_str()},
      {"shadow-2xs", ("--os-shadow: 0 1px 0 0 var(--os-shadow-color, rgb(0 0 0 / 0.05)); box-shadow: " + stack + ";")
                         .c_str()},
      {"shadow-none", ("--os-shadow: 0 0 #0000; box-shadow: " + stack + ";").c_str()},
      {"shadow-[0_0_2px_#000]", ("--os-shadow: 0 0 2px var(--os-shadow-color, #000); box-shadow: " + stack + ";")
                                    .c_str()},
      {"shadow-[#000]", "--os-shadow-color: #000;"},
      {"shadow-red-500", "--os-shadow-color: var(--color-red-500);"},
      {"shadow-red-500/50",
       "--os-shadow-color: color-mix(in oklab, color-mix(in oklab, var(--color-red-500) 50%, transparent) "
       "var(--os-shadow-alpha), transparent);"},
      {"inset-shadow-xs",
       ("--os-inset-shadow: inset 0 1px 1px 0 var(--os-inset-shadow-color, rgb(0 0 0 / 0.05)); box-shadow: " + stack +
        ";").c_str()},
      {"inset-shadow-md", "(none)"},
      {"ring", ("--os-ring-shadow: var(--os-ring-inset, ) 0 0 0 calc(1px + var(--os-ring-offset-width)) "
                "var(--os-ring-color, currentcolor); box-shadow: " + stack + ";").c_str()},
      {"ring-[3px]", ("--os-ring-shadow: var(--os-ring-inset, ) 0 0 0 calc(3px + var(--os-ring-offset-width)) "
                      "var(--os-ring-color, currentcolor); box-shadow: " + stack + ";").c_str()},
      {"ring-red-500", "--os-ring-color: var(--color-red-500);"},
      {"ring-offset", "(none)"},
      {"ring-offset-2",
       "--os-ring-offset-width: 2px; --os-ring-offset-shadow: var(--os-ring-inset, ) 0 0 0 "
       "var(--os-ring-offset-width) var(--os-ring-offset-color);"},
      {"outline", "outline-style: var(--os-outline-style); outline-width: 1px;"},
      {"outline-dashed", "--os-outline-style: dashed; outline-style: dashed;"},
      {"outline-hidden", "outline: 2px solid transparent; outline-offset: 2px;"},
      {"outline-red-500", "outline-color: var(--color-red-500);"},
      {"-outline-offset-2", "outline-offset: -2px;"},
      {"outline-offset-[3px]", "(none)"},
      {"ring-inset", "--os-ring-inset: inset;"},
  });
}

// text- covers both font size and colour, and the slash after it changes meaning with them: after
// a size it is a line height, after a colour an alpha. So text-lg/7 gives 7 spacing units, /none a
// named line height and /[1.25] the number itself. An unknown part such as /foo declines the whole
// class rather than falling back to the plain size.
TEST(StyleHandlers, Typography) {
  // leading-none also stores its value in --os-leading, which text-lg reads before its own
  // default, so a chosen line height survives a size class. For font, a bracketed number is a
  // weight and "family-name:" marks a family; [Inter] alone is declined. The minus works for
  // -indent-4 but is ignored for -tracking-wide. opacity-50 gains a percent sign, while the
  // bracketed .35 is copied as it is.
  check({
      {"text-lg", "font-size: var(--text-lg); line-height: var(--os-leading, var(--text-lg--line-height));"},
      {"text-lg/7", "font-size: var(--text-lg); line-height: calc(var(--spacing) * 7);"},
      {"text-lg/none", "font-size: var(--text-lg); line-height: var(--leading-none);"},
      {"leading-none", "--os-leading: 1; line-height: 1;"},
      {"text-lg/[1.25]", "font-size: var(--text-lg); line-height: 1.25;"},
      {"text-lg/foo", "(none)"},
      {"text-[14px]", "font-size: 14px;"},
      {"text-[length:var(--x)]", "font-size: var(--x);"},
      {"text-[#333]", "color: #333;"},
      {"text-[length:2px]/50", "(none)"},
      {"text-red-500", "color: var(--color-red-500);"},
      {"font-bold", "--os-font-weight: var(--font-weight-bold); font-weight: var(--font-weight-bold);"},
      {"font-[600]", "--os-font-weight: 600; font-weight: 600;"},
      {"font-[number:var(--w)]", "--os-font-weight: var(--w); font-weight: var(--w);"},
      {"font-sans", "font-family: var(--font-sans);"},
      {"font-[family-name:Inter]", "font-family: Inter;"},
      {"font-[Inter]", "(none)"},
      {"tracking-wide", "--os-tracking: var(--tracking-wide); letter-spacing: var(--tracking-wide);"},
      {"-tracking-wide", "--os-tracking: var(--tracking-wide); letter-spacing: var(--tracking-wide);"},
      {"-indent-4", "text-indent: calc(var(--spacing) * -4);"},
      {"indent-px", "text-indent: 1px;"},
      {"decoration-2", "text-decoration-thickness: 2px;"},
      {"decoration-[3px]", "(none)"},
      {"opacity-50", "opacity: 50%;"},
      {"opacity-[.35]", "opacity: .35;"},
      {"content-['x']", "--os-content: 'x'; content: var(--os-content);"},
      {"content", "(none)"},
      {"underline-offset-4", "text-underline-offset: 4px;"},
      {"overflow-ellipsis", "text-overflow: ellipsis;"},
      {"wrap-break-word", "overflow-wrap: break-word;"},
      {"bg-left-bottom", "background-position: left bottom;"},
      {"invisible", "visibility: hidden;"},
  });
}

// Durations and easings are written twice, as the property and as a variable. The transition class
// sets those properties too, but through the variables, so a chosen duration holds whichever rule
// comes later. duration-initial resets the variable alone, whereas ease-initial resets both. Plain
// numbers are milliseconds, and a minus before duration is ignored.
TEST(StyleHandlers, MotionAndEnterExit) {
  // Enter and exit classes set variables for an animation to read. Zoom and fade numbers are
  // divided by 100, so 95 gives 0.95 and .5 gives 0.005, while blur keeps the number in pixels.
  // For slides the side sets the sign: top and left are negative, bottom and right positive. A
  // leading minus changes nothing, and 0 from the top is still written as -0. Fractions need whole
  // numbers on both sides, so 1/2 passes and 1.5/2 does not.
  check({
      {"transition",
       "transition-property: color, background-color, border-color, outline-color, text-decoration-color, fill, "
       "stroke, --os-gradient-from, --os-gradient-via, --os-gradient-to, opacity, box-shadow, transform, translate, "
       "scale, rotate, filter, -webkit-backdrop-filter, backdrop-filter, display, content-visibility, overlay, "
       "pointer-events; transition-timing-function: var(--os-ease, var(--default-transition-timing-function)); "
       "transition-duration: var(--os-duration, var(--default-transition-duration));"},
      {"transition-none", "transition-property: none;"},
      {"transition-[height]",
       "transition-property: height; transition-timing-function: var(--os-ease, "
       "var(--default-transition-timing-function)); transition-duration: var(--os-duration, "
       "var(--default-transition-duration));"},
      {"duration-150", "--os-duration: 150ms; transition-duration: 150ms;"},
      {"duration-initial", "--os-duration: initial;"},
      {"ease-initial", "--os-ease: initial; transition-timing-function: initial;"},
      {"duration-(--speed)", "--os-duration: var(--speed); transition-duration: var(--speed);"},
      {"-duration-100", "--os-duration: 100ms; transition-duration: 100ms;"},
      {"delay-75", "transition-delay: 75ms;"},
      {"delay-fast", "(none)"},
      {"ease", "(none)"},
      {"ease-in-out", "--os-ease: var(--ease-in-out); transition-timing-function: var(--ease-in-out);"},
      {"zoom-in-95", "--os-enter-scale: 0.95;"},
      {"fade-out-100", "--os-exit-opacity: 1;"},
      {"fade-in-0", "--os-enter-opacity: 0;"},
      {"zoom-out-.5", "--os-exit-scale: 0.005;"},
      {"blur-in-4", "--os-enter-blur: 4px;"},
      {"blur-out-.5", "--os-exit-blur: .5px;"},
      {"fade-in-[0.3]", "(none)"},
      {"fade-in", "--os-enter-opacity: 0;"},
      {"slide-in-from-top", "--os-enter-translate-y: -100%;"},
      {"slide-in-from-top-4", "--os-enter-translate-y: calc(var(--spacing) * -4);"},
      {"slide-in-from-bottom-4", "--os-enter-translate-y: calc(var(--spacing) * 4);"},
      {"slide-in-from-left-1/2", "--os-enter-translate-x: calc(1 / 2 * -100%);"},
      {"slide-out-to-right-2/3", "--os-exit-translate-x: calc(2 / 3 * 100%);"},
      {"slide-out-to-top-10/20", "--os-exit-translate-y: calc(10 / 20 * -100%);"},
      {"slide-in-from-top-0", "--os-enter-translate-y: calc(var(--spacing) * -0);"},
      {"-slide-in-from-top-4", "--os-enter-translate-y: calc(var(--spacing) * -4);"},
      {"slide-in-from-top--4", "(none)"},
      {"slide-in-from-top-full", "(none)"},
      {"slide-in-from-top-[3px]", "(none)"},
      {"slide-in-from-top-1.5/2", "(none)"},
      {"animate-spin", "animation: spin 1s linear infinite;"},
      {"animate-[wiggle_1s_ease-in-out]", "animation: wiggle 1s ease-in-out;"},
      {"animate-wiggle", "(none)"},
      {"line-clamp-3",
       "overflow: hidden; display: -webkit-box; -webkit-box-orient: vertical; -webkit-line-clamp: 3;"},
      {"line-clamp-none",
       "overflow: visible; display: block; -webkit-box-orient: horizontal; -webkit-line-clamp: unset;"},
      {"line-clamp-x", "(none)"},
      {"@container", "container-type: inline-size;"},
      {"@container-sidebar", "container-type: inline-size; container-name: sidebar;"},
      {"@container-[main]", "container-type: inline-size; container-name: main;"},
      {"prose-invert", "--os-prose-body: var(--os-prose-invert-body); --os-prose-headings: "
                       "var(--os-prose-invert-headings); --os-prose-lead: var(--os-prose-invert-lead); "
                       "--os-prose-links: var(--os-prose-invert-links); --os-prose-bold: var(--os-prose-invert-bold); "
                       "--os-prose-counters: var(--os-prose-invert-counters); --os-prose-bullets: "
                       "var(--os-prose-invert-bullets); --os-prose-hr: var(--os-prose-invert-hr); --os-prose-quotes: "
                       "var(--os-prose-invert-quotes); --os-prose-quote-borders: var(--os-prose-invert-quote-borders); "
                       "--os-prose-captions: var(--os-prose-invert-captions); --os-prose-kbd: "
                       "var(--os-prose-invert-kbd); --os-prose-kbd-shadows: var(--os-prose-invert-kbd-shadows); "
                       "--os-prose-code: var(--os-prose-invert-code); --os-prose-pre-code: "
                       "var(--os-prose-invert-pre-code); --os-prose-pre-bg: var(--os-prose-invert-pre-bg); "
                       "--os-prose-th-borders: var(--os-prose-invert-th-borders); --os-prose-td-borders: "
                       "var(--os-prose-invert-td-borders);"},
  });
  // The start is enough to fix the order of the fallbacks: an animation duration first, then the
  // general duration, then 0.15s.
  EXPECT_TRUE(decls("animate-in").starts_with("animation: enter var(--os-animation-duration, var(--os-duration, "
                                              "0.15s)) var(--os-ease, ease)"));
}

// The reverse variable acts as a switch between the two sides. At 0 the start side gets 1px * 0
// and the end side 1px * (1 - 0), so the width lies at the end; at 1 the sides swap. The -reverse
// classes set just this variable and need a divide or space class beside them to show an effect.
// space-y without a size gives nothing, while divide-y defaults to 1px.
TEST(StyleHandlers, SpaceAndDivide) {
  check({
      {"divide-y",
       "--os-divide-y-reverse: 0; border-top-width: calc(1px * var(--os-divide-y-reverse)); border-bottom-width: "
       "calc(1px * calc(1 - var(--os-divide-y-reverse)));"},
      {"divide-x-2",
       "--os-divide-x-reverse: 0; border-inline-start-width: calc(2px * var(--os-divide-x-reverse)); "
       "border-inline-end-width: calc(2px * calc(1 - var(--os-divide-x-reverse)));"},
      {"divide-x-[3px]", "(none)"},
      {"divide-x-reverse", "--os-divide-x-reverse: 1;"},
      {"space-y-reverse", "--os-space-y-reverse: 1;"},
      {"space-x-px",
       "--os-space-x-reverse: 0; margin-inline-start: calc(1px * var(--os-space-x-reverse)); margin-inline-end: "
       "calc(1px * calc(1 - var(--os-space-x-reverse)));"},
      {"space-y", "(none)"},
  });
  // The declarations alone don't show where they apply, so this compares the full rule. The
  // margins go to the children except the last, which keeps the gap between them, and :where adds
  // no specificity, so a margin class on a child can override it.
  EXPECT_EQ(style_test::css("space-x-4"),
            ":where(.space-x-4 > :not(:last-child)) { --os-space-x-reverse: 0; margin-inline-start: "
            "calc(calc(var(--spacing) * 4) * var(--os-space-x-reverse)); margin-inline-end: calc(calc(var(--spacing) "
            "* 4) * calc(1 - var(--os-space-x-reverse))); }");
}

}  // namespace
