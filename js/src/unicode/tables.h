#pragma once
// The generated tables and the lookups the lexer and RegExp validator share (internal).
#include <span>
#include <string_view>

namespace js::unicode {

struct Range {
  char32_t first;
  char32_t last;
};
struct LowerMapping {
  char32_t cp;
  const char* lower;
};

#include "js/src/unicode/tables.inc"

bool in_ranges(std::span<const Range> ranges, char32_t c);
// Sorted name lists (kGeneralCategoryValues, kScriptValues, ...): exact membership.
bool is_known_property_value(std::span<const std::string_view> names, std::string_view name);

}  // namespace js::unicode
