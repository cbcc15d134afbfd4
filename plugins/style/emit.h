// Printing: the utilities layer, the chosen sections of the embedded documents, the property
// registrations and the stylesheet minifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "plugins/style/types.h"

namespace plugins::style {

std::string indent_for_depth(bool minify, std::size_t depth);
// The rules in sorted order, grouped by runs of equal at-rules; no layer wrapper.
std::string render_utilities(const std::vector<StyleRule>& rules, bool minify);
std::string wrap_utilities_layer(std::string_view rules_text, bool minify);

// The sections of COMPONENTS_CSS or PROSE_CSS whose marker pattern matches a candidate, as one
// layer block; nothing when no section is chosen.
std::optional<std::string> select_document_sections(std::string_view document,
                                                    const std::vector<std::string_view>& candidates);
// The "@keyframes" blocks of `document` whose name is referenced, in document order.
std::vector<std::string> select_keyframes(std::string_view document,
                                          const std::unordered_set<std::string_view>& names);

struct PropertyRegistration {
  std::string_view name;
  std::string syntax;  // with its double quotes
  std::optional<std::string_view> initial;
};
// Syntax "*", which accepts any value.
PropertyRegistration untyped_registration(std::string_view name, std::optional<std::string_view> initial = std::nullopt);
// Syntax a type name such as "<color>".
PropertyRegistration typed_registration(std::string_view name, std::string_view type, std::string_view initial);
extern const std::vector<PropertyRegistration> PROPERTY_REGISTRATIONS;
std::string build_property_registrations(std::string_view scan);

std::string minify_stylesheet(std::string_view text);

}  // namespace plugins::style
