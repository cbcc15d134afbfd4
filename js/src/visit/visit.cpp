#include "js/visit.h"

#include <algorithm>

#include "children.h"

namespace js {


void append_children(const Node* n, std::vector<const Node*>& out) {
  detail::for_each_child_slot(const_cast<Node*>(n), [&](Node*& slot) { out.push_back(slot); });
}

bool Visit::enter(const Node* n) {
  switch (n->kind) {
    case NodeKind::IdentifierReference: return visit_identifier_reference(n->as<IdentifierReference>());
    case NodeKind::Function: return enter_function(n->as<Function>());
    case NodeKind::ArrowFunctionExpression: return enter_arrow(n->as<ArrowFunctionExpression>());
    case NodeKind::AwaitExpression: return visit_await(n->as<AwaitExpression>());
    case NodeKind::ForOfStatement:
      return n->as<ForOfStatement>()->is_await ? visit_for_await(n->as<ForOfStatement>()) : true;
    case NodeKind::ObjectProperty: return visit_object_property(n->as<ObjectProperty>());
    case NodeKind::BindingProperty: return visit_binding_property(n->as<BindingProperty>());
    case NodeKind::AssignmentTargetPropertyIdentifier:
    case NodeKind::AssignmentTargetPropertyProperty: return visit_assignment_target_property(n);
    case NodeKind::StaticMemberExpression: return visit_static_member(n->as<StaticMemberExpression>());
    case NodeKind::ComputedMemberExpression: return visit_computed_member(n->as<ComputedMemberExpression>());
    case NodeKind::PrivateMemberExpression: return visit_private_member(n->as<PrivateMemberExpression>());
    case NodeKind::ImportExpression: return visit_import_expression(n->as<ImportExpression>());
    default: return true;
  }
}

void Visit::leave(const Node* n) {
  if (n->kind == NodeKind::Function) leave_function(n->as<Function>());
  else if (n->kind == NodeKind::ArrowFunctionExpression) leave_arrow(n->as<ArrowFunctionExpression>());
}

void Visit::walk(const Node* root) {
  if (!root) return;
  // Each entry is a node and whether its children have been pushed (then it is due for `leave`).
  struct Item {
    const Node* node;
    bool leaving;
  };
  std::vector<Item> stack{{root, false}};
  std::vector<const Node*> kids;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.leaving) {
      leave(it.node);
      continue;
    }
    if (!enter(it.node)) continue;
    stack.push_back({it.node, true});
    kids.clear();
    append_children(it.node, kids);
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, false});
  }
}

}  // namespace js
