/*
 * Turns text into a list of typed tokens plus upper-case flags, then orders two texts by walking
 * those lists. Rules are compared by variant mask and order key first, so the token comparison
 * only settles ties between them. Sorting builds the token lists up front and orders indices
 * rather than rules, so the rules themselves move just once at the end.
 */
#include "plugins/style/collate.h"
#include "plugins/util.h"

#include <algorithm>
#include <numeric>

#include "plugins/style/text.h"

namespace plugins::style {

namespace {

// A character's position here is its sort rank, so "_" (0) comes before "-" (1); reordering the
// string reorders class names.
constexpr std::string_view PUNCTUATION = "_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

}  // namespace

CollateKey collate_tokens(std::string_view text) {
  CollateKey key;
  key.tokens.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_ascii_digit(c)) {
      unsigned __int128 value = 0;
      const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
      bool saturated = false;
      while (i < text.size() && is_ascii_digit(text[i])) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (!saturated) {
          // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently.
          // Once saturated, the remaining digits are still consumed, so all oversized numbers tie
          // at the maximum.
          if (value > (max - digit) / 10) {
            saturated = true;
            value = max;
          } else {
            value = value * 10 + digit;
          }
        }
        ++i;
      }
      key.tokens.push_back({CollateKind::Number, value});
      continue;
    }
    if (is_ascii_alpha(c)) {
      bool upper = c >= 'A' && c <= 'Z';
      // Letters are folded to lower case here and their case is kept apart, so it can only break
      // ties.
      key.tokens.push_back({CollateKind::Letter, static_cast<unsigned char>(upper ? c - 'A' + 'a' : c)});
      key.upper.push_back(upper);
      ++i;
      continue;
    }
    // This branch never advances i itself; it relies on the call to move it past the character.
    char32_t scalar = plugins::next_code_point(text, i);
    if (plugins::is_unicode_space(scalar)) {
      key.tokens.push_back({CollateKind::Whitespace, 0});
    } else if (auto p = scalar < 0x80 ? PUNCTUATION.find(static_cast<char>(scalar)) : std::string_view::npos;
               p != std::string_view::npos) {
      key.tokens.push_back({CollateKind::Punctuation, p});
    } else {
      key.tokens.push_back({CollateKind::Other, scalar});
    }
    key.upper.push_back(false);
  }
  return key;
}

std::strong_ordering collate_compare_keys(const CollateKey& a, const CollateKey& b) {
  std::size_t n = std::min(a.tokens.size(), b.tokens.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.tokens[i];
    const auto& y = b.tokens[i];
    if (x.kind != y.kind) return x.kind <=> y.kind;
    if (x.kind == CollateKind::Whitespace) continue;
    // For "p-2" and "p-10" the first two tokens tie, then 2 < 10 puts "p-2" first.
    if (x.value != y.value) return x.value < y.value ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (a.tokens.size() != b.tokens.size()) return a.tokens.size() <=> b.tokens.size();
  // Reached only when all tokens match, so the flags line up one to one. The first difference puts
  // lower case first: "a1" before "A1". Leading zeros leave no trace, so "p-07" and "p-7" are
  // equal.
  std::size_t m = std::min(a.upper.size(), b.upper.size());
  for (std::size_t i = 0; i < m; ++i)
    if (a.upper[i] != b.upper[i]) return a.upper[i] ? std::strong_ordering::greater : std::strong_ordering::less;
  return std::strong_ordering::equal;
}

std::strong_ordering collate_compare(std::string_view a, std::string_view b) {
  return collate_compare_keys(collate_tokens(a), collate_tokens(b));
}

namespace {

std::weak_ordering compare_heads(const StyleRule& a, const StyleRule& b) {
  if (a.variant_mask != b.variant_mask)
    return a.variant_mask < b.variant_mask ? std::weak_ordering::less : std::weak_ordering::greater;
  if (a.order_key < b.order_key) return std::weak_ordering::less;
  if (a.order_key > b.order_key) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering compare_rules(const StyleRule& a, const StyleRule& b) {
  if (auto head = compare_heads(a, b); head != 0) return head;
  return collate_compare(a.class_name, b.class_name);
}

void sort_rules(std::vector<StyleRule>& rules) {
  std::vector<CollateKey> keys;
  keys.reserve(rules.size());
  // Breakpoint copies share their rule's class name; reuse the key.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Only the previous rule is checked, but keys[i] must always belong to rules[i], hence the
    // copy.
    if (i > 0 && rules[i].class_name == rules[i - 1].class_name) keys.push_back(keys.back());
    else keys.push_back(collate_tokens(rules[i].class_name));
  }
  std::vector<std::size_t> order(rules.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    // Must give the same order as compare_rules, which would rebuild both keys on every call.
    if (auto head = compare_heads(rules[x], rules[y]); head != 0) return head < 0;
    return collate_compare_keys(keys[x], keys[y]) < 0;
  });
  std::vector<StyleRule> sorted;
  sorted.reserve(rules.size());
  // Moving has to wait until sorting ends, because the comparator reads the rules.
  for (auto i : order) sorted.push_back(std::move(rules[i]));
  rules = std::move(sorted);
}

}  // namespace plugins::style
