// JSX elements and fragments. Tags are read with the lexer's tag reading, children with its child
// reading, and `{...}` contents with the ordinary one.
#include <string>

#include "js/src/lexer/lexer.h"
#include "js/src/parser/parser.h"

namespace js::detail {

namespace {

// Builds JSX elements, fragments, attributes and children by switching between three ways of
// reading the same text. Inside a tag jsx_next_tag loads tok_, between tags the lexer's child
// reading returns text, `{` or `<`, and inside braces advance reads ordinary tokens. Elements and
// children call each other recursively, and the child loop hands the offset of a closing tag's `<`
// to its caller through closing_lt_. Since each reading splits text differently, a `>` or `}` that
// ends a region is checked while still current, and the next token is then fetched with the
// reading that suits what follows.
bool is_component_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.find('-') != std::string_view::npos) return false;
  // A lowercase ASCII first letter means a plain tag name such as `div`. Names such as `Foo` or
  // `_x` go on to the identifier test and count as references to a variable.
  if (name[0] >= 'a' && name[0] <= 'z') return false;
  return Lexer::is_identifier_text(name);
}

std::string jsx_name_text(std::string_view text, Node* name) { return std::string(text.substr(name->span.start, name->span.size())); }

}  // namespace

// `first` ":" name, in a tag or an attribute name; the current token is the colon.
JSXNamespacedName* Parser::parse_jsx_namespaced_name(const Token& first) {
  auto* ns = node<JSXIdentifier>(first.span());
  ns->name = first.value;
  // This overwrites tok_, so first must be a copy held by the caller and not a reference to tok_
  // itself.
  jsx_next_tag();
  if (!at(Tok::Identifier)) unexpected();
  auto* name = node<JSXIdentifier>(tok_.span());
  name->name = tok_.value;
  jsx_next_tag();
  auto* n = node<JSXNamespacedName>(Span{first.start, name->span.end});
  n->name_space = ns;
  n->name = name;
  return n;
}

// For `<>` the result is null with is_fragment set, and the `>` is left as the current token.
// Otherwise the current token on return is the one after the name.
Node* Parser::parse_jsx_element_name(bool& is_fragment) {
  is_fragment = false;
  if (at(Tok::Gt)) {
    is_fragment = true;
    return nullptr;
  }
  if (!at(Tok::Identifier)) unexpected();
  // The kind of node depends on the token after the name, so the first token is kept until `:`,
  // `.` or something else has been seen.
  Token first = tok_;
  jsx_next_tag();
  if (at(Tok::Colon)) return parse_jsx_namespaced_name(first);
  if (at(Tok::Dot)) {
    Node* object;
    if (first.value == "this") {
      object = node<ThisExpression>(first.span());
    } else {
      // Tag names may contain hyphens, but the parts of a member expression may not, so `<a-b.c>`
      // fails here and `<a.b-c>` fails in the loop below.
      if (first.value.find('-') != std::string_view::npos) fail(first.span(), "invalid JSX member expression");
      check_reference_name(first);
      auto* r = node<IdentifierReference>(first.span());
      r->name = first.value;
      object = r;
    }
    // The chain nests to the left: `a.b.c` becomes the member `c` of `a.b`, and each level's span
    // begins at the first name.
    while (at(Tok::Dot)) {
      jsx_next_tag();
      if (!at(Tok::Identifier) || tok_.value.find('-') != std::string_view::npos) unexpected();
      auto* prop = node<JSXIdentifier>(tok_.span());
      prop->name = tok_.value;
      jsx_next_tag();
      auto* m = node<JSXMemberExpression>(Span{first.start, prop->span.end});
      m->object = object;
      m->property = prop;
      object = m;
    }
    return object;
  }
  if (is_component_name(first.value)) {
    check_reference_name(first);
    auto* r = node<IdentifierReference>(first.span());
    r->name = first.value;
    return r;
  }
  auto* id = node<JSXIdentifier>(first.span());
  id->name = first.value;
  return id;
}

// Two nulls are equal and a null differs from a name. The second comparison drops blanks and line
// breaks, so `<a . b>` can be closed by `</a.b>`.
bool Parser::jsx_names_equal(Node* a, Node* b) {
  if (!a || !b) return a == b;
  return text_.substr(a->span.start, a->span.size()) == text_.substr(b->span.start, b->span.size()) ||
         [&] {
           // names are compared as written, ignoring nothing but the exact token texts
           std::string x, y;
           for (char c : text_.substr(a->span.start, a->span.size()))
             if (c != ' ' && c != '\t' && c != '\n' && c != '\r') x += c;
           for (char c : text_.substr(b->span.start, b->span.size()))
             if (c != ' ' && c != '\t' && c != '\n' && c != '\r') y += c;
           return x == y;
         }();
}

Node* Parser::parse_jsx_attribute_value() {
  // tok_ is the first token after "=" (tag reading)
  if (at(Tok::String)) {
    auto* s = node<StringLiteral>(tok_.span());
    s->value = tok_.value;
    s->raw = token_text(tok_);
    jsx_next_tag();
    return s;
  }
  if (at(Tok::LBrace)) {
    u32 s = tok_.start;
    // The contents of the braces are read as ordinary tokens. The closing `}` is then tested but
    // not consumed with advance, because the token after it has to be read as part of a tag, where
    // a name such as `data-x` is one token.
    advance();
    if (at(Tok::RBrace)) fail({s, tok_.end}, "a JSX attribute value must not be an empty expression");
    Expression* e = parse_assignment_in();
    if (!at(Tok::RBrace)) unexpected();
    auto* c = node<JSXExpressionContainer>(Span{s, tok_.end});
    c->expression = e;
    jsx_next_tag();
    return c;
  }
  if (at(Tok::Lt)) {
    u32 s = tok_.start;
    Expression* e = parse_jsx_element_or_fragment(s);  // ends with the lexer right after `>`
    // The nested element stops without reading ahead, so the next token of the outer tag has to be
    // loaded here to leave the same state as the other branches.
    jsx_next_tag();
    return e;
  }
  unexpected();
}

// tok_ is `<` (any reading). Parses one element or fragment; leaves the lexer right after its
// final `>` with prev_end_ there, without reading the next token.
Expression* Parser::parse_jsx_element_or_fragment(u32 start) {
  DepthGuard guard(*this);
  jsx_next_tag();
  bool is_fragment;
  Node* name = parse_jsx_element_name(is_fragment);
  if (is_fragment) {
    u32 open_end = tok_.end;
    // The `>` is not consumed in the usual way: prev_end_ is set by hand and the lexer placed
    // right after it, so that the child text starts with the very next character, blanks included.
    prev_end_ = tok_.end;
    lexer_.reset_to(tok_.end);
    std::size_t base = scratch_.size();
    parse_jsx_children();
    // tok_ is `/` of the closing tag (after `<`)
    u32 close_start = closing_lt_;
    jsx_next_tag();
    if (!at(Tok::Gt)) fail(tok_.span(), "expected closing tag `</>`");
    auto* f = arena_.make<JSXFragment>();
    f->kind = NodeKind::JSXFragment;
    f->opening = {start, open_end};
    f->children = take<Node>(base);
    f->closing = {close_start, tok_.end};
    prev_end_ = tok_.end;
    lexer_.reset_to(tok_.end);
    f->span = {start, tok_.end};
    return f;
  }
  std::size_t abase = scratch_.size();
  while (!at(Tok::Gt) && !at(Tok::Slash)) {
    u32 as = tok_.start;
    if (at(Tok::LBrace)) {
      // A brace among the attributes can only begin a spread, so `{...a}` is accepted and `{a}` is
      // refused.
      advance();
      if (!at(Tok::Ellipsis)) unexpected();
      advance();
      Expression* arg = parse_assignment_in();
      if (!at(Tok::RBrace)) unexpected();
      auto* sa = node<JSXSpreadAttribute>(Span{as, tok_.end});
      sa->argument = arg;
      scratch_.push_back(sa);
      jsx_next_tag();
      continue;
    }
    if (!at(Tok::Identifier)) unexpected();
    Token first = tok_;
    jsx_next_tag();
    Node* aname;
    if (at(Tok::Colon)) {
      aname = parse_jsx_namespaced_name(first);
    } else {
      auto* id = node<JSXIdentifier>(first.span());
      id->name = first.value;
      aname = id;
    }
    auto* attr = arena_.make<JSXAttribute>();
    attr->kind = NodeKind::JSXAttribute;
    attr->name = aname;
    // An attribute without `=`, such as `disabled`, gets no value node.
    if (at(Tok::Eq)) {
      jsx_next_tag();
      attr->value = parse_jsx_attribute_value();
    }
    attr->span = {as, prev_end_};
    scratch_.push_back(attr);
  }
  auto* opening = arena_.make<JSXOpeningElement>();
  opening->kind = NodeKind::JSXOpeningElement;
  opening->name = name;
  // Attributes leave scratch_ before the children are parsed, so the two lists cannot mix on the
  // shared stack.
  opening->attributes = take<Node>(abase);
  auto* el = arena_.make<JSXElement>();
  el->kind = NodeKind::JSXElement;
  el->opening = opening;
  // A self-closing element returns before any child is read, with no closing node, and its span
  // equals that of its opening tag.
  if (at(Tok::Slash)) {
    jsx_next_tag();
    if (!at(Tok::Gt)) unexpected();
    opening->self_closing = true;
    opening->span = {start, tok_.end};
    prev_end_ = tok_.end;
    lexer_.reset_to(tok_.end);
    el->span = opening->span;
    return el;
  }
  opening->span = {start, tok_.end};
  prev_end_ = tok_.end;
  lexer_.reset_to(tok_.end);
  std::size_t base = scratch_.size();
  parse_jsx_children();
  // closing_lt_ is shared with nested elements, which overwrite it. After the child loop returns
  // it holds the `<` of this element's own closing tag.
  u32 close_start = closing_lt_;
  jsx_next_tag();
  bool frag_close;
  // With `</>` there is no name, which counts as a mismatch for a named element, and the error
  // then points at the `>`.
  Node* close_name = at(Tok::Gt) ? nullptr : parse_jsx_element_name(frag_close);
  if (!close_name || !jsx_names_equal(name, close_name)) {
    Span at_span = close_name ? close_name->span : tok_.span();
    fail(at_span, "expected closing tag `</" + jsx_name_text(text_, name) + ">`");
  }
  if (!at(Tok::Gt)) unexpected();
  auto* closing = node<JSXClosingElement>(Span{close_start, tok_.end});
  closing->name = close_name;
  el->children = take<Node>(base);
  el->closing = closing;
  prev_end_ = tok_.end;
  lexer_.reset_to(tok_.end);
  el->span = {start, tok_.end};
  return el;
}

// Children up to a closing tag; returns with tok_ the `/` after its `<` (closing_lt_ set).
void Parser::parse_jsx_children() {
  for (;;) {
    Token t = lexer_.next_jsx_child();
    if (t.kind == Tok::Eof) fail({t.start, t.start}, "unexpected end of input: unterminated JSX element");
    if (t.kind == Tok::JSXText) {
      auto* x = node<JSXText>(t.span());
      x->raw = t.value;
      scratch_.push_back(x);
      continue;
    }
    if (t.kind == Tok::LBrace) {
      tok_ = t;
      advance();
      if (at(Tok::RBrace)) {
        auto* empty = node<JSXEmptyExpression>(Span{t.end, tok_.start});
        auto* c = node<JSXExpressionContainer>(Span{t.start, tok_.end});
        c->expression = empty;
        scratch_.push_back(c);
        // The `}` stays current and no ordinary token is read after it, so the next child reading
        // begins right behind the brace.
        continue;
      }
      if (at(Tok::Ellipsis)) {
        advance();
        Expression* e = parse_expression();
        if (!at(Tok::RBrace)) unexpected();
        auto* sc = node<JSXSpreadChild>(Span{t.start, tok_.end});
        sc->expression = e;
        scratch_.push_back(sc);
        continue;
      }
      bool saved = in_allowed_;
      // The braces delimit the expression, so `in` is allowed even if the element stands in the
      // head of a for loop.
      in_allowed_ = true;
      Expression* e = parse_expression();
      in_allowed_ = saved;
      if (!at(Tok::RBrace)) unexpected();
      auto* c = node<JSXExpressionContainer>(Span{t.start, tok_.end});
      c->expression = e;
      scratch_.push_back(c);
      continue;
    }
    // `<`: a child element or the closing tag
    tok_ = t;
    // Telling `</` from `<a` takes one more token. The state is saved so that, for a child
    // element, the lexer can go back to just after `<` and the recursive call can read the name
    // itself.
    Lexer::State s = lexer_.save();
    Token next = lexer_.next_jsx_tag();
    if (next.kind == Tok::Slash) {
      // tok_ moves on to the `/`, so the offset of the `<` is kept for the span of the closing tag
      // or fragment.
      closing_lt_ = t.start;
      tok_ = next;
      prev_end_ = next.end;
      return;
    }
    lexer_.restore(s);
    scratch_.push_back(parse_jsx_element_or_fragment(t.start));
  }
}

}  // namespace js::detail
