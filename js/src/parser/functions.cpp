// Functions, methods, parameters and classes (with their private names).
#include <string>

#include "js/src/parser/parser.h"

namespace js::detail {

// Parses parameter lists, function and method bodies, and classes with their members. A function
// parser saves the outer state with enter_function, sets the ctx_ flags for the new function,
// reads parameters and then the body, runs the checks that depend on a "use strict" directive, and
// ends with leave_function. Lists of unknown length are pushed on the shared scratch_ stack above
// a remembered base and turned into node lists by take. Class parsing also keeps a stack of scopes
// in classes_, where private names are collected until the class closes and can be resolved.
FormalParameters* Parser::parse_formal_parameters() {
  u32 start = tok_.start;
  expect(Tok::LParen);
  DepthGuard guard(*this);
  bool saved_in = in_allowed_;
  // Default values sit inside parentheses, so the `in` operator is allowed in them even where the
  // surrounding code forbids it, as in the head of a for loop. The old setting comes back once the
  // list has been read.
  in_allowed_ = true;
  std::size_t base = scratch_.size();
  RestElement* rest = nullptr;
  while (!at(Tok::RParen)) {
    if (at(Tok::Ellipsis)) {
      u32 s = tok_.start;
      advance();
      BindingPattern* p = parse_binding_target();
      // The rest target is read with parse_binding_target, which leaves a following `=` as the
      // current token, so it can be reported here with its own message.
      if (at(Tok::Eq)) fail(tok_.span(), "a rest parameter cannot have a default value");
      rest = node<RestElement>(s);
      rest->argument = p;
      // Nothing but `)` may follow a rest parameter, so even a trailing comma, as in `(...a,)`,
      // ends here.
      if (!at(Tok::RParen)) fail(tok_.span(), "a rest parameter must be last");
      break;
    }
    scratch_.push_back(parse_binding_element());
    // A comma is required between parameters but may also end the list. For `(a, )` the comma is
    // consumed, the loop test then sees `)` and stops, while `(a b)` fails on the missing comma.
    if (!at(Tok::RParen)) expect(Tok::Comma);
  }
  in_allowed_ = saved_in;
  advance();
  auto* params = node<FormalParameters>(start);
  params->items = take<BindingPattern>(base);
  params->rest = rest;
  // The position is tested after the whole list has been read. Both words have five letters, so a
  // word at offset 10 is reported as the span 10 to 15 whichever of the two it was.
  if (yield_await_pos_ != kNoOffset)
    fail({yield_await_pos_, yield_await_pos_ + 5}, "`await` and `yield` expressions are not allowed in parameters");
  return params;
}

// Parses `{`, directives, statements and `}`. The use_strict flag reports a directive back to the
// caller, which has already parsed the name and parameters by then and must check them again.
FunctionBody* Parser::parse_function_body(bool* use_strict) {
  u32 start = tok_.start;
  expect(Tok::LBrace);
  auto* body = arena_.make<FunctionBody>();
  body->kind = NodeKind::FunctionBody;
  std::size_t base = scratch_.size();
  parse_directives_and_body(base, body->directives, true, use_strict);
  body->statements = take<Statement>(base);
  expect(Tok::RBrace);
  body->span = {start, prev_end_};
  return body;
}

// An empty list and `(a, b)` are simple; `({a})` and `(...a)` are not. The callers need this
// because a body may contain "use strict" only when its parameters are simple.
static bool simple_params(const FormalParameters* p) {
  if (p->rest) return false;
  for (const Node* x : p->items)
    if (!x->is<BindingIdentifier>()) return false;
  return true;
}

// The current token must be `function`. A caller that has consumed `async` passes that word's
// offset as start, so the node's span still covers it. With id_required false a missing name is
// accepted, as in `export default function () {}`.
Function* Parser::parse_function(u32 start, bool is_async, FunctionKind kind, bool id_required) {
  expect_kw(Kw::Function);
  bool generator = eat(Tok::Star);
  auto* f = arena_.make<Function>();
  f->kind = NodeKind::Function;
  f->function_kind = kind;
  f->is_async = is_async;
  f->generator = generator;
  Token name_tok{};
  if (at(Tok::Identifier)) {
    name_tok = tok_;
    if (kind == FunctionKind::Expression) {
      // the name of a function expression follows the function's own yield/await rules
      Ctx saved = ctx_;
      ctx_.yield_expr = generator;
      ctx_.await_expr = is_async;
      // In a script, a plain function expression may be called `await` even inside an async
      // function, so the reservation is lifted unless a static block surrounds it. An async
      // function expression turns the reservation on for its own name.
      if (is_async) ctx_.await_reserved = true;
      else if (goal_ != Goal::Module && !ctx_.in_static_block) ctx_.await_reserved = false;
      f->id = parse_binding_identifier();
      // The flags were changed for the name alone. Restoring them lets enter_function start from
      // the real outer context.
      ctx_ = saved;
    } else {
      f->id = parse_binding_identifier();
    }
  } else if (id_required) {
    unexpected();
  }
  // The name is already parsed at this point, so a declaration's name follows the outer rules.
  // Parameters and body both follow the flags set below, until leave_function puts the outer state
  // back.
  FunctionState fs = enter_function();
  ctx_.await_expr = is_async;
  ctx_.yield_expr = generator;
  // This is computed afresh and not inherited: a plain function nested in an async one, in a
  // script, may use `await` as a name again.
  ctx_.await_reserved = is_async || goal_ == Goal::Module;
  ctx_.in_function = true;
  ctx_.super_call = false;
  ctx_.super_prop = false;
  ctx_.new_target = true;
  ctx_.in_field_init = false;
  ctx_.in_static_block = false;
  f->params = parse_formal_parameters();
  bool use_strict = false;
  f->body = parse_function_body(&use_strict);
  // The directive is found after the parameters have been parsed, so this rule cannot be checked
  // earlier. `function f({a}) { "use strict"; }` fails here.
  if (use_strict && !simple_params(f->params))
    fail(f->body->span, "\"use strict\" is not allowed in a function with non-simple parameters");
  // This has to run after the body, whose directive can affect strictness, and before
  // leave_function, which ends the function's own context.
  check_params(f->params, true, ctx_.strict);
  // The name was read before the directive was known, so it needs a second look: `function eval()
  // { "use strict"; }` passes the first reading and is refused here.
  if (use_strict && f->id) {
    Kw kw = keyword_of(f->id->name);
    if (kw == Kw::Eval || kw == Kw::Arguments)
      fail(f->id->span, "`" + std::string(f->id->name) + "` cannot be used as a binding name in strict mode");
    if (is_strict_reserved(kw) || kw == Kw::Yield)
      fail(f->id->span, "`" + std::string(f->id->name) + "` is a reserved word in strict mode");
  }
  leave_function(fs);
  f->span = {start, prev_end_};
  return f;
}

Function* Parser::parse_method_function(u32 start, bool is_async, bool generator, MethodKind mk,
                                        bool is_class_member, bool is_constructor, bool derived) {
  auto* f = arena_.make<Function>();
  f->kind = NodeKind::Function;
  f->function_kind = FunctionKind::Method;
  f->is_async = is_async;
  f->generator = generator;
  FunctionState fs = enter_function();
  ctx_.await_expr = is_async;
  ctx_.yield_expr = generator;
  ctx_.await_reserved = is_async || goal_ == Goal::Module;
  ctx_.in_function = true;
  // A `super()` call is allowed in the constructor of a class with an `extends` clause and in no
  // other method, while `super.x` is allowed in each method.
  ctx_.super_call = is_constructor && derived;
  ctx_.super_prop = true;
  ctx_.new_target = true;
  ctx_.in_field_init = false;
  ctx_.in_static_block = false;
  // Class members are strict whatever surrounds them. Other methods keep the strictness of the
  // enclosing code.
  if (is_class_member) ctx_.strict = true;
  // The function's span begins at its `(`. The key and modifiers belong to the member node that
  // holds the function.
  u32 pstart = tok_.start;
  f->params = parse_formal_parameters();
  if (mk == MethodKind::Get && (!f->params->items.empty() || f->params->rest))
    fail(f->params->span, "a getter must not have parameters");
  // A rest parameter is stored apart from items, so both must be tested: `set x(...a)` has no
  // items and `set x(a, ...b)` has one item plus a rest, and both fail.
  if (mk == MethodKind::Set && (f->params->items.size() != 1 || f->params->rest))
    fail(f->params->span, "a setter must have exactly one parameter");
  bool use_strict = false;
  f->body = parse_function_body(&use_strict);
  if (use_strict && !simple_params(f->params))
    fail(f->body->span, "\"use strict\" is not allowed in a function with non-simple parameters");
  check_params(f->params, false, ctx_.strict);
  leave_function(fs);
  f->span = {pstart, prev_end_};
  return f;
}

// --- classes --------------------------------------------------------------------------------

void Parser::use_private_name(PrivateIdentifier* id) {
  // Inside a class the use is merely recorded, since the declaration may come later in the body,
  // as in `class A { m() { return this.#x; } #x = 1; }`. parse_class settles it when the class
  // closes.
  if (classes_.empty()) fail(id->span, "private name `#" + std::string(id->name) + "` must be declared in an enclosing class");
  classes_.back().uses.push_back({id->name, id->span});
}

// Each name maps to an int: the low three bits hold the kind, 8 marks static, and 16 marks a
// completed getter and setter pair.
void Parser::declare_private_name(PrivateIdentifier* id, int kind, bool is_static) {
  // kind: 1 getter, 2 setter, 4 anything else; a getter and a setter of one staticness may pair
  auto [it, fresh] = classes_.back().declared.try_emplace(id->name, kind | (is_static ? 8 : 0));
  if (fresh) return;
  int& existing = it->second;
  int ek = existing & 7;
  bool paired = existing & 16;
  // For `static get #a` the map holds 1 + 8 = 9. A later `static set #a` matches in staticness and
  // complements the kind, giving 9 + 16 = 25. A third declaration finds the pair bit set and
  // fails, and kind 4 does not pair with anything.
  if (!paired && bool(existing & 8) == is_static && ((ek == 1 && kind == 2) || (ek == 2 && kind == 1))) {
    existing |= 16;
    return;
  }
  fail(id->span, "private name `#" + std::string(id->name) + "` has already been declared");
}

Class* Parser::parse_class(u32 start, ClassKind kind, bool id_required) {
  expect_kw(Kw::Class);
  Ctx saved_ctx = ctx_;
  // Strictness starts before the name and the `extends` clause are read, so they are strict code
  // as well as the body.
  ctx_.strict = true;
  auto* c = arena_.make<Class>();
  c->kind = NodeKind::Class;
  c->class_kind = kind;
  // In `class extends B {}` the word `extends` starts the heritage clause and is not taken as the
  // class name.
  if (at(Tok::Identifier) && !at_kw(Kw::Extends)) {
    BindingIdentifier* id = parse_binding_identifier();
    if (id->name == "let") fail(id->span, "`let` cannot be used as a lexically bound name");
    c->id = id;
  } else if (id_required) {
    unexpected();
  }
  if (at_kw(Kw::Extends)) {
    advance();
    DepthGuard guard(*this);
    // The offset and flag belong to the first token of the superclass expression and must be saved
    // before parsing moves tok_ on.
    u32 s = tok_.start;
    bool pure = tok_.flags & kPureBefore;
    Expression* sup;
    if (at_kw(Kw::New)) sup = parse_new();
    else if (at_kw(Kw::Super)) sup = parse_super(s);
    else if (at_kw(Kw::Import)) sup = parse_import_call_or_meta(s);
    else sup = parse_primary();
    // An arrow function or a bare parameter list is not a valid operand here, so `class A extends
    // () => {} {}` is refused before the call tail is read.
    if (sup->is<FormalParameters>() || sup->is<ArrowFunctionExpression>()) unexpected();
    c->super_class = parse_call_tail(sup, s, pure, false);
  }
  u32 body_start = tok_.start;
  expect(Tok::LBrace);
  // The scope is opened after the `extends` clause, so a private name used in that clause belongs
  // to the enclosing class and not to this one.
  classes_.emplace_back();
  std::size_t base = scratch_.size();
  bool has_constructor = false;
  bool derived = c->super_class != nullptr;
  while (!at(Tok::RBrace)) {
    if (eat(Tok::Semicolon)) continue;
    if (at(Tok::Eof)) unexpected();
    scratch_.push_back(parse_class_element(derived, has_constructor));
  }
  advance();
  auto* body = node<ClassBody>(body_start);
  body->elements = take<Node>(base);
  c->body = body;
  // resolve private names: what this class does not declare goes to the enclosing class
  ClassScope scope = std::move(classes_.back());
  // Popping before the loop makes classes_.back() the enclosing class. Unresolved uses move out
  // one level at a time until a class declares them or no class is left.
  classes_.pop_back();
  for (const PrivateUse& use : scope.uses) {
    if (scope.declared.count(use.name)) continue;
    if (classes_.empty())
      fail(use.span, "private name `#" + std::string(use.name) + "` must be declared in an enclosing class");
    classes_.back().uses.push_back(use);
  }
  ctx_ = saved_ctx;
  c->span = {start, prev_end_};
  return c;
}

Node* Parser::parse_class_element(bool derived, bool& has_constructor) {
  u32 start = tok_.start;
  DepthGuard guard(*this);
  if (at(Tok::At)) fail(tok_.span(), "decorators are not supported");
  bool is_static = false;
  // The words `static`, `accessor`, `async`, `get` and `set` are also valid member names. One of
  // these four tokens after such a word means it is the name itself, as in `get() {}`, `static =
  // 1` or `async;`.
  auto is_modifier_end = [](const Token& n) {
    return n.kind == Tok::LParen || n.kind == Tok::Eq || n.kind == Tok::Semicolon || n.kind == Tok::RBrace;
  };
  if (at_kw(Kw::Static)) {
    Token next = peek();
    if (next.kind == Tok::LBrace) {
      advance();
      // static initialisation block
      FunctionState fs = enter_function();
      ctx_.await_expr = false;
      // In a static block `await` is reserved as a name and is also not available as an
      // expression.
      ctx_.await_reserved = true;
      ctx_.yield_expr = false;
      ctx_.in_function = false;
      ctx_.super_call = false;
      ctx_.super_prop = true;
      ctx_.new_target = true;
      ctx_.in_field_init = true;
      ctx_.in_static_block = true;
      auto* sb = arena_.make<StaticBlock>();
      sb->kind = NodeKind::StaticBlock;
      sb->body = parse_block_body();
      leave_function(fs);
      sb->span = {start, prev_end_};
      return sb;
    }
    if (!is_modifier_end(next)) {
      is_static = true;
      advance();
    }
  }
  if (at_kw(Kw::Accessor)) {
    Token next = peek();
    if (!is_modifier_end(next) && !next.nl()) fail(tok_.span(), "`accessor` members are not supported");
  }
  bool is_async = false, generator = false;
  MethodKind mk = MethodKind::Method;
  // A word written with an escape sequence does not act as a modifier and is read as an ordinary
  // key.
  if (at(Tok::Identifier) && !(tok_.flags & kEscaped) &&
      (tok_.kw == Kw::Async || tok_.kw == Kw::Get || tok_.kw == Kw::Set)) {
    Token next = peek();
    bool modifier = !is_modifier_end(next);
    // A line break after `async` makes it a field name, so the next line starts a new member.
    // `get` and `set` still apply across a line break.
    if (modifier && tok_.kw == Kw::Async && next.nl()) modifier = false;
    if (modifier) {
      if (tok_.kw == Kw::Async) is_async = true;
      else mk = tok_.kw == Kw::Get ? MethodKind::Get : MethodKind::Set;
      advance();
    }
  }
  if (at(Tok::Star)) {
    if (mk != MethodKind::Method) unexpected();
    generator = true;
    advance();
  }
  bool computed;
  Node* key = parse_property_key(computed, true);
  // Computed keys do not match, so `["constructor"]() {}` is an ordinary method, whereas the
  // quoted form `"constructor"() {}` is the constructor.
  auto key_is = [&](std::string_view name) {
    if (computed) return false;
    if (auto* n = key->try_as<IdentifierName>()) return n->name == name;
    if (auto* s = key->try_as<StringLiteral>()) return s->value == name;
    return false;
  };
  auto* private_key = key->try_as<PrivateIdentifier>();
  if (at(Tok::LParen)) {
    bool is_ctor = !is_static && key_is("constructor");
    if (is_ctor) {
      if (mk != MethodKind::Method || is_async || generator)
        fail(key->span, "the class constructor cannot be a getter, setter, generator or async method");
      if (has_constructor) fail(key->span, "a class may have only one constructor");
      has_constructor = true;
      mk = MethodKind::Constructor;
    }
    if (is_static && key_is("prototype")) fail(key->span, "classes may not have a static method named `prototype`");
    if (private_key) declare_private_name(private_key, mk == MethodKind::Get ? 1 : mk == MethodKind::Set ? 2 : 4, is_static);
    auto* m = arena_.make<MethodDefinition>();
    m->kind = NodeKind::MethodDefinition;
    m->method_kind = mk;
    m->is_static = is_static;
    m->computed = computed;
    m->key = key;
    m->value = parse_method_function(tok_.start, is_async, generator, mk, true, is_ctor, derived);
    m->span = {start, prev_end_};
    return m;
  }
  if (is_async || generator || mk != MethodKind::Method) unexpected();
  // Unlike the method rule above, this one ignores is_static: a static method may be named
  // `constructor`, a static field may not.
  if (key_is("constructor")) fail(key->span, "classes may not have a field named `constructor`");
  if (is_static && key_is("prototype")) fail(key->span, "classes may not have a static field named `prototype`");
  if (private_key) declare_private_name(private_key, 4, is_static);
  auto* p = arena_.make<PropertyDefinition>();
  p->kind = NodeKind::PropertyDefinition;
  p->is_static = is_static;
  p->computed = computed;
  p->key = key;
  if (eat(Tok::Eq)) {
    FunctionState fs = enter_function();
    ctx_.await_expr = false;
    // The initializer is its own function context, but it keeps the outer reservation held in
    // fs.ctx: inside an async function `await` remains reserved here without being usable as an
    // expression.
    ctx_.await_reserved = goal_ == Goal::Module || fs.ctx.await_reserved;
    ctx_.yield_expr = false;
    ctx_.in_function = false;
    ctx_.super_call = false;
    ctx_.super_prop = true;
    ctx_.new_target = true;
    ctx_.in_field_init = true;
    ctx_.in_static_block = false;
    bool saved_in = in_allowed_;
    in_allowed_ = true;
    p->value = parse_assignment();
    in_allowed_ = saved_in;
    leave_function(fs);
  }
  consume_semicolon();
  p->span = {start, prev_end_};
  return p;
}

}  // namespace js::detail
