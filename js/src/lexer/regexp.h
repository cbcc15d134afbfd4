#pragma once
// Validation of RegExp literals (pattern and flags), as the early errors need it.
#include <optional>
#include <string>
#include <string_view>

#include "js/span.h"

namespace js::detail {

struct RegexpProblem {
  bool in_flags;  // offset counts from the flags' start, else from the pattern's start
  u32 offset;
  std::string message;
};

// `max_depth` bounds the nesting of groups and classes.
std::optional<RegexpProblem> check_regexp(std::string_view pattern, std::string_view flags, u32 max_depth);

}  // namespace js::detail
