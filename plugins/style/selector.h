// The shape of finished selectors and conditions, as far as variants can get them wrong.
#pragma once

#include <string_view>

namespace plugins::style {

// A selector list a CSS parser takes: no empty list item, no combinator without a selector after
// it, "." and "#" followed by a name, ":" and "::" by a name or a function, attribute selectors of
// the form name, or name, operator and a name or quoted value. The text is sealed (see css_shape) and every "&"
// has been replaced. Arguments of other functions than :is(), :where(), :not() and :has() are
// only checked for being empty and, for the nth- functions, for being An+B.
bool is_valid_selector(std::string_view selector);

// An "@media" or "@supports" rule whose condition a parser takes, in outline: "(...)" groups
// and functions joined by "and" or "or", each maybe after "not", and for media a media type
// first, and queries joined by ",". What is inside a group is not looked into; other at-rules
// pass.
bool is_valid_condition(std::string_view at_rule);

// An An+B expression of :nth-child(), optionally followed by " of " and a selector list.
bool is_nth_argument(std::string_view text);

// The value of a width in a media or container condition: a length, a math function or 0.
bool is_condition_length(std::string_view value);

}  // namespace plugins::style
