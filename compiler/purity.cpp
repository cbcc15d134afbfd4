// The predicates are conjunctions over sub-expressions. Operands go onto one work list, so
// arbitrarily long operator chains cost no stack; only the lists inside an expression (arguments,
// template parts, sequences) and computed keys are judged by a call of their own, which nests as
// deep as the expression does.
#include "compiler/purity.h"

#include <vector>

namespace compiler {

using namespace js;

namespace {

// Pushes what must also be pure for `n` to be; false when `n` itself is impure.
bool expand(const Node* n, std::vector<const Node*>& todo) {
  // A kind missing from this switch reaches the default and counts as impure, so new syntax is
  // kept until someone lists it. Returning true is only half a verdict: whatever was pushed onto
  // the work list still has to pass.
  switch (n->kind) {
    case NodeKind::BooleanLiteral:
    case NodeKind::NullLiteral:
    case NodeKind::NumericLiteral:
    case NodeKind::BigIntLiteral:
    case NodeKind::RegExpLiteral:
    case NodeKind::StringLiteral:
    case NodeKind::IdentifierReference:
    case NodeKind::ThisExpression:
    // Creating a function does not run its body, so the body is not examined.
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::Function: return true;
    // import.meta passes; the other meta property, new.target, does not.
    case NodeKind::MetaProperty: return n->as<MetaProperty>()->meta->name == "import";
    case NodeKind::TemplateLiteral: return all_expressions_pure(n->as<TemplateLiteral>()->expressions);
    case NodeKind::ArrayExpression:
      for (auto* e : n->as<ArrayExpression>()->elements) {
        // A null element is a hole, as in [1,,2], and evaluates nothing.
        if (!e) continue;
        // Spreading runs the operand's iterator, which may be user code.
        if (e->kind == NodeKind::SpreadElement) return false;
        todo.push_back(e);
      }
      return true;
    case NodeKind::ObjectExpression:
      for (auto* p : n->as<ObjectExpression>()->properties) {
        auto* prop = p->try_as<ObjectProperty>();
        if (!prop || !property_key_pure(prop->key, prop->computed)) return false;  // or a spread
        todo.push_back(prop->value);
      }
      return true;
    case NodeKind::Class: return is_pure_class(n->as<Class>());
    case NodeKind::BinaryExpression:
      todo.push_back(n->as<BinaryExpression>()->left), todo.push_back(n->as<BinaryExpression>()->right);
      return true;
    case NodeKind::LogicalExpression:
      todo.push_back(n->as<LogicalExpression>()->left), todo.push_back(n->as<LogicalExpression>()->right);
      return true;
    case NodeKind::ConditionalExpression: {
      auto c = n->as<ConditionalExpression>();
      // Both branches must be pure, since the test is never evaluated to learn which one would
      // run.
      todo.push_back(c->test), todo.push_back(c->consequent), todo.push_back(c->alternate);
      return true;
    }
    case NodeKind::ParenthesizedExpression: todo.push_back(n->as<ParenthesizedExpression>()->expression); return true;
    case NodeKind::SequenceExpression: return all_expressions_pure(n->as<SequenceExpression>()->expressions);
    case NodeKind::UnaryExpression:
      // Deleting changes an object even when its operand is harmless; the other unary operators
      // are judged by their operand alone.
      if (n->as<UnaryExpression>()->op == UnaryOp::Delete) return false;
      todo.push_back(n->as<UnaryExpression>()->argument);
      return true;
    case NodeKind::CallExpression:
    case NodeKind::NewExpression: {
      // The annotation vouches for the call itself, so the callee is not examined. It does not
      // cover the arguments: an annotated f(g()) is still impure when g() has no annotation of its
      // own.
      bool pure = n->kind == NodeKind::CallExpression ? n->as<CallExpression>()->pure : n->as<NewExpression>()->pure;
      auto args = n->kind == NodeKind::CallExpression ? n->as<CallExpression>()->arguments : n->as<NewExpression>()->arguments;
      return pure && arguments_pure(args);
    }
    default: return false;
  }
}

}  // namespace

bool is_pure_expression(const Node* expression) {
  // For a + b() the first round pops the sum and pushes both operands; b() is popped next and,
  // unannotated, ends the search with false. The order of visits does not affect the answer,
  // because every operand has to pass.
  std::vector<const Node*> todo{expression};
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    // A null node counts as pure.
    if (n && !expand(n, todo)) return false;
  }
  return true;
}

bool is_pure_class(const Class* cls) {
  // The superclass expression is evaluated when the class is defined, unlike the method bodies,
  // which are not looked at.
  if (cls->super_class && !is_pure_expression(cls->super_class)) return false;
  for (auto* el : cls->body->elements) {
    if (auto* m = el->try_as<MethodDefinition>()) {
      if (!property_key_pure(m->key, m->computed)) return false;
    } else if (auto* p = el->try_as<PropertyDefinition>()) {
      // Computed keys are evaluated once at class definition, for instance fields as well as
      // static ones.
      if (!property_key_pure(p->key, p->computed)) return false;
      // An instance initializer waits for construction, while a static one runs with the
      // definition: x = f() passes and static x = f() does not.
      if (p->is_static && p->value && !is_pure_expression(p->value)) return false;
    } else {
      return false;  // static blocks
    }
  }
  return true;
}

bool property_key_pure(const Node* key, bool computed) { return !computed || is_pure_expression(key); }

bool all_expressions_pure(List<Node*> expressions) {
  for (auto* e : expressions)
    if (!is_pure_expression(e)) return false;
  return true;
}

bool arguments_pure(List<Node*> arguments) {
  // Entries are dereferenced without a null test, so argument lists must have no holes, unlike
  // array elements.
  for (auto* a : arguments)
    if (a->kind == NodeKind::SpreadElement) return false;
  return all_expressions_pure(arguments);
}

bool declarators_pure(List<VariableDeclarator*> declarators) {
  for (auto* d : declarators) {
    // A destructuring pattern reads properties or iterates its value, which can run getters and
    // iterators, so only plain names pass.
    if (d->id->kind != NodeKind::BindingIdentifier) return false;
    // A declarator without an initializer, as in let x, has nothing to evaluate.
    if (d->init && !is_pure_expression(d->init)) return false;
  }
  return true;
}

}  // namespace compiler
