// The order of the utilities layer: variants first, then the registry order, then a natural order
// of class names in which numbers compare by value.
#pragma once

#include <compare>
#include <string_view>
#include <vector>

#include "plugins/style/types.h"

namespace plugins::style {

enum class CollateKind : unsigned char { Whitespace = 0, Punctuation = 1, Number = 2, Letter = 3, Other = 4 };

struct CollateToken {
  CollateKind kind;
  unsigned __int128 value;  // punctuation position, number, lower-case letter or code point
};

struct CollateKey {
  std::vector<CollateToken> tokens;
  std::vector<bool> upper;  // one flag per non-number token
};

CollateKey collate_tokens(std::string_view text);
std::strong_ordering collate_compare(std::string_view a, std::string_view b);
std::strong_ordering collate_compare_keys(const CollateKey& a, const CollateKey& b);
std::weak_ordering compare_rules(const StyleRule& a, const StyleRule& b);

// Stable sort of the rules under compare_rules (collation keys computed once per rule).
void sort_rules(std::vector<StyleRule>& rules);

}  // namespace plugins::style
