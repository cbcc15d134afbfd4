// The utility rule registry: 591 rules in registration order, filed under 556 roots. A rule's
// registration number is its place in the cascade.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plugins/style/types.h"

namespace plugins::style {

// Takes the value text (what follows the root and its "-") and declines with nothing or an
// empty list.
using UtilityHandler = std::function<std::optional<Declarations>(std::string_view, const UtilityContext&)>;

struct Rule {
  UtilityHandler handler;
  double order = 0;
  bool breakpoint_copies = false;
  bool child_selector = false;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct RuleRegistry {
  std::vector<Rule> rules;
  std::unordered_map<std::string, std::vector<std::uint32_t>, TextHash, std::equal_to<>> index;
  // The roots in first-registration order (for listings and tests).
  std::vector<std::string> roots;

  const std::vector<std::uint32_t>* find(std::string_view root) const {
    auto it = index.find(root);
    return it == index.end() ? nullptr : &it->second;
  }
};

// Built once per process on first use.
const RuleRegistry& rule_registry();
RuleRegistry build_rule_registry();

// "a: 1; b: 2" into its (property, value) pairs.
Declarations parse_declarations(std::string_view text);

std::string filter_chain();
std::string backdrop_filter_chain();
inline constexpr std::string_view TRANSFORM_CHAIN =
    "var(--os-rotate-x, ) var(--os-rotate-y, ) var(--os-rotate-z, ) var(--os-skew-x, ) var(--os-skew-y, )";

}  // namespace plugins::style
