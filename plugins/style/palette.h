// The parsed colour document: the palette of colours and shades and the typography themes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace plugins::style {

struct ColourPalette {
  base::JsonValue palette;       // "palette", or null
  base::JsonValue prose_themes;  // "proseThemes", or null
};

// Parsed once per process, on first use.
const ColourPalette& colour_palette();
void ensure_palette();

std::optional<std::string_view> palette_lookup(std::string_view name, std::string_view shade);
// "#fff" for white, "#000" for black.
std::optional<std::string_view> special_colour_value(std::string_view name);

// The second "tokens" block with one custom property per palette colour that `scan` refers to;
// empty when it refers to none.
std::string build_palette_layer(std::string_view scan);

}  // namespace plugins::style
