// orvane.json: loading, the deep key search, typed getters, the compression-setting readers and
// the glob dialect of build.compression.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace engine {

using base::JsonValue;

struct AppConfig {
  std::filesystem::path root;  // canonical project folder
  JsonValue json;              // the parsed document, whatever its kind
};

std::expected<AppConfig, std::string> load_app_config(const std::string& folder);

// Depth-first search by bare key name: the object's own member first, then each member value in
// order (objects only, never arrays). Null when absent.
const JsonValue* find_key_deep(const JsonValue& value, std::string_view key);

std::optional<bool> config_get_bool(const AppConfig& config, std::string_view key);
std::optional<std::string> config_get_string(const AppConfig& config, std::string_view key);
std::vector<std::string> config_get_string_list(const AppConfig& config, std::string_view key);
std::uint16_t config_port(const AppConfig& config);
std::string config_entry(const AppConfig& config);
std::string config_out_dir(const AppConfig& config);

// The member `key` of the top-level object only, or null.
const JsonValue* top_level_member(const JsonValue& doc, std::string_view key);
// The next string element from `it` on (advancing `it` past it), or none at `end`; elements of
// any other kind are skipped.
std::optional<std::string> json_string_array_next(JsonValue::const_iterator& it, JsonValue::const_iterator end);
// String elements of an array in order, others skipped; empty for a non-array.
std::vector<std::string> json_string_elements(const JsonValue& array);

using ConfigWarnings = std::vector<std::string>;

enum class CompressionMode { Basic, Balanced, Max };
std::string_view compression_mode_name(CompressionMode mode);
std::optional<CompressionMode> parse_compression_mode(std::string_view name);
std::optional<bool> read_bool_or_warn(const JsonValue* value, std::string_view name, ConfigWarnings& warnings);
bool read_nested_bool_or_warn(const JsonValue* parent, std::string_view key, std::string_view parent_name,
                              bool fallback, ConfigWarnings& warnings);

// One pattern against one relative path; cost bounded by pattern length times path length.
bool glob_match(std::string_view pattern, std::string_view path);
// build.compression's list semantics: leading "./" and "/" dropped, a pattern without "/" tests
// the file name only.
bool matches_any_glob(const std::vector<std::string>& patterns, std::string_view path);

}  // namespace engine
