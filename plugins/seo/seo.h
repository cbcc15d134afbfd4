// The SEO plugin ("orvane-seo"): fills the marked regions of the entry page with JSON-LD script
// elements and an HTML shell, both rendered from templates against the project's site data.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "plugins/plugin.h"

namespace plugins {

PluginResult<std::string> seo_transform_html(const PluginContext& context, const std::string& page);
std::vector<std::string> seo_watch_patterns();

// The inline option when present (any kind, null included), else the file option read from the
// project (parsed when its name ends with ".json", else one string), else none.
std::expected<std::optional<base::JsonValue>, std::string> load_option_or_file(const PluginContext& context,
                                                                               std::string_view inline_key,
                                                                               std::string_view file_key);
// markers[role] when it is a string, else the role itself. `markers` may be null (absent).
std::string seo_marker_name(const base::JsonValue* markers, std::string_view role);
// Replaces the contents of the first region "<!-- seo:{name}:start ...-->" .. "<!-- seo:{name}:end -->".
std::expected<std::string, std::string> replace_seo_marker(std::string_view page, std::string_view name,
                                                           std::string_view replacement);

}  // namespace plugins
