/*
 * Collects the identifiers a binding pattern declares, in source order, by walking the pattern
 * with an explicit stack instead of recursion. Names are appended to the caller's vector, which is
 * not cleared first.
 */
#include "js/patterns.h"

namespace js {

void bound_names(const Node* pattern, std::vector<const BindingIdentifier*>& out) {
  // Nested patterns are walked with a stack of their own (pushed in reverse to keep source order).
  std::vector<const Node*> stack{pattern};
  while (!stack.empty()) {
    const Node* p = stack.back();
    stack.pop_back();
    // Array holes are null entries, and a null pattern lands here too; both add nothing.
    if (!p) continue;
    switch (p->kind) {
      case NodeKind::BindingIdentifier: out.push_back(p->as<BindingIdentifier>()); break;
      case NodeKind::ObjectPattern: {
        auto o = p->as<ObjectPattern>();
        // The rest goes on the stack first so that it comes off last: `{a, ...r}` yields a, then
        // r.
        if (o->rest) stack.push_back(o->rest->argument);
        for (auto it = o->properties.rbegin(); it != o->properties.rend(); ++it) stack.push_back((*it)->value);
        break;
      }
      case NodeKind::ArrayPattern: {
        auto a = p->as<ArrayPattern>();
        if (a->rest) stack.push_back(a->rest->argument);
        for (auto it = a->elements.rbegin(); it != a->elements.rend(); ++it) stack.push_back(*it);
        break;
      }
      case NodeKind::AssignmentPattern: stack.push_back(p->as<AssignmentPattern>()->left); break;
      case NodeKind::RestElement: stack.push_back(p->as<RestElement>()->argument); break;
      default: break;
    }
  }
}

}  // namespace js
