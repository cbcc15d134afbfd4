/*
 * Hands the child fields of one node to a callback, chosen by a switch on the node's kind; null
 * fields are skipped, and so are a few that only repeat a neighbour. The callback gets a reference
 * to the field itself, so it can read the child or put another node in its place. Only direct
 * children are handed out: a pass over a whole tree has to call for_each_child_slot again for each
 * child. Two macros local to this header do the null checks, one for single fields and one for
 * lists.
 */
#pragma once
// The child slots of every node kind, in textual order: the one list that the read-only visitor,
// the compressor and any other pass walk by.
#include "js/ast.h"

namespace js::detail {

// Views a field of a concrete node type as a plain Node*, still referring to the same storage, so
// an assignment through it changes the parent. The pointer value is not adjusted, so the Node part
// must sit at the very start of T. Nothing checks that a node stored this way fits the field's
// declared type; that is up to the callback.
template <class T>
inline Node*& as_slot(T*& p) {
  return reinterpret_cast<Node*&>(p);
}

// Evaluates its argument twice, so pass a plain field and nothing with side effects. The do/while
// wrapper makes it one statement, which the unbraced ifs below depend on. It calls visit_slot_ by
// name and so works only inside for_each_child_slot.
#define JS_SLOT(field) \
  do {                 \
    if (field) visit_slot_(::js::detail::as_slot(field)); \
  } while (0)
// Binds each item by reference, so the callback can replace entries in the list. The loop fixes
// its begin and end before the first call, so the callback must not resize the list. Null entries
// are passed over without notice: a callback that counts its calls does not get list indexes.
#define JS_LIST(list)                                 \
  do {                                                \
    for (auto& item_ : list)                          \
      if (item_) visit_slot_(::js::detail::as_slot(item_));     \
  } while (0)

template <class F>
void for_each_child_slot(Node* n, F&& visit_slot_) {
  // Each case must cast to the type that belongs to its kind, since the fields are read through
  // that cast. A kind with children also has a case in child_slots, which keeps its own switch, so
  // a new kind or field has to be added in both places.
  switch (n->kind) {
    case NodeKind::Program: {
      auto p = n->as<Program>();
      JS_SLOT(p->hashbang);
      JS_LIST(p->directives);
      JS_LIST(p->body);
      break;
    }
    case NodeKind::Directive: JS_SLOT(n->as<Directive>()->expression); break;
    case NodeKind::BlockStatement: JS_LIST(n->as<BlockStatement>()->body); break;
    case NodeKind::ExpressionStatement: JS_SLOT(n->as<ExpressionStatement>()->expression); break;
    // The braces give the local its own scope; without them a jump to a later case would cross its
    // initialization, which C++ does not allow.
    case NodeKind::IfStatement: {
      auto s = n->as<IfStatement>();
      JS_SLOT(s->test); JS_SLOT(s->consequent); JS_SLOT(s->alternate);
      break;
    }
    // Order of the text, not of execution: update comes before body although it runs after it. Any
    // of the three header parts may be missing, as in for (;;), and then simply yields no call.
    case NodeKind::ForStatement: {
      auto s = n->as<ForStatement>();
      JS_SLOT(s->init); JS_SLOT(s->test); JS_SLOT(s->update); JS_SLOT(s->body);
      break;
    }
    case NodeKind::ForInStatement: {
      auto s = n->as<ForInStatement>();
      JS_SLOT(s->left); JS_SLOT(s->right); JS_SLOT(s->body);
      break;
    }
    case NodeKind::ForOfStatement: {
      auto s = n->as<ForOfStatement>();
      JS_SLOT(s->left); JS_SLOT(s->right); JS_SLOT(s->body);
      break;
    }
    case NodeKind::WhileStatement: {
      auto s = n->as<WhileStatement>();
      JS_SLOT(s->test); JS_SLOT(s->body);
      break;
    }
    // The body comes before the test, the reverse of the while statement, because that is how the
    // two stand in the source.
    case NodeKind::DoWhileStatement: {
      auto s = n->as<DoWhileStatement>();
      JS_SLOT(s->body); JS_SLOT(s->test);
      break;
    }
    // Labels are handed out like other children, here and for continue and labeled statements. A
    // callback that cares whether a name is a label or a variable has to look at the parent's
    // kind.
    case NodeKind::BreakStatement: JS_SLOT(n->as<BreakStatement>()->label); break;
    case NodeKind::ContinueStatement: JS_SLOT(n->as<ContinueStatement>()->label); break;
    case NodeKind::ReturnStatement: JS_SLOT(n->as<ReturnStatement>()->argument); break;
    case NodeKind::WithStatement: {
      auto s = n->as<WithStatement>();
      JS_SLOT(s->object); JS_SLOT(s->body);
      break;
    }
    case NodeKind::SwitchStatement: {
      auto s = n->as<SwitchStatement>();
      JS_SLOT(s->discriminant); JS_LIST(s->cases);
      break;
    }
    // A default clause has no test, so its first call may already be a statement of the clause.
    case NodeKind::SwitchCase: {
      auto c = n->as<SwitchCase>();
      JS_SLOT(c->test); JS_LIST(c->consequent);
      break;
    }
    case NodeKind::LabeledStatement: {
      auto s = n->as<LabeledStatement>();
      JS_SLOT(s->label); JS_SLOT(s->body);
      break;
    }
    case NodeKind::ThrowStatement: JS_SLOT(n->as<ThrowStatement>()->argument); break;
    // Either the handler or the finalizer may be absent. The calls do not say which field a slot
    // came from, so a callback that needs to know must compare with the parent's fields.
    case NodeKind::TryStatement: {
      auto s = n->as<TryStatement>();
      JS_SLOT(s->block); JS_SLOT(s->handler); JS_SLOT(s->finalizer);
      break;
    }
    case NodeKind::CatchClause: {
      auto c = n->as<CatchClause>();
      JS_SLOT(c->param); JS_SLOT(c->body);
      break;
    }
    case NodeKind::VariableDeclaration: JS_LIST(n->as<VariableDeclaration>()->declarations); break;
    // The name comes before its initializer, although the initializer's value must exist before
    // the name is bound.
    case NodeKind::VariableDeclarator: {
      auto d = n->as<VariableDeclarator>();
      JS_SLOT(d->id); JS_SLOT(d->init);
      break;
    }
    case NodeKind::Function: {
      auto f = n->as<Function>();
      JS_SLOT(f->id); JS_SLOT(f->params); JS_SLOT(f->body);
      break;
    }
    case NodeKind::Class: {
      auto c = n->as<Class>();
      JS_SLOT(c->id); JS_SLOT(c->super_class); JS_SLOT(c->body);
      break;
    }
    case NodeKind::ImportDeclaration: {
      auto d = n->as<ImportDeclaration>();
      JS_LIST(d->specifiers); JS_SLOT(d->source); JS_LIST(d->attributes);
      break;
    }
    case NodeKind::ImportSpecifier: {
      // For import { a as b } the spans differ and the calls are a, then b; for import { a } only
      // local is handed out. The null test has to come first because the comparison reads the span
      // of imported, and it also takes local to be non-null.
      auto s = n->as<ImportSpecifier>();
      // Without "as" both slots hold nodes of one span; the binding is the one that matters.
      if (s->imported && s->imported->span != s->local->span) JS_SLOT(s->imported);
      JS_SLOT(s->local);
      break;
    }
    case NodeKind::ImportDefaultSpecifier: JS_SLOT(n->as<ImportDefaultSpecifier>()->local); break;
    case NodeKind::ImportNamespaceSpecifier: JS_SLOT(n->as<ImportNamespaceSpecifier>()->local); break;
    case NodeKind::ImportAttribute: {
      auto a = n->as<ImportAttribute>();
      JS_SLOT(a->key); JS_SLOT(a->value);
      break;
    }
    case NodeKind::ExportNamedDeclaration: {
      auto d = n->as<ExportNamedDeclaration>();
      JS_SLOT(d->declaration); JS_LIST(d->specifiers); JS_SLOT(d->source); JS_LIST(d->attributes);
      break;
    }
    // A specifier without a rename can keep one node in both fields. Comparing the pointers tells
    // that case from export { a as b }, where each field has its own node.
    case NodeKind::ExportSpecifier: {
      auto s = n->as<ExportSpecifier>();
      JS_SLOT(s->local);
      if (s->exported != s->local) JS_SLOT(s->exported);
      break;
    }
    case NodeKind::ExportDefaultDeclaration: JS_SLOT(n->as<ExportDefaultDeclaration>()->declaration); break;
    case NodeKind::ExportAllDeclaration: {
      auto d = n->as<ExportAllDeclaration>();
      JS_SLOT(d->exported); JS_SLOT(d->source); JS_LIST(d->attributes);
      break;
    }
    case NodeKind::FormalParameters: {
      auto p = n->as<FormalParameters>();
      JS_LIST(p->items); JS_SLOT(p->rest);
      break;
    }
    case NodeKind::FunctionBody: {
      auto b = n->as<FunctionBody>();
      JS_LIST(b->directives); JS_LIST(b->statements);
      break;
    }
    case NodeKind::ArrowFunctionExpression: {
      auto a = n->as<ArrowFunctionExpression>();
      JS_SLOT(a->params); JS_SLOT(a->body);
      break;
    }
    case NodeKind::ClassBody: JS_LIST(n->as<ClassBody>()->elements); break;
    // The key is handed out whether it is a plain name or a computed expression; telling them
    // apart is left to the callback.
    case NodeKind::MethodDefinition: {
      auto m = n->as<MethodDefinition>();
      JS_SLOT(m->key); JS_SLOT(m->value);
      break;
    }
    case NodeKind::PropertyDefinition: {
      auto p = n->as<PropertyDefinition>();
      JS_SLOT(p->key); JS_SLOT(p->value);
      break;
    }
    case NodeKind::StaticBlock: JS_LIST(n->as<StaticBlock>()->body); break;
    case NodeKind::ObjectPattern: {
      auto p = n->as<ObjectPattern>();
      JS_LIST(p->properties); JS_SLOT(p->rest);
      break;
    }
    // In { a: b } the key and the value are separate text and both are handed out. In the
    // shorthand { a } they are the same text, so only the value is, which is the side that binds
    // the name.
    case NodeKind::BindingProperty: {
      auto p = n->as<BindingProperty>();
      if (!p->shorthand) JS_SLOT(p->key);
      JS_SLOT(p->value);
      break;
    }
    case NodeKind::ArrayPattern: {
      auto p = n->as<ArrayPattern>();
      JS_LIST(p->elements); JS_SLOT(p->rest);
      break;
    }
    case NodeKind::AssignmentPattern: {
      auto p = n->as<AssignmentPattern>();
      JS_SLOT(p->left); JS_SLOT(p->right);
      break;
    }
    case NodeKind::RestElement: JS_SLOT(n->as<RestElement>()->argument); break;
    case NodeKind::ObjectAssignmentTarget: {
      auto t = n->as<ObjectAssignmentTarget>();
      JS_LIST(t->properties); JS_SLOT(t->rest);
      break;
    }
    // This form has a binding and an optional default, as in ({ a = 1 } = o); the next case has a
    // key and a separate target, as in ({ a: b } = o).
    case NodeKind::AssignmentTargetPropertyIdentifier: {
      auto p = n->as<AssignmentTargetPropertyIdentifier>();
      JS_SLOT(p->binding); JS_SLOT(p->init);
      break;
    }
    case NodeKind::AssignmentTargetPropertyProperty: {
      auto p = n->as<AssignmentTargetPropertyProperty>();
      JS_SLOT(p->key); JS_SLOT(p->target);
      break;
    }
    case NodeKind::ArrayAssignmentTarget: {
      auto t = n->as<ArrayAssignmentTarget>();
      JS_LIST(t->elements); JS_SLOT(t->rest);
      break;
    }
    case NodeKind::AssignmentTargetWithDefault: {
      auto t = n->as<AssignmentTargetWithDefault>();
      JS_SLOT(t->target); JS_SLOT(t->init);
      break;
    }
    case NodeKind::AssignmentTargetRest: JS_SLOT(n->as<AssignmentTargetRest>()->target); break;
    case NodeKind::TemplateLiteral: {
      // Quasis and expressions interleave in the text.
      auto t = n->as<TemplateLiteral>();
      // With quasis q0, q1 and one expression e0 the calls are q0, e0, q1. The bound check is
      // needed because a template has one quasi more than it has expressions, so the last round
      // has none to read.
      for (size_t i = 0; i < t->quasis.size(); ++i) {
        JS_SLOT(t->quasis[i]);
        if (i < t->expressions.size()) JS_SLOT(t->expressions[i]);
      }
      break;
    }
    case NodeKind::TaggedTemplateExpression: {
      auto t = n->as<TaggedTemplateExpression>();
      JS_SLOT(t->tag); JS_SLOT(t->quasi);
      break;
    }
    // Both words of new.target or import.meta are handed out, although neither is a variable.
    case NodeKind::MetaProperty: {
      auto m = n->as<MetaProperty>();
      JS_SLOT(m->meta); JS_SLOT(m->property);
      break;
    }
    case NodeKind::ArrayExpression: JS_LIST(n->as<ArrayExpression>()->elements); break;
    case NodeKind::SpreadElement: JS_SLOT(n->as<SpreadElement>()->argument); break;
    case NodeKind::ObjectExpression: JS_LIST(n->as<ObjectExpression>()->properties); break;
    // Same rule as for a binding property: a shorthand { a } hands out only the value, so a pass
    // that rewrites names does not meet the same text twice.
    case NodeKind::ObjectProperty: {
      auto p = n->as<ObjectProperty>();
      if (!p->shorthand) JS_SLOT(p->key);
      JS_SLOT(p->value);
      break;
    }
    case NodeKind::UnaryExpression: JS_SLOT(n->as<UnaryExpression>()->argument); break;
    case NodeKind::UpdateExpression: JS_SLOT(n->as<UpdateExpression>()->argument); break;
    case NodeKind::BinaryExpression: {
      auto b = n->as<BinaryExpression>();
      JS_SLOT(b->left); JS_SLOT(b->right);
      break;
    }
    case NodeKind::PrivateInExpression: {
      auto b = n->as<PrivateInExpression>();
      JS_SLOT(b->left); JS_SLOT(b->right);
      break;
    }
    case NodeKind::LogicalExpression: {
      auto b = n->as<LogicalExpression>();
      JS_SLOT(b->left); JS_SLOT(b->right);
      break;
    }
    case NodeKind::ConditionalExpression: {
      auto c = n->as<ConditionalExpression>();
      JS_SLOT(c->test); JS_SLOT(c->consequent); JS_SLOT(c->alternate);
      break;
    }
    case NodeKind::AssignmentExpression: {
      auto a = n->as<AssignmentExpression>();
      JS_SLOT(a->target); JS_SLOT(a->value);
      break;
    }
    case NodeKind::SequenceExpression: JS_LIST(n->as<SequenceExpression>()->expressions); break;
    case NodeKind::ParenthesizedExpression: JS_SLOT(n->as<ParenthesizedExpression>()->expression); break;
    case NodeKind::AwaitExpression: JS_SLOT(n->as<AwaitExpression>()->argument); break;
    case NodeKind::YieldExpression: JS_SLOT(n->as<YieldExpression>()->argument); break;
    case NodeKind::CallExpression: {
      auto c = n->as<CallExpression>();
      JS_SLOT(c->callee); JS_LIST(c->arguments);
      break;
    }
    case NodeKind::NewExpression: {
      auto c = n->as<NewExpression>();
      JS_SLOT(c->callee); JS_LIST(c->arguments);
      break;
    }
    // The property name is a slot as well, though in a.b only a is evaluated as an expression. In
    // the computed form that follows, both parts are.
    case NodeKind::StaticMemberExpression: {
      auto m = n->as<StaticMemberExpression>();
      JS_SLOT(m->object); JS_SLOT(m->property);
      break;
    }
    case NodeKind::ComputedMemberExpression: {
      auto m = n->as<ComputedMemberExpression>();
      JS_SLOT(m->object); JS_SLOT(m->expression);
      break;
    }
    case NodeKind::PrivateMemberExpression: {
      auto m = n->as<PrivateMemberExpression>();
      JS_SLOT(m->object); JS_SLOT(m->field);
      break;
    }
    case NodeKind::ChainExpression: JS_SLOT(n->as<ChainExpression>()->expression); break;
    case NodeKind::ImportExpression: {
      auto i = n->as<ImportExpression>();
      JS_SLOT(i->source); JS_SLOT(i->options);
      break;
    }
    // The closing tag comes last, after the children, and is skipped when null, as an element like
    // <a/> has none.
    case NodeKind::JSXElement: {
      auto e = n->as<JSXElement>();
      JS_SLOT(e->opening); JS_LIST(e->children); JS_SLOT(e->closing);
      break;
    }
    case NodeKind::JSXOpeningElement: {
      auto e = n->as<JSXOpeningElement>();
      JS_SLOT(e->name); JS_LIST(e->attributes);
      break;
    }
    case NodeKind::JSXClosingElement: JS_SLOT(n->as<JSXClosingElement>()->name); break;
    case NodeKind::JSXFragment: JS_LIST(n->as<JSXFragment>()->children); break;
    case NodeKind::JSXNamespacedName: {
      auto j = n->as<JSXNamespacedName>();
      JS_SLOT(j->name_space); JS_SLOT(j->name);
      break;
    }
    case NodeKind::JSXMemberExpression: {
      auto j = n->as<JSXMemberExpression>();
      JS_SLOT(j->object); JS_SLOT(j->property);
      break;
    }
    case NodeKind::JSXAttribute: {
      auto a = n->as<JSXAttribute>();
      JS_SLOT(a->name); JS_SLOT(a->value);
      break;
    }
    case NodeKind::JSXSpreadAttribute: JS_SLOT(n->as<JSXSpreadAttribute>()->argument); break;
    case NodeKind::JSXExpressionContainer: JS_SLOT(n->as<JSXExpressionContainer>()->expression); break;
    case NodeKind::JSXSpreadChild: JS_SLOT(n->as<JSXSpreadChild>()->expression); break;
    // An unlisted kind lands here without any error, so a node with children but no case would
    // have its subtree left out.
    default: break;  // leaves: identifiers, literals, this, super, empty, debugger, JSX text ...
  }
}

#undef JS_SLOT
#undef JS_LIST

}  // namespace js::detail
