#pragma once
// Traversal of the syntax tree in source order (callee before arguments, object before key, left
// before right, test before branches, a loop's head before its body, JSX opening name, attributes,
// children, closing name). The walk keeps its own stack, so no tree shape can overflow the
// machine stack, long left-associative chains included.
#include <vector>

#include "js/ast.h"

namespace js {

// Read-only: enter(node) before the node's children, leave(node) after them. Returning false from
// enter skips the children (leave is still called). Switch on node.kind for per-kind work.
class Visit {
 public:
  virtual ~Visit() = default;
  virtual bool enter(const Node& node) { return true; }
  virtual void leave(const Node& node) {}

  void walk(const Node* root);
};

// Mutating: the hooks receive the slot holding the node and may replace it (with a node that fits
// the slot's role). enter may replace the node before its children are walked; leave after.
class VisitMut {
 public:
  virtual ~VisitMut() = default;
  virtual bool enter(Node*& slot) { return true; }
  virtual void leave(Node*& slot) {}

  void walk(Node*& root);
};

// Appends the slots of n's direct children, in source order (absent children are skipped).
void child_slots(Node* n, std::vector<Node**>& out);

}  // namespace js
