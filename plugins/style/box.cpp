// Handlers of the box model, flexbox and grid, transforms, animations and container names.
#include <utility>

#include "plugins/style/handlers.h"
#include "plugins/util.h"
#include "plugins/style/text.h"

namespace plugins::style::handlers {

namespace {

// Gives the same value to several properties, in the order listed, for utilities that set for
// example both left and right.
Declarations each(const std::vector<std::string>& properties, const std::string& value) {
  Declarations out;
  out.reserve(properties.size());
  for (const auto& p : properties) out.push_back({p, value});
  return out;
}

// Keeps just the text of an arbitrary value and drops what else the resolver reports. An empty
// result means the value is not in arbitrary form, which the handlers use to fall through to their
// next case.
std::optional<std::string> arbitrary_text(std::string_view value) {
  if (auto a = resolve_arbitrary_value(value)) return std::move(a->value);
  return std::nullopt;
}

// Multiplies instead of prefixing a minus, so a number that already has a sign stays valid: "5"
// becomes calc(5 * -1) and "-2" becomes calc(-2 * -1).
std::string negated(std::string_view number, bool negative) {
  return negative ? "calc(" + std::string(number) + " * -1)" : std::string(number);
}

}  // namespace

// Builds a handler that resolves one value and writes it to all given properties. Keywords and
// properties move into the closure, because the handler is called after this function has
// returned. No result means the value is not recognised.
UtilityHandler spacing(std::vector<KeywordRow> keywords, std::vector<std::string> properties) {
  return [keywords = std::move(keywords), properties = std::move(properties)](
             std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto v = resolve_spacing(value, ctx.negative, keywords);
    if (!v) return std::nullopt;
    return each(properties, *v);
  };
}

// Builds the handler for width- and height-like properties. An axis of 'h' makes "screen" 100vh,
// any other character 100vw. The special cases are tested before the general spacing resolver, so
// their order decides which meaning a shared word gets.
UtilityHandler size(std::vector<std::string> properties, std::string root, char axis, bool accepts_none,
                    bool accepts_container_sizes) {
  // Built per handler: only "screen" depends on the axis.
  const std::vector<KeywordRow> SIZE_KEYWORDS = {
      {"auto", "auto"},       {"full", "100%"},       {"px", "1px"},
      {"screen", axis == 'h' ? "100vh" : "100vw"},    {"min", "min-content"},
      {"max", "max-content"}, {"fit", "fit-content"}, {"svw", "100svw"},
      {"lvw", "100lvw"},      {"dvw", "100dvw"},      {"svh", "100svh"},
      {"lvh", "100lvh"},      {"dvh", "100dvh"},      {"lh", "1lh"},
  };
  // Captures by copy, the keyword table included, since the locals are gone when the handler runs.
  return [=](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (accepts_none && value == "none") return each(properties, "none");
    // For roots starting with 'm' this returns before resolve_spacing, so the negative flag has no
    // effect on it.
    if (value == "lh" && root.starts_with('m')) return each(properties, "1lh");
    // Container names must be tried before the spacing lookup. In this mode "screen" means 100vw
    // whatever the axis, overriding the table entry.
    if (accepts_container_sizes) {
      if (is_container_size(value)) return each(properties, "var(--container-" + std::string(value) + ")");
      if (value == "screen") return each(properties, "100vw");
    }
    auto v = resolve_spacing(value, ctx.negative, SIZE_KEYWORDS);
    if (!v) return std::nullopt;
    return each(properties, *v);
  };
}

// Matches the bare utility alone; any value after the name is refused.
UtilityHandler container() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (!value.empty()) return std::nullopt;
    return single_declaration("width", "100%");
  };
}

// Tries keywords, then arbitrary text, then a fraction, and declines the rest.
UtilityHandler aspect() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (value == "square") return single_declaration("aspect-ratio", "1 / 1");
    if (value == "video") return single_declaration("aspect-ratio", "var(--aspect-video)");
    if (value == "auto") return single_declaration("aspect-ratio", "auto");
    if (auto a = arbitrary_text(value)) return single_declaration("aspect-ratio", *a);
    // Both sides must be whole numbers: "16/9" becomes "16 / 9", while "1.5/2" is refused.
    if (auto f = split_fraction(value); f && all_digits(f->first) && all_digits(f->second))
      return single_declaration("aspect-ratio", std::string(f->first) + " / " + std::string(f->second));
    return std::nullopt;
  };
}

// Maps keywords and numbers onto the flex shorthand, where a lone number is the grow factor.
UtilityHandler flex() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (value == "1") return single_declaration("flex", "1");
    if (value == "auto") return single_declaration("flex", "auto");
    // The shorthand fills in the omitted shrink factor as 1, so the item may shrink but does not
    // grow.
    if (value == "initial") return single_declaration("flex", "0 auto");
    if (value == "none") return single_declaration("flex", "none");
    if (is_plain_number(value)) return single_declaration_str("flex", value);
    if (auto a = arbitrary_text(value)) return single_declaration("flex", *a);
    return std::nullopt;
  };
}

// Shared by properties that take one factor. The bare utility means 1, a number is used as
// written, and arbitrary text is considered only when accepts_arbitrary is set.
UtilityHandler flex_factor(std::string property, bool accepts_arbitrary) {
  return [property = std::move(property), accepts_arbitrary](std::string_view value,
                                                            const UtilityContext&) -> std::optional<Declarations> {
    if (value.empty()) return single_declaration(property, "1");
    if (is_plain_number(value)) return single_declaration_str(property, value);
    if (accepts_arbitrary)
      if (auto a = arbitrary_text(value)) return single_declaration(property, *a);
    return std::nullopt;
  };
}

UtilityHandler flex_basis() {
  // Static storage lets the lambda use the table without capturing it; a plain local would be gone
  // by the time the handler runs.
  static constexpr KeywordRow keywords[] = {{"auto", "auto"}, {"full", "100%"}, {"px", "1px"}};
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    // Checked before spacing, so a container size name becomes a reference to its --container-
    // variable.
    if (is_container_size(value)) return single_declaration("flex-basis", "var(--container-" + std::string(value) + ")");
    auto v = resolve_spacing(value, ctx.negative, keywords);
    if (!v) return std::nullopt;
    return single_declaration("flex-basis", *v);
  };
}

// A plain number is a column count, while a container size name becomes a column width through its
// variable.
UtilityHandler columns() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (is_plain_number(value)) return single_declaration_str("columns", value);
    if (is_container_size(value)) return single_declaration("columns", "var(--container-" + std::string(value) + ")");
    if (auto a = arbitrary_text(value)) return single_declaration("columns", *a);
    return std::nullopt;
  };
}

// Turns a count into equal tracks: "3" gives repeat(3, minmax(0, 1fr)).
UtilityHandler grid_template(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext&) -> std::optional<Declarations> {
    if (value == "none") return single_declaration(property, "none");
    if (value == "subgrid") return single_declaration(property, "subgrid");
    // The minimum of 0 matters: a bare 1fr track does not shrink below its content's minimum size,
    // so long content would make the tracks unequal.
    if (all_digits(value)) return single_declaration(property, "repeat(" + std::string(value) + ", minmax(0, 1fr))");
    if (auto a = arbitrary_text(value)) return single_declaration(property, *a);
    return std::nullopt;
  };
}

// Sizes implicit tracks. As in grid_template, "fr" uses a minimum of 0 so that content cannot
// widen the track.
UtilityHandler grid_auto(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext&) -> std::optional<Declarations> {
    if (value == "auto") return single_declaration(property, "auto");
    if (value == "min") return single_declaration(property, "min-content");
    if (value == "max") return single_declaration(property, "max-content");
    if (value == "fr") return single_declaration(property, "minmax(0, 1fr)");
    if (auto a = arbitrary_text(value)) return single_declaration(property, *a);
    return std::nullopt;
  };
}

// Handles just values starting with "span-" and declines the others, leaving them to a different
// handler. "span-2" becomes "span 2 / span 2".
UtilityHandler grid_span(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext&) -> std::optional<Declarations> {
    if (!value.starts_with("span-")) return std::nullopt;
    // Drops the five characters of "span-".
    auto rest = value.substr(5);
    if (all_digits(rest)) return single_declaration(property, "span " + std::string(rest) + " / span " + std::string(rest));
    // Line -1 is the last line of the explicit grid, so the item covers all explicit tracks.
    if (rest == "full") return single_declaration(property, "1 / -1");
    // The text is inserted on both sides of the slash, so it must be valid after "span" by itself.
    if (auto a = arbitrary_text(rest)) return single_declaration(property, "span " + *a + " / span " + *a);
    return std::nullopt;
  };
}

// Sets a start or end line. The negative flag applies to plain numbers alone: "2" becomes calc(2 *
// -1), while "auto" and arbitrary text ignore it.
UtilityHandler grid_line(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "auto") return single_declaration(property, "auto");
    if (is_plain_number(value)) return single_declaration(property, negated(value, ctx.negative));
    if (auto a = arbitrary_text(value)) return single_declaration(property, *a);
    return std::nullopt;
  };
}

// The variant for properties where a bare number has no meaning here: it accepts "auto" and
// arbitrary text.
UtilityHandler grid_value(std::string property) {
  return [property = std::move(property)](std::string_view value,
                                          const UtilityContext&) -> std::optional<Declarations> {
    if (value == "auto") return single_declaration(property, "auto");
    if (auto a = arbitrary_text(value)) return single_declaration(property, *a);
    return std::nullopt;
  };
}

// "first" and "last" are large fixed numbers, so an item with an explicit order beyond 9999 in
// either direction still passes them. "none" restores the CSS initial value 0.
UtilityHandler order() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "none") return single_declaration("order", "0");
    if (value == "first") return single_declaration("order", "-9999");
    if (value == "last") return single_declaration("order", "9999");
    if (is_plain_number(value)) return single_declaration("order", negated(value, ctx.negative));
    if (auto a = arbitrary_text(value)) return single_declaration("order", *a);
    return std::nullopt;
  };
}

// Works like grid_line: a plain number takes the sign through calc, and the other forms are
// written as they are.
UtilityHandler z_index() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "auto") return single_declaration("z-index", "auto");
    if (is_plain_number(value)) return single_declaration("z-index", negated(value, ctx.negative));
    if (auto a = arbitrary_text(value)) return single_declaration("z-index", *a);
    return std::nullopt;
  };
}

// Shared by scale and the per-axis scale handlers. A plain number is a percentage, so "50" with
// the negative flag gives "-50%". Arbitrary text is returned without unit or sign.
std::optional<std::string> scale_value(std::string_view value, bool negative) {
  if (is_plain_number(value)) {
    // A sign on a value that already has one would be no number at all.
    if (negative && value.starts_with('-')) return std::nullopt;
    return (negative ? "-" : "") + std::string(value) + "%";
  }
  return arbitrary_text(value);
}

// Writes its own axis variable and a scale that reads both x and y, so an x and a y utility on one
// element combine instead of overwriting each other. The variable not written here needs a value
// from elsewhere, or the scale declaration is invalid.
UtilityHandler axis_scale_handler(std::string axis) {
  return [axis = std::move(axis)](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto v = scale_value(value, ctx.negative);
    if (!v) return std::nullopt;
    return Declarations{{"--os-scale-" + axis, *v}, {"scale", "var(--os-scale-x) var(--os-scale-y)"}};
  };
}

// Stores a whole function in the axis variable, such as skewX(3deg) for "3", and sets transform to
// the shared chain so that separate transform utilities can be combined.
UtilityHandler skew_handler(std::string axis) {
  return [axis = std::move(axis)](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    std::string angle;
    if (is_plain_number(value)) {
      // A minus before "-3" would give "--3deg", which is no angle, so the value is declined.
      if (ctx.negative && value.starts_with('-')) return std::nullopt;
      angle = (ctx.negative ? "-" : "") + std::string(value) + "deg";
    } else if (auto a = arbitrary_text(value)) {
      angle = *a;
    } else {
      return std::nullopt;
    }
    // Any axis other than "x" is treated as Y, so callers must pass "x" or "y".
    std::string upper = axis == "x" ? "X" : "Y";
    return Declarations{{"--os-skew-" + axis, "skew" + upper + "(" + angle + ")"},
                        {"transform", std::string(TRANSFORM_CHAIN)}};
  };
}

// Uses the separate rotate property, not the transform chain. "45" with the negative flag gives
// "-45deg".
UtilityHandler rotate() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "none") return single_declaration("rotate", "none");
    if (is_plain_number(value)) {
      if (ctx.negative && value.starts_with('-')) return std::nullopt;
      return single_declaration("rotate", (ctx.negative ? "-" : "") + std::string(value) + "deg");
    }
    // Arbitrary text may be an expression or already signed, so it is negated by calc: 0.5turn
    // becomes calc(0.5turn * -1).
    if (auto a = arbitrary_text(value)) return single_declaration("rotate", ctx.negative ? "calc(" + *a + " * -1)" : *a);
    return std::nullopt;
  };
}

// Sets all axes to one value; "150" stores 150% in the three variables.
UtilityHandler scale() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "none") return single_declaration("scale", "none");
    // Arbitrary text goes straight to the property and leaves the axis variables alone. Because it
    // is caught here, scale_value below only has numbers left to accept.
    if (auto a = arbitrary_text(value)) return single_declaration("scale", *a);
    auto v = scale_value(value, ctx.negative);
    if (!v) return std::nullopt;
    // Written through the variables so that a per-axis utility that comes later in the cascade can
    // change one axis and keep the other.
    return Declarations{{"--os-scale-x", *v},
                        {"--os-scale-y", *v},
                        {"--os-scale-z", *v},
                        {"scale", "var(--os-scale-x) var(--os-scale-y)"}};
  };
}

namespace {
// Shared by the two translate handlers below. Percentages in translate refer to the element's own
// size, so "full" moves it by its whole width or height.
constexpr KeywordRow TRANSLATE_KEYWORDS[] = {{"full", "100%"}, {"px", "1px"}};
}

// Stores the offset for one axis and composes translate from the variables, which lets utilities
// for different axes add up.
UtilityHandler translate_axis(std::string axis) {
  return [axis = std::move(axis)](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    auto v = resolve_spacing(value, ctx.negative, TRANSLATE_KEYWORDS);
    if (!v) return std::nullopt;
    // The third component is written just for z, so x and y utilities do not depend on the z
    // variable being set.
    std::string composed = axis == "z" ? "var(--os-translate-x) var(--os-translate-y) var(--os-translate-z)"
                                       : "var(--os-translate-x) var(--os-translate-y)";
    return Declarations{{"--os-translate-" + axis, *v}, {"translate", composed}};
  };
}

// Moves both axes by the same resolved distance. "none" sets the property directly and leaves the
// variables untouched.
UtilityHandler translate() {
  return [](std::string_view value, const UtilityContext& ctx) -> std::optional<Declarations> {
    if (value == "none") return single_declaration("translate", "none");
    auto v = resolve_spacing(value, ctx.negative, TRANSLATE_KEYWORDS);
    if (!v) return std::nullopt;
    return Declarations{
        {"--os-translate-x", *v}, {"--os-translate-y", *v}, {"translate", "var(--os-translate-x) var(--os-translate-y)"}};
  };
}

// Corner names become coordinate pairs with the horizontal part first: "bottom-left" is "0 100%".
// Names outside the table must be arbitrary text.
UtilityHandler transform_origin() {
  static constexpr KeywordRow origins[] = {
      {"center", "center"},          {"top", "top"},       {"top-right", "100% 0"},
      {"right", "100%"},             {"bottom-right", "100% 100%"}, {"bottom", "bottom"},
      {"bottom-left", "0 100%"},     {"left", "0"},        {"top-left", "0 0"},
  };
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (auto o = lookup_named_value(origins, value)) return single_declaration_str("transform-origin", *o);
    if (auto a = arbitrary_text(value)) return single_declaration("transform-origin", *a);
    return std::nullopt;
  };
}

// The first word of each table value names a keyframes rule that the stylesheet must define, or
// the animation has no effect. The marquee entries also take their duration from the --duration
// variable.
UtilityHandler animation() {
  static constexpr KeywordRow named[] = {
      {"spin", "spin 1s linear infinite"},
      {"ping", "ping 1s cubic-bezier(0, 0, 0.2, 1) infinite"},
      {"pulse", "pulse 2s cubic-bezier(0.4, 0, 0.6, 1) infinite"},
      {"bounce", "bounce 1s infinite"},
      {"marquee", "marquee var(--duration) infinite linear"},
      {"marquee-vertical", "marquee-vertical var(--duration) linear infinite"},
      {"blink-cursor", "blink-cursor 1s step-end infinite"},
      {"accordion-down", "accordion-down 0.2s ease-out"},
      {"accordion-up", "accordion-up 0.2s ease-out"},
      {"caret-blink", "caret-blink 1.25s ease-out infinite"},
  };
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (auto n = lookup_named_value(named, value)) return single_declaration_str("animation", *n);
    if (value == "none") return single_declaration("animation", "none");
    // "in" and "out" are not fixed strings: animation_shorthand builds their value for the enter
    // and exit animations.
    if (value == "in") return single_declaration("animation", animation_shorthand("enter"));
    if (value == "out") return single_declaration("animation", animation_shorthand("exit"));
    if (auto a = arbitrary_text(value)) return single_declaration("animation", *a);
    return std::nullopt;
  };
}

// Limits text to a number of lines. "none" resets the same four properties, so it can undo a clamp
// set by another rule.
UtilityHandler line_clamp() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    if (value == "none")
      return Declarations{{"overflow", "visible"},
                          {"display", "block"},
                          {"-webkit-box-orient", "horizontal"},
                          {"-webkit-line-clamp", "unset"}};
    std::string v;
    if (is_plain_number(value)) v = std::string(value);
    else if (auto a = arbitrary_text(value)) v = *a;
    else return std::nullopt;
    // The clamp works only as a set: the line limit needs the -webkit-box display and vertical
    // orientation, and hidden overflow cuts off the remaining lines.
    return Declarations{
        {"overflow", "hidden"}, {"display", "-webkit-box"}, {"-webkit-box-orient", "vertical"}, {"-webkit-line-clamp", v}};
  };
}

// Makes the element a named container whose inline size can be queried. An empty value is
// declined, because there would be no name to write.
UtilityHandler container_query() {
  return [](std::string_view value, const UtilityContext&) -> std::optional<Declarations> {
    std::string name;
    // Arbitrary text is tried first so that its resolved form becomes the name; any other
    // non-empty value is used unchanged and unchecked.
    if (auto a = arbitrary_text(value)) name = *a;
    else if (!value.empty()) name = std::string(value);
    else return std::nullopt;
    return Declarations{{"container-type", "inline-size"}, {"container-name", name}};
  };
}

}  // namespace plugins::style::handlers
