#pragma once
// The names a binding pattern declares, in source order: a plain identifier, then for an object
// pattern each property's value and the rest, for an array pattern each present element and the
// rest, for a default the left side.
#include <vector>

#include "js/ast.h"

namespace js {

void bound_names(const Node* pattern, std::vector<const BindingIdentifier*>& out);

}  // namespace js
