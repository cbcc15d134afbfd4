// engine add: vendoring a legacy UMD/global script library from the library registry into the
// application in the current folder (files under vendor/, legacyLibraries in orvane.json, a
// marked block of tags in the entry page).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace engine {

using base::JsonValue;

struct AddOptions {
  bool help = false;
  bool list = false;
  bool dry_run = false;
  bool force = false;
  std::optional<std::string> registry;
  std::optional<std::string> lib_id;
};

// Truthiness of a registry value: missing/null/false are false, every number is true, strings and
// arrays when non-empty, every object.
bool json_truthy(const JsonValue* value);
bool is_umd_entry(const JsonValue& entry);
// The member reached by a "/a/b" path of member names, or null.
const JsonValue* json_pointer_get(const JsonValue& value, std::string_view pointer);
std::optional<size_t> find_ascii_ci(std::string_view text, std::string_view needle);

}  // namespace engine
