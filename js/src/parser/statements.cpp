// Statements and declarations.
#include <algorithm>
#include <string>

#include "js/src/parser/parser.h"

namespace js::detail {

// In sloppy code `let` can also be a variable name, so the next token decides. A line break
// between them makes no difference.
bool Parser::is_let_declaration() {
  // `let` starts a declaration when an identifier, `[` or `{` follows
  if (!at_kw(Kw::Let)) return false;
  Token next = peek();
  if (next.kind == Tok::LBracket || next.kind == Tok::LBrace) return true;
  // `let in o` and `let instanceof C` use `let` as a name. An escaped spelling is no operator, so
  // it counts as the name being declared and is left to the binding rules.
  if (next.kind == Tok::Identifier)
    return (next.flags & kEscaped) || (next.kw != Kw::In && next.kw != Kw::Instanceof);
  return false;
}

bool Parser::is_async_function_start() {
  if (!at_kw(Kw::Async)) return false;
  Token next = peek();
  // With a line break after `async`, it is an expression statement of its own and the function is
  // a separate declaration.
  return next.is(Kw::Function) && !next.nl();
}

// Handles the declarations that are legal only in a statement list; the rest goes to
// parse_statement(), which reports these same declarations as misplaced.
Statement* Parser::parse_statement_list_item() {
  u32 start = tok_.start;
  // An escaped keyword cannot start a declaration and is passed on.
  if (at(Tok::Identifier) && !(tok_.flags & kEscaped)) {
    switch (tok_.kw) {
      case Kw::Function: {
        // Functions and classes don't pass through parse_statement() here, so their nesting level
        // is counted on the spot.
        DepthGuard guard(*this);
        return parse_function(start, false, FunctionKind::Declaration, true);
      }
      case Kw::Class: {
        DepthGuard guard(*this);
        return parse_class(start, ClassKind::Declaration, true);
      }
      case Kw::Const:
        advance();
        return parse_variable_statement(VariableKind::Const, start);
      case Kw::Let:
        if (is_let_declaration()) {
          advance();
          return parse_variable_statement(VariableKind::Let, start);
        }
        break;
      case Kw::Async:
        if (is_async_function_start()) {
          DepthGuard guard(*this);
          advance();
          return parse_function(start, true, FunctionKind::Declaration, true);
        }
        break;
      case Kw::Import: {
        Token next = peek();
        // `import(` and `import.` begin expressions and fall through.
        if (next.kind != Tok::LParen && next.kind != Tok::Dot) {
          if (goal_ != Goal::Module) fail(tok_.span(), "`import` declarations are only valid in modules");
          // depth_ is zero only while no guard is active, so a DepthGuard placed around the
          // top-level statement list would make every import and export fail.
          if (ctx_.function_depth > 0 || depth_ > 0)
            fail(tok_.span(), "`import` declarations may only appear at the top level");
          return parse_import_declaration();
        }
        break;
      }
      case Kw::Export:
        if (goal_ != Goal::Module) fail(tok_.span(), "`export` declarations are only valid in modules");
        if (ctx_.function_depth > 0 || depth_ > 0)
          fail(tok_.span(), "`export` declarations may only appear at the top level");
        return parse_export_declaration();
      case Kw::Using: {
        Token next = peek();
        // `using` remains a usable name: `using in o`, or `using` with the next name on another
        // line, is not taken for a declaration.
        if (next.kind == Tok::Identifier && !next.nl() && next.kw != Kw::In && next.kw != Kw::Instanceof &&
            next.kw != Kw::Of)
          fail(tok_.span(), "`using` declarations are not supported");
        break;
      }
      default:
        break;
    }
  }
  return parse_statement(false);
}

Statement* Parser::parse_variable_statement(VariableKind kind, u32 start) {
  VariableDeclaration* d = parse_variable_declaration(kind, start, false);
  consume_semicolon();
  // The declaration was closed before the semicolon was read; this stretches its span over it.
  d->span.end = prev_end_;
  return d;
}

// Reads the declarators after the keyword, which the caller has consumed; start is the keyword's
// offset. in_for permits a missing initializer when `in` or `of` follows, since the loop then
// supplies the value.
VariableDeclaration* Parser::parse_variable_declaration(VariableKind kind, u32 start, bool in_for) {
  std::size_t base = scratch_.size();
  for (;;) {
    u32 ds = tok_.start;
    BindingPattern* id = parse_binding_target();
    // Only let and const are checked, as `let` is a legal name for a sloppy `var`.
    if (kind != VariableKind::Var) check_lexical_name(id);
    auto* d = arena_.make<VariableDeclarator>();
    d->kind = NodeKind::VariableDeclarator;
    d->id = id;
    if (eat(Tok::Eq)) {
      // In a for head in_allowed_ is false, so the initializer of `for (var i = 0 in o)` stops
      // before `in`.
      d->init = parse_assignment();
    } else if (!in_for || !(at_kw(Kw::In) || at_kw(Kw::Of))) {
      // `const a;` fails here, and `let [a];` on the next line; `let a;` passes.
      if (kind == VariableKind::Const) fail(id->span, "missing initializer in const declaration");
      if (!id->is<BindingIdentifier>()) fail(id->span, "missing initializer in destructuring declaration");
    }
    d->span = {ds, prev_end_};
    scratch_.push_back(d);
    if (!eat(Tok::Comma)) break;
  }
  auto* decl = node<VariableDeclaration>(start);
  decl->declaration_kind = kind;
  decl->declarations = take<VariableDeclarator>(base);
  return decl;
}

Statement* Parser::parse_block() {
  u32 start = tok_.start;
  DepthGuard guard(*this);
  auto* b = arena_.make<BlockStatement>();
  b->kind = NodeKind::BlockStatement;
  // The body is read before the span is set, because its end is not known until the closing brace
  // is consumed.
  b->body = parse_block_body();
  b->span = {start, prev_end_};
  return b;
}

List<Statement*> Parser::parse_block_body() {
  expect(Tok::LBrace);
  std::size_t base = scratch_.size();
  while (!at(Tok::RBrace)) {
    // At the end of the text no brace can follow, so the loop must stop with an error.
    if (at(Tok::Eof)) unexpected();
    scratch_.push_back(parse_statement_list_item());
  }
  advance();
  return take<Statement>(base);
}

// Labels whose statement chain ends at this loop make `continue label` valid.
void Parser::mark_loop_labels(u32 loop_start) {
  // In `a: b: for (;;) x;` the loop starts at 6. Label b has body_start 6, is marked and moves cur
  // to 3; label a has body_start 3 and is marked too.
  u32 cur = loop_start;
  for (std::size_t i = labels_.size(); i-- > label_base_;) {
    // In `a: { for (;;) {} }` the body of a starts at the brace, not at the loop, so a stays
    // unmarked and `continue a` is refused.
    if (labels_[i].body_start != cur) break;
    labels_[i].loop = true;
    cur = labels_[i].label_start;
  }
}

// The body of a loop, `if` or `with` may not be a labelled function declaration.
static void reject_labelled_function(Statement* s) {
  // Follows labels to the innermost body, so `a: b: function f() {}` is caught too.
  Statement* x = s;
  while (auto* l = x->try_as<LabeledStatement>()) x = l->body;
  if (x != s && x->is<Function>()) fail(x->span, "a labelled function cannot be the body of a loop, `if` or `with`");
}

// The counter covers the body alone, not the loop's head, and goes back down afterwards so that
// nested loops balance.
Statement* Parser::parse_loop_body() {
  ++iteration_;
  Statement* body = parse_statement(false);
  --iteration_;
  reject_labelled_function(body);
  return body;
}

// Reads a statement where declarations are not allowed, such as a loop body or an if branch. Cases
// that end in fail() need no break, because it throws.
Statement* Parser::parse_statement(bool labelled_function_ok) {
  if (at(Tok::LBrace)) return parse_block();  // counted once, by the block
  DepthGuard guard(*this);
  u32 start = tok_.start;
  switch (tok_.kind) {
    case Tok::Semicolon: {
      advance();
      return node<EmptyStatement>(start);
    }
    case Tok::At:
      fail(tok_.span(), "decorators are not supported");
    case Tok::Identifier:
      // An escaped word is not a keyword here, so it is read as an expression or label.
      if (tok_.flags & kEscaped) break;
      switch (tok_.kw) {
        case Kw::Var:
          advance();
          return parse_variable_statement(VariableKind::Var, start);
        case Kw::If: return parse_if();
        case Kw::For: return parse_for();
        case Kw::While: return parse_while();
        case Kw::Do: return parse_do_while();
        case Kw::Return: return parse_return();
        case Kw::Break: return parse_break_continue(true);
        case Kw::Continue: return parse_break_continue(false);
        case Kw::Switch: return parse_switch();
        case Kw::Throw: return parse_throw();
        case Kw::Try: return parse_try();
        case Kw::With: return parse_with();
        case Kw::Debugger: {
          advance();
          consume_semicolon();
          return node<DebuggerStatement>(start);
        }
        case Kw::Function:
          if (labelled_function_ok && !ctx_.strict) {
            Function* f = parse_function(start, false, FunctionKind::Declaration, true);
            // Whether it is a generator is known only after the function has been read, so the
            // check comes late.
            if (f->generator) fail(f->span, "generator declarations cannot be labelled or conditional");
            return f;
          }
          fail(tok_.span(), "functions can only be declared at the top level or inside a block");
        case Kw::Class:
          fail(tok_.span(), "classes can only be declared at the top level or inside a block");
        case Kw::Const:
          fail(tok_.span(), "lexical declarations can only appear at the top level or inside a block");
        case Kw::Let: {
          Token next = peek();
          // `let [` is refused even where `let` could be a variable being indexed. Any other `let`
          // is read as a name.
          if (next.kind == Tok::LBracket)
            fail(tok_.span(), "lexical declarations can only appear at the top level or inside a block");
          break;
        }
        case Kw::Async:
          if (is_async_function_start())
            fail(tok_.span(), "functions can only be declared at the top level or inside a block");
          break;
        case Kw::Import: {
          Token next = peek();
          // `import(x)` and `import.meta` remain legal as expressions in a nested statement.
          if (next.kind != Tok::LParen && next.kind != Tok::Dot)
            fail(tok_.span(), goal_ == Goal::Module ? "`import` declarations may only appear at the top level"
                                                    : "`import` declarations are only valid in modules");
          break;
        }
        case Kw::Export:
          fail(tok_.span(), goal_ == Goal::Module ? "`export` declarations may only appear at the top level"
                                                  : "`export` declarations are only valid in modules");
        default:
          break;
      }
      break;
    default:
      break;
  }
  return parse_expression_or_labeled();
}

// A label can't be told from an expression until the colon appears, so the text is read as an
// expression first. The span comparison makes sure that it was just the one identifier token.
Statement* Parser::parse_expression_or_labeled() {
  u32 start = tok_.start;
  Token first = tok_;
  Expression* e = parse_expression();
  if (at(Tok::Colon) && e->is<IdentifierReference>() && e->span == first.span() && first.kind == Tok::Identifier) {
    advance();
    std::string_view name = e->as<IdentifierReference>()->name;
    // Only enclosing labels of the same function are on the stack, so `a: x; a: y;` is fine while
    // `a: a: x;` fails.
    for (std::size_t i = label_base_; i < labels_.size(); ++i)
      if (labels_[i].name == name) fail(e->span, "label `" + std::string(name) + "` has already been declared");
    auto* label = node<LabelIdentifier>(e->span);
    label->name = name;
    // Counts from the function's outermost label: in `a: b: x;` a gets 0 and b gets 1, and
    // flags.label_depth becomes at least 2.
    label->depth = static_cast<u32>(labels_.size() - label_base_);
    flags.label_depth = std::max(flags.label_depth, label->depth + 1);
    // Pushed after the colon is consumed, so tok_.start is the body's first token, the offset a
    // loop passes to mark_loop_labels().
    labels_.push_back({name, false, start, tok_.start});
    Statement* body = parse_statement(true);
    labels_.pop_back();
    auto* l = node<LabeledStatement>(start);
    l->label = label;
    l->body = body;
    return l;
  }
  consume_semicolon();
  auto* s = node<ExpressionStatement>(start);
  s->expression = e;
  return s;
}

// An else-if chain is a list, not nesting: its links are read in a loop, without a stack frame or
// a depth level each, and the nodes are built innermost first once the chain has ended.
Statement* Parser::parse_if() {
  auto branch = [&]() -> Statement* {
    if (at_kw(Kw::Function) && !ctx_.strict) {
      // Annex B: a plain function declaration as an if branch
      u32 s = tok_.start;
      // This path bypasses parse_statement(), so the level is counted here.
      DepthGuard guard(*this);
      Function* f = parse_function(s, false, FunctionKind::Declaration, true);
      if (f->generator) fail(f->span, "generator declarations cannot be labelled or conditional");
      return f;
    }
    Statement* st = parse_statement(false);
    reject_labelled_function(st);
    return st;
  };
  // The stack is shared: an `if` inside a branch adds its links above this base and removes them
  // before returning.
  const std::size_t base = if_chain_.size();
  Statement* alternate = nullptr;
  for (;;) {
    IfLink link{tok_.start, nullptr, nullptr};
    advance();
    expect(Tok::LParen);
    link.test = parse_expression();
    expect(Tok::RParen);
    link.consequent = branch();
    // Pushed after the branch is complete, so the links of this chain stay next to each other.
    if_chain_.push_back(link);
    if (!at_kw(Kw::Else)) break;
    advance();
    // The token is now the next `if`, which the loop takes as the start of another link.
    if (at_kw(Kw::If)) continue;
    alternate = branch();
    break;
  }
  // For `if (a) x; else if (b) y; else z;` alternate begins as z. The link for b takes it and
  // becomes the alternate, then the link for a takes that. All links end at the same prev_end_,
  // where the chain ends.
  for (std::size_t i = if_chain_.size(); i-- > base;) {
    auto* s = node<IfStatement>(if_chain_[i].start);
    s->test = if_chain_[i].test;
    s->consequent = if_chain_[i].consequent;
    s->alternate = alternate;
    alternate = s;
  }
  if_chain_.resize(base);
  // By now this is the outermost `if`, not an else branch.
  return alternate;
}

Statement* Parser::parse_for() {
  u32 start = tok_.start;
  // Done before the keyword is consumed and before the body is read, so the offset matches the
  // label's body_start and `continue` finds the label marked.
  mark_loop_labels(start);
  advance();
  bool is_await = false;
  if (at_kw(Kw::Await)) {
    if (!ctx_.await_expr || ctx_.in_static_block) fail(tok_.span(), "`for await` is only valid in async functions and modules");
    is_await = true;
    advance();
    if (ctx_.function_depth == 0) flags.has_top_level_await = true;
  }
  expect(Tok::LParen);
  Node* init = nullptr;
  bool saved_in = in_allowed_;
  // Keeps `in` from being swallowed as an operator: `for (a in b)` must stop after a.
  in_allowed_ = false;
  u32 init_start = tok_.start;
  bool init_is_decl = false;
  bool init_is_let_identifier = false;
  bool init_is_async_identifier = false;
  // Remembers which cover errors were pending before the head, so that only those from the head
  // are judged here.
  std::size_t cover_base = cover_.size();
  if (at(Tok::Semicolon)) {
    // no init
  } else if (at_kw(Kw::Var) || at_kw(Kw::Const) || (at_kw(Kw::Let) && is_let_declaration())) {
    VariableKind kind = at_kw(Kw::Var) ? VariableKind::Var : at_kw(Kw::Const) ? VariableKind::Const : VariableKind::Let;
    advance();
    init = parse_variable_declaration(kind, init_start, true);
    init_is_decl = true;
  } else {
    // Set for heads such as `let.a`, where `let` turned out to be a name. They are legal in plain
    // and for-in loops but not before `of`.
    init_is_let_identifier = at_kw(Kw::Let);
    init_is_async_identifier = at_kw(Kw::Async) && !(tok_.flags & kEscaped);
    Token first = tok_;
    cover_base = cover_.size();
    // Cover errors are deferred: `{a = 1}` is valid if `of` or `in` follows and wrong if a
    // semicolon does.
    init = parse_assignment(true);
    if (at(Tok::Comma)) {
      std::size_t base = scratch_.size();
      scratch_.push_back(init);
      while (eat(Tok::Comma)) scratch_.push_back(parse_assignment(true));
      auto* seq = node<SequenceExpression>(first.start);
      seq->expressions = take<Expression>(base);
      init = seq;
    }
    // Narrowed to the lone word: `for (async of x)` is refused, while `for (async.y of x)` is
    // allowed.
    init_is_async_identifier = init_is_async_identifier && init->is<IdentifierReference>() && init->span == first.span();
  }
  // Restored before the rest of the head is read, where `in` is an ordinary operator again.
  in_allowed_ = saved_in;
  bool is_of = at_kw(Kw::Of);
  bool is_in = at_kw(Kw::In);
  // `for await` exists only in the `of` form.
  if (is_await && !is_of) unexpected();
  if (init && (is_of || is_in)) {
    Node* left;
    if (init_is_decl) {
      auto* decl = init->as<VariableDeclaration>();
      // `for (var a, b of c)` fails here, as each turn yields a single value.
      if (decl->declarations.size() != 1)
        fail(decl->span, std::string("only one variable can be declared in the head of a for-") + (is_of ? "of" : "in") + " loop");
      VariableDeclarator* d = decl->declarations[0];
      if (d->init) {
        // The one tolerated initializer is the sloppy `for (var i = 0 in o)`, with a plain name
        // and `var`.
        bool annex_b = is_in && !ctx_.strict && decl->declaration_kind == VariableKind::Var && d->id->is<BindingIdentifier>();
        if (!annex_b)
          fail(d->span, std::string("a for-") + (is_of ? "of" : "in") + " loop variable cannot have an initializer");
      }
      left = decl;
    } else {
      if (is_of && init_is_let_identifier) fail(init->span, "the left side of a for-of loop may not start with `let`");
      if (is_of && init_is_async_identifier && !is_await)
        fail(init->span, "the left side of a for-of loop may not be `async`");
      Node* target;
      // Only an unparenthesised literal becomes a pattern; anything else must be a name or member.
      if (init->is<ArrayExpression>() || init->is<ObjectExpression>()) target = to_assignment_target(init, true);
      else target = to_simple_target(init, false);
      left = target;
      // Comes after the conversion, which has claimed the defaults that belong to the pattern.
      // What is still pending is an error.
      check_cover(cover_base);
    }
    advance();
    // After `of` a single assignment expression is allowed, so `for (a of b, c)` fails at the
    // comma; after `in` a comma list is legal.
    Expression* right = is_of ? parse_assignment_in() : parse_expression();
    expect(Tok::RParen);
    Statement* body = parse_loop_body();
    if (is_of) {
      auto* f = node<ForOfStatement>(start);
      f->is_await = is_await;
      f->left = left;
      f->right = right;
      f->body = body;
      return f;
    }
    auto* f = node<ForInStatement>(start);
    f->left = left;
    f->right = right;
    f->body = body;
    return f;
  }
  if (!init_is_decl && init) {
    // a plain expression init: cover grammar leftovers are errors
    check_cover(cover_base);
  }
  expect(Tok::Semicolon);
  // An empty test or update is stored as null, so `for (;;)` has none of the three parts.
  Expression* test = at(Tok::Semicolon) ? nullptr : parse_expression();
  expect(Tok::Semicolon);
  Expression* update = at(Tok::RParen) ? nullptr : parse_expression();
  expect(Tok::RParen);
  Statement* body = parse_loop_body();
  auto* f = node<ForStatement>(start);
  f->init = init;
  f->test = test;
  f->update = update;
  f->body = body;
  return f;
}

Statement* Parser::parse_while() {
  u32 start = tok_.start;
  // Must come before the body, or a `continue` with this loop's label would be refused.
  mark_loop_labels(start);
  advance();
  expect(Tok::LParen);
  Expression* test = parse_expression();
  expect(Tok::RParen);
  Statement* body = parse_loop_body();
  auto* w = node<WhileStatement>(start);
  w->test = test;
  w->body = body;
  return w;
}

Statement* Parser::parse_do_while() {
  u32 start = tok_.start;
  mark_loop_labels(start);
  advance();
  // The condition after the body is outside the loop count.
  Statement* body = parse_loop_body();
  expect_kw(Kw::While);
  expect(Tok::LParen);
  Expression* test = parse_expression();
  expect(Tok::RParen);
  // The semicolon is optional even without a line break, as in `do x; while (y) z;`, so
  // consume_semicolon() would be too strict.
  eat(Tok::Semicolon);
  auto* d = node<DoWhileStatement>(start);
  d->body = body;
  d->test = test;
  return d;
}

Statement* Parser::parse_return() {
  u32 start = tok_.start;
  if (!ctx_.in_function) fail(tok_.span(), "`return` is only valid inside functions");
  advance();
  Expression* arg = nullptr;
  // A line break ends the statement: `return` followed by x on the next line returns nothing, and
  // x becomes its own statement.
  if (!at(Tok::Semicolon) && !at(Tok::RBrace) && !at(Tok::Eof) && !tok_.nl()) arg = parse_expression();
  consume_semicolon();
  auto* r = node<ReturnStatement>(start);
  r->argument = arg;
  return r;
}

Statement* Parser::parse_break_continue(bool is_break) {
  u32 start = tok_.start;
  // Kept so that an error about a missing loop points at the keyword rather than the token after
  // it.
  Token kw = tok_;
  advance();
  LabelIdentifier* label = nullptr;
  // A label must stand on the same line. An unescaped reserved word is not taken as a label, so it
  // is left for consume_semicolon() to judge.
  if (at(Tok::Identifier) && !tok_.nl() && !(tok_.kw != Kw::None && is_reserved_always(tok_.kw) && !(tok_.flags & kEscaped))) {
    std::string_view name = tok_.value;
    // The stack size serves as "not found", as no entry has that index.
    std::size_t found = labels_.size();
    for (std::size_t i = labels_.size(); i-- > label_base_;) {
      if (labels_[i].name == name) {
        // `a: { continue a; }` fails, whereas `break a` is valid there, since a block can be left
        // but not repeated.
        if (!is_break && !labels_[i].loop) fail(tok_.span(), "`continue` must refer to a label of a loop");
        found = i;
        break;
      }
    }
    if (found == labels_.size()) fail(tok_.span(), "undefined label `" + std::string(name) + "`");
    label = node<LabelIdentifier>(tok_.span());
    label->name = name;
    // Gives the same number as the label's own declaration: with a base of 3 and the label at
    // index 4, both get depth 1.
    label->depth = static_cast<u32>(found - label_base_);
    advance();
  } else if (is_break) {
    // Tested only without a label, because `break a` may leave a labelled block outside any loop.
    if (iteration_ == 0 && switches_ == 0) fail(kw.span(), "`break` must be inside a loop or a switch");
  } else {
    // An enclosing switch doesn't help here, unlike for `break`.
    if (iteration_ == 0) fail(kw.span(), "`continue` must be inside a loop");
  }
  consume_semicolon();
  if (is_break) {
    auto* b = node<BreakStatement>(start);
    b->label = label;
    return b;
  }
  auto* c = node<ContinueStatement>(start);
  c->label = label;
  return c;
}

Statement* Parser::parse_switch() {
  u32 start = tok_.start;
  advance();
  expect(Tok::LParen);
  Expression* disc = parse_expression();
  expect(Tok::RParen);
  expect(Tok::LBrace);
  // Raised after the discriminant, so that only the clauses count as inside the switch.
  ++switches_;
  std::size_t base = scratch_.size();
  bool has_default = false;
  while (!at(Tok::RBrace)) {
    u32 cs = tok_.start;
    Expression* test = nullptr;
    if (at_kw(Kw::Case)) {
      advance();
      test = parse_expression();
    } else if (at_kw(Kw::Default)) {
      if (has_default) fail(tok_.span(), "a switch may have only one `default` clause");
      has_default = true;
      advance();
    } else {
      unexpected();
    }
    expect(Tok::Colon);
    // Each clause's statements sit above the finished cases and are taken before the clause itself
    // is pushed, which leaves the cases contiguous from base. With one case at index 0, sb is 1,
    // and the new case ends up at index 1.
    std::size_t sb = scratch_.size();
    while (!at(Tok::RBrace) && !at_kw(Kw::Case) && !at_kw(Kw::Default)) {
      // Without this stop, the end of the text would meet none of the loop's exit conditions.
      if (at(Tok::Eof)) unexpected();
      scratch_.push_back(parse_statement_list_item());
    }
    List<Statement*> body = take<Statement>(sb);
    auto* c = node<SwitchCase>(cs);
    c->test = test;
    c->consequent = body;
    scratch_.push_back(c);
  }
  advance();
  --switches_;
  auto* s = node<SwitchStatement>(start);
  s->discriminant = disc;
  s->cases = take<SwitchCase>(base);
  return s;
}

Statement* Parser::parse_throw() {
  u32 start = tok_.start;
  advance();
  // `return` may go without a value but `throw` can't, so a line break is an error here rather
  // than the end of the statement.
  if (tok_.nl()) fail(tok_.span(), "no line break is allowed after `throw`");
  Expression* arg = parse_expression();
  consume_semicolon();
  auto* t = node<ThrowStatement>(start);
  t->argument = arg;
  return t;
}

Statement* Parser::parse_try() {
  u32 start = tok_.start;
  advance();
  // parse_block() creates a BlockStatement, so the cast holds; a missing brace has already failed
  // inside it.
  auto* block = parse_block()->as<BlockStatement>();
  CatchClause* handler = nullptr;
  BlockStatement* finalizer = nullptr;
  if (at_kw(Kw::Catch)) {
    u32 cs = tok_.start;
    advance();
    BindingPattern* param = nullptr;
    // The binding is optional: `catch {}` leaves param null. It may be a pattern, but a default is
    // not accepted.
    if (eat(Tok::LParen)) {
      param = parse_binding_target();
      expect(Tok::RParen);
    }
    auto* body = parse_block()->as<BlockStatement>();
    handler = node<CatchClause>(cs);
    handler->param = param;
    handler->body = body;
  }
  if (at_kw(Kw::Finally)) {
    advance();
    finalizer = parse_block()->as<BlockStatement>();
  }
  // Tested after both clauses, so the error points at the token where one of them was expected.
  if (!handler && !finalizer) fail(tok_.span(), "missing `catch` or `finally` after `try`");
  auto* t = node<TryStatement>(start);
  t->block = block;
  t->handler = handler;
  t->finalizer = finalizer;
  return t;
}

Statement* Parser::parse_with() {
  u32 start = tok_.start;
  if (ctx_.strict) fail(tok_.span(), "`with` is not allowed in strict mode");
  advance();
  expect(Tok::LParen);
  Expression* obj = parse_expression();
  expect(Tok::RParen);
  // Not parse_loop_body(): a `with` is no loop, so `break` and `continue` in it still need one
  // outside.
  Statement* body = parse_statement(false);
  reject_labelled_function(body);
  auto* w = node<WithStatement>(start);
  w->object = obj;
  w->body = body;
  return w;
}

}  // namespace js::detail
