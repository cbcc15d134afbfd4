// The records that flow through the style engine: the theme and switches of one generation, the
// context handed to utility handlers and variants, and the generated rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plugins::style {

// One CSS declaration; handlers return them in output order.
struct Declaration {
  std::string property;
  std::string value;
  bool operator==(const Declaration&) const = default;
};
using Declarations = std::vector<Declaration>;

struct Breakpoint {
  std::string name;
  std::string width;  // a CSS length, used as written
};

// A project variant from the `variants` option; absent members stay absent.
struct CustomVariant {
  std::optional<std::string> rank;
  std::optional<std::vector<std::string>> sels;
  std::optional<std::string> at;
};

struct StyleTheme {
  std::vector<std::string> colour_names;
  std::vector<Breakpoint> breakpoints;
  std::unordered_map<std::string, CustomVariant> custom_variants;
};

// The 32 colour names every theme starts with.
const std::vector<std::string>& default_colour_names();
// The default theme: those colour names and five breakpoints, no custom variants.
StyleTheme default_theme();

struct StyleOptions {
  std::vector<std::string> files;  // source files to scan
  std::vector<std::string> include;
  std::vector<std::string> safelist;
  bool minify = false;
  bool tokens = true;
  bool base = true;
};

struct UtilityContext {
  const StyleTheme& theme;
  bool negative = false;
};

using VariantMask = unsigned __int128;

struct StyleRule {
  VariantMask variant_mask = 0;
  std::string class_name;
  std::vector<std::string> selectors;
  std::vector<std::string> at_rules;  // outermost first
  Declarations declarations;
  double order_key = 0;
};

// What variants rewrite: "&" stands for the class selector.
struct SelectorContext {
  std::vector<std::string> selectors{"&"};
  std::vector<std::string> at_rules;
  bool needs_content = false;
};

}  // namespace plugins::style
