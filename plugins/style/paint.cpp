// Handlers of borders, filters, motion, shadows and rings, typography, backgrounds and the
// spacing and borders between children.
#include <re2/re2.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "plugins/style/handlers.h"
#include "plugins/style/text.h"
#include "plugins/util.h"

namespace plugins::style::handlers {

namespace {

// Accepts an arbitrary value whatever its type hint and drops the hint, so callers that must tell
// a length from a colour need length_value() or a check of their own. The value is a member of the
// optional's content, which a plain return would copy, hence the explicit move.
std::optional<std::string> arbitrary_text(std::string_view value) {
  if (auto a = resolve_arbitrary_value(value)) return std::move(a->value);
  return std::nullopt;
}

// An exact, case-sensitive linear search. N is deduced from the table, so the name lists can
// differ in length without a size being passed.
template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& names) {
  for (auto n : names)
    if (n == value) return true;
  return false;
}

// An arbitrary length: hinted "length", or else of the inferred type length.
std::optional<std::string> length_value(std::string_view value) {
  auto a = resolve_arbitrary_value(value);
  if (!a) return std::nullopt;
  // An explicit hint settles the matter before inference runs, which lets through a value whose
  // type can't be inferred from its text.
  if (optional_text_equals(a->type_hint, "length")) return std::move(a->value);
  auto t = infer_value_type(a->value);
  if (t && *t == "length") return std::move(a->value);
  return std::nullopt;
}

// True when an arbitrary value carries a type hint other than "color".
bool hinted_not_colour(std::string_view value) {
  auto a = resolve_arbitrary_value(value);
  // An unhinted arbitrary value gives false, as does a value that isn't arbitrary at all. Callers
  // use this only to turn away values meant for another property and still need resolve_color() to
  // accept one.
  return a && a->type_hint && *a->type_hint != "color";
}

// The radius scale goes one step further than the blur scale below: "4xl" is a named radius but
// not a named blur. Each name is pasted into a variable name, so a new entry also needs its
// --radius- or --blur- variable in the stylesheet.
constexpr std::array<std::string_view, 8> RADIUS_SIZES = {"xs", "sm", "md", "lg", "xl", "2xl", "3xl", "4xl"};
constexpr std::array<std::string_view, 7> BLUR_SIZES = {"xs", "sm", "md", "lg", "xl", "2xl", "3xl"};

}  // namespace

// The property list is moved into the closure because the handler outlives this call. The value is
// worked out once and then written to each property in the captured order, so a handler for two
// corners gives two declarations with the same radius.
UtilityHandler radius_handler(std::vector<std::string> properties) {
  return [properties = std::move(properties)](std::string_view value,
                                              const UtilityContext&) -> std::optional<Declarations> {
    std::string r;
    // Keywords and the empty default are settled before arbitrary values. "full" becomes an
    // infinite length, which CSS clamps to a very large radius, and "lg" becomes var(--radius-lg).
    // A value that fits no branch gives nullopt rather than an empty list.
    if (value == "none") r = "0px";
    else if (value == "full") r = "calc(infinity * 1px)";
    else if (value.empty()) r = "0.25rem";
    else if (one_of(value, RADIUS_SIZES)) r = "var(--radius-" + std::string(value) + ")";
    else if (auto a = arbitrary_text(value)) r = *a;
    else return std::nullopt;
    Declarations out;
    for (const auto& p : properties) out.push_back({p, r});
    return out;
  };
}

UtilityHandler border_width_handler(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext&) -> std::optional<Declarations> {
    // The bare utility means a one pixel border, and a plain number counts pixels: "2" gives 2px.
    if (value.empty()) return single_declaration(property, "1px");
    if (is_plain_number(value)) return single_declaration(property, std::string(value) + "px");
    auto a = resolve_arbitrary_value(value);
    if (!a) return std::nullopt;
    // A hint is final here: "length" and "line-width" accept the value, and a different hint
    // rejects it without inference. Only unhinted values reach infer_value_type(), where a result
    // other than length is refused so that a colour can't end up as a width.
    if (a->type_hint) {
      if (*a->type_hint == "length" || *a->type_hint == "line-width") return single_declaration(property, a->value);
      return std::nullopt;
    }
    auto t = infer_value_type(a->value);
    if (t && *t == "length") return single_declaration(property, a->value);
    return std::nullopt;
  };
}

// Accepts whatever resolve_color() can resolve against the theme's colour names. The names come
// from the context of each call and aren't captured, so one handler can serve different themes.
UtilityHandler border_color_handler(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext& ctx) -> std::optional<Declarations> {
    auto c = resolve_color(value, ctx.theme.colour_names);
    if (!c) return std::nullopt;
    return single_declaration(property, *c);
  };
}

namespace {

// A percentage or an arbitrary value; the empty value has no default.
std::optional<std::string> percent_filter_value(std::string_view name, std::string_view value) {
  // The number is already a percentage: brightness with "50" gives brightness(50%). Arbitrary text
  // goes in without a percent sign and must bring its own unit where it needs one.
  if (is_plain_number(value)) return std::string(name) + "(" + std::string(value) + "%)";
  if (auto a = arbitrary_text(value)) return std::string(name) + "(" + *a + ")";
  return std::nullopt;
}

// The full effect when empty, else a percentage; no arbitrary values.
std::optional<std::string> amount_filter_value(std::string_view name, std::string_view value) {
  // The empty case must be handled apart from the number, because the bare utility stands for the
  // whole effect: grayscale with "" gives grayscale(100%), with "50" grayscale(50%).
  if (value.empty()) return std::string(name) + "(100%)";
  if (is_plain_number(value)) return std::string(name) + "(" + std::string(value) + "%)";
  return std::nullopt;
}

}  // namespace

// Chooses the accepted values by filter name and returns the complete function call, not just its
// argument. The negative flag matters only for hue-rotate. A name outside these branches gives
// nullopt, so a new filter needs a branch here before filter() can serve it.
std::optional<std::string> filter_function_value(std::string_view name, std::string_view value, bool negative) {
  if (name == "blur") {
    // In a custom property, "initial" is the guaranteed-invalid value: a var() that reads it
    // behaves as if the property were unset and takes its fallback.
    if (value == "none") return "initial";
    if (value.empty()) return "blur(8px)";
    if (one_of(value, BLUR_SIZES)) return "blur(var(--blur-" + std::string(value) + "))";
    if (auto a = arbitrary_text(value)) return "blur(" + *a + ")";
    return std::nullopt;
  }
  if (name == "brightness" || name == "contrast" || name == "saturate") return percent_filter_value(name, value);
  if (name == "grayscale" || name == "invert" || name == "sepia") return amount_filter_value(name, value);
  if (name == "hue-rotate") {
    if (!is_plain_number(value)) return std::nullopt;
    // A sign in the value and the negative flag together would produce two minus signs, which is
    // not a valid angle. With the flag set, "90" gives hue-rotate(-90deg).
    if (negative && value.starts_with('-')) return std::nullopt;
    return "hue-rotate(" + std::string(negative ? "-" : "") + std::string(value) + "deg)";
  }
  if (name == "opacity") {
    if (is_plain_number(value)) return "opacity(" + std::string(value) + "%)";
    return std::nullopt;
  }
  return std::nullopt;
}

UtilityHandler filter(std::string name) {
  return [name = std::move(name)](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto f = filter_function_value(name, value, ctx.negative);
    if (!f) return std::nullopt;
    // Each filter writes its own custom property and the same chained filter declaration. Two
    // filters on one element therefore don't overwrite each other: the filter declaration that
    // wins the cascade has the same text as the one that loses. For blur with an empty value the
    // first declaration is --os-blur: blur(8px).
    return Declarations{{"--os-" + name, *f}, {"filter", filter_chain()}};
  };
}

// CSS drop-shadow() takes a single shadow, while a row of the scale may list several, separated by
// commas. The handler cuts the row apart and wraps each piece in its own function call. The table
// is static, so the lambda can use it without a capture and after this function has returned.
UtilityHandler drop_shadow() {
  static constexpr KeywordRow scale[] = {
      {"", "0 1px 2px rgb(0 0 0 / 0.1), 0 1px 1px rgb(0 0 0 / 0.06)"},
      {"xs", "0 1px 1px rgb(0 0 0 / 0.05)"},
      {"sm", "0 1px 2px rgb(0 0 0 / 0.15)"},
      {"md", "0 3px 3px rgb(0 0 0 / 0.12)"},
      {"lg", "0 4px 4px rgb(0 0 0 / 0.15)"},
      {"xl", "0 9px 7px rgb(0 0 0 / 0.1)"},
      {"2xl", "0 25px 25px rgb(0 0 0 / 0.15)"},
  };
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    // A transparent shadow without offset draws nothing but is still a valid filter function, so
    // the custom property keeps a usable value.
    if (value == "none") return Declarations{{"--os-drop-shadow", "drop-shadow(0 0 #0000)"}, {"filter", filter_chain()}};
    auto list = lookup_named_value(scale, value);
    if (!list) return std::nullopt;
    std::string out;
    std::string_view rest = *list;
    std::size_t start = 0;
    // Writing the bound as i + 2 < size keeps the lookahead in range and avoids the unsigned
    // wraparound that size - 2 would give on a short string.
    for (std::size_t i = 0; i + 2 < rest.size(); ++i) {
      // A cut needs a comma, a space and then a digit, the start of the next offset. The colours
      // in the table separate their parts by spaces, so no cut falls inside rgb(). A row that
      // starts a later shadow with a minus sign or a keyword would not be split there.
      if (rest[i] == ',' && rest[i + 1] == ' ' && is_ascii_digit(rest[i + 2])) {
        if (!out.empty()) out += ' ';
        out += "drop-shadow(" + std::string(rest.substr(start, i - start)) + ")";
        // Skips the comma and the space, so the next piece starts at its first digit.
        start = i + 2;
      }
    }
    if (!out.empty()) out += ' ';
    // The last shadow has no comma after it, so the loop never emits it. For a row with one shadow
    // this is the whole output. The empty key gives drop-shadow(0 1px 2px rgb(0 0 0 / 0.1))
    // drop-shadow(0 1px 1px rgb(0 0 0 / 0.06)).
    out += "drop-shadow(" + std::string(rest.substr(start)) + ")";
    return Declarations{{"--os-drop-shadow", out}, {"filter", filter_chain()}};
  };
}

UtilityHandler backdrop_filter_handler(std::string name) {
  return [name = std::move(name)](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto f = filter_function_value(name, value, ctx.negative);
    if (!f) return std::nullopt;
    auto chain = backdrop_filter_chain();
    // The --os-backdrop- prefix keeps these values apart from those of filter(), so an element can
    // have a blur of its own and another for its backdrop. The chain is written under both the
    // prefixed and the standard property, for browsers that know only one of them.
    return Declarations{{"--os-backdrop-" + name, *f}, {"-webkit-backdrop-filter", chain}, {"backdrop-filter", chain}};
  };
}

UtilityHandler slide_handler(std::string phase, int direction, std::string axis) {
  // The name is built once, when the handler is made: phase "enter" and axis "x" give
  // --os-enter-translate-x.
  std::string property = "--os-" + phase + "-translate-" + axis;
  return [property, direction](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (is_plain_number(value)) {
      // A negative direction adds its own minus sign, so a value that already has one is refused.
      // Direction -1 with "4" gives calc(var(--spacing) * -4).
      if (direction < 0 && value.starts_with('-')) return std::nullopt;
      return single_declaration(property, "calc(var(--spacing) * " + std::string(direction < 0 ? "-" : "") + std::string(value) + ")");
    }
    // Both parts must consist of digits, as they are pasted into the calc() unchanged. The sign
    // goes on the percentage: 1 and 2 with direction -1 give calc(1 / 2 * -100%), half the
    // element's size backwards.
    if (auto f = split_fraction(value); f && all_digits(f->first) && all_digits(f->second))
      return single_declaration(property, "calc(" + std::string(f->first) + " / " + std::string(f->second) + " * " +
                               (direction < 0 ? "-100" : "100") + "%)");
    return std::nullopt;
  };
}

namespace {

// The gradient custom properties are listed beside the real ones because gradient stops are read
// through them. A utility that animates a further property must have it added here, or the bare
// transition won't cover it.
constexpr std::string_view DEFAULT_TRANSITION_PROPERTIES =
    "color, background-color, border-color, outline-color, text-decoration-color, fill, stroke, --os-gradient-from, "
    "--os-gradient-via, --os-gradient-to, opacity, box-shadow, transform, translate, scale, rotate, filter, "
    "-webkit-backdrop-filter, backdrop-filter, display, content-visibility, overlay, pointer-events";
constexpr std::string_view COLOUR_TRANSITION_PROPERTIES =
    "color, background-color, border-color, outline-color, text-decoration-color, fill, stroke, --os-gradient-from, "
    "--os-gradient-via, --os-gradient-to";

}  // namespace

UtilityHandler transition() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    // Timing and duration are left out, since they have no effect when no property transitions.
    if (value == "none") return single_declaration("transition-property", "none");
    std::string p;
    if (value.empty()) p = DEFAULT_TRANSITION_PROPERTIES;
    else if (value == "all") p = "all";
    else if (value == "colors") p = COLOUR_TRANSITION_PROPERTIES;
    else if (value == "opacity") p = "opacity";
    else if (value == "shadow") p = "box-shadow";
    else if (value == "transform") p = "transform, translate, scale, rotate";
    else if (auto a = arbitrary_text(value)) p = *a;
    else return std::nullopt;
    // The two var() fallbacks tie this handler to ease() and duration(): their custom properties
    // win when set, otherwise the theme defaults apply. That holds whichever rule comes later in
    // the stylesheet.
    return Declarations{{"transition-property", p},
                        {"transition-timing-function", "var(--os-ease, var(--default-transition-timing-function))"},
                        {"transition-duration", "var(--os-duration, var(--default-transition-duration))"}};
  };
}

// A number counts milliseconds: "150" gives 150ms. Unlike duration(), this writes no custom
// property, because transition() declares no delay that could override it.
UtilityHandler delay() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (is_plain_number(value)) return single_declaration("transition-delay", std::string(value) + "ms");
    if (auto a = arbitrary_text(value)) return single_declaration("transition-delay", *a);
    return std::nullopt;
  };
}

UtilityHandler duration() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string v;
    if (is_plain_number(value)) v = std::string(value) + "ms";
    else if (value == "initial") return single_declaration("--os-duration", "initial");
    else if (auto a = arbitrary_text(value)) v = *a;
    else return std::nullopt;
    // The value is written twice on purpose. The direct declaration works without transition(),
    // and the custom property keeps the choice alive when the transition-duration of transition()
    // wins the cascade.
    return Declarations{{"--os-duration", v}, {"transition-duration", v}};
  };
}

UtilityHandler ease() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string x;
    if (value == "linear") x = "linear";
    else if (value == "in") x = "var(--ease-in)";
    else if (value == "out") x = "var(--ease-out)";
    else if (value == "in-out") x = "var(--ease-in-out)";
    else if (value == "initial") x = "initial";
    else if (auto a = arbitrary_text(value)) x = *a;
    else return std::nullopt;
    // Follows the scheme of duration(): the custom property feeds the timing function in
    // transition(), and the direct declaration covers elements without it.
    return Declarations{{"--os-ease", x}, {"transition-timing-function", x}};
  };
}

namespace {

// Turns a whole percentage into the factor that CSS expects: "95" is parsed as 95 and divided by
// 100, giving 0.95. Arbitrary values and the empty value are expected to fail the number check, as
// there is no other branch to take them.
UtilityHandler hundredth(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext&) -> std::optional<Declarations> {
    if (!is_plain_number(value)) return std::nullopt;
    // strtod() needs a terminated string, which a view doesn't guarantee, hence the temporary
    // copy.
    double n = std::strtod(std::string(value).c_str(), nullptr);
    return single_declaration(property, plugins::format_number(n / 100.0));
  };
}

}  // namespace

UtilityHandler enter_exit_opacity(std::string phase) { return hundredth("--os-" + phase + "-opacity"); }
UtilityHandler enter_exit_scale(std::string phase) { return hundredth("--os-" + phase + "-scale"); }
// Blur is a length rather than a factor, so it can't share hundredth(): "4" stays 4 and gains the
// px unit.
UtilityHandler enter_exit_blur(std::string phase) {
  std::string property = "--os-" + phase + "-blur";
  return [property](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (!is_plain_number(value)) return std::nullopt;
    return single_declaration(property, std::string(value) + "px");
  };
}

namespace {

// Box-shadow is one property, so shadows and rings each fill a slot of this shared list. The first
// entry is painted on top. The var() calls have no fallback, so all five custom properties need a
// value, or the whole box-shadow declaration becomes invalid.
constexpr std::string_view SHADOW_STACK =
    "var(--os-inset-shadow), var(--os-inset-ring-shadow), var(--os-ring-offset-shadow), var(--os-ring-shadow), "
    "var(--os-shadow)";
// The empty fallback after the comma is deliberate: with --os-ring-inset unset, the var() yields
// nothing and the shadow is an outer one. The remaining text is a shadow without offset or blur,
// whose spread is the offset width.
constexpr std::string_view RING_OFFSET_SHADOW =
    "var(--os-ring-inset, ) 0 0 0 var(--os-ring-offset-width) var(--os-ring-offset-color)";

// Views only, with no storage of their own. The layers in the scales below point at string
// literals, which live as long as the program.
struct Layer {
  std::string_view x, y, blur, spread, alpha;
};

// Builds a comma-separated shadow list in which each colour can be replaced through
// --os-shadow-color, while the fallback keeps the layer's own alpha. The layer 0, 1px, 2px, 0,
// 0.05 gives "0 1px 2px 0 var(--os-shadow-color, rgb(0 0 0 / 0.05))". With inset set, the keyword
// goes before each layer, since CSS applies it to one shadow at a time.
std::string shadow_layers(std::initializer_list<Layer> layers, bool inset) {
  std::string out;
  for (const auto& l : layers) {
    if (!out.empty()) out += ", ";
    if (inset) out += "inset ";
    out += std::string(l.x) + " " + std::string(l.y) + " " + std::string(l.blur) + " " + std::string(l.spread) +
           " var(--os-shadow-color, rgb(0 0 0 / " + std::string(l.alpha) + "))";
  }
  return out;
}

std::optional<std::string> outer_shadow(std::string_view v) {
  if (v == "2xs") return shadow_layers({{"0", "1px", "0", "0", "0.05"}}, false);
  if (v == "xs") return shadow_layers({{"0", "1px", "2px", "0", "0.05"}}, false);
  // "DEFAULT" is the key that callers substitute for an empty value, so the bare utility and "sm"
  // look the same.
  if (v == "sm" || v == "DEFAULT")
    return shadow_layers({{"0", "1px", "3px", "0", "0.1"}, {"0", "1px", "2px", "-1px", "0.1"}}, false);
  if (v == "md") return shadow_layers({{"0", "4px", "6px", "-1px", "0.1"}, {"0", "2px", "4px", "-2px", "0.1"}}, false);
  if (v == "lg")
    return shadow_layers({{"0", "10px", "15px", "-3px", "0.1"}, {"0", "4px", "6px", "-4px", "0.1"}}, false);
  if (v == "xl")
    return shadow_layers({{"0", "20px", "25px", "-5px", "0.1"}, {"0", "8px", "10px", "-6px", "0.1"}}, false);
  if (v == "2xl") return shadow_layers({{"0", "25px", "50px", "-12px", "0.25"}}, false);
  return std::nullopt;
}

std::optional<std::string> inset_shadow_scale(std::string_view v) {
  if (v == "2xs") return shadow_layers({{"0", "1px", "0", "0", "0.05"}}, true);
  if (v == "xs") return shadow_layers({{"0", "1px", "1px", "0", "0.05"}}, true);
  if (v == "sm" || v == "DEFAULT") return shadow_layers({{"0", "2px", "4px", "0", "0.05"}}, true);
  return std::nullopt;
}

// Sets one slot and repeats the same box-shadow declaration. Several shadow and ring utilities can
// then share an element: whichever box-shadow wins the cascade, it reads all the slots.
Declarations with_stack(std::string property, std::string value) {
  return Declarations{{std::move(property), std::move(value)}, {"box-shadow", std::string(SHADOW_STACK)}};
}

// Common to outer and inset rings: empty gives 1px, "2" gives 2px, and other values must be
// arbitrary lengths. A colour therefore gives nullopt instead of a broken width.
std::optional<std::string> ring_width(std::string_view value) {
  if (value.empty()) return "1px";
  if (is_plain_number(value)) return std::string(value) + "px";
  return length_value(value);
}

}  // namespace

UtilityHandler shadow_size() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string_view v = value.empty() ? std::string_view("DEFAULT") : value;
    // Transparent and without size, but still a valid shadow. The slot can't simply be emptied,
    // because a stray comma would invalidate the list.
    if (v == "none") return with_stack("--os-shadow", "0 0 #0000");
    if (auto s = outer_shadow(v)) return with_stack("--os-shadow", *s);
    if (v == "inner") return with_stack("--os-shadow", "inset 0 2px 4px 0 var(--os-shadow-color, rgb(0 0 0 / 0.05))");
    auto a = resolve_arbitrary_value(v);
    if (!a) return std::nullopt;
    // Function-local statics are compiled once, on first use, and their initialisation is
    // thread-safe. Matching against a const RE2 is safe from several threads too.
    static const RE2 colour_start("^(#|rgb|hsl|oklch|color-mix)");
    static const RE2 colour_token(R"((?i)(rgb|hsl)a?\([^)]*\)|#[0-9a-f]+)");
    bool accepted = false;
    // With a hint, only "shadow" is accepted. Without one, the text must contain a digit, as the
    // offsets of a shadow do, and must not begin with a colour. So "0 1px 2px #000" passes, while
    // "#123" is refused although it has digits, because it is a colour and not a shadow.
    if (a->type_hint) {
      accepted = *a->type_hint == "shadow";
    } else {
      bool digit = false;
      for (char c : a->value)
        if (is_ascii_digit(c)) digit = true;
      accepted = digit && !RE2::PartialMatch(a->value, colour_start);
    }
    if (!accepted) return std::nullopt;
    std::string wrapped = a->value;
    // Wraps each matched colour so that shadow_colour() can replace it, with the original as
    // fallback: "0 1px 2px #000" becomes "0 1px 2px var(--os-shadow-color, #000)". In the
    // replacement, \0 stands for the whole match.
    RE2::GlobalReplace(&wrapped, colour_token, "var(--os-shadow-color, \\0)");
    return with_stack("--os-shadow", wrapped);
  };
}

// Writes only the colour variable. It shows up through a shadow whose layers read
// --os-shadow-color, so on its own it paints nothing.
UtilityHandler shadow_colour() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (hinted_not_colour(value)) return std::nullopt;
    auto c = resolve_color(value, ctx.theme.colour_names);
    if (!c) return std::nullopt;
    // With an alpha modifier, the resolved colour is mixed with transparent in the share given by
    // --os-shadow-alpha, so the strength can still be changed from the stylesheet. Without a
    // modifier the colour is used as it is.
    if (split_alpha_modifier(value).modifier)
      return single_declaration("--os-shadow-color", "color-mix(in oklab, " + *c + " var(--os-shadow-alpha), transparent)");
    return single_declaration("--os-shadow-color", *c);
  };
}

UtilityHandler inset_shadow() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string_view v = value.empty() ? std::string_view("DEFAULT") : value;
    if (v == "none") return with_stack("--os-inset-shadow", "0 0 #0000");
    auto t = inset_shadow_scale(v);
    if (!t) return std::nullopt;
    // The shared layer builder writes the outer colour variable, so it is renamed here to let
    // inset and outer shadows be coloured independently. The search text stops before the comma,
    // which leaves the fallback intact: "sm" ends as inset 0 2px 4px 0
    // var(--os-inset-shadow-color, rgb(0 0 0 / 0.05)).
    return with_stack("--os-inset-shadow", replace_all(*t, "var(--os-shadow-color", "var(--os-inset-shadow-color"));
  };
}

UtilityHandler ring_width_handler() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    auto w = ring_width(value);
    if (!w) return std::nullopt;
    // The offset is added to the spread because the offset shadow comes earlier in the stack and
    // covers the inner part of the ring. With width 2px and offset 4px the ring spreads 6px, of
    // which the outer 2px stay visible. The spaces around the plus sign are required inside
    // calc().
    return with_stack("--os-ring-shadow", "var(--os-ring-inset, ) 0 0 0 calc(" + *w +
                                              " + var(--os-ring-offset-width)) var(--os-ring-color, currentcolor)");
  };
}

UtilityHandler ring_colour() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto c = resolve_color(value, ctx.theme.colour_names);
    if (!c) return std::nullopt;
    return single_declaration("--os-ring-color", *c);
  };
}

UtilityHandler inset_ring() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    auto w = ring_width(value);
    if (!w) return std::nullopt;
    // No offset is added here, so the spread is the ring width itself. The keyword is fixed and
    // doesn't depend on --os-ring-inset.
    return with_stack("--os-inset-ring-shadow", "inset 0 0 0 " + *w + " var(--os-inset-ring-color, currentcolor)");
  };
}

UtilityHandler ring_offset_width() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string w;
    if (is_plain_number(value)) w = std::string(value) + "px";
    else if (auto l = length_value(value)) w = *l;
    else return std::nullopt;
    // Supplies the width and the shadow that uses it, but no box-shadow, so the gap appears only
    // beside a utility that writes the stack. The shadow text refers to the width by variable and
    // is the same for each width.
    return Declarations{{"--os-ring-offset-width", w}, {"--os-ring-offset-shadow", std::string(RING_OFFSET_SHADOW)}};
  };
}

UtilityHandler ring_offset_colour() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto c = resolve_color(value, ctx.theme.colour_names);
    if (!c) return std::nullopt;
    return single_declaration("--os-ring-offset-color", *c);
  };
}

UtilityHandler outline() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    // The style is also stored in --os-outline-style, which the width branches read. An element
    // with both "none" and a width therefore stays without an outline whichever rule wins.
    if (value == "none") return Declarations{{"--os-outline-style", "none"}, {"outline-style", "none"}};
    // Unlike "none", this keeps a real outline of 2px that is merely transparent.
    if (value == "hidden") return Declarations{{"outline", "2px solid transparent"}, {"outline-offset", "2px"}};
    if (value.empty()) return Declarations{{"outline-style", "var(--os-outline-style)"}, {"outline-width", "1px"}};
    if (is_plain_number(value))
      return Declarations{{"outline-style", "var(--os-outline-style)"}, {"outline-width", std::string(value) + "px"}};
    if (value == "dashed" || value == "dotted" || value == "double" || value == "solid")
      return Declarations{{"--os-outline-style", std::string(value)}, {"outline-style", std::string(value)}};
    // Colours come last, after the keywords and numbers that have a meaning of their own for
    // outlines.
    if (auto c = resolve_color(value, ctx.theme.colour_names)) return single_declaration("outline-color", *c);
    return std::nullopt;
  };
}

UtilityHandler outline_offset() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (!is_plain_number(value)) return std::nullopt;
    // Prevents a doubled minus sign. With the negative flag, "2" gives -2px.
    if (ctx.negative && value.starts_with('-')) return std::nullopt;
    return single_declaration("outline-offset", std::string(ctx.negative ? "-" : "") + std::string(value) + "px");
  };
}

namespace {

// These names become parts of variable names, --text-, --leading-, --tracking- and --font-weight-,
// so each entry relies on a matching theme variable. A name missing from its table is treated as a
// possible arbitrary value instead.
constexpr std::array<std::string_view, 13> TEXT_SIZES = {"xs",  "sm",  "base", "lg",  "xl",  "2xl", "3xl",
                                                         "4xl", "5xl", "6xl",  "7xl", "8xl", "9xl"};
constexpr std::array<std::string_view, 6> LEADING_NAMES = {"none", "tight", "snug", "normal", "relaxed", "loose"};
constexpr std::array<std::string_view, 6> TRACKING_NAMES = {"tighter", "tight", "normal", "wide", "wider", "widest"};
constexpr std::array<std::string_view, 9> WEIGHT_NAMES = {"thin",   "extralight", "light",     "normal", "medium",
                                                          "semibold", "bold",     "extrabold", "black"};
constexpr KeywordRow FAMILIES[] = {{"sans", "var(--font-sans)"},
                                   {"serif", "var(--font-serif)"},
                                   {"mono", "var(--font-mono)"},
                                   {"heading", "var(--font-heading)"}};
constexpr KeywordRow PX_ONLY[] = {{"px", "1px"}};

}  // namespace

UtilityHandler font_size() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    // A named size brings its own line height, but only as the fallback of --os-leading, so
    // line_height() can override it regardless of rule order.
    if (one_of(value, TEXT_SIZES))
      return Declarations{{"font-size", "var(--text-" + std::string(value) + ")"},
                          {"line-height", "var(--os-leading, var(--text-" + std::string(value) + "--line-height))"}};
    auto [base, modifier] = split_alpha_modifier(value);
    // The modifier sets the line height: base "lg" with modifier "7" gives font-size
    // var(--text-lg) and line-height calc(var(--spacing) * 7). Here the line height is written
    // directly and doesn't consult --os-leading. An unusable modifier rejects the whole value, so
    // the size is never applied without it.
    if (modifier && one_of(base, TEXT_SIZES)) {
      std::string l;
      if (is_plain_number(*modifier)) l = "calc(var(--spacing) * " + std::string(*modifier) + ")";
      else if (one_of(*modifier, LEADING_NAMES)) l = "var(--leading-" + std::string(*modifier) + ")";
      else if (auto a = arbitrary_text(*modifier)) l = *a;
      else return std::nullopt;
      return Declarations{{"font-size", "var(--text-" + std::string(base) + ")"}, {"line-height", l}};
    }
    if (auto a = resolve_arbitrary_value(value)) {
      // The type decides whether this is a size at all. An arbitrary colour gives nullopt here,
      // and text_colour() is the handler that understands it.
      auto t = arbitrary_type(*a);
      if (t && (*t == "length" || *t == "percentage" || *t == "absolute-size" || *t == "relative-size"))
        return single_declaration("font-size", a->value);
    }
    return std::nullopt;
  };
}

UtilityHandler text_colour() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto slash = value.find('/');
    // The hint is looked for in front of the slash, so an alpha modifier doesn't get in its way.
    // Without a slash, find() returns npos and substr() keeps the whole value. The full value,
    // modifier included, still goes to resolve_color().
    if (hinted_not_colour(value.substr(0, slash))) return std::nullopt;
    auto c = resolve_color(value, ctx.theme.colour_names);
    if (!c) return std::nullopt;
    return single_declaration("color", *c);
  };
}

UtilityHandler font_family() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (auto f = lookup_named_value(FAMILIES, value)) return single_declaration_str("font-family", *f);
    // A family name can't be told from other text by its form, so an arbitrary family needs the
    // explicit hint "family-name".
    if (auto a = resolve_arbitrary_value(value); a && optional_text_equals(a->type_hint, "family-name"))
      return single_declaration("font-family", a->value);
    return std::nullopt;
  };
}

UtilityHandler font_weight() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string x;
    if (one_of(value, WEIGHT_NAMES)) {
      x = "var(--font-weight-" + std::string(value) + ")";
    } else if (auto a = resolve_arbitrary_value(value)) {
      auto t = arbitrary_type(*a);
      // Digits alone are accepted whatever type was determined, so "650" works without a hint.
      // Other text must have the type number.
      if ((t && *t == "number") || all_digits(a->value)) x = a->value;
      else return std::nullopt;
    } else {
      return std::nullopt;
    }
    return Declarations{{"--os-font-weight", x}, {"font-weight", x}};
  };
}

UtilityHandler line_height() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string x;
    // "none" is also in LEADING_NAMES, so this test must come first to give the plain factor 1
    // instead of var(--leading-none).
    if (value == "none") x = "1";
    else if (one_of(value, LEADING_NAMES)) x = "var(--leading-" + std::string(value) + ")";
    else if (is_plain_number(value)) x = "calc(var(--spacing) * " + std::string(value) + ")";
    else if (auto a = arbitrary_text(value)) x = *a;
    else return std::nullopt;
    // Storing the value in --os-leading lets it take the place of the default line height that
    // font_size() attaches to a named size.
    return Declarations{{"--os-leading", x}, {"line-height", x}};
  };
}

UtilityHandler letter_spacing() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string x;
    if (one_of(value, TRACKING_NAMES)) x = "var(--tracking-" + std::string(value) + ")";
    else if (auto a = arbitrary_text(value)) x = *a;
    else return std::nullopt;
    return Declarations{{"--os-tracking", x}, {"letter-spacing", x}};
  };
}

UtilityHandler text_indent() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    // The sign is handed to resolve_spacing(), so no minus sign is added here. PX_ONLY supplies
    // the one extra keyword, "px" for 1px.
    auto x = resolve_spacing(value, ctx.negative, PX_ONLY);
    if (!x) return std::nullopt;
    return single_declaration("text-indent", *x);
  };
}

// One prefix serves two properties, told apart by the form of the value: keywords and numbers set
// the thickness, and only then is the value tried as a colour.
UtilityHandler decoration() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "auto" || value == "from-font") return single_declaration_str("text-decoration-thickness", value);
    if (is_plain_number(value)) return single_declaration("text-decoration-thickness", std::string(value) + "px");
    if (auto c = resolve_color(value, ctx.theme.colour_names)) return single_declaration("text-decoration-color", *c);
    return std::nullopt;
  };
}

UtilityHandler underline_offset() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (value == "auto") return single_declaration("text-underline-offset", "auto");
    if (is_plain_number(value)) return single_declaration("text-underline-offset", std::string(value) + "px");
    if (auto a = arbitrary_text(value)) return single_declaration("text-underline-offset", *a);
    return std::nullopt;
  };
}

UtilityHandler caret_colour() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (auto c = resolve_color(value, ctx.theme.colour_names)) return single_declaration("caret-color", *c);
    return std::nullopt;
  };
}

UtilityHandler accent_colour() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "auto") return single_declaration("accent-color", "auto");
    if (auto c = resolve_color(value, ctx.theme.colour_names)) return single_declaration("accent-color", *c);
    return std::nullopt;
  };
}

UtilityHandler opacity() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    // The number is a percentage, so "50" gives 50%. An arbitrary value is passed on unchanged and
    // may use the 0 to 1 form.
    if (is_plain_number(value)) return single_declaration("opacity", std::string(value) + "%");
    if (auto a = arbitrary_text(value)) return single_declaration("opacity", *a);
    return std::nullopt;
  };
}

UtilityHandler content() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    auto a = arbitrary_text(value);
    if (!a) return std::nullopt;
    // The text goes through --os-content, so the content declaration is the same for each value
    // and a later rule can change the text by setting the variable alone.
    return Declarations{{"--os-content", *a}, {"content", "var(--os-content)"}};
  };
}

UtilityHandler background_colour() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    // Stops a value hinted for another background property, such as an image or a size, before
    // colour resolution is tried.
    if (hinted_not_colour(value)) return std::nullopt;
    auto c = resolve_color(value, ctx.theme.colour_names);
    if (!c) return std::nullopt;
    return single_declaration("background-color", *c);
  };
}

UtilityHandler background_image() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    auto a = resolve_arbitrary_value(value);
    if (!a) return std::nullopt;
    // The type alone picks the property: image and url set the image, the size types the size, and
    // position the position. A value whose type can't be determined is refused, since the text
    // alone doesn't say where it belongs.
    auto t = arbitrary_type(*a);
    if (!t) return std::nullopt;
    if (*t == "image" || *t == "url") return single_declaration("background-image", a->value);
    if (*t == "length" || *t == "percentage" || *t == "size" || *t == "bg-size") return single_declaration("background-size", a->value);
    if (*t == "position") return single_declaration("background-position", a->value);
    return std::nullopt;
  };
}

namespace {

std::optional<std::string> gradient_direction(std::string_view key) {
  static constexpr KeywordRow directions[] = {
      {"t", "to top"},         {"tr", "to top right"}, {"r", "to right"}, {"br", "to bottom right"},
      {"b", "to bottom"},      {"bl", "to bottom left"}, {"l", "to left"}, {"tl", "to top left"},
  };
  // The interpolation space is part of the position, so "tr" gives "to top right in oklab".
  if (auto d = lookup_named_value(directions, key)) return std::string(*d) + " in oklab";
  return std::nullopt;
}

// The position is kept in a variable and is the first item of the stop list that gradient_stop()
// writes. Direction and colours can thus come from separate utilities. Without a stop utility,
// --os-gradient-stops may be unset, and then no gradient is drawn.
Declarations gradient(std::string position, std::string_view function) {
  return Declarations{{"--os-gradient-position", std::move(position)},
                      {"background-image", std::string(function) + "(var(--os-gradient-stops))"}};
}

// The sign of a negative angle; nothing when the value already carries one.
std::optional<std::string> signed_degrees(std::string_view value, bool negative) {
  if (negative && value.starts_with('-')) return std::nullopt;
  // With the negative flag, "45" gives "-45deg in oklab". The caller must already have checked
  // that the value is a number.
  return std::string(negative ? "-" : "") + std::string(value) + "deg in oklab";
}

}  // namespace

UtilityHandler gradient_direction_only(std::string function) {
  return [function = std::move(function)](std::string_view value,
                                          const UtilityContext&) -> std::optional<Declarations> {
    auto p = gradient_direction(value);
    if (!p) return std::nullopt;
    return gradient(*p, function);
  };
}

UtilityHandler linear_gradient(std::string function) {
  return [function = std::move(function)](std::string_view value,
                                          const UtilityContext& ctx) -> std::optional<Declarations> {
    // Direction keys come first, then angles, then arbitrary text. The arbitrary text becomes the
    // position as written, without "in oklab", so it must name an interpolation space itself if it
    // wants one.
    if (auto p = gradient_direction(value)) return gradient(*p, function);
    if (is_plain_number(value)) {
      auto p = signed_degrees(value, ctx.negative);
      if (!p) return std::nullopt;
      return gradient(*p, function);
    }
    if (auto a = arbitrary_text(value)) return gradient(*a, function);
    return std::nullopt;
  };
}

UtilityHandler radial_gradient() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (value.empty()) return gradient("in oklab", "radial-gradient");
    if (auto a = arbitrary_text(value)) return gradient(*a, "radial-gradient");
    return std::nullopt;
  };
}

UtilityHandler conic_gradient() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value.empty()) return gradient("from 0deg in oklab", "conic-gradient");
    if (is_plain_number(value)) {
      auto p = signed_degrees(value, ctx.negative);
      if (!p) return std::nullopt;
      // A conic gradient needs "from" in front of its start angle: "90" gives "from 90deg in
      // oklab".
      return gradient("from " + *p, "conic-gradient");
    }
    if (auto a = arbitrary_text(value)) return gradient(*a, "conic-gradient");
    return std::nullopt;
  };
}

namespace {

// The middle colour needs a list of its own, because a two-colour list has no place where it could
// be inserted.
constexpr std::string_view STOPS_WITH_VIA =
    "var(--os-gradient-position), var(--os-gradient-from) var(--os-gradient-from-position), var(--os-gradient-via) "
    "var(--os-gradient-via-position), var(--os-gradient-to) var(--os-gradient-to-position)";
// Reads --os-gradient-via-stops first and falls back to the two-colour list. The "from" and "to"
// stops can therefore write the same text whether or not a middle colour exists, and the order of
// the rules doesn't matter.
constexpr std::string_view STOPS_WITHOUT_VIA =
    "var(--os-gradient-via-stops, var(--os-gradient-position), var(--os-gradient-from) "
    "var(--os-gradient-from-position), var(--os-gradient-to) var(--os-gradient-to-position))";

// [0-9]+(\.[0-9]+)?%
bool is_percentage(std::string_view v) {
  // A lone percent sign is too short to hold a number. For "12.5%" the sign is dropped and 12 and
  // 5 are checked as digits. "1.2.3%" fails, because the part after the first dot still contains a
  // dot.
  if (v.size() < 2 || v.back() != '%') return false;
  v.remove_suffix(1);
  auto dot = v.find('.');
  if (dot == std::string_view::npos) return all_digits(v);
  return all_digits(v.substr(0, dot)) && all_digits(v.substr(dot + 1));
}

}  // namespace

UtilityHandler gradient_stop(std::string stop) {
  return [stop = std::move(stop)](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    // "initial" makes the variable invalid, so the "from" and "to" stops fall back to their
    // two-colour list and an inherited or earlier middle colour is dropped.
    if (stop == "via" && value == "none") return single_declaration("--os-gradient-via-stops", "initial");
    // Colours must be tried before positions, because arbitrary_text() further down takes any
    // arbitrary value and would turn a colour into a position.
    if (auto c = resolve_color(value, ctx.theme.colour_names)) {
      if (stop == "via")
        return Declarations{{"--os-gradient-via", *c},
                            {"--os-gradient-via-stops", std::string(STOPS_WITH_VIA)},
                            {"--os-gradient-stops", "var(--os-gradient-via-stops)"}};
      return Declarations{{"--os-gradient-" + stop, *c}, {"--os-gradient-stops", std::string(STOPS_WITHOUT_VIA)}};
    }
    std::string q;
    if (is_percentage(value)) q = std::string(value);
    else if (auto a = arbitrary_text(value)) q = *a;
    else return std::nullopt;
    // Only the position variable is set. The colour utilities write the lists that read it, so the
    // position has no effect without them.
    return single_declaration("--os-gradient-" + stop + "-position", q);
  };
}

UtilityHandler fill() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (auto c = resolve_color(value, ctx.theme.colour_names)) return single_declaration("fill", *c);
    return std::nullopt;
  };
}

UtilityHandler stroke() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    // Stroke width is written without a unit, as SVG allows, so "2" stays 2.
    if (is_plain_number(value)) return single_declaration_str("stroke-width", value);
    if (auto c = resolve_color(value, ctx.theme.colour_names)) return single_declaration("stroke", *c);
    return std::nullopt;
  };
}

UtilityHandler space_between(std::string start, std::string end, std::string axis) {
  // The parameters end with this call, so the closure takes copies of all three strings.
  return [=](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    std::string reverse = "--os-space-" + axis + "-reverse";
    if (value == "reverse") return single_declaration(reverse, "1");
    auto s = resolve_spacing(value, ctx.negative, PX_ONLY);
    if (!s) return std::nullopt;
    // The flag divides the space between the two sides. At 0 the start gets s * 0 and the end s *
    // (1 - 0), the full space; at 1 they swap. This rule also sets the flag to 0, so the "reverse"
    // utility has to win the cascade to take effect.
    return Declarations{{reverse, "0"},
                        {start, "calc(" + *s + " * var(" + reverse + "))"},
                        {end, "calc(" + *s + " * calc(1 - var(" + reverse + ")))"}};
  };
}

UtilityHandler divide(std::string axis) {
  // Only "y" uses the physical top and bottom sides. Any other axis gets the inline sides, which
  // follow the writing direction.
  std::string start = axis == "y" ? "border-top-width" : "border-inline-start-width";
  std::string end = axis == "y" ? "border-bottom-width" : "border-inline-end-width";
  return [=](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string reverse = "--os-divide-" + axis + "-reverse";
    if (value == "reverse") return single_declaration(reverse, "1");
    std::string w;
    if (value.empty()) w = "1px";
    else if (is_plain_number(value)) w = std::string(value) + "px";
    else return std::nullopt;
    // Divides the width as space_between() divides the space. For axis "y" and "2", the top width
    // is calc(2px * var(--os-divide-y-reverse)), which is zero until the flag is 1, and the bottom
    // width takes the rest.
    return Declarations{{reverse, "0"},
                        {start, "calc(" + w + " * var(" + reverse + "))"},
                        {end, "calc(" + w + " * calc(1 - var(" + reverse + ")))"}};
  };
}

}  // namespace plugins::style::handlers
