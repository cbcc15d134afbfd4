// Child enumeration per node kind and the iterative walks over it.
#include "js/visit.h"

#include <algorithm>
#include <cstdint>

namespace js {

namespace {

// Stores the address of the field, not the child, so the walk reads the pointer again when it gets
// there and sees a replacement made in the meantime. The cast leaves the pointer as it is, which
// requires Node to be at the start of T.
template <class T>
void add(std::vector<Node**>& out, T*& field) {
  if (field) out.push_back(reinterpret_cast<Node**>(&field));
}
// The list is taken by value, yet the addresses of its items are used after the call returns. That
// relies on List being a handle to storage held elsewhere; with a list that copies its items the
// addresses would dangle.
template <class T>
void add(std::vector<Node**>& out, List<T*> items) {
  for (T*& x : items)
    if (x) out.push_back(reinterpret_cast<Node**>(&x));
}

}  // namespace

// Appends to out and does not clear it: run passes its own stack, which already holds pending
// slots. The slots are gathered before any child is visited, so null checks and comparisons made
// here see the node as it is at this moment. The order is that of the source text, and run depends
// on that for the order of its visits.
void child_slots(Node* n, std::vector<Node**>& out) {
  switch (n->kind) {
    case NodeKind::Program: {
      auto* p = n->as<Program>();
      add(out, p->hashbang);
      add(out, p->directives);
      add(out, p->body);
      break;
    }
    case NodeKind::Directive: add(out, n->as<Directive>()->expression); break;
    case NodeKind::BlockStatement: add(out, n->as<BlockStatement>()->body); break;
    case NodeKind::ExpressionStatement: add(out, n->as<ExpressionStatement>()->expression); break;
    case NodeKind::IfStatement: {
      auto* s = n->as<IfStatement>();
      add(out, s->test);
      add(out, s->consequent);
      add(out, s->alternate);
      break;
    }
    // Up to four slots, fewer when header parts are missing, as in for (;;). Handlers meet update
    // before body, so the order of visits must not be taken for the order of execution.
    case NodeKind::ForStatement: {
      auto* s = n->as<ForStatement>();
      add(out, s->init);
      add(out, s->test);
      add(out, s->update);
      add(out, s->body);
      break;
    }
    case NodeKind::ForInStatement: {
      auto* s = n->as<ForInStatement>();
      add(out, s->left);
      add(out, s->right);
      add(out, s->body);
      break;
    }
    case NodeKind::ForOfStatement: {
      auto* s = n->as<ForOfStatement>();
      add(out, s->left);
      add(out, s->right);
      add(out, s->body);
      break;
    }
    case NodeKind::WhileStatement: {
      auto* s = n->as<WhileStatement>();
      add(out, s->test);
      add(out, s->body);
      break;
    }
    // The test follows the body here, as in the text, so handlers see the body first.
    case NodeKind::DoWhileStatement: {
      auto* s = n->as<DoWhileStatement>();
      add(out, s->body);
      add(out, s->test);
      break;
    }
    case NodeKind::BreakStatement: add(out, n->as<BreakStatement>()->label); break;
    case NodeKind::ContinueStatement: add(out, n->as<ContinueStatement>()->label); break;
    case NodeKind::ReturnStatement: add(out, n->as<ReturnStatement>()->argument); break;
    case NodeKind::WithStatement: {
      auto* s = n->as<WithStatement>();
      add(out, s->object);
      add(out, s->body);
      break;
    }
    case NodeKind::SwitchStatement: {
      auto* s = n->as<SwitchStatement>();
      add(out, s->discriminant);
      add(out, s->cases);
      break;
    }
    case NodeKind::SwitchCase: {
      auto* s = n->as<SwitchCase>();
      add(out, s->test);
      add(out, s->consequent);
      break;
    }
    case NodeKind::LabeledStatement: {
      auto* s = n->as<LabeledStatement>();
      add(out, s->label);
      add(out, s->body);
      break;
    }
    case NodeKind::ThrowStatement: add(out, n->as<ThrowStatement>()->argument); break;
    case NodeKind::TryStatement: {
      auto* s = n->as<TryStatement>();
      add(out, s->block);
      add(out, s->handler);
      add(out, s->finalizer);
      break;
    }
    case NodeKind::CatchClause: {
      auto* s = n->as<CatchClause>();
      add(out, s->param);
      add(out, s->body);
      break;
    }
    case NodeKind::VariableDeclaration: add(out, n->as<VariableDeclaration>()->declarations); break;
    // Handlers reach the bound name before the initializer. One that tracks when a variable gets
    // its value should act in leave of the declarator, when both parts are done.
    case NodeKind::VariableDeclarator: {
      auto* d = n->as<VariableDeclarator>();
      add(out, d->id);
      add(out, d->init);
      break;
    }
    case NodeKind::Function: {
      auto* f = n->as<Function>();
      add(out, f->id);
      add(out, f->params);
      add(out, f->body);
      break;
    }
    case NodeKind::Class: {
      auto* c = n->as<Class>();
      add(out, c->id);
      add(out, c->super_class);
      add(out, c->body);
      break;
    }
    case NodeKind::ImportDeclaration: {
      auto* d = n->as<ImportDeclaration>();
      add(out, d->specifiers);
      add(out, d->source);
      add(out, d->attributes);
      break;
    }
    // Both slots are listed without comparing spans, so a handler may be entered for imported and
    // for local even where they cover the same text. for_each_child_slot leaves imported out in
    // that case.
    case NodeKind::ImportSpecifier: {
      auto* s = n->as<ImportSpecifier>();
      add(out, s->imported);
      add(out, s->local);
      break;
    }
    case NodeKind::ImportDefaultSpecifier: add(out, n->as<ImportDefaultSpecifier>()->local); break;
    case NodeKind::ImportNamespaceSpecifier: add(out, n->as<ImportNamespaceSpecifier>()->local); break;
    case NodeKind::ImportAttribute: {
      auto* a = n->as<ImportAttribute>();
      add(out, a->key);
      add(out, a->value);
      break;
    }
    case NodeKind::ExportNamedDeclaration: {
      auto* d = n->as<ExportNamedDeclaration>();
      add(out, d->declaration);
      add(out, d->specifiers);
      add(out, d->source);
      add(out, d->attributes);
      break;
    }
    case NodeKind::ExportSpecifier: {
      auto* s = n->as<ExportSpecifier>();
      add(out, s->local);
      // Both fields can point to one node. Listing it twice would enter and leave that node twice,
      // so the pointers are compared first.
      if (s->exported != s->local) add(out, s->exported);
      break;
    }
    case NodeKind::ExportDefaultDeclaration: add(out, n->as<ExportDefaultDeclaration>()->declaration); break;
    case NodeKind::ExportAllDeclaration: {
      auto* d = n->as<ExportAllDeclaration>();
      add(out, d->exported);
      add(out, d->source);
      add(out, d->attributes);
      break;
    }
    case NodeKind::FormalParameters: {
      auto* p = n->as<FormalParameters>();
      add(out, p->items);
      add(out, p->rest);
      break;
    }
    case NodeKind::FunctionBody: {
      auto* b = n->as<FunctionBody>();
      add(out, b->directives);
      add(out, b->statements);
      break;
    }
    case NodeKind::ArrowFunctionExpression: {
      auto* a = n->as<ArrowFunctionExpression>();
      add(out, a->params);
      add(out, a->body);
      break;
    }
    case NodeKind::ClassBody: add(out, n->as<ClassBody>()->elements); break;
    case NodeKind::MethodDefinition: {
      auto* m = n->as<MethodDefinition>();
      add(out, m->key);
      add(out, m->value);
      break;
    }
    case NodeKind::PropertyDefinition: {
      auto* p = n->as<PropertyDefinition>();
      add(out, p->key);
      add(out, p->value);
      break;
    }
    case NodeKind::StaticBlock: add(out, n->as<StaticBlock>()->body); break;
    case NodeKind::ObjectPattern: {
      auto* p = n->as<ObjectPattern>();
      add(out, p->properties);
      add(out, p->rest);
      break;
    }
    // The key is listed for shorthand properties as well, unlike in for_each_child_slot. A handler
    // that must not count { a } twice has to check the parent's shorthand flag itself.
    case NodeKind::BindingProperty: {
      auto* p = n->as<BindingProperty>();
      add(out, p->key);
      add(out, p->value);
      break;
    }
    case NodeKind::ArrayPattern: {
      auto* p = n->as<ArrayPattern>();
      add(out, p->elements);
      add(out, p->rest);
      break;
    }
    case NodeKind::AssignmentPattern: {
      auto* p = n->as<AssignmentPattern>();
      add(out, p->left);
      add(out, p->right);
      break;
    }
    case NodeKind::RestElement: add(out, n->as<RestElement>()->argument); break;
    // The rest target is a field of its own, not the last item of the list, and is added after the
    // properties because it ends the pattern in the text.
    case NodeKind::ObjectAssignmentTarget: {
      auto* t = n->as<ObjectAssignmentTarget>();
      add(out, t->properties);
      add(out, t->rest);
      break;
    }
    case NodeKind::AssignmentTargetPropertyIdentifier: {
      auto* t = n->as<AssignmentTargetPropertyIdentifier>();
      add(out, t->binding);
      add(out, t->init);
      break;
    }
    case NodeKind::AssignmentTargetPropertyProperty: {
      auto* t = n->as<AssignmentTargetPropertyProperty>();
      add(out, t->key);
      add(out, t->target);
      break;
    }
    case NodeKind::ArrayAssignmentTarget: {
      auto* t = n->as<ArrayAssignmentTarget>();
      add(out, t->elements);
      add(out, t->rest);
      break;
    }
    case NodeKind::AssignmentTargetWithDefault: {
      auto* t = n->as<AssignmentTargetWithDefault>();
      add(out, t->target);
      add(out, t->init);
      break;
    }
    case NodeKind::AssignmentTargetRest: add(out, n->as<AssignmentTargetRest>()->target); break;
    case NodeKind::TemplateLiteral: {
      auto* t = n->as<TemplateLiteral>();
      // Alternates quasis and expressions: two quasis and one expression give quasi 0, expression
      // 0, quasi 1. In the last round i equals the number of expressions, and the check keeps it
      // from reading past the end.
      for (std::size_t i = 0; i < t->quasis.size(); ++i) {
        add(out, t->quasis[i]);
        if (i < t->expressions.size()) add(out, t->expressions[i]);
      }
      break;
    }
    case NodeKind::TaggedTemplateExpression: {
      auto* t = n->as<TaggedTemplateExpression>();
      add(out, t->tag);
      add(out, t->quasi);
      break;
    }
    case NodeKind::MetaProperty: {
      auto* m = n->as<MetaProperty>();
      add(out, m->meta);
      add(out, m->property);
      break;
    }
    case NodeKind::ArrayExpression: add(out, n->as<ArrayExpression>()->elements); break;
    case NodeKind::SpreadElement: add(out, n->as<SpreadElement>()->argument); break;
    case NodeKind::ObjectExpression: add(out, n->as<ObjectExpression>()->properties); break;
    // As with binding properties, key and value are both listed, shorthand or not.
    case NodeKind::ObjectProperty: {
      auto* p = n->as<ObjectProperty>();
      add(out, p->key);
      add(out, p->value);
      break;
    }
    case NodeKind::UnaryExpression: add(out, n->as<UnaryExpression>()->argument); break;
    case NodeKind::UpdateExpression: add(out, n->as<UpdateExpression>()->argument); break;
    case NodeKind::BinaryExpression: {
      auto* b = n->as<BinaryExpression>();
      add(out, b->left);
      add(out, b->right);
      break;
    }
    case NodeKind::PrivateInExpression: {
      auto* b = n->as<PrivateInExpression>();
      add(out, b->left);
      add(out, b->right);
      break;
    }
    case NodeKind::LogicalExpression: {
      auto* b = n->as<LogicalExpression>();
      add(out, b->left);
      add(out, b->right);
      break;
    }
    case NodeKind::ConditionalExpression: {
      auto* c = n->as<ConditionalExpression>();
      add(out, c->test);
      add(out, c->consequent);
      add(out, c->alternate);
      break;
    }
    // The target comes first because it stands on the left, even though the value has to be
    // computed before it is stored there.
    case NodeKind::AssignmentExpression: {
      auto* a = n->as<AssignmentExpression>();
      add(out, a->target);
      add(out, a->value);
      break;
    }
    case NodeKind::SequenceExpression: add(out, n->as<SequenceExpression>()->expressions); break;
    case NodeKind::ParenthesizedExpression: add(out, n->as<ParenthesizedExpression>()->expression); break;
    case NodeKind::AwaitExpression: add(out, n->as<AwaitExpression>()->argument); break;
    case NodeKind::YieldExpression: add(out, n->as<YieldExpression>()->argument); break;
    case NodeKind::CallExpression: {
      auto* c = n->as<CallExpression>();
      add(out, c->callee);
      add(out, c->arguments);
      break;
    }
    case NodeKind::NewExpression: {
      auto* c = n->as<NewExpression>();
      add(out, c->callee);
      add(out, c->arguments);
      break;
    }
    // The property name is visited like the object. A handler looking for variable uses must tell
    // the b of a.b from a real reference.
    case NodeKind::StaticMemberExpression: {
      auto* m = n->as<StaticMemberExpression>();
      add(out, m->object);
      add(out, m->property);
      break;
    }
    case NodeKind::ComputedMemberExpression: {
      auto* m = n->as<ComputedMemberExpression>();
      add(out, m->object);
      add(out, m->expression);
      break;
    }
    case NodeKind::PrivateMemberExpression: {
      auto* m = n->as<PrivateMemberExpression>();
      add(out, m->object);
      add(out, m->field);
      break;
    }
    case NodeKind::ChainExpression: add(out, n->as<ChainExpression>()->expression); break;
    case NodeKind::ImportExpression: {
      auto* i = n->as<ImportExpression>();
      add(out, i->source);
      add(out, i->options);
      break;
    }
    // The children lie between the two tags, so handlers see the opening tag, the whole content
    // and then the closing tag, if there is one.
    case NodeKind::JSXElement: {
      auto* e = n->as<JSXElement>();
      add(out, e->opening);
      add(out, e->children);
      add(out, e->closing);
      break;
    }
    case NodeKind::JSXOpeningElement: {
      auto* e = n->as<JSXOpeningElement>();
      add(out, e->name);
      add(out, e->attributes);
      break;
    }
    case NodeKind::JSXClosingElement: add(out, n->as<JSXClosingElement>()->name); break;
    case NodeKind::JSXFragment: add(out, n->as<JSXFragment>()->children); break;
    case NodeKind::JSXNamespacedName: {
      auto* x = n->as<JSXNamespacedName>();
      add(out, x->name_space);
      add(out, x->name);
      break;
    }
    case NodeKind::JSXMemberExpression: {
      auto* x = n->as<JSXMemberExpression>();
      add(out, x->object);
      add(out, x->property);
      break;
    }
    case NodeKind::JSXAttribute: {
      auto* x = n->as<JSXAttribute>();
      add(out, x->name);
      add(out, x->value);
      break;
    }
    case NodeKind::JSXSpreadAttribute: add(out, n->as<JSXSpreadAttribute>()->argument); break;
    case NodeKind::JSXExpressionContainer: add(out, n->as<JSXExpressionContainer>()->expression); break;
    case NodeKind::JSXSpreadChild: add(out, n->as<JSXSpreadChild>()->expression); break;
    // A kind that has children but no case ends up here, and the walk then passes over its subtree
    // without any sign of it.
    default:  // leaves: identifiers, literals, this, super, empty and debugger statements, JSX text ...
      break;
  }
}

namespace {

// The stack holds slots; a slot whose children are done comes back tagged in its low bit (slots
// are pointer-aligned) for leave. Children are appended straight onto the stack and reversed in
// place, so that they come off in source order.
template <class Enter, class Leave>
void run(Node** root, Enter&& enter, Leave&& leave) {
  // An explicit stack keeps deeply nested input from exhausting the call stack. For A with
  // children B and C: A is popped and entered, then tagged A, C and B are pushed. B comes off
  // first and is entered and left, then C, and at last the tagged A is left.
  std::vector<Node**> stack;
  stack.reserve(256);
  stack.push_back(root);
  while (!stack.empty()) {
    Node** slot = stack.back();
    stack.pop_back();
    auto bits = reinterpret_cast<std::uintptr_t>(slot);
    if (bits & 1) {
      // The tag must be cleared before the address is used. The slot is not checked for null again
      // here; that is left to the callback.
      leave(reinterpret_cast<Node**>(bits & ~std::uintptr_t(1)));
      continue;
    }
    // Covers a null root, and a child that was present when its parent was expanded but has been
    // cleared since by another handler.
    if (!*slot) continue;
    // The handler may put another node into the slot. Everything below reads the slot again, so
    // the walk goes on into the children of the replacement, which is not entered itself.
    bool go = enter(slot);
    if (!*slot) continue;  // enter removed the node
    // Goes below the children on the stack, so it comes off after all of them. It is pushed before
    // the test of go, so a node whose children are skipped still gets its leave; a removed node
    // gets neither leave nor children.
    stack.push_back(reinterpret_cast<Node**>(bits | 1));
    if (!go) continue;
    // Marks where this node's children begin, so that the reversal leaves the pending slots
    // underneath alone.
    std::size_t base = stack.size();
    // The addresses point into the node and its lists and stay on the stack until popped. Handlers
    // must therefore not free or move that storage while siblings are waiting. If an ancestor is
    // replaced meanwhile, the waiting slots still lead into the old one.
    child_slots(*slot, stack);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
  }
}

}  // namespace

void Visit::walk(const Node* root) {
  // run needs a slot to start from, so the root is copied into a local. The cast is there because
  // child_slots takes a non-const node. Handlers are given the node and not its slot, and a null
  // root makes the walk end at once.
  Node* r = const_cast<Node*>(root);
  run(&r, [&](Node** s) { return enter(**s); }, [&](Node** s) { leave(**s); });
}

void VisitMut::walk(Node*& root) {
  // Starts from the caller's own pointer, so replacing or removing the root shows up in the
  // caller's variable. Handlers are given the pointer held in the slot.
  run(&root, [&](Node** s) { return enter(*s); }, [&](Node** s) {
    // A handler that ran below this node may have cleared its slot after it was entered, so the
    // slot is checked again. What leave receives is the node now in the slot, which need not be
    // the one that enter saw.
    if (*s) leave(*s);
  });
}

}  // namespace js
