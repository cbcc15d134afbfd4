#pragma once
// The tree as JSON for oracle scripts: {type, start, end, ...fields} with byte offsets, plus the
// diagnostics and comments of the parse; and the scope analysis of a tree.
#include <string>
#include <string_view>

#include "js/parse.h"
#include "js/semantic.h"

namespace js::detail {

std::string dump_json(const ParseResult& result, std::string_view source);

// Scopes, symbols (declaring spans by start offset), references with the declaration they resolve
// to (or null) and the unresolved names, for `jstool scope --json`.
std::string dump_scope_json(const Semantic& semantic);

}  // namespace js::detail
