// The one JSON layer of engine: nlohmann's ordered_json (members keep their order) with our own
// parse errors, nesting limit, UTF-8 check, printing and structural equality.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace base {

using JsonValue = nlohmann::ordered_json;

inline constexpr int kJsonMaxDepth = 128;

// Parses one JSON document; anything but whitespace after it is an error. Errors read like
// "expected value at line 1, column 5". Integers and floats stay apart (8080 is not 8080.0).
std::expected<JsonValue, std::string> parse_json(std::string_view text);

// Compact ("{"a":1}") and two-space pretty printing; non-ASCII is written raw.
std::string json_compact(const JsonValue& value);
std::string json_pretty(const JsonValue& value);

// Structural equality: objects regardless of member order, numbers only when their kind
// (integer or float) and value are both equal.
bool json_equal(const JsonValue& a, const JsonValue& b);
// A hash that agrees with `json_equal`: equal values hash alike.
size_t json_hash(const JsonValue& value);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace base
