// The handler kinds of the rule registry, each built with the arguments it captures.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/style/rules.h"
#include "plugins/style/value.h"

namespace plugins::style::handlers {

// The property name is copied out of its view and the value is moved in, so the result owns both
// strings and outlives the arguments. Handlers pass their captured property here on each call, and
// the copy leaves the capture intact for the next one. Neither string is altered, so the caller
// must finish the value first, unit included.
inline Declarations single_declaration(std::string_view property, std::string value) {
  return Declarations{Declaration{std::string(property), std::move(value)}};
}

// For values held only as a view, such as a matched keyword or a table row. std::string has no
// implicit conversion from std::string_view, so the copy has to be spelled out.
inline Declarations single_declaration_str(std::string_view property, std::string_view value) {
  return single_declaration(property, std::string(value));
}

// Spacing, sizing and the box (box.cpp).
UtilityHandler spacing(std::vector<KeywordRow> keywords, std::vector<std::string> properties);
UtilityHandler size(std::vector<std::string> properties, std::string root, char axis, bool accepts_none,
                    bool accepts_container_sizes);
UtilityHandler container();
UtilityHandler aspect();
// Flexbox, grid and stacking.
UtilityHandler flex();
UtilityHandler flex_factor(std::string property, bool accepts_arbitrary);
UtilityHandler flex_basis();
UtilityHandler columns();
UtilityHandler grid_template(std::string property);
UtilityHandler grid_auto(std::string property);
UtilityHandler grid_span(std::string property);
UtilityHandler grid_line(std::string property);
UtilityHandler grid_value(std::string property);
UtilityHandler order();
UtilityHandler z_index();
// Transforms.
std::optional<std::string> scale_value(std::string_view value, bool negative);
UtilityHandler axis_scale_handler(std::string axis);
UtilityHandler skew_handler(std::string axis);
UtilityHandler rotate();
UtilityHandler scale();
UtilityHandler translate();
UtilityHandler translate_axis(std::string axis);
UtilityHandler transform_origin();
// Animation, line clamp and container names.
UtilityHandler animation();
UtilityHandler line_clamp();
UtilityHandler container_query();

// Borders, filters, motion, shadows, typography, backgrounds and child spacing (paint.cpp).
UtilityHandler radius_handler(std::vector<std::string> properties);
UtilityHandler border_width_handler(std::string property);
UtilityHandler border_color_handler(std::string property);
// Shared by filter() and backdrop_filter_handler(), which differ only in the properties they
// write. An empty optional means that the name or the value isn't recognised.
std::optional<std::string> filter_function_value(std::string_view name, std::string_view value, bool negative);
UtilityHandler filter(std::string name);
UtilityHandler drop_shadow();
UtilityHandler backdrop_filter_handler(std::string name);
// Only the sign of direction counts: below zero negates the distance, zero or above leaves it as
// given.
UtilityHandler slide_handler(std::string phase, int direction, std::string axis);
UtilityHandler transition();
UtilityHandler delay();
UtilityHandler duration();
UtilityHandler ease();
// The phase becomes part of a custom property name: "enter" gives --os-enter-opacity. It must
// therefore match the name that the consuming animation reads.
UtilityHandler enter_exit_opacity(std::string phase);
UtilityHandler enter_exit_scale(std::string phase);
UtilityHandler enter_exit_blur(std::string phase);
UtilityHandler shadow_size();
UtilityHandler shadow_colour();
UtilityHandler inset_shadow();
UtilityHandler ring_width_handler();
UtilityHandler ring_colour();
UtilityHandler inset_ring();
UtilityHandler ring_offset_width();
UtilityHandler ring_offset_colour();
UtilityHandler outline();
UtilityHandler outline_offset();
UtilityHandler font_size();
UtilityHandler text_colour();
UtilityHandler font_family();
UtilityHandler font_weight();
UtilityHandler line_height();
UtilityHandler letter_spacing();
UtilityHandler text_indent();
UtilityHandler decoration();
UtilityHandler underline_offset();
UtilityHandler caret_colour();
UtilityHandler accent_colour();
UtilityHandler opacity();
UtilityHandler content();
UtilityHandler background_colour();
UtilityHandler background_image();
UtilityHandler gradient_direction_only(std::string function);
// The function is a bare CSS function name, since the opening parenthesis is added when the value
// is built.
UtilityHandler linear_gradient(std::string function);
UtilityHandler radial_gradient();
UtilityHandler conic_gradient();
UtilityHandler gradient_stop(std::string stop);
UtilityHandler fill();
UtilityHandler stroke();
// Both start and end are complete property names, while axis only goes into the name of the
// reverse flag.
UtilityHandler space_between(std::string start, std::string end, std::string axis);
UtilityHandler divide(std::string axis);

}  // namespace plugins::style::handlers
