// Expressions: assignment and arrows (through cover grammars), binary operators by precedence
// climbing on explicit stacks, unary and postfix forms, member and call chains, primaries.
#include <string>

#include "js/src/parser/parser.h"

namespace js::detail {

namespace {

// Binary precedence of a token, 0 when it is no binary operator.
int binary_precedence(const Token& t, bool in_allowed) {
  // A larger number binds tighter. parse_binary treats level 12 as right associative and the
  // others as left associative, so a change to these numbers must be matched there.
  switch (t.kind) {
    case Tok::QQ: return 1;
    case Tok::PipePipe: return 2;
    case Tok::AmpAmp: return 3;
    case Tok::Pipe: return 4;
    case Tok::Caret: return 5;
    case Tok::Amp: return 6;
    case Tok::EqEq: case Tok::NotEq: case Tok::EqEqEq: case Tok::NotEqEq: return 7;
    case Tok::Lt: case Tok::Gt: case Tok::LtEq: case Tok::GtEq: return 8;
    case Tok::Identifier:
      // An operator word written with a unicode escape does not count as an operator.
      if (t.flags & kEscaped) return 0;
      if (t.kw == Kw::Instanceof) return 8;
      // With in_allowed false, `in` gets 0 and ends the expression, which leaves it for the
      // caller, as in the head of `for (x in y)`.
      if (t.kw == Kw::In && in_allowed) return 8;
      return 0;
    case Tok::Shl: case Tok::Shr: case Tok::UShr: return 9;
    case Tok::Plus: case Tok::Minus: return 10;
    case Tok::Star: case Tok::Slash: case Tok::Percent: return 11;
    case Tok::StarStar: return 12;
    default: return 0;
  }
}

// `logical` tells which of the two operator fields holds the answer; the other is merely
// value-initialised and must not be read.
struct BinOp {
  bool logical;
  BinaryOp bin;
  LogicalOp log;
};

BinOp binary_op(const Token& t) {
  switch (t.kind) {
    case Tok::QQ: return {true, {}, LogicalOp::Coalesce};
    case Tok::PipePipe: return {true, {}, LogicalOp::Or};
    case Tok::AmpAmp: return {true, {}, LogicalOp::And};
    case Tok::Pipe: return {false, BinaryOp::BitOr, {}};
    case Tok::Caret: return {false, BinaryOp::BitXor, {}};
    case Tok::Amp: return {false, BinaryOp::BitAnd, {}};
    case Tok::EqEq: return {false, BinaryOp::Equal, {}};
    case Tok::NotEq: return {false, BinaryOp::NotEqual, {}};
    case Tok::EqEqEq: return {false, BinaryOp::StrictEqual, {}};
    case Tok::NotEqEq: return {false, BinaryOp::StrictNotEqual, {}};
    case Tok::Lt: return {false, BinaryOp::Less, {}};
    case Tok::Gt: return {false, BinaryOp::Greater, {}};
    case Tok::LtEq: return {false, BinaryOp::LessEqual, {}};
    case Tok::GtEq: return {false, BinaryOp::GreaterEqual, {}};
    case Tok::Shl: return {false, BinaryOp::ShiftLeft, {}};
    case Tok::Shr: return {false, BinaryOp::ShiftRight, {}};
    case Tok::UShr: return {false, BinaryOp::ShiftRightUnsigned, {}};
    case Tok::Plus: return {false, BinaryOp::Add, {}};
    case Tok::Minus: return {false, BinaryOp::Sub, {}};
    case Tok::Star: return {false, BinaryOp::Mul, {}};
    case Tok::Slash: return {false, BinaryOp::Div, {}};
    case Tok::Percent: return {false, BinaryOp::Rem, {}};
    case Tok::StarStar: return {false, BinaryOp::Exp, {}};
    // parse_binary asks only for tokens with a nonzero precedence, so what arrives here is one of
    // the two operator words, `in` or `instanceof`.
    default: return {false, t.kw == Kw::In ? BinaryOp::In : BinaryOp::Instanceof, {}};
  }
}

// Writes `op` only when it returns true. parse_assignment passes an uninitialised variable and
// relies on the result before reading it.
bool assign_op(Tok k, AssignOp& op) {
  switch (k) {
    case Tok::Eq: op = AssignOp::Assign; return true;
    case Tok::PlusEq: op = AssignOp::Add; return true;
    case Tok::MinusEq: op = AssignOp::Sub; return true;
    case Tok::StarEq: op = AssignOp::Mul; return true;
    case Tok::SlashEq: op = AssignOp::Div; return true;
    case Tok::PercentEq: op = AssignOp::Rem; return true;
    case Tok::StarStarEq: op = AssignOp::Exp; return true;
    case Tok::ShlEq: op = AssignOp::ShiftLeft; return true;
    case Tok::ShrEq: op = AssignOp::ShiftRight; return true;
    case Tok::UShrEq: op = AssignOp::ShiftRightUnsigned; return true;
    case Tok::PipeEq: op = AssignOp::BitOr; return true;
    case Tok::CaretEq: op = AssignOp::BitXor; return true;
    case Tok::AmpEq: op = AssignOp::BitAnd; return true;
    case Tok::PipePipeEq: op = AssignOp::LogicalOr; return true;
    case Tok::AmpAmpEq: op = AssignOp::LogicalAnd; return true;
    case Tok::QQEq: op = AssignOp::Coalesce; return true;
    default: return false;
  }
}

}  // namespace

// A lone expression is returned as it is; a SequenceExpression is made only once a comma has been
// seen. `a, b` pushes both on scratch_ and takes them as one list.
Expression* Parser::parse_expression() {
  u32 start = tok_.start;
  Expression* first = parse_assignment();
  if (!at(Tok::Comma)) return first;
  std::size_t base = scratch_.size();
  scratch_.push_back(first);
  while (eat(Tok::Comma)) scratch_.push_back(parse_assignment());
  auto* seq = node<SequenceExpression>(start);
  seq->expressions = take<Expression>(base);
  return seq;
}

// Parses with `in` as an operator whatever the surroundings say, then puts the caller's setting
// back. parse_conditional needs this for its middle operand.
Expression* Parser::parse_assignment_in() {
  bool saved = in_allowed_;
  in_allowed_ = true;
  Expression* e = parse_assignment();
  in_allowed_ = saved;
  return e;
}

// A pattern claims the cover entry of one of its properties: it is no error any more.
void Parser::resolve_cover(u32 pos) {
  auto it = cover_at_.find(pos);
  if (it == cover_at_.end()) return;
  // The entry is blanked rather than erased, because cover_at_ stores indexes into cover_ and a
  // removal would shift the later ones.
  cover_[it->second].pos = kNoOffset;
  cover_at_.erase(it);
}

// Records an error that holds only if the literal stays an expression. The key is the start of the
// property, by which resolve_cover finds the entry again; what is not claimed by then is raised by
// check_cover.
void Parser::add_cover(u32 pos, Span span, const char* message) {
  cover_at_[pos] = cover_.size();
  cover_.push_back({pos, span, message});
}

// Where no pattern can claim them any more, pending entries are errors.
void Parser::check_cover(std::size_t base) {
  // Entries below base belong to an enclosing literal that may still become a pattern, so they are
  // left pending.
  for (std::size_t i = base; i < cover_.size(); ++i)
    if (cover_[i].pos != kNoOffset) fail(cover_[i].span, cover_[i].message);
  cover_.resize(std::min(base, cover_.size()));
}

// With `deferred` set, unclaimed cover entries are left for the caller. Elements of parentheses,
// arrays and objects are parsed so, because a later `=` or `=>` may turn the whole into a pattern:
// in `({a = 1} = b)` the `=` claims the entry, while in `({a = 1})` the outermost call finds it
// pending and fails.
Expression* Parser::parse_assignment(bool deferred) {
  if (ctx_.yield_expr && at_kw(Kw::Yield)) return parse_yield();
  std::size_t cover_base = cover_.size();
  u32 start = tok_.start;
  Expression* left = parse_conditional();
  if (at(Tok::Arrow)) {
    Expression* arrow = finish_arrow(left, start);
    if (!deferred) check_cover(cover_base);
    return arrow;
  }
  AssignOp op;
  if (assign_op(tok_.kind, op)) {
    Node* target;
    // A literal is reread as a pattern for plain `=` alone. With a compound operator such as `+=`,
    // an array or object goes to to_simple_target like any other left side.
    if (op == AssignOp::Assign && (left->is<ArrayExpression>() || left->is<ObjectExpression>())) {
      target = to_assignment_target(left, true);
    } else {
      target = to_simple_target(left, false);
    }
    advance();
    DepthGuard guard(*this);
    // Recursing on the right side makes assignment right associative: `a = b = c` stores `b = c`
    // as the value of the outer node. The flag is passed on, so the value's pending entries wait
    // for the same caller.
    Expression* value = parse_assignment(deferred);
    auto* a = node<AssignmentExpression>(start);
    a->op = op;
    a->target = target;
    a->value = value;
    if (!deferred) check_cover(cover_base);
    return a;
  }
  if (!deferred) check_cover(cover_base);
  return left;
}

// Turns what was parsed before `=>` into parameters. Parenthesised and async lists arrive
// converted to FormalParameters already; a bare identifier is converted here, and anything else is
// an error at the arrow.
Expression* Parser::finish_arrow(Node* left, u32 start) {
  if (tok_.nl()) fail(tok_.span(), "line terminator not permitted before arrow");
  FormalParameters* params = nullptr;
  bool is_async = false;
  // The comparison is `>=` because an async arrow starts at the word `async` while its parameters
  // start later: in `async x => x` at offset 0 the list starts at 6.
  if (left->is<FormalParameters>() && left->span.start >= start) {
    params = left->as<FormalParameters>();
    // The node does not say that its list followed `async`; that is known by its being the very
    // list parse_async_arrow_or_call left here. The mark is cleared once used.
    if (params == pending_async_arrow_) {
      is_async = true;
      pending_async_arrow_ = nullptr;
    }
  } else if (left->is<IdentifierReference>() && left->span.start == start) {
    auto* ref = left->as<IdentifierReference>();
    BindingIdentifier* b = node<BindingIdentifier>(ref->span);
    b->name = ref->name;
    check_binding_name(b->name, b->span, keyword_of(b->name));
    params = node<FormalParameters>(ref->span);
    params->items = arena_.make_array<BindingPattern*>(1);
    params->items[0] = b;
  } else {
    unexpected();
  }
  // The function is entered only now, so the parameters were parsed in the enclosing context, when
  // it was not yet known that an arrow would follow.
  FunctionState fs = enter_function();
  return parse_arrow_body(params, is_async, start, fs);
}

Expression* Parser::parse_arrow_body(FormalParameters* params, bool is_async, u32 start, FunctionState& fs) {
  expect(Tok::Arrow);
  DepthGuard guard(*this);
  // Await and yield are set afresh for the arrow, while the other settings copied from the
  // enclosing context, such as those for `super` and `new.target`, carry over. await_reserved is
  // only ever switched on here, so an ordinary arrow in a module still has the word reserved.
  ctx_.await_expr = is_async;
  ctx_.yield_expr = false;
  if (is_async) ctx_.await_reserved = true;
  ctx_.in_function = true;
  auto* arrow = arena_.make<ArrowFunctionExpression>();
  arrow->kind = NodeKind::ArrowFunctionExpression;
  arrow->is_async = is_async;
  arrow->params = params;
  if (at(Tok::LBrace)) {
    bool use_strict = false;
    arrow->body = parse_function_body(&use_strict);
    // Simple means plain identifiers and no rest element. `(a = 1) => { "use strict" }` is
    // therefore rejected, and so is a destructured parameter with that directive.
    bool simple = params->rest == nullptr;
    for (Node* p : params->items)
      if (!p->is<BindingIdentifier>()) simple = false;
    if (use_strict && !simple)
      fail(arrow->body->span, "\"use strict\" is not allowed in a function with non-simple parameters");
    // Checked after the body, since a "use strict" directive in it also makes the rules for the
    // parameter names strict. ctx_ must still be the arrow's own, so this precedes leave_function.
    check_params(params, false, ctx_.strict);
  } else {
    // An expression body cannot hold a directive, so strictness is settled and the check can come
    // first.
    check_params(params, false, ctx_.strict);
    u32 bs = tok_.start;
    // enter_function allowed `in`, which suits a block body. An expression body runs on into the
    // surrounding expression and so takes the outer setting: in a `for` head, `x => a in b` must
    // stop before `in`.
    in_allowed_ = fs.in_allowed;
    Expression* e = parse_assignment();
    auto* es = node<ExpressionStatement>(Span{bs, prev_end_});
    es->expression = e;
    // The expression is wrapped as a body of one statement, so both arrow forms have a
    // FunctionBody; `concise` tells them apart.
    auto* body = node<FunctionBody>(Span{bs, prev_end_});
    body->statements = arena_.make_array<Statement*>(1);
    body->statements[0] = es;
    arrow->body = body;
    arrow->concise = true;
  }
  leave_function(fs);
  arrow->span = {start, prev_end_};
  return arrow;
}

Expression* Parser::parse_yield() {
  u32 start = tok_.start;
  if (ctx_.in_field_init) fail(tok_.span(), "`yield` is not allowed here");
  advance();
  DepthGuard guard(*this);
  auto* y = arena_.make<YieldExpression>();
  y->kind = NodeKind::YieldExpression;
  // The argument must start on the same line. After a line break the yield stands alone and the
  // next token is left for the caller.
  if (!tok_.nl()) {
    if (at(Tok::Star)) {
      advance();
      y->delegate = true;
      y->argument = parse_assignment();
    } else {
      // These tokens cannot start an operand, so `yield` ends before them without an argument, as
      // in `[yield, 1]` or `f(yield)`. After `yield *` there is no such choice: an argument is
      // required.
      switch (tok_.kind) {
        case Tok::RParen: case Tok::RBracket: case Tok::RBrace: case Tok::Comma: case Tok::Semicolon:
        case Tok::Colon: case Tok::Eof: case Tok::Question:
          break;
        default:
          if (tok_.is(Kw::In) && !in_allowed_) break;
          if (tok_.kind == Tok::Template && !(tok_.flags & kHead)) break;
          y->argument = parse_assignment();
      }
    }
  }
  y->span = {start, prev_end_};
  // Parameter lists are first read as expressions, so the position is noted for the enclosing
  // parentheses, which reject it if `=>` follows, as in `(a = yield) => a`. A position already
  // noted is kept.
  if (yield_await_pos_ == kNoOffset) yield_await_pos_ = start;
  return y;
}

Expression* Parser::parse_conditional() {
  u32 start = tok_.start;
  Expression* test = parse_binary();
  if (!at(Tok::Question)) return test;
  if (test->is<FormalParameters>()) unexpected();
  advance();
  DepthGuard guard(*this);
  // Between `?` and `:` the word `in` is an operator even in a `for` head, since the colon ends
  // the operand. The alternate has no such end and keeps the caller's setting.
  Expression* consequent = parse_assignment_in();
  expect(Tok::Colon);
  Expression* alternate = parse_assignment();
  auto* c = node<ConditionalExpression>(start);
  c->test = test;
  c->consequent = consequent;
  c->alternate = alternate;
  return c;
}

// Operator precedence parsing on two stacks. In `a + b * c - d`, `*` (11) is stacked above `+`
// (10); `-` (10) then reduces `b * c`, and next the sum, as equal levels group to the left. The
// end of the chain reduces what is left, here the subtraction.
Expression* Parser::parse_binary() {
  struct Pending {
    BinOp op;
    int prec;
    Span span;  // the operator token
  };
  // operands and operators on local stacks: a long chain costs no recursion per operand
  constexpr std::size_t kInline = 8;
  // The first eight entries live in these arrays and the rest in vectors, which stay empty for
  // short expressions. Entry i from 8 on is at i - 8 in the vector.
  Expression* operand_inline[kInline];
  Pending op_inline[kInline];
  std::vector<Expression*> operands_heap;
  std::vector<Pending> ops_heap;
  std::size_t n_operands = 0, n_ops = 0;
  auto push_operand = [&](Expression* e) {
    if (n_operands < kInline) operand_inline[n_operands] = e;
    else operands_heap.push_back(e);
    ++n_operands;
  };
  auto operand_at = [&](std::size_t i) -> Expression*& {
    return i < kInline ? operand_inline[i] : operands_heap[i - kInline];
  };
  auto pop_operand = [&]() {
    Expression* e = operand_at(n_operands - 1);
    // Tested before the count drops: with nine operands the last is entry 8, the vector's first,
    // and is popped there; with eight it lies in the array and the vector is left alone.
    if (n_operands > kInline) operands_heap.pop_back();
    --n_operands;
    return e;
  };
  auto op_at = [&](std::size_t i) -> Pending& { return i < kInline ? op_inline[i] : ops_heap[i - kInline]; };
  auto push_op = [&](const Pending& p) {
    if (n_ops < kInline) op_inline[n_ops] = p;
    else ops_heap.push_back(p);
    ++n_ops;
  };
  auto pop_op = [&]() {
    Pending p = op_at(n_ops - 1);
    if (n_ops > kInline) ops_heap.pop_back();
    --n_ops;
    return p;
  };
  auto check_operand = [&](Expression* e) {
    // A parameter list is returned only with `=>` as the current token, so as an operand, as in `a
    // + (b) => c`, it is reported at that arrow.
    if (e->is<FormalParameters>()) fail(tok_.span(), "unexpected token `=>`");
  };
  auto reduce = [&]() {
    Pending p = pop_op();
    // The right operand was pushed last and so comes off first.
    Expression* right = pop_operand();
    Expression* left = pop_operand();
    check_operand(left);
    check_operand(right);
    if (right->is<PrivateIdentifier>()) fail(right->span, "unexpected private name");
    Expression* result;
    Span span{left->span.start, right->span.end};
    if (left->is<PrivateIdentifier>()) {
      // `#x in obj` is the one form with a private name as an operand. It gets a node of its own,
      // so the later branches see ordinary expressions on both sides.
      if (p.op.logical || p.op.bin != BinaryOp::In) fail(left->span, "unexpected private name");
      auto* e = node<PrivateInExpression>(span);
      e->left = left->as<PrivateIdentifier>();
      e->right = right;
      result = e;
    } else if (p.op.logical) {
      auto mixes = [&](Expression* x) {
        auto* l = x->try_as<LogicalExpression>();
        if (!l) return false;
        return (p.op.log == LogicalOp::Coalesce) != (l->op == LogicalOp::Coalesce);
      };
      if (mixes(left) || mixes(right))
        fail(p.span, "`??` cannot be mixed with `||` or `&&` without parentheses");
      auto* e = node<LogicalExpression>(span);
      e->op = p.op.log;
      e->left = left;
      e->right = right;
      result = e;
    } else {
      // `-a ** b` is an error, while `(-a) ** b` has a parenthesised node on the left and `a **
      // -b` has the unary on the right, so both pass.
      if (p.op.bin == BinaryOp::Exp && (left->is<UnaryExpression>() || left->is<AwaitExpression>()))
        fail(p.span, "a unary expression cannot stand left of `**` without parentheses");
      auto* e = node<BinaryExpression>(span);
      e->op = p.op.bin;
      e->left = left;
      e->right = right;
      result = e;
    }
    push_operand(result);
  };

  push_operand(parse_unary());
  for (;;) {
    int prec = binary_precedence(tok_, in_allowed_);
    if (prec == 0) break;
    // Level 12 is `**`. Its equals are not reduced by the loop below, so `a ** b ** c` keeps both
    // operators stacked and groups as `a ** (b ** c)`.
    bool right_assoc = prec == 12;
    while (n_ops > 0 && (op_at(n_ops - 1).prec > prec || (!right_assoc && op_at(n_ops - 1).prec == prec)))
      reduce();
    Pending p{binary_op(tok_), prec, tok_.span()};
    // Left associative operators reduce their equals, so only a run of `**` can grow the stack
    // with the length of the chain. It also builds a tree as deep as the run, hence the same limit
    // as for nesting.
    if (right_assoc && n_ops >= max_depth_) too_deep();
    push_op(p);
    advance();
    push_operand(parse_unary());
  }
  while (n_ops > 0) reduce();
  Expression* result = pop_operand();
  if (result->is<PrivateIdentifier>()) fail(result->span, "unexpected private name");
  return result;
}

Expression* Parser::parse_unary() {
  u32 start = tok_.start;
  UnaryOp op;
  bool is_unary = true;
  switch (tok_.kind) {
    case Tok::Bang: op = UnaryOp::Not; break;
    case Tok::Tilde: op = UnaryOp::BitNot; break;
    case Tok::Plus: op = UnaryOp::Plus; break;
    case Tok::Minus: op = UnaryOp::Minus; break;
    case Tok::Identifier:
      // An escaped `typeof`, `void` or `delete` is no operator and goes on to be judged as an
      // identifier.
      if (tok_.flags & kEscaped) { is_unary = false; break; }
      if (tok_.kw == Kw::Typeof) op = UnaryOp::Typeof;
      else if (tok_.kw == Kw::Void) op = UnaryOp::Void;
      else if (tok_.kw == Kw::Delete) op = UnaryOp::Delete;
      else is_unary = false;
      break;
    case Tok::PlusPlus: case Tok::MinusMinus: {
      UpdateOp uop = at(Tok::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
      advance();
      DepthGuard guard(*this);
      Expression* arg = parse_unary();
      // The operand is parsed as any unary expression first and then checked as a target, with the
      // same converter the postfix form uses.
      Node* target = to_simple_target(arg, true);
      auto* u = node<UpdateExpression>(start);
      u->op = uop;
      u->prefix = true;
      u->argument = target;
      return u;
    }
    case Tok::PrivateName: {
      auto* id = node<PrivateIdentifier>(tok_.span());
      id->name = tok_.value;
      advance();
      // A private name on its own is accepted only directly before an `in` that counts as an
      // operator; elsewhere it must follow a dot. The name has been consumed, so the error points
      // at the token after it.
      if (!at_kw(Kw::In) || !in_allowed_) unexpected();
      use_private_name(id);
      return id;
    }
    default:
      is_unary = false;
  }
  if (is_unary) {
    advance();
    DepthGuard guard(*this);
    Expression* arg = parse_unary();
    if (arg->is<FormalParameters>()) unexpected();
    if (op == UnaryOp::Delete) {
      // Parentheses do not change what is deleted, so strict mode rejects `delete (x)` just like
      // `delete x`.
      Node* inner = arg;
      while (inner->is<ParenthesizedExpression>()) inner = inner->as<ParenthesizedExpression>()->expression;
      if (ctx_.strict && inner->is<IdentifierReference>())
        fail(arg->span, "deleting a plain identifier is not allowed in strict mode");
      if (inner->is<PrivateMemberExpression>()) fail(arg->span, "private fields cannot be deleted");
      // An optional chain wraps its last access in a ChainExpression, so `delete a?.#b` needs this
      // one extra step inwards to find the private member.
      if (auto* ch = inner->try_as<ChainExpression>()) {
        Node* x = ch->expression;
        if (x->is<PrivateMemberExpression>()) fail(arg->span, "private fields cannot be deleted");
      }
    }
    auto* u = node<UnaryExpression>(start);
    u->op = op;
    u->argument = arg;
    return u;
  }
  // Where await is not an operator this is skipped, and the word goes through parse_postfix to the
  // identifier checks.
  if (at_kw(Kw::Await) && ctx_.await_expr) {
    if (ctx_.in_field_init || ctx_.in_static_block) fail(tok_.span(), "`await` is not allowed here");
    advance();
    DepthGuard guard(*this);
    Expression* arg = parse_unary();
    if (arg->is<FormalParameters>()) unexpected();
    auto* a = node<AwaitExpression>(start);
    a->argument = arg;
    // Outside any function the await is a top-level one, which plan_minify counts as module
    // syntax.
    if (ctx_.function_depth == 0) flags.has_top_level_await = true;
    if (yield_await_pos_ == kNoOffset) yield_await_pos_ = start;
    return a;
  }
  return parse_postfix();
}

Expression* Parser::parse_postfix() {
  u32 start = tok_.start;
  Expression* e = parse_lhs();
  // A line break before `++` or `--` ends the operand: in `a`, newline, `++b` the operator belongs
  // to `b`.
  if ((at(Tok::PlusPlus) || at(Tok::MinusMinus)) && !tok_.nl()) {
    Node* target = to_simple_target(e, true);
    // The operator is still the current token, so its end is used here; prev_end_ would stop at
    // the operand.
    auto* u = node<UpdateExpression>(Span{start, tok_.end});
    u->op = at(Tok::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
    u->prefix = false;
    u->argument = target;
    advance();
    return u;
  }
  return e;
}

Expression* Parser::parse_lhs() {
  u32 start = tok_.start;
  // The flag sits on the first token of the expression, which the parse below consumes, so it is
  // read beforehand and handed to parse_call_tail.
  bool pure = tok_.flags & kPureBefore;
  Expression* e;
  if (at_kw(Kw::New)) {
    e = parse_new();
  } else if (at_kw(Kw::Super)) {
    e = parse_super(start);
  } else if (at_kw(Kw::Import)) {
    e = parse_import_call_or_meta(start);
  } else {
    e = parse_primary();
  }
  return parse_call_tail(e, start, pure, false);
}

// Member accesses, calls, optional chains and tagged templates after `expr`. With no_call it stops
// before a call (the callee of `new`).
Expression* Parser::parse_call_tail(Expression* e, u32 start, bool pure, bool no_call) {
  bool in_chain = false;
  // Parameters and finished arrows take no tail: a call or member access cannot attach directly to
  // either without parentheses.
  if (e->is<FormalParameters>() || e->is<ArrowFunctionExpression>()) return e;
  for (;;) {
    switch (tok_.kind) {
      case Tok::Dot: {
        advance();
        if (at(Tok::PrivateName)) {
          auto* id = node<PrivateIdentifier>(tok_.span());
          id->name = tok_.value;
          advance();
          if (e->is<Super>()) fail(id->span, "unexpected private name after `super`");
          use_private_name(id);
          auto* m = node<PrivateMemberExpression>(start);
          m->object = e;
          m->field = id;
          e = m;
          break;
        }
        // Keywords are Identifier tokens with a kw value, so `a.class` and `a.new` are accepted as
        // property names.
        if (!at(Tok::Identifier)) unexpected();
        auto* name = node<IdentifierName>(tok_.span());
        name->name = tok_.value;
        advance();
        auto* m = node<StaticMemberExpression>(start);
        m->object = e;
        m->property = name;
        e = m;
        break;
      }
      case Tok::QDot: {
        if (no_call) fail(tok_.span(), "optional chains are not allowed in `new` expressions");
        if (e->is<Super>()) unexpected();
        // Stays set for the rest of the tail. `a?.b.c(d)` short-circuits as a whole, so one
        // ChainExpression is put around all of it at the end, rather than one for each `?.`.
        in_chain = true;
        advance();
        if (at(Tok::LParen)) {
          List<Expression*> args = parse_arguments();
          auto* c = node<CallExpression>(start);
          c->callee = e;
          c->arguments = args;
          c->optional = true;
          e = c;
        } else if (at(Tok::LBracket)) {
          advance();
          DepthGuard guard(*this);
          bool saved = in_allowed_;
          // Brackets delimit the expression, so `in` is an operator inside them even within a
          // `for` head.
          in_allowed_ = true;
          Expression* x = parse_expression();
          in_allowed_ = saved;
          expect(Tok::RBracket);
          auto* m = node<ComputedMemberExpression>(start);
          m->object = e;
          m->expression = x;
          m->optional = true;
          e = m;
        } else if (at(Tok::PrivateName)) {
          auto* id = node<PrivateIdentifier>(tok_.span());
          id->name = tok_.value;
          advance();
          use_private_name(id);
          auto* m = node<PrivateMemberExpression>(start);
          m->object = e;
          m->field = id;
          m->optional = true;
          e = m;
        } else if (at(Tok::Identifier)) {
          auto* name = node<IdentifierName>(tok_.span());
          name->name = tok_.value;
          advance();
          auto* m = node<StaticMemberExpression>(start);
          m->object = e;
          m->property = name;
          m->optional = true;
          e = m;
        } else if (at(Tok::Template)) {
          fail(tok_.span(), "tagged templates are not allowed in optional chains");
        } else {
          unexpected();
        }
        break;
      }
      case Tok::LBracket: {
        advance();
        DepthGuard guard(*this);
        bool saved = in_allowed_;
        in_allowed_ = true;
        Expression* x = parse_expression();
        in_allowed_ = saved;
        expect(Tok::RBracket);
        auto* m = node<ComputedMemberExpression>(start);
        m->object = e;
        m->expression = x;
        e = m;
        break;
      }
      case Tok::LParen: {
        // For `new a.b(c)` the callee ends at `a.b`, and parse_new takes the argument list for
        // itself.
        if (no_call) goto done;
        List<Expression*> args = parse_arguments();
        auto* c = node<CallExpression>(start);
        c->callee = e;
        c->arguments = args;
        e = c;
        break;
      }
      case Tok::Template: {
        // A template token without the head flag continues an enclosing template and is not a
        // tag's argument.
        if (!(tok_.flags & kHead)) goto done;
        if (in_chain) fail(tok_.span(), "tagged templates are not allowed in optional chains");
        e = parse_template(e, start);
        break;
      }
      default:
        goto done;
    }
  }
done:
  if (in_chain) {
    auto* ch = node<ChainExpression>(start);
    ch->expression = e;
    e = ch;
  }
  // The mark goes to the outermost call or `new`, looked for beneath a chain wrapper. When the
  // tail ends in a member access, as in `a().b`, the inner call is not marked. parse_new passes
  // false for its callee and records its own flag.
  if (pure && !no_call) {
    Node* x = e;
    if (auto* ch = x->try_as<ChainExpression>()) x = ch->expression;
    if (auto* c = x->try_as<CallExpression>()) c->pure = true;
    else if (auto* n = x->try_as<NewExpression>()) n->pure = true;
  }
  return e;
}

List<Expression*> Parser::parse_arguments() {
  expect(Tok::LParen);
  DepthGuard guard(*this);
  bool saved = in_allowed_;
  in_allowed_ = true;
  std::size_t base = scratch_.size();
  // After an argument either `)` or a comma must stand, and the loop tests for `)` again after the
  // comma. So `f(a,)` has one argument, while `f(,)` fails at the comma, which starts no
  // expression.
  while (!at(Tok::RParen)) {
    if (at(Tok::Ellipsis)) {
      u32 s = tok_.start;
      advance();
      Expression* arg = parse_assignment();
      auto* sp = node<SpreadElement>(s);
      sp->argument = arg;
      scratch_.push_back(sp);
    } else {
      scratch_.push_back(parse_assignment());
    }
    if (!at(Tok::RParen)) expect(Tok::Comma);
  }
  in_allowed_ = saved;
  advance();
  return take<Expression>(base);
}

Expression* Parser::parse_new() {
  u32 start = tok_.start;
  bool pure = tok_.flags & kPureBefore;
  advance();
  if (at(Tok::Dot)) {
    advance();
    if (!at_kw(Kw::Target)) unexpected();
    if (!ctx_.new_target) fail({start, tok_.end}, "`new.target` is only allowed in functions and class bodies");
    // The word `new` has been consumed already, so its span is rebuilt from the start and its
    // length of three.
    auto* meta = node<IdentifierName>(Span{start, start + 3});
    meta->name = "new";
    auto* prop = node<IdentifierName>(tok_.span());
    prop->name = "target";
    advance();
    auto* m = node<MetaProperty>(start);
    m->meta = meta;
    m->property = prop;
    return m;
  }
  DepthGuard guard(*this);
  u32 cstart = tok_.start;
  Expression* callee;
  // Nested `new` takes argument lists from the inside out: in `new new A(1)(2)` the inner call
  // takes `(1)`, and the tail stops at `(2)`, which goes to the outer one.
  if (at_kw(Kw::New)) {
    callee = parse_new();
  } else if (at_kw(Kw::Super)) {
    // Looked up ahead because parse_super would accept the parenthesis in a derived constructor.
    // `new super.x()` stays possible.
    if (peek().kind == Tok::LParen) fail(tok_.span(), "`super()` cannot be used with `new`");
    callee = parse_super(cstart);
  } else if (at_kw(Kw::Import)) {
    Token next = peek();
    if (next.kind == Tok::LParen) fail(tok_.span(), "`import()` cannot be used with `new`");
    callee = parse_import_call_or_meta(cstart);
  } else {
    callee = parse_primary();
  }
  if (callee->is<FormalParameters>() || callee->is<ArrowFunctionExpression>()) unexpected();
  // no_call stops the tail before the arguments.
  callee = parse_call_tail(callee, cstart, false, true);
  auto* n = arena_.make<NewExpression>();
  n->kind = NodeKind::NewExpression;
  n->callee = callee;
  // Arguments are optional: `new A` and `new A()` both give a node, the first without touching its
  // argument list.
  if (at(Tok::LParen)) n->arguments = parse_arguments();
  n->span = {start, prev_end_};
  n->pure = pure;
  return n;
}

Expression* Parser::parse_super(u32 start) {
  // Kept because the errors and the node refer to `super`, while the checks look at the token
  // after it. That token is left in place for parse_call_tail, which builds the call or the member
  // access.
  Token t = tok_;
  advance();
  if (at(Tok::LParen)) {
    if (!ctx_.super_call) fail(t.span(), "`super()` is only allowed in the constructor of a derived class");
  } else if (at(Tok::Dot) || at(Tok::LBracket)) {
    if (!ctx_.super_prop) fail(t.span(), "`super` property access is only allowed in methods");
  } else {
    fail(t.span(), "`super` must be followed by an argument list or a member access");
  }
  return node<Super>(t.span());
}

Expression* Parser::parse_import_call_or_meta(u32 start) {
  Token t = tok_;
  advance();
  if (at(Tok::Dot)) {
    advance();
    if (!at_kw(Kw::Meta)) unexpected();
    if (goal_ != Goal::Module) fail({start, tok_.end}, "`import.meta` is only valid in modules");
    auto* meta = node<IdentifierName>(t.span());
    meta->name = "import";
    auto* prop = node<IdentifierName>(tok_.span());
    prop->name = "meta";
    advance();
    auto* m = node<MetaProperty>(start);
    m->meta = meta;
    m->property = prop;
    // plan_minify reads this flag when it decides whether the text has module syntax.
    flags.has_import_meta = true;
    saw_module_syntax = true;
    return m;
  }
  if (!at(Tok::LParen)) unexpected();
  advance();
  DepthGuard guard(*this);
  bool saved = in_allowed_;
  in_allowed_ = true;
  if (at(Tok::RParen)) unexpected();
  if (at(Tok::Ellipsis)) unexpected();
  auto* imp = arena_.make<ImportExpression>();
  imp->kind = NodeKind::ImportExpression;
  imp->source = parse_assignment();
  // One or two arguments are accepted, each with an optional trailing comma: `import(a,)` has no
  // options and `import(a, b,)` does. A third argument fails at the closing parenthesis expected
  // below.
  if (eat(Tok::Comma)) {
    if (!at(Tok::RParen)) {
      if (at(Tok::Ellipsis)) unexpected();
      imp->options = parse_assignment();
      eat(Tok::Comma);
    }
  }
  in_allowed_ = saved;
  expect(Tok::RParen);
  imp->span = {start, prev_end_};
  return imp;
}

NumericLiteral* Parser::make_number(const Token& t) {
  if ((t.flags & kOctal) && ctx_.strict)
    fail(t.span(), "legacy octal literals are not allowed in strict mode");
  auto* n = node<NumericLiteral>(t.span());
  n->value = t.number;
  // The source spelling is kept next to the value, so a literal such as `0x10` can still be told
  // from `16`.
  n->raw = token_text(t);
  return n;
}

StringLiteral* Parser::make_string(const Token& t) {
  if ((t.flags & kOctal) && ctx_.strict)
    fail({t.aux, t.aux + 2}, "octal escape sequences are not allowed in strict mode");
  auto* s = node<StringLiteral>(t.span());
  s->value = t.value;
  s->raw = token_text(t);
  return s;
}

Expression* Parser::parse_identifier_reference() {
  check_reference_name(tok_);
  auto* id = node<IdentifierReference>(tok_.span());
  id->name = tok_.value;
  advance();
  return id;
}

Expression* Parser::parse_primary() {
  u32 start = tok_.start;
  switch (tok_.kind) {
    case Tok::Identifier: {
      // An escaped spelling does not act as a keyword, so an escaped `this` does not reach the
      // switch below and is handled as a name.
      if (tok_.flags & kEscaped) {
        if (tok_.kw != Kw::None && (is_reserved_always(tok_.kw) || tok_.kw == Kw::Await || tok_.kw == Kw::Yield)) {
          // escaped keywords can only be identifiers where the word is not reserved
          check_reference_name(tok_);
        }
        return parse_identifier_reference();
      }
      switch (tok_.kw) {
        case Kw::This: {
          auto* t = node<ThisExpression>(tok_.span());
          advance();
          return t;
        }
        case Kw::Null: {
          auto* n = node<NullLiteral>(tok_.span());
          advance();
          return n;
        }
        case Kw::True: case Kw::False: {
          auto* b = node<BooleanLiteral>(tok_.span());
          b->value = tok_.kw == Kw::True;
          advance();
          return b;
        }
        case Kw::Function:
          return parse_function(start, false, FunctionKind::Expression, false);
        case Kw::Class:
          return parse_class(start, ClassKind::Expression, false);
        case Kw::Async: {
          // `async` is a modifier only when what it modifies starts on the same line. With a line
          // break before `function`, `async` is a plain identifier and the function is left for
          // the next statement.
          Token next = peek();
          if (next.is(Kw::Function) && !next.nl()) {
            advance();
            return parse_function(start, true, FunctionKind::Expression, false);
          }
          // `async in x` and `async instanceof X` are binary expressions on an identifier.
          const bool operator_word = next.is(Kw::In) || next.is(Kw::Instanceof);
          if (!next.nl() && ((next.kind == Tok::Identifier && !operator_word) || next.kind == Tok::LParen))
            return parse_async_arrow_or_call(start);
          return parse_identifier_reference();
        }
        case Kw::New:
          return parse_new();
        default:
          return parse_identifier_reference();
      }
    }
    case Tok::Number: {
      auto* n = make_number(tok_);
      advance();
      return n;
    }
    case Tok::BigInt: {
      auto* b = node<BigIntLiteral>(tok_.span());
      b->raw = token_text(tok_);
      advance();
      return b;
    }
    case Tok::String: {
      auto* s = make_string(tok_);
      advance();
      return s;
    }
    case Tok::Template:
      return parse_template(nullptr, start);
    case Tok::LParen:
      return parse_paren_or_arrow_params();
    case Tok::LBracket:
      return parse_array_literal();
    case Tok::LBrace:
      return parse_object_literal();
    // The lexer reads `/` and `/=` as operators. Where an operand must start they open a regular
    // expression, which parse_regexp has read again from that token.
    case Tok::Slash: case Tok::SlashEq:
      return parse_regexp();
    case Tok::Lt:
      if (!jsx_) fail(tok_.span(), "JSX syntax is not enabled");
      {
        Expression* e = parse_jsx_element_or_fragment(start);
        // The JSX parser returns with the element's last token still current, so it is stepped
        // over here.
        advance();
        return e;
      }
    default:
      unexpected();
  }
}

Expression* Parser::parse_async_arrow_or_call(u32 start) {
  // Until the token after the closing parenthesis is seen, `async` may still be the name of a
  // called function, so its token is kept for the callee.
  Token async_tok = tok_;
  advance();
  if (at(Tok::Identifier)) {
    // async x => ...
    Token id = tok_;
    advance();
    // After `async x` nothing but an arrow on the same line can follow; there is no reading as a
    // call to fall back on.
    if (!at(Tok::Arrow) || tok_.nl()) unexpected();
    BindingIdentifier* b = node<BindingIdentifier>(id.span());
    b->name = id.value;
    check_binding_name(b->name, b->span, id.kw);
    if (id.kw == Kw::Await) fail(id.span(), "`await` cannot be a parameter name of an async function");
    auto* params = node<FormalParameters>(id.span());
    params->items = arena_.make_array<BindingPattern*>(1);
    params->items[0] = b;
    pending_async_arrow_ = params;
    return params;
  }
  // async ( ... ): a call or the parameters of an async arrow
  u32 paren = tok_.start;
  advance();
  DepthGuard guard(*this);
  // The marker is cleared for the list, so that afterwards it tells whether an await or yield
  // stood between these parentheses rather than somewhere earlier.
  u32 saved_ya = yield_await_pos_;
  yield_await_pos_ = kNoOffset;
  bool saved_in = in_allowed_;
  in_allowed_ = true;
  std::size_t base = scratch_.size();
  while (!at(Tok::RParen)) {
    if (at(Tok::Ellipsis)) {
      u32 s = tok_.start;
      advance();
      Expression* arg = parse_assignment(true);
      auto* sp = node<SpreadElement>(s);
      sp->argument = arg;
      scratch_.push_back(sp);
      // A comma after a spread is fine in a call but not after a rest element, and the node does
      // not record it. It is noted here in case the arguments turn out to be parameters.
      if (at(Tok::Comma)) spread_trailing_comma_.insert(sp);
    } else {
      scratch_.push_back(parse_assignment(true));
    }
    if (!at(Tok::RParen)) expect(Tok::Comma);
  }
  in_allowed_ = saved_in;
  advance();
  Span paren_span{paren, prev_end_};
  List<Expression*> args = take<Expression>(base);
  if (at(Tok::Arrow) && !tok_.nl()) {
    if (yield_await_pos_ != kNoOffset)
      fail({yield_await_pos_, yield_await_pos_ + 5}, "`await` and `yield` expressions are not allowed in parameters");
    yield_await_pos_ = saved_ya;
    FormalParameters* params = to_arrow_params(args, paren_span, true);
    pending_async_arrow_ = params;
    return params;
  }
  // For a call the await or yield inside was legal, but it still counts for an enclosing list that
  // may be parameters, so the old position returns only when none was found here.
  if (yield_await_pos_ == kNoOffset) yield_await_pos_ = saved_ya;
  auto* callee = node<IdentifierReference>(async_tok.span());
  callee->name = async_tok.value;
  auto* c = node<CallExpression>(start);
  c->callee = callee;
  c->arguments = args;
  return c;
}

// Reads the contents once, as expressions, and decides by the token after `)`: with `=>` on the
// same line they are converted to parameters, otherwise they become a parenthesised expression.
// Elements are parsed deferred, so that `({a = 1}) => a` is not rejected early.
Expression* Parser::parse_paren_or_arrow_params() {
  u32 start = tok_.start;
  advance();
  DepthGuard guard(*this);
  u32 saved_ya = yield_await_pos_;
  yield_await_pos_ = kNoOffset;
  bool saved_in = in_allowed_;
  in_allowed_ = true;
  std::size_t base = scratch_.size();
  RestElement* rest = nullptr;
  bool trailing_comma = false;
  u32 first_comma = kNoOffset;
  while (!at(Tok::RParen)) {
    if (at(Tok::Ellipsis)) {
      u32 s = tok_.start;
      advance();
      // `...` directly inside these parentheses can only be a rest parameter, so its target is
      // parsed as a binding at once instead of being converted later.
      BindingPattern* p = parse_binding_target();
      rest = node<RestElement>(s);
      rest->argument = p;
      if (!at(Tok::RParen)) fail(tok_.span(), "a rest parameter must be last");
      break;
    }
    scratch_.push_back(parse_assignment(true));
    trailing_comma = false;
    if (!at(Tok::RParen)) {
      if (first_comma == kNoOffset) first_comma = tok_.start;
      expect(Tok::Comma);
      trailing_comma = true;
    }
  }
  in_allowed_ = saved_in;
  advance();
  Span span{start, prev_end_};
  // `()`, `(a,)` and `(...a)` have no meaning as expressions, so without an arrow they are errors
  // at the token that follows.
  bool must_be_arrow = rest || trailing_comma || scratch_.size() == base;
  // With a line break before `=>`, `(a)` is returned as an ordinary expression, and finish_arrow
  // then reports the break.
  if (at(Tok::Arrow) && !tok_.nl()) {
    if (yield_await_pos_ != kNoOffset)
      fail({yield_await_pos_, yield_await_pos_ + 5}, "`await` and `yield` expressions are not allowed in parameters");
    yield_await_pos_ = saved_ya;
    List<Expression*> items = take<Expression>(base);
    FormalParameters* params = to_arrow_params(items, span, false);
    params->rest = rest;
    if (rest) check_params(params, false, true);
    return params;
  }
  if (must_be_arrow) unexpected();
  if (yield_await_pos_ == kNoOffset) yield_await_pos_ = saved_ya;
  Expression* inner;
  // One element stands for itself; `(a, b)` becomes a sequence whose span runs from `a` to `b`,
  // without the parentheses.
  if (scratch_.size() - base == 1) {
    inner = scratch_.back();
    scratch_.pop_back();
  } else {
    u32 s = scratch_[base]->span.start;
    u32 e = scratch_.back()->span.end;
    auto* seq = node<SequenceExpression>(Span{s, e});
    seq->expressions = take<Expression>(base);
    inner = seq;
  }
  if (inner->is<FormalParameters>()) unexpected();
  auto* p = node<ParenthesizedExpression>(span);
  p->expression = inner;
  return p;
}

Expression* Parser::parse_array_literal() {
  u32 start = tok_.start;
  advance();
  DepthGuard guard(*this);
  bool saved = in_allowed_;
  in_allowed_ = true;
  std::size_t base = scratch_.size();
  while (!at(Tok::RBracket)) {
    if (at(Tok::Comma)) {
      advance();
      // A comma where an element should start is a hole, stored as null, so readers of `elements`
      // must expect null. `[a,,b]` gives a, null, b; `[a,]` has one element, as the comma after an
      // element is consumed below.
      scratch_.push_back(nullptr);
      continue;
    }
    Expression* el;
    if (at(Tok::Ellipsis)) {
      u32 s = tok_.start;
      advance();
      Expression* arg = parse_assignment(true);
      auto* sp = node<SpreadElement>(s);
      sp->argument = arg;
      el = sp;
      if (at(Tok::Comma)) spread_trailing_comma_.insert(sp);
    } else {
      el = parse_assignment(true);
    }
    scratch_.push_back(el);
    if (!at(Tok::RBracket)) expect(Tok::Comma);
  }
  in_allowed_ = saved;
  advance();
  auto* a = node<ArrayExpression>(start);
  a->elements = take<Expression>(base);
  return a;
}

// Parses the name of an object property or class member and sets `computed` for the bracketed
// form, whose brackets are consumed but not part of the returned node. A private name is accepted
// for class members alone.
Node* Parser::parse_property_key(bool& computed, bool class_member) {
  computed = false;
  switch (tok_.kind) {
    case Tok::Identifier: {
      auto* n = node<IdentifierName>(tok_.span());
      n->name = tok_.value;
      advance();
      return n;
    }
    case Tok::String: {
      auto* s = make_string(tok_);
      advance();
      return s;
    }
    case Tok::Number: {
      auto* n = make_number(tok_);
      advance();
      return n;
    }
    case Tok::BigInt: {
      auto* b = node<BigIntLiteral>(tok_.span());
      b->raw = token_text(tok_);
      advance();
      return b;
    }
    case Tok::PrivateName: {
      if (!class_member) unexpected();
      if (tok_.value == "constructor") fail(tok_.span(), "`#constructor` is not a valid private name");
      auto* p = node<PrivateIdentifier>(tok_.span());
      p->name = tok_.value;
      advance();
      return p;
    }
    case Tok::LBracket: {
      computed = true;
      advance();
      DepthGuard guard(*this);
      bool saved = in_allowed_;
      in_allowed_ = true;
      Expression* e = parse_assignment();
      in_allowed_ = saved;
      expect(Tok::RBracket);
      return e;
    }
    default:
      unexpected();
  }
}

Expression* Parser::parse_object_literal() {
  u32 start = tok_.start;
  advance();
  DepthGuard guard(*this);
  bool saved_in = in_allowed_;
  in_allowed_ = true;
  std::size_t base = scratch_.size();
  bool seen_proto = false;
  while (!at(Tok::RBrace)) {
    u32 pstart = tok_.start;
    if (at(Tok::Ellipsis)) {
      advance();
      Expression* arg = parse_assignment(true);
      auto* sp = node<SpreadElement>(pstart);
      sp->argument = arg;
      scratch_.push_back(sp);
      if (at(Tok::Comma)) spread_trailing_comma_.insert(sp);
      if (!at(Tok::RBrace)) expect(Tok::Comma);
      continue;
    }
    bool is_async = false, generator = false;
    PropertyKind pk = PropertyKind::Init;
    if (at(Tok::Identifier) && !(tok_.flags & kEscaped) &&
        (tok_.kw == Kw::Async || tok_.kw == Kw::Get || tok_.kw == Kw::Set)) {
      Token next = peek();
      // `get`, `set` and `async` are names themselves when one of these tokens follows, as in
      // `{get: 1}`, `{get}`, `{get() {}}` or the pattern `{get = 1}`. Before anything else they
      // modify the key that comes next.
      bool modifier = next.kind != Tok::Comma && next.kind != Tok::Colon && next.kind != Tok::LParen &&
                      next.kind != Tok::RBrace && next.kind != Tok::Eq;
      // `async` must share a line with the key it modifies; `get` and `set` need not.
      if (modifier && tok_.kw == Kw::Async && next.nl()) modifier = false;
      if (modifier) {
        if (tok_.kw == Kw::Async) is_async = true;
        else pk = tok_.kw == Kw::Get ? PropertyKind::Get : PropertyKind::Set;
        advance();
      }
    }
    if (at(Tok::Star)) {
      if (pk != PropertyKind::Init) unexpected();
      generator = true;
      advance();
    }
    // Kept for the shorthand case, which learns only after the key has been consumed that the key
    // is also a reference.
    Token key_tok = tok_;
    bool computed;
    Node* key = parse_property_key(computed, false);
    auto* prop = arena_.make<ObjectProperty>();
    prop->kind = NodeKind::ObjectProperty;
    prop->property_kind = pk;
    prop->computed = computed;
    prop->key = key;
    if (is_async || generator || pk != PropertyKind::Init || at(Tok::LParen)) {
      MethodKind mk = pk == PropertyKind::Get ? MethodKind::Get : pk == PropertyKind::Set ? MethodKind::Set : MethodKind::Method;
      prop->value = parse_method_function(tok_.start, is_async, generator, mk, false, false, false);
      // Getters and setters also hold a function but are told apart by property_kind, so `method`
      // is false for them.
      prop->method = pk == PropertyKind::Init;
    } else if (at(Tok::Colon)) {
      advance();
      prop->value = parse_assignment(true);
      // Only the `key: value` form with a plain key counts as setting the prototype;
      // `["__proto__"]: x`, the shorthand and methods do not. The second one is a pending error,
      // because `({__proto__: a, __proto__: b} = c)` is a valid pattern.
      if (!computed) {
        bool is_proto = false;
        if (auto* n = key->try_as<IdentifierName>()) is_proto = n->name == "__proto__";
        if (auto* s = key->try_as<StringLiteral>()) is_proto = s->value == "__proto__";
        if (is_proto) {
          if (seen_proto)
            add_cover(pstart, key->span, "duplicate `__proto__` fields are not allowed in object literals");
          seen_proto = true;
        }
      }
    } else {
      // shorthand: the key is an identifier reference
      if (key_tok.kind != Tok::Identifier || computed) unexpected(key_tok);
      check_reference_name(key_tok);
      auto* ref = node<IdentifierReference>(key_tok.span());
      ref->name = key_tok.value;
      prop->shorthand = true;
      if (at(Tok::Eq)) {
        u32 eq = tok_.start;
        advance();
        DepthGuard g2(*this);
        // The initialiser is an expression whatever the object becomes, so it is not deferred: in
        // `{a = {b = 1}}` the inner entry fails at once.
        Expression* init = parse_assignment();
        auto* a = node<AssignmentExpression>(Span{key_tok.start, prev_end_});
        a->op = AssignOp::Assign;
        a->target = ref;
        a->value = init;
        prop->value = a;
        // `{a = 1}` is valid only as a pattern. The entry is keyed by the start of the property,
        // and its error would point at the `=` sign.
        add_cover(pstart, {eq, eq + 1}, "invalid shorthand property initializer");
      } else {
        prop->value = ref;
      }
    }
    prop->span = {pstart, prev_end_};
    scratch_.push_back(prop);
    if (!at(Tok::RBrace)) expect(Tok::Comma);
  }
  in_allowed_ = saved_in;
  advance();
  auto* o = node<ObjectExpression>(start);
  o->properties = take<Node>(base);
  return o;
}

Expression* Parser::parse_template(Expression* tag, u32 start) {
  DepthGuard guard(*this);
  std::size_t qbase = scratch_.size();
  // Text parts collect on scratch_ and expressions here, because the two alternate but become
  // separate lists. A template with parts `a` and `c` around `${b}` gives two quasis and one
  // expression: there is always one more part than expressions.
  std::vector<Expression*> exprs;
  u32 tstart = tok_.start;
  for (;;) {
    if (!at(Tok::Template)) unexpected();
    Token part = tok_;
    // Skips the one character that opens the part, a backtick or the `}` of the previous
    // substitution; aux gives the end of the raw text.
    u32 raw_start = part.start + 1;
    u32 raw_end = part.aux;
    auto* el = node<TemplateElement>(Span{raw_start, raw_end});
    el->raw = text_.substr(raw_start, raw_end - raw_start);
    el->tail = part.flags & kTail;
    if (part.flags & kBadEscape) {
      // A tagged template may hold an invalid escape, since its tag can read the raw text;
      // `cooked` is then left unset. Without a tag it is an error at the position the token
      // carries in `number`.
      if (!tag) {
        u32 at_pos = static_cast<u32>(part.number);
        fail({at_pos, at_pos + 2}, "invalid escape sequence in template");
      }
    } else {
      el->cooked = part.value;
    }
    scratch_.push_back(el);
    if (el->tail) {
      advance();
      break;
    }
    advance();
    bool saved = in_allowed_;
    in_allowed_ = true;
    exprs.push_back(parse_expression());
    in_allowed_ = saved;
    if (!at(Tok::RBrace)) unexpected();
    // The `}` must still be the current token: the lexer reads on from it as template text. An
    // advance would have tokenised that text as code.
    tok_ = lexer_.rescan_template(tok_);
  }
  auto* tl = node<TemplateLiteral>(tstart);
  tl->quasis = take<TemplateElement>(qbase);
  tl->expressions = arena_.copy_array(exprs);
  if (!tag) return tl;
  auto* tt = node<TaggedTemplateExpression>(start);
  tt->tag = tag;
  tt->quasi = tl;
  return tt;
}

Expression* Parser::parse_regexp() {
  tok_ = lexer_.rescan_regexp(tok_);
  // Checked while the literal is still the current token, because its value and aux, the offset
  // where the flags start, are lost on advance.
  validate_regexp(tok_);
  auto* r = node<RegExpLiteral>(tok_.span());
  r->pattern = tok_.value;
  r->flags = text_.substr(tok_.aux, tok_.end - tok_.aux);
  advance();
  return r;
}

}  // namespace js::detail

#include "js/src/lexer/regexp.h"

namespace js::detail {

void Parser::validate_regexp(const Token& t) {
  std::string_view flags = text_.substr(t.aux, t.end - t.aux);
  if (auto problem = check_regexp(t.value, flags, max_depth_)) {
    // The reported offset counts within the pattern or within the flags, and the pattern starts
    // one past the slash. For `/ab/x` at offset 10, aux is 14: offset 1 in the pattern is position
    // 12, and offset 0 in the flags is 14.
    u32 at_pos = problem->in_flags ? t.aux + problem->offset : t.start + 1 + problem->offset;
    fail({at_pos, at_pos + 1}, problem->message);
  }
}

}  // namespace js::detail
