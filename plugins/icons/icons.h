// The icons plugin ("orvane-icons"): generates one JavaScript module with the SVG drawing data of
// the icons an application names, from custom markup, custom drawing data, extra catalogue files
// and the built-in lucide catalogue.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "plugins/plugin.h"

namespace plugins {

// The built-in catalogue: icon name -> [[tag, {attribute: value}], ...], names in byte order.
// Parsed once, on first use; an empty object if the embedded document were unreadable.
const base::JsonValue& icon_catalogue();
// A copy of one icon's drawing data from the built-in catalogue.
std::optional<base::JsonValue> lookup_icon(std::string_view name);

// The drawing data of inline SVG markup: every element with attributes, as a flat node list.
base::JsonValue parse_svg_markup(std::string_view markup);

PluginResult<std::vector<PluginOutput>> icons_generate(const PluginContext& context);
std::vector<std::string> icons_watch_patterns();

}  // namespace plugins
