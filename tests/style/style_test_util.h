// Helpers of the style engine tests: one-line views of generated rules and fixture files.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "plugins/style/generate.h"
#include "plugins/style/types.h"

namespace style_test {

// "@media (hover: hover) | .a:hover { color: red; }", rules separated by " || ".
inline std::string one_line(const std::vector<plugins::style::StyleRule>& rules) {
  std::string out;
  for (const auto& r : rules) {
    if (!out.empty()) out += " || ";
    for (const auto& a : r.at_rules) out += a + " | ";
    for (std::size_t i = 0; i < r.selectors.size(); ++i) out += (i ? ", " : "") + r.selectors[i];
    out += " {";
    for (const auto& d : r.declarations) out += " " + d.property + ": " + d.value + ";";
    out += " }";
  }
  return out;
}

inline std::string css(std::string_view candidate) {
  static const auto theme = plugins::style::default_theme();
  return one_line(plugins::style::resolve_candidate(candidate, theme));
}

// Only the declarations: "p: v; q: w;".
inline std::string decls(std::string_view candidate) {
  static const auto theme = plugins::style::default_theme();
  auto rules = plugins::style::resolve_candidate(candidate, theme);
  if (rules.empty()) return "(none)";
  std::string out;
  for (const auto& d : rules.front().declarations) out += (out.empty() ? "" : " ") + d.property + ": " + d.value + ";";
  return out;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string fixture(const std::string& name) { return read_file(std::string(FIXTURES_DIR) + "/style/" + name); }

}  // namespace style_test
