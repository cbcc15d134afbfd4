// validate-schema: a JSON Schema subset (boolean schemas, local $ref, type, enum, const,
// minLength, pattern, minimum, maximum, items, uniqueItems, required, properties,
// additionalProperties, allOf, anyOf, oneOf, not, if/then/else) with its exact messages.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace engine {

using base::JsonValue;

// Reads a whole file as UTF-8 and parses it, member order kept: "{path}: {reason}" or
// "{path}: invalid JSON: {msg}".
std::expected<JsonValue, std::string> read_json_document(const std::filesystem::path& path);
// The same for a path given as text on the command line.
std::expected<JsonValue, std::string> read_json_file(const std::string& path);

// What a validation cost: the evaluations run (a schema applied to a value), the element
// comparisons of "uniqueItems" and the members visited to find one by name.
struct SchemaWork {
  size_t evaluations = 0;
  size_t comparisons = 0;
  size_t scanned_members = 0;
};

// Appends one message per violation to `errors`; `path` is the instance path ("" for the root).
SchemaWork validate_schema(const JsonValue& root, const JsonValue& schema, const JsonValue& value,
                           const std::string& path, std::vector<std::string>& errors);

bool schema_type_matches(std::string_view type, const JsonValue& value);

// Plain decimal with the shortest digits that read back, no exponent, no ".0" for whole values.
std::string format_schema_number(double value);

}  // namespace engine
