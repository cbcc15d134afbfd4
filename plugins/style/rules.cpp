/*
 * Builds the table that maps the root of a utility class to the handlers that turn its value into
 * CSS declarations. One builder passes through the register functions in a fixed order, and each
 * added rule is numbered by its position in the list. That order matters, because a few rules are
 * flagged by literal number and one root may own several rules. The prose rules depend on the
 * parsed colour document, while the rest are fixed in code. The finished table is built on first
 * use and then shared.
 */
#include "plugins/style/rules.h"
#include "plugins/util.h"

#include <utility>

#include "plugins/style/handlers.h"
#include "plugins/style/palette.h"
#include "plugins/style/text.h"

namespace plugins::style {

// Splits text such as "width: 1px; height: 2px" into trimmed property and value pairs, in the
// order written. Empty pieces are dropped, so a trailing or doubled semicolon adds nothing. The
// split takes no account of quotes or brackets, so a value given here must not contain a
// semicolon.
Declarations parse_declarations(std::string_view text) {
  Declarations out;
  std::size_t pos = 0;
  // The bound includes the size itself because a final semicolon moves pos there. For "a: b;" the
  // semicolon is at 4 and pos becomes 5, the length: the last piece is empty, no further semicolon
  // is found, and the loop ends.
  while (pos <= text.size()) {
    auto semi = text.find(';', pos);
    auto piece = plugins::trim_space(text.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    if (!piece.empty()) {
      // Only the first colon divides the piece, so "a: b:c" gives "a" and "b:c". A piece with no
      // colon is kept as a property with an empty value.
      auto colon = piece.find(':');
      if (colon == std::string_view::npos) out.push_back({std::string(piece), ""});
      else
        out.push_back(
            {std::string(plugins::trim_space(piece.substr(0, colon))), std::string(plugins::trim_space(piece.substr(colon + 1)))});
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return out;
}

// Joins one var() per filter function, beginning "var(--os-blur, ) var(--os-brightness, )". The
// empty fallback after the comma lets an unset variable contribute nothing; without it, a single
// unset variable would make the whole filter declaration invalid. The text is built once, and
// callers get a copy.
std::string filter_chain() {
  static const std::string chain = [] {
    std::string out;
    for (std::string_view name :
         {"blur", "brightness", "contrast", "grayscale", "hue-rotate", "invert", "saturate", "sepia", "drop-shadow"}) {
      if (!out.empty()) out += ' ';
      out += "var(--os-" + std::string(name) + ", )";
    }
    return out;
  }();
  return chain;
}

// Works like filter_chain, but under its own variable prefix, so that filters on an element and on
// its backdrop can be set independently. The lists differ too: this one has opacity and no
// drop-shadow.
std::string backdrop_filter_chain() {
  static const std::string chain = [] {
    std::string out;
    for (std::string_view name :
         {"blur", "brightness", "contrast", "grayscale", "hue-rotate", "invert", "opacity", "saturate", "sepia"}) {
      if (!out.empty()) out += ' ';
      out += "var(--os-backdrop-" + std::string(name) + ", )";
    }
    return out;
  }();
  return chain;
}

namespace {

namespace h = handlers;

// Collects the rules of one build. The register helpers all end in register_rule, and many add one
// rule per name in their list. To work out a rule's number, count the names and not the calls.
class Builder {
 public:
  // A rule's number is its position in rules. The index gives the numbers registered under a root,
  // and roots holds each distinct root once, in order of first registration. Adding a rule must go
  // through register_rule, which keeps the three in step.
  RuleRegistry registry;

  // Takes the number before the push, so the first rule is 0 and the number is also the new rule's
  // position. The same number is stored in the rule as a double. Both flags start as false and are
  // set later by number.
  void register_rule(std::string_view root, UtilityHandler handler) {
    auto number = static_cast<std::uint32_t>(registry.rules.size());
    registry.rules.push_back(Rule{std::move(handler), static_cast<double>(number), false, false});
    // A root seen for the first time gets an empty list here; a known root keeps the list it has.
    // Registering a root again therefore adds a further candidate after the earlier ones and
    // replaces nothing.
    auto [it, fresh] = registry.index.try_emplace(std::string(root));
    if (fresh) registry.roots.emplace_back(root);
    it->second.push_back(number);
  }

  // Registers a class that has no variable part. The full class name serves as the root, and the
  // declarations move into the handler, which keeps them for as long as the rule exists.
  void register_static(std::string_view name, Declarations declarations) {
    register_rule(name, [declarations = std::move(declarations)](std::string_view value,
                                                           const UtilityContext&) -> std::optional<Declarations> {
      // Declining a non-empty value lets a fixed class share its root with a handler that takes
      // values. For example, "flex" is both a display class and the root for values handled by
      // h::flex.
      if (!value.empty()) return std::nullopt;
      // Returns a copy, so the stored list is intact for the next request.
      return declarations;
    });
  }

  // Rows of class name and declaration text.
  void register_static_table(std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
    // A row's text may hold several declarations, which suits classes that set more than one
    // property, such as "truncate" with its three.
    for (auto [name, text] : rows) register_static(name, parse_declarations(text));
  }

  // Names paired with values of one property: "collapse, invisible" with "collapse / hidden".
  void register_static_pairs(std::initializer_list<std::string_view> names, std::string_view property,
              std::initializer_list<std::string_view> values) {
    // The two lists are matched by position and the loop is bounded by the names alone, so values
    // must have at least as many entries as names. Inserting a name without its value at the same
    // place would shift each later pair.
    auto v = values.begin();
    for (auto name : names) register_static(name, h::single_declaration_str(property, *v++));
  }

  // X-V for V in ...: property: V.
  void register_static_values(std::string_view prefix, std::string_view property, std::initializer_list<std::string_view> values) {
    // Each word serves as both class suffix and CSS value: "cursor-" with "grab" gives the class
    // "cursor-grab" and the declaration "cursor: grab". Where the two differ,
    // register_static_family takes separate lists.
    for (auto v : values) register_static(std::string(prefix) + std::string(v), h::single_declaration_str(property, v));
  }

  // A static family: prefix + suffix names, one property.
  void register_static_family(std::string_view prefix, std::string_view property, std::initializer_list<std::string_view> suffixes,
              std::initializer_list<std::string_view> values) {
    // As with the pairs, position links suffix and value. With the prefix "items-", the first
    // suffix "start" becomes the class "items-start" and takes the first value, "flex-start".
    auto v = values.begin();
    for (auto s : suffixes) register_static(std::string(prefix) + std::string(s), h::single_declaration_str(property, *v++));
  }

  // Adds one rule per root, each for the single property at the same position, so properties must
  // be at least as long as roots. All roots in the call accept the same keywords: with
  // INSET_KEYWORDS, "full" stands for 100% under every one of them.
  void register_spacing(std::initializer_list<std::string_view> roots, std::initializer_list<std::string_view> properties,
               std::vector<KeywordRow> keywords) {
    auto p = properties.begin();
    for (auto root : roots) register_rule(root, h::spacing(keywords, {std::string(*p++)}));
  }

  void register_grid_span(std::string_view root, std::string property) {
    register_rule(root, h::grid_span(std::move(property)));
  }
  // Several properties can share one value, as "size" does with width and height. The root is also
  // handed to the handler as text, next to the axis letter and the two switches for extra
  // keywords.
  void register_size(std::string_view root, std::vector<std::string> properties, char axis, bool accepts_none,
                     bool accepts_container_sizes) {
    register_rule(root, h::size(std::move(properties), std::string(root), axis, accepts_none, accepts_container_sizes));
  }
  void register_translate_axis(std::string_view root, std::string axis) {
    register_rule(root, h::translate_axis(std::move(axis)));
  }
  void register_grid_template(std::string_view root, std::string property) {
    register_rule(root, h::grid_template(std::move(property)));
  }
  void register_grid_auto(std::string_view root, std::string property) {
    register_rule(root, h::grid_auto(std::move(property)));
  }
  void register_space(std::string_view root, std::string start, std::string end, std::string axis) {
    register_rule(root, h::space_between(std::move(start), std::move(end), std::move(axis)));
  }
  void register_divide(std::string_view root, std::string axis) { register_rule(root, h::divide(std::move(axis))); }

  // The rule must already be registered, because the number is used directly as a position in the
  // list. The same holds for flag_children.
  void flag_breakpoints(std::uint32_t n) { registry.rules[n].breakpoint_copies = true; }
  void flag_children(std::uint32_t n) { registry.rules[n].child_selector = true; }
};

// Keyword tables for the spacing roots, each row pairing a class value with its CSS value. Only
// the inset roots take "full".
const std::vector<KeywordRow> INSET_KEYWORDS = {{"auto", "auto"}, {"full", "100%"}, {"px", "1px"}};
const std::vector<KeywordRow> AUTO_PX = {{"auto", "auto"}, {"px", "1px"}};
// Used for gap and padding, which have no "auto" value in CSS.
const std::vector<KeywordRow> PX = {{"px", "1px"}};

// Adds rules 0 to 105 and has to run first, since the number flagged below counts from the start
// of the whole table. Adding, removing or moving a rule ahead of "container" changes that number.
void register_layout(Builder& b) {
  b.register_static_pairs({"@container", "@container-size", "@container-normal"}, "container-type", {"inline-size", "size", "normal"});
  b.register_static_values("pointer-events-", "pointer-events", {"auto", "none"});
  b.register_static_pairs({"collapse", "invisible", "visible"}, "visibility", {"collapse", "hidden", "visible"});
  b.register_static_table({
      {"sr-only",
       "position: absolute; width: 1px; height: 1px; padding: 0; margin: -1px; overflow: hidden; clip-path: "
       "inset(50%); white-space: nowrap; border-width: 0"},
      {"not-sr-only",
       "position: static; width: auto; height: auto; padding: 0; margin: 0; overflow: visible; clip-path: none; "
       "white-space: normal"},
  });
  b.register_static_pairs({"absolute", "fixed", "relative", "static", "sticky"}, "position",
           {"absolute", "fixed", "relative", "static", "sticky"});
  // The root "@container" already has rule 0, the fixed class that declines any value. This second
  // rule, number 15, is the candidate for values.
  b.register_rule("@container", h::container_query());
  b.register_spacing({"inset", "inset-x", "inset-y", "start", "end", "top", "right", "bottom", "left"},
            {"inset", "inset-inline", "inset-block", "inset-inline-start", "inset-inline-end", "top", "right", "bottom",
             "left"},
            INSET_KEYWORDS);
  b.register_static_pairs({"isolate", "isolation-auto"}, "isolation", {"isolate", "auto"});
  b.register_rule("z", h::z_index());
  b.register_rule("order", h::order());
  // "col" and "row" are registered twice: here for spans, and again after the four start and end
  // roots for a plain grid value. The span rule stays first in the list of its root.
  b.register_grid_span("col", "grid-column");
  b.register_grid_span("row", "grid-row");
  b.register_rule("col-start", h::grid_line("grid-column-start"));
  b.register_rule("col-end", h::grid_line("grid-column-end"));
  b.register_rule("row-start", h::grid_line("grid-row-start"));
  b.register_rule("row-end", h::grid_line("grid-row-end"));
  b.register_rule("col", h::grid_value("grid-column"));
  b.register_rule("row", h::grid_value("grid-row"));
  b.register_static_pairs({"float-start", "float-end", "float-right", "float-left", "float-none"}, "float",
           {"inline-start", "inline-end", "right", "left", "none"});
  b.register_static_pairs({"clear-start", "clear-end", "clear-right", "clear-left", "clear-both", "clear-none"}, "clear",
           {"inline-start", "inline-end", "right", "left", "both", "none"});
  b.register_rule("container", h::container());
  // 48 is the number of the "container" rule just added. The six clear classes before it take 42
  // to 47. If a rule is inserted above, this number must move with it, or the flag lands on a
  // different rule.
  b.flag_breakpoints(48);
  b.register_spacing({"m", "mx", "my", "ms", "me", "mt", "mr", "mb", "ml"},
            {"margin", "margin-inline", "margin-block", "margin-inline-start", "margin-inline-end", "margin-top",
             "margin-right", "margin-bottom", "margin-left"},
            AUTO_PX);
  b.register_static_pairs({"box-border", "box-content"}, "box-sizing", {"border-box", "content-box"});
  b.register_rule("line-clamp", h::line_clamp());
  // The class name is the display value except for "hidden", which becomes "none". The names
  // "flex", "block" and "inline" come back below as roots that take values; these fixed rules
  // answer only the bare class.
  for (std::string_view d :
       {"block", "contents", "flex", "flow-root", "grid", "hidden", "inline", "inline-block", "inline-flex",
        "inline-grid", "inline-table", "list-item", "table", "table-caption", "table-cell", "table-column",
        "table-column-group", "table-footer-group", "table-header-group", "table-row", "table-row-group"})
    b.register_static(d, h::single_declaration("display", d == "hidden" ? "none" : std::string(d)));
  b.register_static_values("field-sizing-", "field-sizing", {"content", "fixed"});
  b.register_rule("aspect", h::aspect());
  // One value sets both width and height here, and it is handled on the 'w' axis.
  b.register_size("size", {"width", "height"}, 'w', false, false);
  b.register_size("h", {"height"}, 'h', false, false);
  // Only the two maximum sizes accept "none", which CSS allows for max-width and max-height but
  // not for width, height or their minimums.
  b.register_size("max-h", {"max-height"}, 'h', true, false);
  b.register_size("min-h", {"min-height"}, 'h', false, false);
  b.register_size("w", {"width"}, 'w', false, false);
  // The one size root that also accepts the container sizes.
  b.register_size("max-w", {"max-width"}, 'w', true, true);
  b.register_size("min-w", {"min-width"}, 'w', false, false);
  // The logical sizes follow the axis they have in horizontal writing: block-size is treated as a
  // height and inline-size as a width.
  b.register_size("block", {"block-size"}, 'h', false, false);
  b.register_size("inline", {"inline-size"}, 'w', false, false);
  b.register_rule("flex", h::flex());
  b.register_rule("flex-shrink", h::flex_factor("flex-shrink", false));
  b.register_rule("shrink", h::flex_factor("flex-shrink", true));
  b.register_rule("flex-grow", h::flex_factor("flex-grow", false));
  b.register_rule("grow", h::flex_factor("flex-grow", true));
  b.register_rule("basis", h::flex_basis());
  b.register_static_values("table-", "table-layout", {"auto", "fixed"});
  b.register_static_values("caption-", "caption-side", {"top", "bottom"});
  b.register_static_values("border-", "border-collapse", {"collapse", "separate"});
}

// Adds rules 106 to 179. None is flagged here, but the count matters to register_flex_and_grid,
// whose literal numbers include these 74 rules.
void register_transforms_and_interaction(Builder& b) {
  b.register_rule("origin", h::transform_origin());
  b.register_rule("translate", h::translate());
  b.register_translate_axis("translate-x", "x");
  b.register_translate_axis("translate-y", "y");
  b.register_translate_axis("translate-z", "z");
  b.register_rule("scale", h::scale());
  b.register_rule("scale-x", h::axis_scale_handler("x"));
  b.register_rule("scale-y", h::axis_scale_handler("y"));
  b.register_rule("rotate", h::rotate());
  b.register_rule("skew-x", h::skew_handler("x"));
  b.register_rule("skew-y", h::skew_handler("y"));
  b.register_static("transform", h::single_declaration_str("transform", TRANSFORM_CHAIN));
  b.register_static("transform-cpu", h::single_declaration_str("transform", TRANSFORM_CHAIN));
  // The leading translateZ(0) leaves the position unchanged and is a common way to have the
  // browser put the element on its own compositing layer. The rest is the same chain as in the two
  // classes above.
  b.register_static("transform-gpu", h::single_declaration("transform", "translateZ(0) " + std::string(TRANSFORM_CHAIN)));
  b.register_static("transform-none", h::single_declaration("transform", "none"));
  b.register_static_pairs({"transform-3d", "transform-flat"}, "transform-style", {"preserve-3d", "flat"});
  b.register_static_values("backface-", "backface-visibility", {"hidden", "visible"});
  b.register_rule("animate", h::animation());
  b.register_static_values("cursor-", "cursor",
         {"auto", "default", "pointer", "wait", "text", "move", "help", "not-allowed", "none", "grab", "grabbing",
          "crosshair"});
  b.register_static_values("touch-", "touch-action", {"auto", "none", "manipulation", "pan-x", "pan-y"});
  b.register_static_pairs({"resize", "resize-none", "resize-x", "resize-y"}, "resize", {"both", "none", "horizontal", "vertical"});
  // The axis classes read the strictness from a variable that "snap-mandatory" and
  // "snap-proximity" set. The var() has no fallback, so the variable needs a value from one of
  // those classes or from elsewhere.
  b.register_static_pairs({"snap-none", "snap-x", "snap-y", "snap-both"}, "scroll-snap-type",
           {"none", "x var(--os-scroll-snap-strictness)", "y var(--os-scroll-snap-strictness)",
            "both var(--os-scroll-snap-strictness)"});
  b.register_static_values("snap-", "--os-scroll-snap-strictness", {"mandatory", "proximity"});
  // "snap-none" is already taken by the snap type above, so the alignment reset has the longer
  // name "snap-align-none".
  b.register_static_pairs({"snap-align-none", "snap-start", "snap-end", "snap-center"}, "scroll-snap-align",
           {"none", "start", "end", "center"});
  b.register_static_values("snap-", "scroll-snap-stop", {"normal", "always"});
  b.register_spacing({"scroll-m", "scroll-mx", "scroll-my", "scroll-mt", "scroll-mr", "scroll-mb", "scroll-ml"},
            {"scroll-margin", "scroll-margin-inline", "scroll-margin-block", "scroll-margin-top", "scroll-margin-right",
             "scroll-margin-bottom", "scroll-margin-left"},
            AUTO_PX);
  b.register_spacing({"scroll-p", "scroll-px", "scroll-py", "scroll-pt", "scroll-pr", "scroll-pb", "scroll-pl"},
            {"scroll-padding", "scroll-padding-inline", "scroll-padding-block", "scroll-padding-top",
             "scroll-padding-right", "scroll-padding-bottom", "scroll-padding-left"},
            AUTO_PX);
  // The prefix "list-" serves two properties. This works because the words do not overlap:
  // "inside" and "outside" set the position, while "none", "disc" and "decimal" set the marker
  // type.
  b.register_static_values("list-", "list-style-position", {"inside", "outside"});
  b.register_static_values("list-", "list-style-type", {"none", "disc", "decimal"});
  b.register_static_values("appearance-", "appearance", {"none", "auto"});
}

// Starts at rule 180. The order down to the divide rules is tied to the literal numbers flagged
// after them; rules added below that point do not disturb these numbers.
void register_flex_and_grid(Builder& b) {
  b.register_rule("columns", h::columns());
  b.register_grid_template("grid-cols", "grid-template-columns");
  b.register_grid_template("grid-rows", "grid-template-rows");
  b.register_static_pairs({"grid-flow-row", "grid-flow-col", "grid-flow-dense", "grid-flow-row-dense", "grid-flow-col-dense"},
           "grid-auto-flow", {"row", "column", "dense", "row dense", "column dense"});
  b.register_grid_auto("auto-cols", "grid-auto-columns");
  b.register_grid_auto("auto-rows", "grid-auto-rows");
  b.register_static_pairs({"flex-row", "flex-row-reverse", "flex-col", "flex-col-reverse"}, "flex-direction",
           {"row", "row-reverse", "column", "column-reverse"});
  b.register_static_values("flex-", "flex-wrap", {"wrap", "nowrap", "wrap-reverse"});
  // The suffix is often shorter than the CSS value: "between" is third in both lists, so
  // "place-content-between" gives "space-between". The "safe" forms make the browser fall back to
  // start alignment when the content would overflow.
  b.register_static_family("place-content-", "place-content",
           {"around", "baseline", "between", "center", "end", "evenly", "start", "stretch", "center-safe", "end-safe"},
           {"space-around", "baseline", "space-between", "center", "end", "space-evenly", "start", "stretch",
            "safe center", "safe end"});
  b.register_static_family("content-", "align-content",
           {"start", "end", "center", "between", "around", "evenly", "stretch", "baseline", "normal", "center-safe",
            "end-safe"},
           {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly", "stretch", "baseline",
            "normal", "safe center", "safe flex-end"});
  b.register_static_family("items-", "align-items",
           {"start", "end", "center", "baseline", "stretch", "center-safe", "end-safe", "baseline-last"},
           {"flex-start", "flex-end", "center", "baseline", "stretch", "safe center", "safe flex-end",
            "last baseline"});
  // "start" and "end" map to flex-start and flex-end here, which follow the flex direction and so
  // swap sides in a reversed row. The justify-items and place families use plain start and end, so
  // the values cannot be copied from one family to another.
  b.register_static_family("justify-", "justify-content",
           {"start", "end", "center", "between", "around", "evenly", "stretch", "baseline", "normal", "center-safe",
            "end-safe"},
           {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly", "stretch", "baseline",
            "normal", "safe center", "safe flex-end"});
  b.register_static_family("justify-items-", "justify-items", {"start", "end", "center", "stretch", "normal", "center-safe", "end-safe"},
           {"start", "end", "center", "stretch", "normal", "safe center", "safe end"});
  b.register_static_family("place-items-", "place-items", {"start", "end", "center", "stretch", "baseline"},
           {"start", "end", "center", "stretch", "baseline"});
  b.register_spacing({"gap", "gap-x", "gap-y"}, {"gap", "column-gap", "row-gap"}, PX);
  b.register_space("space-y", "margin-block-start", "margin-block-end", "y");
  b.register_space("space-x", "margin-inline-start", "margin-inline-end", "x");
  b.register_divide("divide-x", "x");
  b.register_divide("divide-y", "y");
  // These are space-y, space-x, divide-x and divide-y, in that order. The three gap roots before
  // them take 249 to 251. Any rule added or removed earlier, in this function or the two that run
  // before it, shifts all four numbers, and the list must then be changed to match.
  for (std::uint32_t n : {252u, 253u, 254u, 255u}) b.flag_children(n);
  b.register_static_family("place-self-", "place-self", {"auto", "start", "end", "center", "stretch", "center-safe", "end-safe"},
           {"auto", "start", "end", "center", "stretch", "safe center", "safe end"});
  b.register_static_family("self-", "align-self",
           {"auto", "start", "end", "center", "stretch", "baseline", "baseline-last", "center-safe", "end-safe"},
           {"auto", "flex-start", "flex-end", "center", "stretch", "baseline", "last baseline", "safe center",
            "safe flex-end"});
  b.register_static_family("justify-self-", "justify-self", {"auto", "start", "end", "center", "stretch", "center-safe", "end-safe"},
           {"auto", "flex-start", "flex-end", "center", "stretch", "safe center", "safe flex-end"});
  // All three declarations are needed: nowrap keeps the text on one line, and the ellipsis appears
  // only where overflow is not visible.
  b.register_static_table({{"truncate", "overflow: hidden; text-overflow: ellipsis; white-space: nowrap"}});
  b.register_static_values("overflow-", "overflow", {"auto", "hidden", "clip", "visible", "scroll"});
  b.register_static_values("overflow-x-", "overflow-x", {"auto", "hidden", "clip", "visible", "scroll"});
  b.register_static_values("overflow-y-", "overflow-y", {"auto", "hidden", "clip", "visible", "scroll"});
  b.register_static_values("overscroll-", "overscroll-behavior", {"auto", "contain", "none"});
  b.register_static_table({
      {"overscroll-x-contain", "overscroll-behavior-x: contain"},
      {"overscroll-y-contain", "overscroll-behavior-y: contain"},
      {"overscroll-x-none", "overscroll-behavior-x: none"},
      {"overscroll-y-none", "overscroll-behavior-y: none"},
  });
  b.register_static_values("scroll-", "scroll-behavior", {"auto", "smooth"});
  // scrollbar-width is the standard property; the -ms- one covers old Microsoft browsers.
  b.register_static_table({{"no-scrollbar", "-ms-overflow-style: none; scrollbar-width: none"}});
}

// Each row lists every corner its root sets. Rows run from all corners through sides to single
// corners, so a narrower root gets a higher number than the wider ones that cover it. In the
// logical names the first word is the block side and the second the inline side: "rounded-es" is
// block end, inline start.
void register_borders_and_backgrounds(Builder& b) {
  const std::pair<std::string_view, std::vector<std::string>> corners[] = {
      {"rounded", {"border-radius"}},
      {"rounded-s", {"border-start-start-radius", "border-end-start-radius"}},
      {"rounded-e", {"border-start-end-radius", "border-end-end-radius"}},
      {"rounded-t", {"border-top-left-radius", "border-top-right-radius"}},
      {"rounded-r", {"border-top-right-radius", "border-bottom-right-radius"}},
      {"rounded-b", {"border-bottom-right-radius", "border-bottom-left-radius"}},
      {"rounded-l", {"border-top-left-radius", "border-bottom-left-radius"}},
      {"rounded-ss", {"border-start-start-radius"}},
      {"rounded-se", {"border-start-end-radius"}},
      {"rounded-ee", {"border-end-end-radius"}},
      {"rounded-es", {"border-end-start-radius"}},
      {"rounded-tl", {"border-top-left-radius"}},
      {"rounded-tr", {"border-top-right-radius"}},
      {"rounded-br", {"border-bottom-right-radius"}},
      {"rounded-bl", {"border-bottom-left-radius"}},
  };
  for (const auto& [root, properties] : corners) b.register_rule(root, h::radius_handler(properties));
  const std::pair<std::string_view, std::string_view> widths[] = {
      {"border", "border-width"},
      {"border-x", "border-inline-width"},
      {"border-y", "border-block-width"},
      {"border-s", "border-inline-start-width"},
      {"border-e", "border-inline-end-width"},
      {"border-bs", "border-block-start-width"},
      {"border-be", "border-block-end-width"},
      {"border-t", "border-top-width"},
      {"border-r", "border-right-width"},
      {"border-b", "border-bottom-width"},
      {"border-l", "border-left-width"},
  };
  // These roots receive their width rules first. The nine in the colour table below get a second
  // rule, so "border" ends up with a width handler followed by a colour handler.
  for (const auto& [root, property] : widths) b.register_rule(root, h::border_width_handler(std::string(property)));
  b.register_static_values("border-", "border-style", {"solid", "dashed", "dotted", "double", "hidden", "none"});
  const std::pair<std::string_view, std::string_view> colours[] = {
      {"border", "border-color"},
      {"border-x", "border-inline-color"},
      {"border-y", "border-block-color"},
      {"border-s", "border-inline-start-color"},
      {"border-e", "border-inline-end-color"},
      {"border-t", "border-top-color"},
      {"border-r", "border-right-color"},
      {"border-b", "border-bottom-color"},
      {"border-l", "border-left-color"},
  };
  for (const auto& [root, property] : colours) b.register_rule(root, h::border_color_handler(std::string(property)));
  b.register_rule("bg", h::background_colour());
  b.register_rule("bg-linear-to", h::gradient_direction_only("linear-gradient"));
  b.register_rule("bg-linear", h::linear_gradient("linear-gradient"));
  // An alternative spelling of "bg-linear-to": both roots get a handler made with the same
  // argument.
  b.register_rule("bg-gradient-to", h::gradient_direction_only("linear-gradient"));
  b.register_rule("bg-radial", h::radial_gradient());
  b.register_rule("bg-conic", h::conic_gradient());
  b.register_rule("from", h::gradient_stop("from"));
  b.register_rule("via", h::gradient_stop("via"));
  b.register_rule("to", h::gradient_stop("to"));
  b.register_static_values("bg-", "background-size", {"auto", "cover", "contain"});
  b.register_static_values("bg-", "background-attachment", {"fixed", "local", "scroll"});
  b.register_static_pairs({"bg-clip-border", "bg-clip-padding", "bg-clip-content", "bg-clip-text"}, "background-clip",
           {"border-box", "padding-box", "content-box", "text"});
  // Corners can be named in either order, so "bg-bottom-left" and "bg-left-bottom" both give "left
  // bottom". The lists run in parallel over 13 entries, and duplicate values must stay to keep the
  // later ones aligned.
  b.register_static_pairs({"bg-bottom", "bg-bottom-left", "bg-bottom-right", "bg-center", "bg-left", "bg-left-bottom", "bg-left-top",
            "bg-right", "bg-right-bottom", "bg-right-top", "bg-top", "bg-top-left", "bg-top-right"},
           "background-position",
           {"bottom", "left bottom", "right bottom", "center", "left", "left bottom", "left top", "right",
            "right bottom", "right top", "top", "left top", "right top"});
  b.register_static_pairs({"bg-no-repeat", "bg-repeat", "bg-repeat-x", "bg-repeat-y", "bg-repeat-round", "bg-repeat-space"},
           "background-repeat", {"no-repeat", "repeat", "repeat-x", "repeat-y", "round", "space"});
  b.register_static_pairs({"bg-origin-border", "bg-origin-padding", "bg-origin-content"}, "background-origin",
           {"border-box", "padding-box", "content-box"});
  b.register_static_table({{"bg-none", "background-image: none"}});
  // The second rule for "bg", after the colour rule near the top of the background group. Fixed
  // classes such as "bg-cover" do not join this list, because their full name is their root.
  b.register_rule("bg", h::background_image());
  b.register_static_table({
      {"fill-none", "fill: none"},
      {"stroke-none", "stroke: none"},
  });
  b.register_static_values("object-", "object-fit", {"contain", "cover", "fill", "none", "scale-down"});
  b.register_static_values("object-", "object-position", {"center", "top", "bottom", "left", "right"});
  b.register_rule("fill", h::fill());
  b.register_rule("stroke", h::stroke());
  b.register_spacing({"p", "px", "py", "ps", "pe", "pt", "pr", "pb", "pl"},
            {"padding", "padding-inline", "padding-block", "padding-inline-start", "padding-inline-end", "padding-top",
             "padding-right", "padding-bottom", "padding-left"},
            PX);
}

// "font" and "text" each get two value handlers: family before weight, and size before colour. The
// fixed "text-" classes for alignment, wrapping and overflow are separate roots, so their words
// must stay distinct from one another.
void register_typography(Builder& b) {
  b.register_static_values("text-", "text-align", {"left", "center", "right", "justify", "start", "end"});
  b.register_static_values("align-", "vertical-align", {"baseline", "top", "middle", "bottom", "text-top", "text-bottom", "sub", "super"});
  b.register_rule("indent", h::text_indent());
  b.register_rule("font", h::font_family());
  b.register_rule("text", h::font_size());
  b.register_rule("leading", h::line_height());
  b.register_rule("font", h::font_weight());
  b.register_rule("tracking", h::letter_spacing());
  b.register_static_values("text-", "text-wrap", {"wrap", "nowrap", "balance", "pretty"});
  // "break-normal" resets both properties, since "break-words" changes overflow-wrap while
  // "break-all" and "break-keep" change word-break.
  b.register_static_table({
      {"break-normal", "overflow-wrap: normal; word-break: normal"},
      {"break-words", "overflow-wrap: break-word"},
  });
  b.register_static_pairs({"break-all", "break-keep"}, "word-break", {"break-all", "keep-all"});
  b.register_static_values("wrap-", "overflow-wrap", {"anywhere", "break-word", "normal"});
  // "text-ellipsis" and "overflow-ellipsis" are two names for the same declaration.
  b.register_static_pairs({"text-ellipsis", "text-clip", "overflow-ellipsis"}, "text-overflow", {"ellipsis", "clip", "ellipsis"});
  b.register_static_values("hyphens-", "hyphens", {"none", "manual", "auto"});
  b.register_static_values("whitespace-", "white-space", {"normal", "nowrap", "pre", "pre-line", "pre-wrap", "break-spaces"});
  b.register_rule("text", h::text_colour());
  b.register_static_pairs({"uppercase", "lowercase", "capitalize", "normal-case"}, "text-transform",
           {"uppercase", "lowercase", "capitalize", "none"});
  b.register_static_pairs({"italic", "not-italic"}, "font-style", {"italic", "normal"});
  b.register_static_pairs({"underline", "overline", "line-through", "no-underline"}, "text-decoration-line",
           {"underline", "overline", "line-through", "none"});
  // Each class sets the whole font-variant-numeric property, so two of them on one element do not
  // add up; the cascade keeps one.
  b.register_static_pairs({"tabular-nums", "lining-nums", "oldstyle-nums", "proportional-nums", "slashed-zero", "normal-nums",
            "ordinal"},
           "font-variant-numeric",
           {"tabular-nums", "lining-nums", "oldstyle-nums", "proportional-nums", "slashed-zero", "normal", "ordinal"});
  b.register_static_values("decoration-", "text-decoration-style", {"solid", "double", "dotted", "dashed", "wavy"});
  b.register_rule("decoration", h::decoration());
  b.register_rule("underline-offset", h::underline_offset());
  b.register_static_table({
      {"antialiased", "-webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale"},
      {"subpixel-antialiased", "-webkit-font-smoothing: auto; -moz-osx-font-smoothing: auto"},
  });
  b.register_rule("accent", h::accent_colour());
  b.register_rule("caret", h::caret_colour());
  b.register_static_pairs({"scheme-normal", "scheme-dark", "scheme-light", "scheme-light-dark", "scheme-only-dark",
            "scheme-only-light"},
           "color-scheme", {"normal", "dark", "light", "light dark", "only dark", "only light"});
  b.register_rule("opacity", h::opacity());
  b.register_static_values("mix-blend-", "mix-blend-mode",
         {"normal", "multiply", "screen", "overlay", "darken", "lighten", "difference", "plus-lighter", "plus-darker"});
}

// "shadow", "ring" and "ring-offset" each own two rules, with the size or width handler registered
// before the colour handler.
void register_effects(Builder& b) {
  b.register_rule("shadow", h::shadow_size());
  b.register_rule("ring", h::ring_width_handler());
  b.register_rule("inset-ring", h::inset_ring());
  b.register_rule("inset-shadow", h::inset_shadow());
  // Setting an ordinary custom property to "initial" makes it count as unset, so a var() that
  // reads it uses its fallback.
  b.register_static_table({
      {"ring-inset", "--os-ring-inset: inset"},
      {"shadow-initial", "--os-shadow-color: initial"},
      {"inset-shadow-initial", "--os-inset-shadow-color: initial"},
  });
  b.register_rule("shadow", h::shadow_colour());
  b.register_rule("ring", h::ring_colour());
  b.register_rule("ring-offset", h::ring_offset_width());
  b.register_rule("ring-offset", h::ring_offset_colour());
  b.register_rule("outline", h::outline());
  b.register_rule("outline-offset", h::outline_offset());
  // These eight names, with drop-shadow below, are the ones filter_chain reads. A function added
  // here needs a place in that chain too, or the "filter" class will not include its variable.
  for (std::string_view f : {"blur", "brightness", "contrast", "grayscale", "hue-rotate", "invert", "saturate", "sepia"})
    b.register_rule(f, h::filter(std::string(f)));
  b.register_rule("drop-shadow", h::drop_shadow());
  b.register_static("filter", h::single_declaration("filter", filter_chain()));
  b.register_static_table({{"filter-none", "filter: none"}});
  // Matches the list in backdrop_filter_chain, including opacity, and should change together with
  // it.
  for (std::string_view f : {"blur", "brightness", "contrast", "grayscale", "hue-rotate", "invert", "opacity",
                             "saturate", "sepia"})
    b.register_rule("backdrop-" + std::string(f), h::backdrop_filter_handler(std::string(f)));
  // Both spellings get the same chain, because some WebKit browsers know only the prefixed
  // property.
  b.register_static("backdrop-filter",
          Declarations{{"-webkit-backdrop-filter", backdrop_filter_chain()}, {"backdrop-filter", backdrop_filter_chain()}});
  b.register_static_table({{"backdrop-filter-none", "-webkit-backdrop-filter: none; backdrop-filter: none"}});
  b.register_rule("transition", h::transition());
  b.register_static_pairs({"transition-discrete", "transition-normal"}, "transition-behavior", {"allow-discrete", "normal"});
  b.register_rule("delay", h::delay());
  b.register_rule("duration", h::duration());
  b.register_rule("ease", h::ease());
  b.register_static_pairs({"will-change-auto", "will-change-scroll", "will-change-contents", "will-change-transform"}, "will-change",
           {"auto", "scroll-position", "contents", "transform"});
  // Sets the variable as well as the property, so that another rule reading --os-content on the
  // same element also gets "none".
  b.register_static_table({{"content-none", "--os-content: none; content: none"}});
  // Written as a loop because each class needs two properties, the prefixed one for WebKit
  // browsers and the standard one, with the same value.
  for (std::string_view v : {"none", "text", "all", "auto"})
    b.register_static("select-" + std::string(v),
            Declarations{{"-webkit-user-select", std::string(v)}, {"user-select", std::string(v)}});
  b.register_static_values("forced-color-adjust-", "forced-color-adjust", {"auto", "none"});
  b.register_rule("content", h::content());
}

// Runs the same registrations twice, changing only the words. "enter" gives classes ending in
// "-in" that set --os-enter- variables, and "exit" gives "-out" with --os-exit-. The classes here
// only store values in variables, apart from the two play-state classes at the end.
void register_enter_exit(Builder& b) {
  for (std::string_view phase : {"enter", "exit"}) {
    bool enter = phase == "enter";
    std::string p(phase);
    std::string in = enter ? "-in" : "-out";
    // The bare classes carry fixed values: "fade-in" sets --os-enter-opacity to 0. The rules
    // registered below under the same fade, zoom and blur roots are the candidates when a value is
    // given.
    b.register_static("fade" + in, h::single_declaration("--os-" + p + "-opacity", "0"));
    b.register_static("zoom" + in, h::single_declaration("--os-" + p + "-scale", "0"));
    b.register_static("blur" + in, h::single_declaration("--os-" + p + "-blur", "20px"));
    b.register_static("spin" + in, h::single_declaration("--os-" + p + "-rotate", "30deg"));
    b.register_rule("fade" + in, h::enter_exit_opacity(p));
    b.register_rule("zoom" + in, h::enter_exit_scale(p));
    b.register_rule("blur" + in, h::enter_exit_blur(p));
    // Describes one screen side: its name in the class, the sign of the offset towards it, and the
    // axis of that offset. Top and left are negative because CSS offsets grow downwards and to the
    // right.
    struct Side {
      std::string_view name;
      int direction;
      std::string_view axis;
    };
    for (auto [side, direction, axis] :
         {Side{"top", -1, "y"}, Side{"bottom", 1, "y"}, Side{"left", -1, "x"}, Side{"right", 1, "x"}}) {
      // For the top side this gives "slide-in-from-top" on entering and "slide-out-to-top" on
      // leaving. The sign is the same in both phases.
      std::string root = (enter ? "slide-in-from-" : "slide-out-to-") + std::string(side);
      // Without a value the offset is the element's full size: "slide-in-from-left" sets
      // --os-enter-translate-x to -100%. The rule that follows handles given values with the same
      // sign and axis.
      b.register_static(root, h::single_declaration("--os-" + p + "-translate-" + std::string(axis), direction < 0 ? "-100%" : "100%"));
      b.register_rule(root, h::slide_handler(p, direction, std::string(axis)));
    }
  }
  b.register_static_pairs({"running", "paused"}, "animation-play-state", {"running", "paused"});
}

// Adds one fixed class per theme in the colour document, so the number of rules depends on data.
// Running last keeps that count from shifting the numbers of the rules fixed in code.
void register_prose_themes(Builder& b) {
  const auto& themes = colour_palette().prose_themes;
  // Also covers a document that could not be parsed or has no themes: the field is then null and
  // no prose class is added.
  if (!themes.is_object()) return;
  for (const auto& [name, theme] : themes.items()) {
    Declarations declarations;
    // Entries that are not strings are skipped. A theme that is not an object is still registered,
    // with an empty declaration list, so its class is known but declares nothing.
    if (theme.is_object())
      for (const auto& [key, value] : theme.items())
        if (value.is_string()) declarations.push_back({"--os-prose-" + key, value.get<std::string>()});
    b.register_static("prose-" + name, std::move(declarations));
  }
}

}  // namespace

// Makes a new table on each call. The order of the calls decides every rule number: the first
// three groups are tied to literal numbers, and the prose themes, whose count varies, belong at
// the end.
RuleRegistry build_rule_registry() {
  Builder b;
  register_layout(b);
  register_transforms_and_interaction(b);
  register_flex_and_grid(b);
  register_borders_and_backgrounds(b);
  register_typography(b);
  register_effects(b);
  register_enter_exit(b);
  register_prose_themes(b);
  // The explicit move is needed because a member of a local object is not moved automatically on
  // return; without it the whole table would be copied.
  return std::move(b.registry);
}

// The shared table. The first call builds it, other threads wait until it is complete, and the
// reference stays valid for the rest of the process. The first build also triggers the parse of
// the colour document through the prose themes.
const RuleRegistry& rule_registry() {
  static const RuleRegistry registry = build_rule_registry();
  return registry;
}

}  // namespace plugins::style
