/*
 * Loads orvane.json and turns its loosely typed members into settings. The config_ getters share
 * one path: find_key_deep locates the key, the kind of the value is checked, and a missing or
 * mistyped value becomes an empty result or a default without a message. The two bool readers take
 * a value or its parent from the caller and report a wrong kind through the warnings list. The
 * glob functions work on strings alone and need no loaded config.
 */
#include "src/core/config.h"

#include <fmt/format.h>

#include "base/file.h"
#include "src/core/fsutil.h"

namespace engine {

namespace fs = std::filesystem;

std::expected<AppConfig, std::string> load_app_config(const std::string& folder) {
  std::error_code ec;
  fs::path root = fs::canonical(folder, ec);
  if (ec) return std::unexpected(fmt::format("cannot access directory '{}': {}", folder, ec.message()));
  auto text = read_text_file(root / "orvane.json");
  // Told apart from the case below so that a folder or device named orvane.json is not reported as
  // a missing file.
  if (!text && text.error() == base::not_regular_file_error())
    return std::unexpected(fmt::format("{}: {}", (root / "orvane.json").string(), text.error().message()));
  if (!text)
    return std::unexpected(std::string(
        "orvane.json not found in the current directory. Run this inside an app created with 'orvane new'."));
  auto doc = base::parse_json(*text);
  if (!doc) return std::unexpected(fmt::format("orvane.json is not valid JSON: {}", doc.error()));
  return AppConfig{root, std::move(*doc)};
}

const JsonValue* find_key_deep(const JsonValue& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  // The nearest member wins whatever its kind, and the search does not go on for a better typed
  // one: with {"a": {"port": 5000}, "port": "x"} the hit is "x", and config_port then gives 4173.
  if (auto it = value.find(key); it != value.end()) return &*it;
  for (const auto& member : value) {
    if (const JsonValue* hit = find_key_deep(member, key)) return hit;
  }
  return nullptr;
}

std::optional<bool> config_get_bool(const AppConfig& c, std::string_view key) {
  const JsonValue* v = find_key_deep(c.json, key);
  if (v && v->is_boolean()) return v->get<bool>();
  return std::nullopt;
}

std::optional<std::string> config_get_string(const AppConfig& c, std::string_view key) {
  const JsonValue* v = find_key_deep(c.json, key);
  // An empty string counts as absent, so "outDir": "" still yields "dist".
  if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
  return std::nullopt;
}

std::optional<std::string> json_string_array_next(JsonValue::const_iterator& it, JsonValue::const_iterator end) {
  for (; it != end; ++it) {
    if (it->is_string()) return (it++)->get<std::string>();
  }
  return std::nullopt;
}

std::vector<std::string> json_string_elements(const JsonValue& a) {
  std::vector<std::string> out;
  if (!a.is_array()) return out;
  auto it = a.cbegin();
  while (auto s = json_string_array_next(it, a.cend())) out.push_back(std::move(*s));
  return out;
}

std::vector<std::string> config_get_string_list(const AppConfig& c, std::string_view key) {
  const JsonValue* v = find_key_deep(c.json, key);
  return v ? json_string_elements(*v) : std::vector<std::string>{};
}

std::uint16_t config_port(const AppConfig& c) {
  const JsonValue* v = find_key_deep(c.json, "port");
  // Integers only: 8080.0 is a float to the reader and so falls back to the default.
  if (v && v->is_number_unsigned() && v->get<std::uint64_t>() < 65536) return static_cast<std::uint16_t>(v->get<std::uint64_t>());
  // The reader keeps non-negative literals unsigned; a signed zero was written "-0".
  if (v && v->is_number_integer() && !v->is_number_unsigned()) {
    auto n = v->get<std::int64_t>();
    // Negative numbers and "-0" (n = 0) fail this test and get the default, while a plain 0 has
    // already been returned above as port 0.
    if (n > 0 && n < 65536) return static_cast<std::uint16_t>(n);
  }
  return 4173;
}

std::string config_entry(const AppConfig& c) { return config_get_string(c, "entry").value_or("index.html"); }
std::string config_out_dir(const AppConfig& c) { return config_get_string(c, "outDir").value_or("dist"); }

const JsonValue* top_level_member(const JsonValue& doc, std::string_view key) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(key);
  return it == doc.end() ? nullptr : &*it;
}

std::string_view compression_mode_name(CompressionMode m) {
  switch (m) {
    case CompressionMode::Basic: return "Basic";
    case CompressionMode::Balanced: return "Balanced";
    case CompressionMode::Max: return "Max";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return "Balanced";
}

std::optional<CompressionMode> parse_compression_mode(std::string_view name) {
  std::string n(name);
  // Folds ASCII letters only, so the result does not depend on the locale: "MAX" becomes "max".
  for (char& ch : n)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (n == "basic" || n == "basico" || n == "low") return CompressionMode::Basic;
  if (n == "balanced" || n == "medium" || n == "mediano" || n == "default") return CompressionMode::Balanced;
  if (n == "max" || n == "maximum" || n == "optimized" || n == "optimizado" || n == "high") return CompressionMode::Max;
  return std::nullopt;
}

// Absent and mistyped both give an empty result, but only the mistyped value adds a warning.
std::optional<bool> read_bool_or_warn(const JsonValue* value, std::string_view name, ConfigWarnings& warnings) {
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  warnings.push_back(fmt::format("{} must be true or false", name));
  return std::nullopt;
}

// The parent may be an object holding `key` or a bare bool that answers for any key. With
// parent_name "x" and key "y", {"y": 1} warns "x.y must be true or false" and gives the fallback,
// {} gives the fallback silently, and a bare false gives false.
bool read_nested_bool_or_warn(const JsonValue* parent, std::string_view key, std::string_view parent_name,
                              bool fallback, ConfigWarnings& warnings) {
  if (!parent) return fallback;
  if (parent->is_object()) {
    auto it = parent->find(key);
    if (it == parent->end()) return fallback;
    return read_bool_or_warn(&*it, fmt::format("{}.{}", parent_name, key), warnings).value_or(fallback);
  }
  return read_bool_or_warn(parent, parent_name, warnings).value_or(fallback);
}

namespace {

// The recursive definition computed bottom-up: ok[pi][si] says whether pattern[pi..] matches
// path[si..]. Every state costs O(1) (a star either stops or eats one more byte), so any pattern,
// *a*a*a*b included, costs |pattern| x |path| steps and no recursion.
bool glob_table(std::string_view p, std::string_view s) {
  const size_t P = p.size(), S = s.size(), W = S + 1;
  // The extra row and column stand for a used-up pattern and a used-up path. A state reads only
  // later rows or later columns of its own row, which is why both loops count down.
  std::vector<char> ok((P + 1) * W, 0);
  auto at = [&](size_t pi, size_t si) -> char& { return ok[pi * W + si]; };
  at(P, S) = 1;
  for (size_t pi = P; pi-- > 0;) {
    const bool dbl = p[pi] == '*' && pi + 1 < P && p[pi + 1] == '*';
    // Testing pi + 2 < P also keeps row pi + 3, read below, inside the table.
    const bool dbl_slash = dbl && pi + 2 < P && p[pi + 2] == '/';
    bool slash_hit = false;  // some "/" at j >= si with the rest matching after it ("**/")
    for (size_t si = S + 1; si-- > 0;) {
      const bool more = si < S;
      char r;
      if (p[pi] == '?') {
        r = more && s[si] != '/' && at(pi + 1, si + 1);
      } else if (dbl_slash) {
        if (more && s[si] == '/' && at(pi + 3, si + 1)) slash_hit = true;
        r = at(pi + 3, si) || slash_hit;
      } else if (dbl) {
        // Unlike the single star below, this one also eats "/".
        r = at(pi + 2, si) || (more && at(pi, si + 1));
      } else if (p[pi] == '*') {
        r = at(pi + 1, si) || (more && s[si] != '/' && at(pi, si + 1));
      } else {
        r = more && s[si] == p[pi] && at(pi + 1, si + 1);
      }
      at(pi, si) = r;
    }
  }
  return at(0, 0);
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view path) { return glob_table(pattern, path); }

bool matches_any_glob(const std::vector<std::string>& patterns, std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  for (const auto& raw : patterns) {
    std::string_view p = raw;
    while (p.starts_with("./")) p.remove_prefix(2);
    while (p.starts_with('/')) p.remove_prefix(1);
    std::string_view subject = path;
    if (p.find('/') == std::string_view::npos) {
      if (auto slash = subject.rfind('/'); slash != std::string_view::npos) subject = subject.substr(slash + 1);
    }
    if (glob_match(p, subject)) return true;
  }
  return false;
}

}  // namespace engine
