// Whether running a top-level statement has side effects, judged from the syntax alone: literals,
// reads, functions and the like pass; calls pass only with a pure annotation.
#pragma once

#include "js/ast.h"

namespace compiler {

bool is_pure_expression(const js::Node* expression);
bool is_pure_class(const js::Class* cls);
bool declarators_pure(js::List<js::VariableDeclarator*> declarators);

}  // namespace compiler
