#pragma once
// The tree as JSON for oracle scripts: {type, start, end, ...fields} with byte offsets, plus the
// diagnostics and comments of the parse.
#include <string>
#include <string_view>

#include "js/parse.h"

namespace js::detail {

std::string dump_json(const ParseResult& result, std::string_view source);

}  // namespace js::detail
