#include "plugins/style/rules.h"
#include "plugins/util.h"

#include <utility>

#include "plugins/style/handlers.h"
#include "plugins/style/palette.h"
#include "plugins/style/text.h"

namespace plugins::style {

Declarations parse_declarations(std::string_view text) {
  Declarations out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto semi = text.find(';', pos);
    auto piece = plugins::trim_space(text.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    if (!piece.empty()) {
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

class Builder {
 public:
  RuleRegistry registry;

  void handler(std::string_view root, UtilityHandler handler) {
    auto number = static_cast<std::uint32_t>(registry.rules.size());
    registry.rules.push_back(Rule{std::move(handler), static_cast<double>(number), false, false});
    auto [it, fresh] = registry.index.try_emplace(std::string(root));
    if (fresh) registry.roots.emplace_back(root);
    it->second.push_back(number);
  }

  void fixed(std::string_view name, Declarations declarations) {
    handler(name, [declarations = std::move(declarations)](std::string_view value,
                                                           const UtilityContext&) -> std::optional<Declarations> {
      if (!value.empty()) return std::nullopt;
      return declarations;
    });
  }

  void fixed(std::string_view name, std::string_view text) { fixed(name, parse_declarations(text)); }

  // Names paired with values of one property: "collapse, invisible" with "collapse / hidden".
  void paired(std::initializer_list<std::string_view> names, std::string_view property,
              std::initializer_list<std::string_view> values) {
    auto v = values.begin();
    for (auto name : names) fixed(name, h::one(property, std::string(*v++)));
  }

  // X-V for V in ...: property: V.
  void each(std::string_view prefix, std::string_view property, std::initializer_list<std::string_view> values) {
    for (auto v : values) fixed(std::string(prefix) + std::string(v), h::one(property, std::string(v)));
  }

  // A static family: prefix + suffix names, one property.
  void family(std::string_view prefix, std::string_view property, std::initializer_list<std::string_view> suffixes,
              std::initializer_list<std::string_view> values) {
    auto v = values.begin();
    for (auto s : suffixes) fixed(std::string(prefix) + std::string(s), h::one(property, std::string(*v++)));
  }

  void spacing(std::initializer_list<std::string_view> roots, std::initializer_list<std::string_view> properties,
               std::vector<KeywordRow> keywords) {
    auto p = properties.begin();
    for (auto root : roots) handler(root, h::spacing(keywords, {std::string(*p++)}));
  }

  void flag_breakpoints(std::uint32_t n) { registry.rules[n].breakpoint_copies = true; }
  void flag_children(std::uint32_t n) { registry.rules[n].child_selector = true; }
};

const std::vector<KeywordRow> INSET_KEYWORDS = {{"auto", "auto"}, {"full", "100%"}, {"px", "1px"}};
const std::vector<KeywordRow> AUTO_PX = {{"auto", "auto"}, {"px", "1px"}};
const std::vector<KeywordRow> PX = {{"px", "1px"}};

void register_layout(Builder& b) {
  b.paired({"@container", "@container-size", "@container-normal"}, "container-type", {"inline-size", "size", "normal"});
  b.each("pointer-events-", "pointer-events", {"auto", "none"});
  b.paired({"collapse", "invisible", "visible"}, "visibility", {"collapse", "hidden", "visible"});
  b.fixed("sr-only",
          "position: absolute; width: 1px; height: 1px; padding: 0; margin: -1px; overflow: hidden; clip-path: "
          "inset(50%); white-space: nowrap; border-width: 0");
  b.fixed("not-sr-only",
          "position: static; width: auto; height: auto; padding: 0; margin: 0; overflow: visible; clip-path: none; "
          "white-space: normal");
  b.paired({"absolute", "fixed", "relative", "static", "sticky"}, "position",
           {"absolute", "fixed", "relative", "static", "sticky"});
  b.handler("@container", h::container_query());
  b.spacing({"inset", "inset-x", "inset-y", "start", "end", "top", "right", "bottom", "left"},
            {"inset", "inset-inline", "inset-block", "inset-inline-start", "inset-inline-end", "top", "right", "bottom",
             "left"},
            INSET_KEYWORDS);
  b.paired({"isolate", "isolation-auto"}, "isolation", {"isolate", "auto"});
  b.handler("z", h::z_index());
  b.handler("order", h::order());
  b.handler("col", h::grid_span("grid-column"));
  b.handler("row", h::grid_span("grid-row"));
  b.handler("col-start", h::grid_line("grid-column-start"));
  b.handler("col-end", h::grid_line("grid-column-end"));
  b.handler("row-start", h::grid_line("grid-row-start"));
  b.handler("row-end", h::grid_line("grid-row-end"));
  b.handler("col", h::grid_value("grid-column"));
  b.handler("row", h::grid_value("grid-row"));
  b.paired({"float-start", "float-end", "float-right", "float-left", "float-none"}, "float",
           {"inline-start", "inline-end", "right", "left", "none"});
  b.paired({"clear-start", "clear-end", "clear-right", "clear-left", "clear-both", "clear-none"}, "clear",
           {"inline-start", "inline-end", "right", "left", "both", "none"});
  b.handler("container", h::container());
  b.flag_breakpoints(48);
  b.spacing({"m", "mx", "my", "ms", "me", "mt", "mr", "mb", "ml"},
            {"margin", "margin-inline", "margin-block", "margin-inline-start", "margin-inline-end", "margin-top",
             "margin-right", "margin-bottom", "margin-left"},
            AUTO_PX);
  b.paired({"box-border", "box-content"}, "box-sizing", {"border-box", "content-box"});
  b.handler("line-clamp", h::line_clamp());
  for (std::string_view d :
       {"block", "contents", "flex", "flow-root", "grid", "hidden", "inline", "inline-block", "inline-flex",
        "inline-grid", "inline-table", "list-item", "table", "table-caption", "table-cell", "table-column",
        "table-column-group", "table-footer-group", "table-header-group", "table-row", "table-row-group"})
    b.fixed(d, h::one("display", d == "hidden" ? "none" : std::string(d)));
  b.each("field-sizing-", "field-sizing", {"content", "fixed"});
  b.handler("aspect", h::aspect());
  b.handler("size", h::size({"width", "height"}, "size", 'w', false, false));
  b.handler("h", h::size({"height"}, "h", 'h', false, false));
  b.handler("max-h", h::size({"max-height"}, "max-h", 'h', true, false));
  b.handler("min-h", h::size({"min-height"}, "min-h", 'h', false, false));
  b.handler("w", h::size({"width"}, "w", 'w', false, false));
  b.handler("max-w", h::size({"max-width"}, "max-w", 'w', true, true));
  b.handler("min-w", h::size({"min-width"}, "min-w", 'w', false, false));
  b.handler("block", h::size({"block-size"}, "block", 'h', false, false));
  b.handler("inline", h::size({"inline-size"}, "inline", 'w', false, false));
  b.handler("flex", h::flex());
  b.handler("flex-shrink", h::flex_factor("flex-shrink", false));
  b.handler("shrink", h::flex_factor("flex-shrink", true));
  b.handler("flex-grow", h::flex_factor("flex-grow", false));
  b.handler("grow", h::flex_factor("flex-grow", true));
  b.handler("basis", h::flex_basis());
  b.each("table-", "table-layout", {"auto", "fixed"});
  b.each("caption-", "caption-side", {"top", "bottom"});
  b.each("border-", "border-collapse", {"collapse", "separate"});
}

void register_transforms_and_interaction(Builder& b) {
  b.handler("origin", h::transform_origin());
  b.handler("translate", h::translate());
  b.handler("translate-x", h::translate_axis("x"));
  b.handler("translate-y", h::translate_axis("y"));
  b.handler("translate-z", h::translate_axis("z"));
  b.handler("scale", h::scale());
  b.handler("scale-x", h::axis_scale("x"));
  b.handler("scale-y", h::axis_scale("y"));
  b.handler("rotate", h::rotate());
  b.handler("skew-x", h::skew("x"));
  b.handler("skew-y", h::skew("y"));
  b.fixed("transform", h::one("transform", std::string(TRANSFORM_CHAIN)));
  b.fixed("transform-cpu", h::one("transform", std::string(TRANSFORM_CHAIN)));
  b.fixed("transform-gpu", h::one("transform", "translateZ(0) " + std::string(TRANSFORM_CHAIN)));
  b.fixed("transform-none", h::one("transform", "none"));
  b.paired({"transform-3d", "transform-flat"}, "transform-style", {"preserve-3d", "flat"});
  b.each("backface-", "backface-visibility", {"hidden", "visible"});
  b.handler("animate", h::animation());
  b.each("cursor-", "cursor",
         {"auto", "default", "pointer", "wait", "text", "move", "help", "not-allowed", "none", "grab", "grabbing",
          "crosshair"});
  b.each("touch-", "touch-action", {"auto", "none", "manipulation", "pan-x", "pan-y"});
  b.paired({"resize", "resize-none", "resize-x", "resize-y"}, "resize", {"both", "none", "horizontal", "vertical"});
  b.paired({"snap-none", "snap-x", "snap-y", "snap-both"}, "scroll-snap-type",
           {"none", "x var(--os-scroll-snap-strictness)", "y var(--os-scroll-snap-strictness)",
            "both var(--os-scroll-snap-strictness)"});
  b.each("snap-", "--os-scroll-snap-strictness", {"mandatory", "proximity"});
  b.paired({"snap-align-none", "snap-start", "snap-end", "snap-center"}, "scroll-snap-align",
           {"none", "start", "end", "center"});
  b.each("snap-", "scroll-snap-stop", {"normal", "always"});
  b.spacing({"scroll-m", "scroll-mx", "scroll-my", "scroll-mt", "scroll-mr", "scroll-mb", "scroll-ml"},
            {"scroll-margin", "scroll-margin-inline", "scroll-margin-block", "scroll-margin-top", "scroll-margin-right",
             "scroll-margin-bottom", "scroll-margin-left"},
            AUTO_PX);
  b.spacing({"scroll-p", "scroll-px", "scroll-py", "scroll-pt", "scroll-pr", "scroll-pb", "scroll-pl"},
            {"scroll-padding", "scroll-padding-inline", "scroll-padding-block", "scroll-padding-top",
             "scroll-padding-right", "scroll-padding-bottom", "scroll-padding-left"},
            AUTO_PX);
  b.each("list-", "list-style-position", {"inside", "outside"});
  b.each("list-", "list-style-type", {"none", "disc", "decimal"});
  b.each("appearance-", "appearance", {"none", "auto"});
}

void register_flex_and_grid(Builder& b) {
  b.handler("columns", h::columns());
  b.handler("grid-cols", h::grid_template("grid-template-columns"));
  b.handler("grid-rows", h::grid_template("grid-template-rows"));
  b.paired({"grid-flow-row", "grid-flow-col", "grid-flow-dense", "grid-flow-row-dense", "grid-flow-col-dense"},
           "grid-auto-flow", {"row", "column", "dense", "row dense", "column dense"});
  b.handler("auto-cols", h::grid_auto("grid-auto-columns"));
  b.handler("auto-rows", h::grid_auto("grid-auto-rows"));
  b.paired({"flex-row", "flex-row-reverse", "flex-col", "flex-col-reverse"}, "flex-direction",
           {"row", "row-reverse", "column", "column-reverse"});
  b.each("flex-", "flex-wrap", {"wrap", "nowrap", "wrap-reverse"});
  b.family("place-content-", "place-content",
           {"around", "baseline", "between", "center", "end", "evenly", "start", "stretch", "center-safe", "end-safe"},
           {"space-around", "baseline", "space-between", "center", "end", "space-evenly", "start", "stretch",
            "safe center", "safe end"});
  b.family("content-", "align-content",
           {"start", "end", "center", "between", "around", "evenly", "stretch", "baseline", "normal", "center-safe",
            "end-safe"},
           {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly", "stretch", "baseline",
            "normal", "safe center", "safe flex-end"});
  b.family("items-", "align-items",
           {"start", "end", "center", "baseline", "stretch", "center-safe", "end-safe", "baseline-last"},
           {"flex-start", "flex-end", "center", "baseline", "stretch", "safe center", "safe flex-end",
            "last baseline"});
  b.family("justify-", "justify-content",
           {"start", "end", "center", "between", "around", "evenly", "stretch", "baseline", "normal", "center-safe",
            "end-safe"},
           {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly", "stretch", "baseline",
            "normal", "safe center", "safe flex-end"});
  b.family("justify-items-", "justify-items", {"start", "end", "center", "stretch", "normal", "center-safe", "end-safe"},
           {"start", "end", "center", "stretch", "normal", "safe center", "safe end"});
  b.family("place-items-", "place-items", {"start", "end", "center", "stretch", "baseline"},
           {"start", "end", "center", "stretch", "baseline"});
  b.spacing({"gap", "gap-x", "gap-y"}, {"gap", "column-gap", "row-gap"}, PX);
  b.handler("space-y", h::space_between("margin-block-start", "margin-block-end", "y"));
  b.handler("space-x", h::space_between("margin-inline-start", "margin-inline-end", "x"));
  b.handler("divide-x", h::divide("x"));
  b.handler("divide-y", h::divide("y"));
  for (std::uint32_t n : {252u, 253u, 254u, 255u}) b.flag_children(n);
  b.family("place-self-", "place-self", {"auto", "start", "end", "center", "stretch", "center-safe", "end-safe"},
           {"auto", "start", "end", "center", "stretch", "safe center", "safe end"});
  b.family("self-", "align-self",
           {"auto", "start", "end", "center", "stretch", "baseline", "baseline-last", "center-safe", "end-safe"},
           {"auto", "flex-start", "flex-end", "center", "stretch", "baseline", "last baseline", "safe center",
            "safe flex-end"});
  b.family("justify-self-", "justify-self", {"auto", "start", "end", "center", "stretch", "center-safe", "end-safe"},
           {"auto", "flex-start", "flex-end", "center", "stretch", "safe center", "safe flex-end"});
  b.fixed("truncate", "overflow: hidden; text-overflow: ellipsis; white-space: nowrap");
  b.each("overflow-", "overflow", {"auto", "hidden", "clip", "visible", "scroll"});
  b.each("overflow-x-", "overflow-x", {"auto", "hidden", "clip", "visible", "scroll"});
  b.each("overflow-y-", "overflow-y", {"auto", "hidden", "clip", "visible", "scroll"});
  b.each("overscroll-", "overscroll-behavior", {"auto", "contain", "none"});
  b.fixed("overscroll-x-contain", "overscroll-behavior-x: contain");
  b.fixed("overscroll-y-contain", "overscroll-behavior-y: contain");
  b.fixed("overscroll-x-none", "overscroll-behavior-x: none");
  b.fixed("overscroll-y-none", "overscroll-behavior-y: none");
  b.each("scroll-", "scroll-behavior", {"auto", "smooth"});
  b.fixed("no-scrollbar", "-ms-overflow-style: none; scrollbar-width: none");
}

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
  for (const auto& [root, properties] : corners) b.handler(root, h::radius(properties));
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
  for (const auto& [root, property] : widths) b.handler(root, h::border_width(std::string(property)));
  b.each("border-", "border-style", {"solid", "dashed", "dotted", "double", "hidden", "none"});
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
  for (const auto& [root, property] : colours) b.handler(root, h::border_color(std::string(property)));
  b.handler("bg", h::background_colour());
  b.handler("bg-linear-to", h::gradient_direction_only("linear-gradient"));
  b.handler("bg-linear", h::linear_gradient("linear-gradient"));
  b.handler("bg-gradient-to", h::gradient_direction_only("linear-gradient"));
  b.handler("bg-radial", h::radial_gradient());
  b.handler("bg-conic", h::conic_gradient());
  b.handler("from", h::gradient_stop("from"));
  b.handler("via", h::gradient_stop("via"));
  b.handler("to", h::gradient_stop("to"));
  b.each("bg-", "background-size", {"auto", "cover", "contain"});
  b.each("bg-", "background-attachment", {"fixed", "local", "scroll"});
  b.paired({"bg-clip-border", "bg-clip-padding", "bg-clip-content", "bg-clip-text"}, "background-clip",
           {"border-box", "padding-box", "content-box", "text"});
  b.paired({"bg-bottom", "bg-bottom-left", "bg-bottom-right", "bg-center", "bg-left", "bg-left-bottom", "bg-left-top",
            "bg-right", "bg-right-bottom", "bg-right-top", "bg-top", "bg-top-left", "bg-top-right"},
           "background-position",
           {"bottom", "left bottom", "right bottom", "center", "left", "left bottom", "left top", "right",
            "right bottom", "right top", "top", "left top", "right top"});
  b.paired({"bg-no-repeat", "bg-repeat", "bg-repeat-x", "bg-repeat-y", "bg-repeat-round", "bg-repeat-space"},
           "background-repeat", {"no-repeat", "repeat", "repeat-x", "repeat-y", "round", "space"});
  b.paired({"bg-origin-border", "bg-origin-padding", "bg-origin-content"}, "background-origin",
           {"border-box", "padding-box", "content-box"});
  b.fixed("bg-none", "background-image: none");
  b.handler("bg", h::background_image());
  b.fixed("fill-none", "fill: none");
  b.fixed("stroke-none", "stroke: none");
  b.each("object-", "object-fit", {"contain", "cover", "fill", "none", "scale-down"});
  b.each("object-", "object-position", {"center", "top", "bottom", "left", "right"});
  b.handler("fill", h::fill());
  b.handler("stroke", h::stroke());
  b.spacing({"p", "px", "py", "ps", "pe", "pt", "pr", "pb", "pl"},
            {"padding", "padding-inline", "padding-block", "padding-inline-start", "padding-inline-end", "padding-top",
             "padding-right", "padding-bottom", "padding-left"},
            PX);
}

void register_typography(Builder& b) {
  b.each("text-", "text-align", {"left", "center", "right", "justify", "start", "end"});
  b.each("align-", "vertical-align", {"baseline", "top", "middle", "bottom", "text-top", "text-bottom", "sub", "super"});
  b.handler("indent", h::text_indent());
  b.handler("font", h::font_family());
  b.handler("text", h::font_size());
  b.handler("leading", h::line_height());
  b.handler("font", h::font_weight());
  b.handler("tracking", h::letter_spacing());
  b.each("text-", "text-wrap", {"wrap", "nowrap", "balance", "pretty"});
  b.fixed("break-normal", "overflow-wrap: normal; word-break: normal");
  b.fixed("break-words", "overflow-wrap: break-word");
  b.paired({"break-all", "break-keep"}, "word-break", {"break-all", "keep-all"});
  b.each("wrap-", "overflow-wrap", {"anywhere", "break-word", "normal"});
  b.paired({"text-ellipsis", "text-clip", "overflow-ellipsis"}, "text-overflow", {"ellipsis", "clip", "ellipsis"});
  b.each("hyphens-", "hyphens", {"none", "manual", "auto"});
  b.each("whitespace-", "white-space", {"normal", "nowrap", "pre", "pre-line", "pre-wrap", "break-spaces"});
  b.handler("text", h::text_colour());
  b.paired({"uppercase", "lowercase", "capitalize", "normal-case"}, "text-transform",
           {"uppercase", "lowercase", "capitalize", "none"});
  b.paired({"italic", "not-italic"}, "font-style", {"italic", "normal"});
  b.paired({"underline", "overline", "line-through", "no-underline"}, "text-decoration-line",
           {"underline", "overline", "line-through", "none"});
  b.paired({"tabular-nums", "lining-nums", "oldstyle-nums", "proportional-nums", "slashed-zero", "normal-nums",
            "ordinal"},
           "font-variant-numeric",
           {"tabular-nums", "lining-nums", "oldstyle-nums", "proportional-nums", "slashed-zero", "normal", "ordinal"});
  b.each("decoration-", "text-decoration-style", {"solid", "double", "dotted", "dashed", "wavy"});
  b.handler("decoration", h::decoration());
  b.handler("underline-offset", h::underline_offset());
  b.fixed("antialiased", "-webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale");
  b.fixed("subpixel-antialiased", "-webkit-font-smoothing: auto; -moz-osx-font-smoothing: auto");
  b.handler("accent", h::accent_colour());
  b.handler("caret", h::caret_colour());
  b.paired({"scheme-normal", "scheme-dark", "scheme-light", "scheme-light-dark", "scheme-only-dark",
            "scheme-only-light"},
           "color-scheme", {"normal", "dark", "light", "light dark", "only dark", "only light"});
  b.handler("opacity", h::opacity());
  b.each("mix-blend-", "mix-blend-mode",
         {"normal", "multiply", "screen", "overlay", "darken", "lighten", "difference", "plus-lighter", "plus-darker"});
}

void register_effects(Builder& b) {
  b.handler("shadow", h::shadow_size());
  b.handler("ring", h::ring_width());
  b.handler("inset-ring", h::inset_ring());
  b.handler("inset-shadow", h::inset_shadow());
  b.fixed("ring-inset", "--os-ring-inset: inset");
  b.fixed("shadow-initial", "--os-shadow-color: initial");
  b.fixed("inset-shadow-initial", "--os-inset-shadow-color: initial");
  b.handler("shadow", h::shadow_colour());
  b.handler("ring", h::ring_colour());
  b.handler("ring-offset", h::ring_offset_width());
  b.handler("ring-offset", h::ring_offset_colour());
  b.handler("outline", h::outline());
  b.handler("outline-offset", h::outline_offset());
  for (std::string_view f : {"blur", "brightness", "contrast", "grayscale", "hue-rotate", "invert", "saturate", "sepia"})
    b.handler(f, h::filter(std::string(f)));
  b.handler("drop-shadow", h::drop_shadow());
  b.fixed("filter", h::one("filter", filter_chain()));
  b.fixed("filter-none", "filter: none");
  for (std::string_view f : {"blur", "brightness", "contrast", "grayscale", "hue-rotate", "invert", "opacity",
                             "saturate", "sepia"})
    b.handler("backdrop-" + std::string(f), h::backdrop_filter(std::string(f)));
  b.fixed("backdrop-filter",
          Declarations{{"-webkit-backdrop-filter", backdrop_filter_chain()}, {"backdrop-filter", backdrop_filter_chain()}});
  b.fixed("backdrop-filter-none", "-webkit-backdrop-filter: none; backdrop-filter: none");
  b.handler("transition", h::transition());
  b.paired({"transition-discrete", "transition-normal"}, "transition-behavior", {"allow-discrete", "normal"});
  b.handler("delay", h::delay());
  b.handler("duration", h::duration());
  b.handler("ease", h::ease());
  b.paired({"will-change-auto", "will-change-scroll", "will-change-contents", "will-change-transform"}, "will-change",
           {"auto", "scroll-position", "contents", "transform"});
  b.fixed("content-none", "--os-content: none; content: none");
  for (std::string_view v : {"none", "text", "all", "auto"})
    b.fixed("select-" + std::string(v),
            Declarations{{"-webkit-user-select", std::string(v)}, {"user-select", std::string(v)}});
  b.each("forced-color-adjust-", "forced-color-adjust", {"auto", "none"});
  b.handler("content", h::content());
}

void register_enter_exit(Builder& b) {
  for (std::string_view phase : {"enter", "exit"}) {
    bool enter = phase == "enter";
    std::string p(phase);
    std::string in = enter ? "-in" : "-out";
    b.fixed("fade" + in, h::one("--os-" + p + "-opacity", "0"));
    b.fixed("zoom" + in, h::one("--os-" + p + "-scale", "0"));
    b.fixed("blur" + in, h::one("--os-" + p + "-blur", "20px"));
    b.fixed("spin" + in, h::one("--os-" + p + "-rotate", "30deg"));
    b.handler("fade" + in, h::enter_exit_opacity(p));
    b.handler("zoom" + in, h::enter_exit_scale(p));
    b.handler("blur" + in, h::enter_exit_blur(p));
    struct Side {
      std::string_view name;
      int direction;
      std::string_view axis;
    };
    for (auto [side, direction, axis] :
         {Side{"top", -1, "y"}, Side{"bottom", 1, "y"}, Side{"left", -1, "x"}, Side{"right", 1, "x"}}) {
      std::string root = (enter ? "slide-in-from-" : "slide-out-to-") + std::string(side);
      b.fixed(root, h::one("--os-" + p + "-translate-" + std::string(axis), direction < 0 ? "-100%" : "100%"));
      b.handler(root, h::slide(p, direction, std::string(axis)));
    }
  }
  b.paired({"running", "paused"}, "animation-play-state", {"running", "paused"});
}

void register_prose_themes(Builder& b) {
  const auto& themes = colour_palette().prose_themes;
  if (!themes.is_object()) return;
  for (const auto& [name, theme] : themes.items()) {
    Declarations declarations;
    if (theme.is_object())
      for (const auto& [key, value] : theme.items())
        if (value.is_string()) declarations.push_back({"--os-prose-" + key, value.get<std::string>()});
    b.fixed("prose-" + name, std::move(declarations));
  }
}

}  // namespace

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
  return std::move(b.registry);
}

const RuleRegistry& rule_registry() {
  static const RuleRegistry registry = build_rule_registry();
  return registry;
}

}  // namespace plugins::style
