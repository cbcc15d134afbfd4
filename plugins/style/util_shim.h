// Temporary stand-in for the shared plugin helpers until they land.
#pragma once
#include <charconv>
#include <cmath>
#include <string>
namespace plugins {
// Formats numbers as plain decimals without an exponent and reads typed entries from a JSON
// options object. Whole values below 1e21 print without a fraction, with -0 as "0"; other finite
// values print the shortest digits that read back the same. The option readers treat a missing key
// and a wrong type alike.
inline std::string format_number(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e21) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    std::string s(buf, r.ptr);
    return s == "-0" ? "0" : s;
  }
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}
}  // namespace plugins
#include <optional>
#include <vector>
#include "base/json.h"
namespace plugins {
// Elements that are not strings are dropped. An array without strings gives an empty list, not
// nullopt, so value_or fallbacks do not apply to it.
inline std::optional<std::vector<std::string>> option_string_list(const base::JsonValue& options, std::string_view key) {
  if (!options.is_object()) return std::nullopt;
  auto it = options.find(key);
  if (it == options.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}
inline std::optional<std::string> option_str(const base::JsonValue& options, std::string_view key) {
  if (!options.is_object()) return std::nullopt;
  auto it = options.find(key);
  if (it == options.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
// A switch counts as on unless the options hold a boolean false for it.
inline bool option_bool(const base::JsonValue& options, std::string_view key) {
  if (!options.is_object()) return true;
  auto it = options.find(key);
  if (it == options.end() || !it->is_boolean()) return true;
  return it->get<bool>();
}
}  // namespace plugins
