// Value resolution shared by every utility handler: arbitrary values, class escaping, colours with
// alpha modifiers, spacing lengths and the small scales. Each resolver returns a CSS text or
// nothing, and nothing makes the calling handler decline.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plugins::style {

// The class name as it goes after "." in a selector.
std::string escape_class_selector(std::string_view name);

enum class ArbitraryForm { Bracket, Parenthesised };

struct ArbitraryValue {
  std::string value;
  std::optional<std::string> type_hint;
  ArbitraryForm form = ArbitraryForm::Bracket;
};

// "[...]" (with an optional type hint) or "(--ref)"; anything else gives nothing.
std::optional<ArbitraryValue> resolve_arbitrary_value(std::string_view value);
// Underscores become blanks and operators inside calc(), min(), max() and clamp() get spaced.
std::string normalize_arbitrary_value(std::string_view value);
// "color", "image", "length", "angle" or "number".
std::optional<std::string_view> infer_value_type(std::string_view value);

// The type of an arbitrary value: its hint when it has one, else the inferred type.
std::optional<std::string> arbitrary_type(const ArbitraryValue& value);
bool optional_text_equals(const std::optional<std::string>& text, std::string_view expected);

struct AlphaSplit {
  std::string_view base;
  std::optional<std::string_view> modifier;
};
AlphaSplit split_alpha_modifier(std::string_view value);

std::optional<std::string> resolve_color(std::string_view value, const std::vector<std::string>& colour_names);

using KeywordRow = std::pair<std::string_view, std::string_view>;
using KeywordTable = std::span<const KeywordRow>;

std::optional<std::string> resolve_spacing(std::string_view value, bool negative, KeywordTable keywords);
std::string negate_value(std::string value, bool negative);
bool is_plain_number(std::string_view text);
bool is_container_size(std::string_view name);
std::optional<std::string_view> lookup_named_value(KeywordTable table, std::string_view name);
std::string animation_shorthand(std::string_view name);
// The text before the first "/" and the text after it.
std::optional<std::pair<std::string_view, std::string_view>> split_fraction(std::string_view text);

extern const KeywordRow CONTAINER_SCALE[16];

}  // namespace plugins::style
