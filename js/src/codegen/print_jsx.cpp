// JSX is printed as JSX: names as written (components under their new names), attribute strings
// and text verbatim, since their bytes and whitespace are the content.
#include <vector>

#include "js/src/codegen/printer.h"

namespace js::codegen {

// Writes JSX elements, fragments and their children back out as JSX syntax. An element prints its
// tag name and attributes, then hands its children to the child printer, which calls back into the
// element and fragment printers for nested markup, so nesting depth becomes recursion depth.
// Embedded expressions go to print_expr between braces. No line is broken or indented between
// children, because added whitespace could become part of the text.
void Printer::print_jsx_name(const Node* n) {
  switch (n->kind) {
    case NodeKind::IdentifierReference: print_reference(n->as<IdentifierReference>()); return;
    case NodeKind::JSXIdentifier:
      mark(n);
      word(n->as<JSXIdentifier>()->name);
      return;
    case NodeKind::ThisExpression:
      mark(n);
      word("this");
      return;
    case NodeKind::JSXNamespacedName: {
      const auto* ns = n->as<JSXNamespacedName>();
      mark(n);
      word(ns->name_space->name);
      punct(":");
      word(ns->name->name);
      return;
    }
    case NodeKind::JSXMemberExpression: {
      // Member names nest to the left; walk the spine without recursion.
      std::vector<const JSXMemberExpression*> links;
      // For `<a.b.c>` the walk collects a.b.c, then a.b, and stops with cur at a. The loop after
      // it runs backwards over links, so .b is written before .c.
      const Node* cur = n;
      while (cur->kind == NodeKind::JSXMemberExpression) {
        links.push_back(cur->as<JSXMemberExpression>());
        mark(cur);
        cur = cur->as<JSXMemberExpression>()->object;
      }
      print_jsx_name(cur);
      for (std::size_t i = links.size(); i-- > 0;) {
        punct(".");
        mark(links[i]->property);
        word(links[i]->property->name);
      }
      return;
    }
    default: return;
  }
}

void Printer::print_jsx_element(const JSXElement* e) {
  mark(e);
  const JSXOpeningElement* open = e->opening;
  punct("<");
  print_jsx_name(open->name);
  for (const Node* a : open->attributes) {
    // This space is syntax, not layout: without it `<a b>` would become the tag `<ab>`.
    verbatim(" ");
    mark(a);
    if (a->kind == NodeKind::JSXSpreadAttribute) {
      punct("{");
      punct("...");
      print_expr(a->as<JSXSpreadAttribute>()->argument, Level::Assign);
      punct("}");
      continue;
    }
    const auto* attr = a->as<JSXAttribute>();
    print_jsx_name(attr->name);
    // An attribute without a value, as in `<input disabled>`, ends after its name, with no equals
    // sign.
    if (!attr->value) continue;
    punct("=");
    const Node* v = attr->value;
    switch (v->kind) {
      case NodeKind::StringLiteral:
        mark(v);
        // JSX attribute strings have no backslash escapes, so escaping the value as for a
        // JavaScript string could change it.
        verbatim(v->as<StringLiteral>()->raw);
        break;
      case NodeKind::JSXExpressionContainer: print_jsx_child(v); break;
      case NodeKind::JSXElement: print_jsx_element(v->as<JSXElement>()); break;
      case NodeKind::JSXFragment: print_jsx_fragment(v->as<JSXFragment>()); break;
      default: break;
    }
  }
  if (open->self_closing) {
    punct("/>");
    return;
  }
  punct(">");
  for (const Node* c : e->children) print_jsx_child(c);
  punct("</");
  if (e->closing) print_jsx_name(e->closing->name);
  punct(">");
}

void Printer::print_jsx_fragment(const JSXFragment* f) {
  mark(f);
  punct("<>");
  for (const Node* c : f->children) print_jsx_child(c);
  punct("</>");
}

void Printer::print_jsx_child(const Node* c) {
  switch (c->kind) {
    case NodeKind::JSXText:
      mark(c);
      verbatim(c->as<JSXText>()->raw);
      return;
    case NodeKind::JSXExpressionContainer: {
      mark(c);
      const Node* inner = c->as<JSXExpressionContainer>()->expression;
      punct("{");
      // A container that holds no expression, for instance only a comment, comes out as `{}`.
      if (inner->kind != NodeKind::JSXEmptyExpression) print_expr(inner, Level::Assign);
      punct("}");
      return;
    }
    case NodeKind::JSXSpreadChild:
      mark(c);
      punct("{");
      punct("...");
      print_expr(c->as<JSXSpreadChild>()->expression, Level::Assign);
      punct("}");
      return;
    case NodeKind::JSXElement: print_jsx_element(c->as<JSXElement>()); return;
    case NodeKind::JSXFragment: print_jsx_fragment(c->as<JSXFragment>()); return;
    default: return;
  }
}

}  // namespace js::codegen
