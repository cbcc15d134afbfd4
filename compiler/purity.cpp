// The predicates are conjunctions over sub-expressions, so one work list replaces recursion and
// arbitrarily long operator chains cost no stack.
#include "compiler/purity.h"

#include <vector>

namespace compiler {

using namespace js;

namespace {

// Pushes what must also be pure for `n` to be; false when `n` itself is impure.
bool expand(const Node* n, std::vector<const Node*>& todo) {
  switch (n->kind) {
    case NodeKind::BooleanLiteral:
    case NodeKind::NullLiteral:
    case NodeKind::NumericLiteral:
    case NodeKind::BigIntLiteral:
    case NodeKind::RegExpLiteral:
    case NodeKind::StringLiteral:
    case NodeKind::IdentifierReference:
    case NodeKind::ThisExpression:
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::Function: return true;
    case NodeKind::MetaProperty: return n->as<MetaProperty>()->meta->name == "import";
    case NodeKind::TemplateLiteral:
      for (auto* e : n->as<TemplateLiteral>()->expressions) todo.push_back(e);
      return true;
    case NodeKind::ArrayExpression:
      for (auto* e : n->as<ArrayExpression>()->elements) {
        if (!e) continue;
        if (e->kind == NodeKind::SpreadElement) return false;
        todo.push_back(e);
      }
      return true;
    case NodeKind::ObjectExpression:
      for (auto* p : n->as<ObjectExpression>()->properties) {
        auto* prop = p->try_as<ObjectProperty>();
        if (!prop) return false;  // spread
        if (prop->computed) todo.push_back(prop->key);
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
      todo.push_back(c->test), todo.push_back(c->consequent), todo.push_back(c->alternate);
      return true;
    }
    case NodeKind::ParenthesizedExpression: todo.push_back(n->as<ParenthesizedExpression>()->expression); return true;
    case NodeKind::SequenceExpression:
      for (auto* e : n->as<SequenceExpression>()->expressions) todo.push_back(e);
      return true;
    case NodeKind::UnaryExpression:
      if (n->as<UnaryExpression>()->op == UnaryOp::Delete) return false;
      todo.push_back(n->as<UnaryExpression>()->argument);
      return true;
    case NodeKind::CallExpression:
    case NodeKind::NewExpression: {
      bool pure = n->kind == NodeKind::CallExpression ? n->as<CallExpression>()->pure : n->as<NewExpression>()->pure;
      if (!pure) return false;
      auto args = n->kind == NodeKind::CallExpression ? n->as<CallExpression>()->arguments : n->as<NewExpression>()->arguments;
      for (auto* a : args) {
        if (a->kind == NodeKind::SpreadElement) return false;
        todo.push_back(a);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

bool is_pure_expression(const Node* expression) {
  std::vector<const Node*> todo{expression};
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    if (n && !expand(n, todo)) return false;
  }
  return true;
}

bool is_pure_class(const Class* cls) {
  if (cls->super_class && !is_pure_expression(cls->super_class)) return false;
  for (auto* el : cls->body->elements) {
    if (auto* m = el->try_as<MethodDefinition>()) {
      if (m->computed && !is_pure_expression(m->key)) return false;
    } else if (auto* p = el->try_as<PropertyDefinition>()) {
      if (p->computed && !is_pure_expression(p->key)) return false;
      if (p->is_static && p->value && !is_pure_expression(p->value)) return false;
    } else {
      return false;  // static blocks
    }
  }
  return true;
}

bool declarators_pure(List<VariableDeclarator*> declarators) {
  for (auto* d : declarators) {
    if (d->id->kind != NodeKind::BindingIdentifier) return false;
    if (d->init && !is_pure_expression(d->init)) return false;
  }
  return true;
}

}  // namespace compiler
