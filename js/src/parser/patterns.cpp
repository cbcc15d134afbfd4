// Binding patterns, assignment targets and the cover grammars that turn expressions into them;
// the name rules for bindings and references.
#include <string>

#include "js/src/parser/parser.h"

namespace js::detail {

namespace {

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

}  // namespace

// Judges a name by the context at the time of the call. Parameters are read before a "use strict"
// directive in the body is known, which is why check_params() repeats the strict rules later.
void Parser::check_binding_name(std::string_view name, Span span, Kw kw) {
  // Ordinary names carry no keyword code and leave here.
  if (kw == Kw::None) return;
  if (is_reserved_always(kw)) fail(span, quoted(name) + " is a reserved word");
  // Handled before the general strict test because a generator forbids `yield` in sloppy code too.
  if (kw == Kw::Yield) {
    if (ctx_.strict) fail(span, "`yield` is a reserved word in strict mode");
    if (ctx_.yield_expr) fail(span, "`yield` cannot be used as a name inside a generator");
    return;
  }
  if (kw == Kw::Await) {
    if (ctx_.await_reserved || ctx_.await_expr)
      fail(span, goal_ == Goal::Module ? "`await` is a reserved word in modules" : "`await` cannot be used as a name here");
    return;
  }
  if (ctx_.strict && is_strict_reserved(kw)) fail(span, quoted(name) + " is a reserved word in strict mode");
  // `eval` and `arguments` may be read in strict code but not bound, so check_reference_name() has
  // no matching test.
  if (ctx_.strict && (kw == Kw::Eval || kw == Kw::Arguments))
    fail(span, quoted(name) + " cannot be used as a binding name in strict mode");
}

// The counterpart for names that are used rather than declared. It takes the token because the
// error for a reserved word depends on how it was spelled.
void Parser::check_reference_name(const Token& t) {
  Kw kw = t.kw;
  if (kw == Kw::None) return;
  if (is_reserved_always(kw)) {
    // An escaped keyword gets its own message; a plain one is reported as a token in the wrong
    // place.
    if (t.flags & kEscaped) fail(t.span(), "keywords cannot contain escape characters");
    unexpected(t);
  }
  if (kw == Kw::Yield) {
    if (ctx_.strict) fail(t.span(), "`yield` is a reserved word in strict mode");
    if (ctx_.yield_expr) fail(t.span(), "`yield` cannot be used as a name inside a generator");
    return;
  }
  if (kw == Kw::Await) {
    // The static block is tested separately, since the block's own flag must refuse `await`
    // whatever the two others say.
    if (ctx_.await_reserved || ctx_.await_expr || ctx_.in_static_block)
      fail(t.span(), goal_ == Goal::Module ? "`await` is a reserved word in modules" : "`await` cannot be used as a name here");
    return;
  }
  if (ctx_.strict && is_strict_reserved(kw)) fail(t.span(), quoted(t.value) + " is a reserved word in strict mode");
  if (kw == Kw::Arguments && ctx_.in_field_init)
    fail(t.span(), "`arguments` is not allowed in class field initializers or static blocks");
}

// Doesn't consume anything and takes its span from t, so it also works on a saved token, as for
// the shorthand `{a}`, where the key has already been read.
BindingIdentifier* Parser::make_binding_identifier(const Token& t) {
  if (t.kind != Tok::Identifier) unexpected(t);
  check_binding_name(t.value, t.span(), t.kw);
  if (t.kw == Kw::Arguments && ctx_.in_field_init)
    fail(t.span(), "`arguments` is not allowed in class field initializers or static blocks");
  auto* b = node<BindingIdentifier>(t.span());
  b->name = t.value;
  return b;
}

BindingIdentifier* Parser::parse_binding_identifier() {
  BindingIdentifier* b = make_binding_identifier(tok_);
  advance();
  return b;
}

// Reads an identifier or a nested pattern. A default after it belongs to parse_binding_element(),
// so callers such as rest elements and catch parameters, which allow none, call this directly.
BindingPattern* Parser::parse_binding_target() {
  u32 start = tok_.start;
  if (at(Tok::LBracket)) {
    advance();
    DepthGuard guard(*this);
    std::size_t base = scratch_.size();
    RestElement* rest = nullptr;
    while (!at(Tok::RBracket)) {
      // A comma seen here has no element before it and stands for a hole. `[a,,b]` pushes a, null,
      // b: the first comma is eaten after a, the second lands here. `[a,]` has one element, as its
      // comma is eaten after a.
      if (at(Tok::Comma)) {
        advance();
        scratch_.push_back(nullptr);
        continue;
      }
      if (at(Tok::Ellipsis)) {
        u32 s = tok_.start;
        advance();
        // The argument may be a pattern but has no default: in `[...a = 1]` the `=` fails the test
        // for the closing bracket below.
        BindingPattern* p = parse_binding_target();
        rest = node<RestElement>(s);
        rest->argument = p;
        if (!at(Tok::RBracket)) fail(tok_.span(), "a rest element must be last");
        break;
      }
      scratch_.push_back(parse_binding_element());
      if (!at(Tok::RBracket)) expect(Tok::Comma);
    }
    // The bracket is consumed before node() so that the span includes it.
    advance();
    auto* a = node<ArrayPattern>(start);
    a->elements = take<BindingPattern>(base);
    a->rest = rest;
    return a;
  }
  if (at(Tok::LBrace)) {
    advance();
    DepthGuard guard(*this);
    std::size_t base = scratch_.size();
    RestElement* rest = nullptr;
    while (!at(Tok::RBrace)) {
      u32 ps = tok_.start;
      if (at(Tok::Ellipsis)) {
        advance();
        // Unlike in an array pattern, the rest of an object pattern must be a plain identifier.
        BindingIdentifier* id = parse_binding_identifier();
        rest = node<RestElement>(ps);
        rest->argument = id;
        if (!at(Tok::RBrace)) fail(tok_.span(), "a rest element must be last");
        break;
      }
      // Kept because the key parser moves past it, and a shorthand property needs the token again
      // as its binding.
      Token key_tok = tok_;
      bool computed;
      Node* key = parse_property_key(computed, false);
      auto* prop = arena_.make<BindingProperty>();
      prop->kind = NodeKind::BindingProperty;
      prop->key = key;
      prop->computed = computed;
      if (eat(Tok::Colon)) {
        prop->value = parse_binding_element();
      } else {
        // Without a colon the key has to serve as the name, so `{"a"}`, `{1}` and `{[x]}` are
        // refused, at the key.
        if (key_tok.kind != Tok::Identifier || computed) unexpected(key_tok);
        BindingIdentifier* id = make_binding_identifier(key_tok);
        prop->shorthand = true;
        // `{a = 1}` becomes a shorthand property whose value is an AssignmentPattern with a on the
        // left and 1 on the right; its span starts at the key.
        if (at(Tok::Eq)) {
          advance();
          DepthGuard g2(*this);
          auto* ap = arena_.make<AssignmentPattern>();
          ap->kind = NodeKind::AssignmentPattern;
          ap->left = id;
          ap->right = parse_assignment_in();
          ap->span = {key_tok.start, prev_end_};
          prop->value = ap;
        } else {
          prop->value = id;
        }
      }
      // Set last, when prev_end_ has passed the value and any default.
      prop->span = {ps, prev_end_};
      scratch_.push_back(prop);
      if (!at(Tok::RBrace)) expect(Tok::Comma);
    }
    advance();
    auto* o = node<ObjectPattern>(start);
    o->properties = take<BindingProperty>(base);
    o->rest = rest;
    return o;
  }
  return parse_binding_identifier();
}

// start is noted before the target so that a default's span covers both sides.
BindingPattern* Parser::parse_binding_element() {
  u32 start = tok_.start;
  BindingPattern* target = parse_binding_target();
  if (!at(Tok::Eq)) return target;
  advance();
  DepthGuard guard(*this);
  auto* ap = arena_.make<AssignmentPattern>();
  ap->kind = NodeKind::AssignmentPattern;
  ap->left = target;
  // The `in` operator is allowed again here: within brackets or braces it can't be mistaken for
  // the `in` of a for head.
  ap->right = parse_assignment_in();
  ap->span = {start, prev_end_};
  return ap;
}

// Appends the names in source order, with rest elements last, which lets check_params() report the
// later of two duplicates.
void Parser::collect_bound_names(Node* p, std::vector<std::pair<std::string_view, Span>>& out) {
  // Array holes and absent rest elements arrive as null and bind nothing.
  if (!p) return;
  switch (p->kind) {
    case NodeKind::BindingIdentifier: out.push_back({p->as<BindingIdentifier>()->name, p->span}); break;
    case NodeKind::AssignmentPattern: collect_bound_names(p->as<AssignmentPattern>()->left, out); break;
    case NodeKind::RestElement: collect_bound_names(p->as<RestElement>()->argument, out); break;
    case NodeKind::ArrayPattern:
      for (Node* e : p->as<ArrayPattern>()->elements) collect_bound_names(e, out);
      collect_bound_names(p->as<ArrayPattern>()->rest, out);
      break;
    case NodeKind::ObjectPattern:
      // Only values bind: `{a, b: [c, ...d]}` yields a, c, d, while the key b is skipped.
      for (BindingProperty* e : p->as<ObjectPattern>()->properties) collect_bound_names(e->value, out);
      collect_bound_names(p->as<ObjectPattern>()->rest, out);
      break;
    default: break;
  }
}

// Looks at every name in the pattern, so `let [a, let] = x` fails as well. For `var` the caller
// skips this check, since `var let` is legal in sloppy code.
void Parser::check_lexical_name(BindingPattern* p) {
  std::vector<std::pair<std::string_view, Span>> names;
  collect_bound_names(p, names);
  for (auto& [name, span] : names)
    if (name == "let") fail(span, "`let` cannot be used as a lexically bound name");
}

// Parameter rules once the function's strictness is known: strict names, and duplicates where they
// are forbidden (strict code, arrows, methods, non-simple lists).
void Parser::check_params(FormalParameters* params, bool allow_duplicates, bool strict_now) {
  std::vector<std::pair<std::string_view, Span>> names;
  // A list is simple when it has no rest element and each parameter is a bare identifier, without
  // a default or pattern.
  bool simple = params->rest == nullptr;
  for (Node* p : params->items) {
    if (!p->is<BindingIdentifier>()) simple = false;
    collect_bound_names(p, names);
  }
  collect_bound_names(params->rest, names);
  if (strict_now) {
    for (auto& [name, span] : names) {
      // The collected pairs hold no keyword code, so it is looked up again from the name.
      Kw kw = keyword_of(name);
      if (kw == Kw::Eval || kw == Kw::Arguments) fail(span, quoted(name) + " cannot be used as a binding name in strict mode");
      if (is_strict_reserved(kw) || kw == Kw::Yield) fail(span, quoted(name) + " is a reserved word in strict mode");
    }
  }
  // `function f(a, a) {}` in sloppy code leaves here. `(a, a = 1)` is not simple and goes on to
  // the duplicate check.
  if (allow_duplicates && simple && !strict_now) return;
  // the first name that repeats an earlier one, in source order
  std::unordered_set<std::string_view> seen;
  for (auto& [name, span] : names)
    if (!seen.insert(name).second) fail(span, "duplicate parameter name " + quoted(name));
}

// --- assignment targets ---------------------------------------------------------------------

Node* Parser::to_simple_target(Expression* e, bool for_update) {
  // Parentheses are looked through for the check only. The caller gets e back, so `(a) = 1` keeps
  // its ParenthesizedExpression in the tree.
  Node* inner = e;
  while (inner->is<ParenthesizedExpression>()) inner = inner->as<ParenthesizedExpression>()->expression;
  if (auto* id = inner->try_as<IdentifierReference>()) {
    if (ctx_.strict && (id->name == "eval" || id->name == "arguments"))
      fail(id->span, "cannot assign to " + quoted(id->name) + " in strict mode");
    return e;
  }
  if (inner->kind == NodeKind::StaticMemberExpression || inner->kind == NodeKind::ComputedMemberExpression ||
      inner->kind == NodeKind::PrivateMemberExpression) {
    return e;
  }
  // `a?.b = 1` gets its own message, although it would fail below anyway.
  if (inner->is<ChainExpression>()) fail(e->span, "an optional chain cannot be assigned to");
  // for_update changes only the wording; the same targets are valid for `++` and `=`.
  if (for_update) fail(e->span, "invalid update target");
  fail(e->span, "invalid assignment target");
}

// An element such as `a = 1` was read as an assignment and is reread as target a with default 1.
// Its left side is taken over unconverted, and only plain `=` qualifies: `[a += 1] = b` fails.
Node* Parser::to_target_maybe_default(Expression* e) {
  if (auto* a = e->try_as<AssignmentExpression>()) {
    if (a->op != AssignOp::Assign) fail(e->span, "invalid destructuring target");
    auto* d = node<AssignmentTargetWithDefault>(e->span);
    d->target = a->target;
    d->init = a->value;
    return d;
  }
  return to_assignment_target(e, false);
}

// Builds new pattern nodes beside the literal and reuses its keys, defaults and leaf targets. The
// work recurses into nested literals, hence the guard.
Node* Parser::to_assignment_target(Expression* e, bool top) {
  DepthGuard guard(*this);
  switch (e->kind) {
    case NodeKind::ArrayExpression: {
      auto* arr = e->as<ArrayExpression>();
      auto* t = node<ArrayAssignmentTarget>(e->span);
      std::size_t n = arr->elements.size();
      // A final spread becomes the rest target. The element is tested for null first because the
      // list may end in a hole.
      if (n > 0 && arr->elements[n - 1] && arr->elements[n - 1]->is<SpreadElement>()) {
        auto* sp = arr->elements[n - 1]->as<SpreadElement>();
        if (spread_trailing_comma_.count(sp)) fail(sp->span, "a rest element must be last, without a trailing comma");
        Node* arg = sp->argument;
        if (arg->is<AssignmentExpression>()) fail(arg->span, "a rest element cannot have a default value");
        auto* rest = node<AssignmentTargetRest>(sp->span);
        rest->target = to_assignment_target(arg, false);
        t->rest = rest;
        // The loop below then covers only the items before the rest, so a spread it meets is
        // misplaced.
        --n;
      }
      t->elements = arena_.make_array<Node*>(n);
      for (std::size_t i = 0; i < n; ++i) {
        Node* el = arr->elements[i];
        // A hole is left unassigned, and to_binding_pattern() reads such a slot as null.
        if (!el) continue;
        if (el->is<SpreadElement>()) fail(el->span, "a rest element must be last");
        t->elements[i] = to_target_maybe_default(el);
      }
      return t;
    }
    case NodeKind::ObjectExpression: {
      auto* obj = e->as<ObjectExpression>();
      auto* t = node<ObjectAssignmentTarget>(e->span);
      std::size_t n = obj->properties.size();
      if (n > 0 && obj->properties[n - 1]->is<SpreadElement>()) {
        auto* sp = obj->properties[n - 1]->as<SpreadElement>();
        if (spread_trailing_comma_.count(sp)) fail(sp->span, "a rest element must be last, without a trailing comma");
        Node* arg = sp->argument;
        // An object rest takes a name or member but no nested pattern, so this is
        // to_simple_target() where the array case recurses.
        Node* simple = to_simple_target(arg, false);
        auto* rest = node<AssignmentTargetRest>(sp->span);
        rest->target = simple;
        t->rest = rest;
        --n;
      }
      t->properties = arena_.make_array<Node*>(n);
      for (std::size_t i = 0; i < n; ++i) {
        Node* p = obj->properties[i];
        if (p->is<SpreadElement>()) fail(p->span, "a rest element must be last");
        auto* prop = p->as<ObjectProperty>();
        // `{a = 1}` is an error in an object literal and valid in a pattern. Claiming the entry at
        // the property's start keeps check_cover() from reporting it.
        resolve_cover(prop->span.start);
        // Methods, getters and setters have no value that could serve as a target.
        if (prop->method || prop->property_kind != PropertyKind::Init) fail(prop->span, "invalid destructuring target");
        if (prop->shorthand) {
          auto* pi = node<AssignmentTargetPropertyIdentifier>(prop->span);
          // `{a = 1}` holds an assignment as its value and `{a}` a bare reference; both give the
          // same node, with init left unset for the second.
          if (auto* a = prop->value->try_as<AssignmentExpression>()) {
            pi->binding = a->target->as<IdentifierReference>();
            pi->init = a->value;
          } else {
            pi->binding = prop->value->as<IdentifierReference>();
          }
          // Called for its strict-mode check of `eval` and `arguments`; the returned node is the
          // binding itself, so it is ignored.
          to_simple_target(pi->binding, false);
          t->properties[i] = pi;
        } else {
          auto* pp = node<AssignmentTargetPropertyProperty>(prop->span);
          pp->key = prop->key;
          pp->computed = prop->computed;
          pp->target = to_target_maybe_default(prop->value);
          t->properties[i] = pp;
        }
      }
      return t;
    }
    case NodeKind::AssignmentExpression:
      // Nested assignments normally go through to_target_maybe_default(), so one arriving here
      // stands where no default is allowed, such as inside a rest element.
      if (!top) fail(e->span, "invalid destructuring target");
      [[fallthrough]];
    // A parenthesised pattern like `([a]) = b` also lands here and is refused, because
    // to_simple_target() finds an array inside the parentheses.
    default:
      return to_simple_target(e, false);
  }
}

// --- arrow parameters -----------------------------------------------------------------------

BindingPattern* Parser::to_binding_pattern(Node* e) {
  DepthGuard guard(*this);
  // Both expressions and finished assignment targets occur: in `([a] = []) => 0` the left side of
  // the `=` was already converted when the assignment was read.
  switch (e->kind) {
    case NodeKind::IdentifierReference: {
      auto* id = e->as<IdentifierReference>();
      // The name passed the reference rules, but the binding rules are stricter, for instance for
      // `eval` in strict code.
      Kw kw = keyword_of(id->name);
      check_binding_name(id->name, id->span, kw);
      auto* b = node<BindingIdentifier>(e->span);
      b->name = id->name;
      return b;
    }
    case NodeKind::AssignmentExpression: {
      auto* a = e->as<AssignmentExpression>();
      if (a->op != AssignOp::Assign) fail(e->span, "invalid parameter");
      auto* ap = node<AssignmentPattern>(e->span);
      ap->left = to_binding_pattern(a->target);
      ap->right = a->value;
      return ap;
    }
    case NodeKind::AssignmentTargetWithDefault: {
      auto* a = e->as<AssignmentTargetWithDefault>();
      auto* ap = node<AssignmentPattern>(e->span);
      ap->left = to_binding_pattern(a->target);
      ap->right = a->init;
      return ap;
    }
    case NodeKind::ArrayExpression:
    case NodeKind::ObjectExpression:
      // Goes through the assignment form first, so that the rest, comma and cover rules for
      // literals are kept in one place.
      return to_binding_pattern(to_assignment_target(e, false));
    case NodeKind::ArrayAssignmentTarget: {
      auto* t = e->as<ArrayAssignmentTarget>();
      auto* p = node<ArrayPattern>(e->span);
      p->elements = arena_.make_array<BindingPattern*>(t->elements.size());
      for (std::size_t i = 0; i < t->elements.size(); ++i)
        if (t->elements[i]) p->elements[i] = to_binding_pattern(t->elements[i]);
      if (t->rest) {
        p->rest = node<RestElement>(t->rest->span);
        p->rest->argument = to_binding_pattern(t->rest->target);
      }
      return p;
    }
    case NodeKind::ObjectAssignmentTarget: {
      auto* t = e->as<ObjectAssignmentTarget>();
      auto* p = node<ObjectPattern>(e->span);
      p->properties = arena_.make_array<BindingProperty*>(t->properties.size());
      for (std::size_t i = 0; i < t->properties.size(); ++i) {
        Node* x = t->properties[i];
        auto* bp = node<BindingProperty>(x->span);
        if (auto* pi = x->try_as<AssignmentTargetPropertyIdentifier>()) {
          // A shorthand has one source name for two roles, so a separate key node is made beside
          // the binding.
          auto* key = node<IdentifierName>(pi->binding->span);
          key->name = pi->binding->name;
          bp->key = key;
          bp->shorthand = true;
          BindingPattern* id = to_binding_pattern(pi->binding);
          if (pi->init) {
            // Spans the name through the end of its default, as parse_binding_target() does for a
            // directly read pattern.
            auto* ap = node<AssignmentPattern>(Span{pi->binding->span.start, pi->init->span.end});
            ap->left = id;
            ap->right = pi->init;
            bp->value = ap;
          } else {
            bp->value = id;
          }
        } else {
          auto* pp = x->as<AssignmentTargetPropertyProperty>();
          bp->key = pp->key;
          bp->computed = pp->computed;
          bp->value = to_binding_pattern(pp->target);
        }
        p->properties[i] = bp;
      }
      if (t->rest) {
        p->rest = node<RestElement>(t->rest->span);
        BindingPattern* arg = to_binding_pattern(t->rest->target);
        if (!arg->is<BindingIdentifier>()) fail(arg->span, "invalid rest element");
        p->rest->argument = arg;
      }
      return p;
    }
    default:
      // Member expressions and parenthesised names end here: they can be assigned to, but they
      // declare no variable.
      fail(e->span, "invalid parameter");
  }
}

// Takes the items read as a parenthesised list or call arguments and rereads each as a parameter.
// The rest element is peeled off first, so any other spread is out of place.
FormalParameters* Parser::to_arrow_params(List<Expression*> items, Span span, bool is_async) {
  auto* params = node<FormalParameters>(span);
  std::size_t n = items.size();
  if (n > 0 && items[n - 1]->is<SpreadElement>()) {
    auto* sp = items[n - 1]->as<SpreadElement>();
    if (spread_trailing_comma_.count(sp)) fail(sp->span, "a rest parameter must be last, without a trailing comma");
    if (sp->argument->is<AssignmentExpression>()) fail(sp->argument->span, "a rest parameter cannot have a default value");
    params->rest = node<RestElement>(sp->span);
    params->rest->argument = to_binding_pattern(sp->argument);
    --n;
  }
  params->items = arena_.make_array<BindingPattern*>(n);
  bool saved_await = ctx_.await_reserved;
  // Makes check_binding_name() refuse `await` in the parameters of an async arrow even where it is
  // an ordinary name outside.
  if (is_async) ctx_.await_reserved = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (items[i]->is<SpreadElement>()) fail(items[i]->span, "a rest parameter must be last");
    // `((a)) => 0` is refused: parentheses may surround the list but not a parameter.
    if (items[i]->is<ParenthesizedExpression>()) fail(items[i]->span, "invalid parameter");
    params->items[i] = to_binding_pattern(items[i]);
  }
  // A rest element makes the list non-simple, so duplicates are wrong whatever strictness the body
  // turns out to have.
  if (params->rest) check_params(params, false, ctx_.strict);
  std::vector<std::pair<std::string_view, Span>> names;
  for (Node* p : params->items) collect_bound_names(p, names);
  collect_bound_names(params->rest, names);
  // The rest argument was converted before await_reserved was raised, so this pass is what catches
  // `async (...await) => 0`.
  for (auto& [name, s] : names)
    if (name == "await" && (is_async || ctx_.await_reserved))
      fail(s, "`await` cannot be a parameter name here");
  ctx_.await_reserved = saved_await;
  return params;
}

}  // namespace js::detail
