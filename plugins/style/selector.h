// The shape of finished selectors and conditions, as far as variants can get them wrong.
#pragma once

#include <string_view>

namespace plugins::style {

// A selector list a CSS parser takes: no empty list item, no combinator without a selector after
// it, "." and "#" followed by a name, ":" and "::" by a name or a function, attribute selectors of
// the form name, or name, operator and a name or quoted value. The text is sealed (see css_shape) and every "&"
// has been replaced. Arguments of functions other than :is(), :where(), :not() and :has() are
// not looked into.
bool is_valid_selector(std::string_view selector);

// An An+B expression of :nth-child(), optionally followed by " of " and a selector list.
bool is_nth_argument(std::string_view text);

// The value of a width in a media or container condition: a length, a math function or 0.
bool is_condition_length(std::string_view value);

}  // namespace plugins::style
