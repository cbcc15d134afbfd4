// Variants: the prefixes before ":" in a class name, each a rewriter of the rule's selectors and
// group rules with a rank in the fixed variant order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/style/types.h"

namespace plugins::style {

extern const std::array<std::string_view, 72> VARIANT_ORDER;

// The rank of a name of the order table; 71 ("arbitrary") for any other name.
std::uint32_t variant_rank(std::string_view name);

struct VariantHandler {
  std::function<SelectorContext(const SelectorContext&)> rewrite;
  SelectorContext apply(const SelectorContext& context) const { return rewrite(context); }
};

struct ResolvedVariant {
  VariantHandler handler;
  std::uint32_t rank = 71;
};

std::optional<ResolvedVariant> resolve_variant(std::string_view text, const StyleTheme& theme);

std::string quote_attribute_value(std::string_view text);
std::optional<std::string> bracket_or_var_value(std::string_view text);
std::string normalize_arbitrary_selector(std::string_view text);

}  // namespace plugins::style
