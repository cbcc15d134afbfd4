// Whether running a top-level statement has side effects, judged from the syntax alone: literals,
// reads, functions and the like pass; calls pass only with a pure annotation.
#pragma once

#include "js/ast.h"

namespace compiler {

bool is_pure_expression(const js::Node* expression);
bool is_pure_class(const js::Class* cls);
bool declarators_pure(js::List<js::VariableDeclarator*> declarators);
// A key that is not computed, or a computed one whose expression is pure.
bool property_key_pure(const js::Node* key, bool computed);
bool all_expressions_pure(js::List<js::Node*> expressions);
// No spread argument, and every argument pure.
bool arguments_pure(js::List<js::Node*> arguments);

}  // namespace compiler
