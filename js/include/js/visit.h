#pragma once
// Read-only traversal of a syntax tree in textual order (callee before arguments, object before
// property, left before right, test before branches; a for loop's init, test and update before
// its body; id, superclass, then body; a JSX opening name, attributes, children, closing name).
//
// The walk keeps its own stack, so arbitrarily deep trees and long operator chains cost no native
// recursion. Each node gets `enter`, which may skip the node's children by returning false, and
// `leave` once its children are done (only when `enter` returned true). The specific hooks below are called from `enter` for the
// node kinds that module analysis and the tests care about; override `enter` for anything else.
#include <vector>

#include "js/ast.h"

namespace js {

class Visit {
 public:
  virtual ~Visit() = default;

  // Walks `root` and everything below it.
  void walk(const Node* root);

  // Generic hooks: `enter` returns whether to walk the node's children.
  virtual bool enter(const Node* node);
  virtual void leave(const Node* node);

  // Called by the default `enter` (their result is enter's result).
  virtual bool visit_identifier_reference(const IdentifierReference*) { return true; }
  virtual bool enter_function(const Function*) { return true; }
  virtual bool enter_arrow(const ArrowFunctionExpression*) { return true; }
  virtual bool visit_await(const AwaitExpression*) { return true; }
  virtual bool visit_for_await(const ForOfStatement*) { return true; }  // only for `for await`
  virtual bool visit_object_property(const ObjectProperty*) { return true; }
  virtual bool visit_binding_property(const BindingProperty*) { return true; }
  virtual bool visit_assignment_target_property(const Node*) { return true; }  // both target property kinds
  virtual bool visit_static_member(const StaticMemberExpression*) { return true; }
  virtual bool visit_computed_member(const ComputedMemberExpression*) { return true; }
  virtual bool visit_private_member(const PrivateMemberExpression*) { return true; }
  virtual bool visit_import_expression(const ImportExpression*) { return true; }
  // Called by the default `leave`.
  virtual void leave_function(const Function*) {}
  virtual void leave_arrow(const ArrowFunctionExpression*) {}
};

// The direct children of a node in textual order (absent optional children are skipped).
void append_children(const Node* node, std::vector<const Node*>& out);

}  // namespace js
