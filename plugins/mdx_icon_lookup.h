// Temporary: the callout's icon lookup until the icon catalogue lands; no icon is found.
#pragma once
#include <optional>
#include <string_view>

#include "base/json.h"

namespace plugins {
inline std::optional<base::JsonValue> lookup_icon(std::string_view) { return std::nullopt; }
}  // namespace plugins
