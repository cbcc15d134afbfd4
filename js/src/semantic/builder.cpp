// Builds the scope tree, symbols and references in one walk over the tree, then resolves the
// references once every declaration is known (hoisting makes earlier uses of later declarations
// ordinary). The walk recurses on nested constructs, which the parser bounds by its depth limit,
// and iterates along left-leaning operator, member and call chains, which it does not.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "js/patterns.h"
#include "js/semantic.h"

namespace js {

namespace sf = symbol_flags;
namespace rf = reference_flags;

// Looks in the one scope given, not in its parents. A name that was never interned cannot be bound
// anywhere, so the search ends there without adding it to the table.
SymbolId Semantic::find_binding(ScopeId scope, std::string_view name) const {
  auto it = name_ids_.find(name);
  if (it == name_ids_.end()) return kNoId;
  // The scope fills the high 32 bits and the name id the low 32, so scope 2 and name 5 give
  // 0x200000005. Every insert into this table must build its key the same way.
  return bindings_.find(std::uint64_t(scope) << 32 | it->second);
}

// Lives for a single `run`. The vectors indexed by symbol and by reference grow in step with
// `s_.symbols_` and `s_.references_`, so a new entry in one needs an entry in its partners.
class SemanticBuilder {
 public:
  SemanticBuilder(Semantic& s, const SemanticOptions& o) : s_(s), opt_(o) {}

  // The steps depend on their order. Hoisting needs every declaration, and may merge symbols.
  // `compact` renumbers what is left. `resolve` comes after both because it stores symbol ids in
  // the references, which `compact` does not rewrite.
  void run(const Program& p) {
    s_.scopes_.reserve(std::size_t(p.scope_hint) + 1);
    s_.symbols_.reserve(p.binding_hint);
    lexical_.reserve(p.binding_hint);
    plain_function_.reserve(p.binding_hint);
    ids_.reserve(p.binding_hint);
    s_.bindings_.reserve(p.binding_hint);
    s_.references_.reserve(p.reference_hint);
    ref_names_.reserve(p.reference_hint);
    module_ = p.goal == Goal::Module;
    bool strict = module_ || has_use_strict(p.directives);
    // The first scope pushed gets id 0, and `check_exports` counts on that when it looks names up
    // in scope 0.
    cur_ = push_scope(ScopeKind::Top, &p, strict);
    for (auto* st : p.body) statement(st);
    hoist_annex_b();
    if (merged_) compact();
    resolve();
    if (opt_.module_checks && module_) check_exports(p);
    // The walk reports in visiting order and the export checks append theirs at the end, so the
    // list is sorted by the start of its first label. The sort is stable, which keeps equal
    // positions in the order they were reported.
    std::stable_sort(s_.diagnostics_.begin(), s_.diagnostics_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      u32 x = a.labels.empty() ? 0 : a.labels[0].span.start, y = b.labels.empty() ? 0 : b.labels[0].span.start;
      return x < y;
    });
  }

 private:
  // ------------------------------------------------------------------------------------------
  // Scopes and declarations

  static bool has_use_strict(List<Directive*> ds) {
    // Compares the raw text, because the language accepts the directive only when it is spelled
    // out without escapes.
    for (auto* d : ds)
      if (d->raw == "use strict") return true;
    return false;
  }

  // Opens a child of `cur_` and makes it current. Strictness and being inside a `with` are
  // inherited, so passing false for `strict` means no change, not sloppy. Ids are given in order
  // of opening, so a parent has a smaller id than its children.
  ScopeId push_scope(ScopeKind kind, const Node* node, bool strict) {
    ScopeId id = static_cast<ScopeId>(s_.scopes_.size());
    Scope sc;
    sc.kind = kind;
    sc.node = node;
    sc.parent = s_.scopes_.empty() ? kNoId : cur_;
    sc.strict = strict || (sc.parent != kNoId && s_.scopes_[sc.parent].strict);
    sc.in_with = kind == ScopeKind::With || (sc.parent != kNoId && s_.scopes_[sc.parent].in_with);
    // Scopes are reached by index here because the `push_back` that follows may move them all. A
    // `Scope&` must not be held across `push_scope`.
    if (sc.parent != kNoId) s_.scopes_[sc.parent].children.push_back(id);
    s_.scopes_.push_back(std::move(sc));
    cur_ = id;
    return id;
  }
  // Undoes exactly one push. Code that may push one or two scopes, such as `function` and
  // `class_node`, saves `cur_` and restores it instead.
  void pop_scope() { cur_ = s_.scopes_[cur_].parent; }
  bool strict() const { return s_.scopes_[cur_].strict; }

  // The scopes where a `var` stops rising. `FunctionName`, `ClassName`, `Class`, `Catch`, `For`
  // and `With` are not among them. `Top` is the root of each chain, which is why the loop in
  // `var_scope` needs no check for a missing parent.
  static bool is_var_scope(ScopeKind k) {
    return k == ScopeKind::Top || k == ScopeKind::Function || k == ScopeKind::Arrow || k == ScopeKind::StaticBlock;
  }
  ScopeId var_scope(ScopeId from) const {
    while (!is_var_scope(s_.scopes_[from].kind)) from = s_.scopes_[from].parent;
    return from;
  }

  u32 intern(std::string_view name) {
    // Ids are handed out densely from 0: a new name takes the current table size, and a known one
    // keeps the id it has.
    auto [it, fresh] = s_.name_ids_.try_emplace(name, static_cast<u32>(s_.name_ids_.size()));
    return it->second;
  }
  SymbolId lookup(ScopeId scope, u32 name_id) const {
    // Until `compact` runs, the table can still hold ids of merged-away symbols, so each hit goes
    // through `canon`. A miss must pass through it unchanged, which needs `kNoId` to lie above the
    // ids in `alias_`.
    return canon(s_.bindings_.find(std::uint64_t(scope) << 32 | name_id));
  }
  // Interns the name even when nothing is bound to it, unlike `Semantic::find_binding`, which
  // leaves the table alone.
  SymbolId lookup(ScopeId scope, std::string_view name) { return lookup(scope, intern(name)); }
  using u64 = std::uint64_t;
  u64 key(ScopeId scope, std::string_view name) { return u64(scope) << 32 | intern(name); }

  // The caller must first check that the scope has no binding of this name, since a repeat belongs
  // in `redeclare`. The new id is also written into the tree node, and the node is kept in `ids_`
  // so that `compact` can correct it later.
  SymbolId new_symbol(ScopeId scope, const BindingIdentifier* id, std::uint16_t flags, bool lexical) {
    SymbolId sid = static_cast<SymbolId>(s_.symbols_.size());
    Symbol sym;
    sym.name = id->name;
    sym.scope = scope;
    sym.decl_span = id->span;
    sym.flags = flags;
    s_.symbols_.push_back(std::move(sym));
    // These two grow with `symbols_`, so that a symbol id indexes all three.
    lexical_.push_back(lexical);
    plain_function_.push_back(false);
    bind(scope, id->name, sid);
    id->symbol_id = sid;
    ids_.push_back(id);
    return sid;
  }
  // Writes both the scope's own list and the lookup table. `compact` rebuilds the table from the
  // lists, so a binding entered only in the table would be lost there.
  void bind(ScopeId scope, std::string_view name, SymbolId sid) {
    s_.scopes_[scope].bindings.emplace_back(name, sid);
    s_.bindings_.insert(std::uint64_t(scope) << 32 | intern(name), sid);
  }
  void redeclare(SymbolId sid, const BindingIdentifier* id, std::uint16_t flags) {
    s_.symbols_[sid].redeclarations.push_back(id->span);
    // Flags add up: `function f(a) { var a; }` leaves one symbol that is both `Param` and `Var`.
    // Whether the symbol counts as lexical stays as the first declaration set it.
    s_.symbols_[sid].flags |= flags;
    id->symbol_id = sid;
    ids_.push_back(id);
  }

  // Two symbols that are one binding name at run time become one: the earlier survives, with the
  // declaring spans of both and `scope`. Ids are made dense again after the walk (`compact`).
  SymbolId merge(SymbolId a, SymbolId b, ScopeId scope) {
    // Either id may itself have been merged already, so both are reduced to their survivors first.
    // Two ids that lead to the same symbol need no work.
    a = canon(a);
    b = canon(b);
    if (a == b) return a;
    SymbolId keep = std::min(a, b), gone = std::max(a, b);
    // `alias_` is filled only as far as needed, with each symbol standing for itself. Ids past its
    // end count as unmerged in `canon`.
    if (alias_.size() <= gone)
      for (SymbolId i = static_cast<SymbolId>(alias_.size()); i <= gone; ++i) alias_.push_back(i);
    Symbol& k = s_.symbols_[keep];
    Symbol& g = s_.symbols_[gone];
    // Gathers all declaring spans and sorts them, so the earliest becomes `decl_span` even if it
    // came from the symbol that goes. With spans starting at 40 and 10, the result is declared at
    // 10 and redeclared at 40.
    std::vector<Span> spans{k.decl_span, g.decl_span};
    spans.insert(spans.end(), k.redeclarations.begin(), k.redeclarations.end());
    spans.insert(spans.end(), g.redeclarations.begin(), g.redeclarations.end());
    std::sort(spans.begin(), spans.end(), [](Span x, Span y) { return x.start < y.start; });
    k.decl_span = spans[0];
    k.redeclarations.assign(spans.begin() + 1, spans.end());
    k.flags |= g.flags;
    k.scope = scope;
    // The survivor stays lexical only if both were: a block function joined to a `var` behaves as
    // the `var` from then on.
    lexical_[keep] = lexical_[keep] && lexical_[gone];
    // The alias points to a smaller id, so chains cannot loop. Bindings of the symbol that goes
    // are left in place and reach the survivor through `canon`, which makes the name lead to one
    // symbol from both scopes.
    alias_[gone] = keep;
    merged_ = true;
    return keep;
  }
  // Follows merges to the end: with 7 merged into 4 and 4 into 2, the answer for 7 is 2.
  SymbolId canon(SymbolId sid) const {
    while (sid < alias_.size() && alias_[sid] != sid) sid = alias_[sid];
    return sid;
  }

  // Drops the merged-away symbols and renumbers the rest in their order, in the tree, the scopes
  // and the binding table.
  void compact() {
    // Of symbols 0 to 3 with 2 merged into 0, the survivors 0, 1 and 3 become 0, 1 and 2. The
    // vectors `lexical_` and `plain_function_` are not renumbered, so they must not be read after
    // this.
    std::vector<SymbolId> new_id(s_.symbols_.size(), kNoId);
    std::vector<Symbol> kept;
    for (SymbolId sid = 0; sid < s_.symbols_.size(); ++sid) {
      if (canon(sid) != sid) continue;
      new_id[sid] = static_cast<SymbolId>(kept.size());
      kept.push_back(std::move(s_.symbols_[sid]));
    }
    // The old id goes through `canon` first, because a merged-away symbol has no entry of its own
    // in `new_id`. In the example above, old 2 becomes 0 and old 3 becomes 2.
    auto remap = [&](SymbolId sid) { return new_id[canon(sid)]; };
    for (const BindingIdentifier* id : ids_) id->symbol_id = remap(id->symbol_id);
    s_.symbols_ = std::move(kept);
    // The old table holds old ids under its keys, so it is emptied and filled again from the
    // scopes' lists.
    s_.bindings_ = {};
    for (ScopeId sc = 0; sc < s_.scopes_.size(); ++sc)
      for (auto& [name, sid] : s_.scopes_[sc].bindings) {
        sid = remap(sid);
        s_.bindings_.insert(std::uint64_t(sc) << 32 | intern(name), sid);
      }
    // The aliases speak of old ids. Left in place, they would make `lookup` redirect new ids that
    // happen to have the same numbers. They must last until here because `remap` reads them.
    alias_.clear();
  }

  void redeclaration_error(const BindingIdentifier* id, Span first) {
    // Turning the checks off silences only the message. The callers go on to record the
    // declaration in the same way.
    if (!opt_.syntax_checks) return;
    Diagnostic d;
    d.message = "`" + std::string(id->name) + "` has already been declared";
    // The repeated declaration comes first because `run` sorts by the first label.
    d.labels.push_back({id->span, "redeclared here"});
    d.labels.push_back({first, "first declared here"});
    s_.diagnostics_.push_back(std::move(d));
  }

  // A lexical declaration (let, const, class, import, a block-level or module-level function)
  // in the current scope.
  void declare_lexical(const BindingIdentifier* id, std::uint16_t flags, bool plain_function = false) {
    ScopeId sc = cur_;
    if (SymbolId ex = lookup(sc, id->name); ex != kNoId) {
      // Sloppy duplicate block functions are allowed (web compatibility).
      bool annex_pair = plain_function && plain_function_[ex] && !strict() && !is_var_scope(s_.scopes_[sc].kind);
      // Even after an error the identifier joins the existing symbol, so each declaring node ends
      // up with a symbol id.
      if (!annex_pair) redeclaration_error(id, s_.symbols_[ex].decl_span);
      redeclare(ex, id, flags);
      return;
    }
    // Catches a `var` seen earlier that passes through this scope, as in `{ { var x; } let x; }`,
    // where `x` is not bound in the block itself. The other order, `let` before `var`, is found by
    // the walk in `declare_var`.
    if (u32 v = var_through_.find(key(sc, id->name)); v != kNoId) redeclaration_error(id, var_spans_[v]);
    // A catch body may not redeclare its parameter lexically.
    const Scope& scope = s_.scopes_[sc];
    // The parameter and the body have separate scopes, so `catch (e) { let e; }` would pass the
    // plain lookup above. The test is limited to the body block itself: a block nested deeper may
    // shadow the parameter.
    if (scope.kind == ScopeKind::Block && scope.parent != kNoId && s_.scopes_[scope.parent].kind == ScopeKind::Catch &&
        scope.node && catch_body_of_.count(scope.node)) {
      if (SymbolId p = lookup(scope.parent, id->name); p != kNoId) redeclaration_error(id, s_.symbols_[p].decl_span);
    }
    SymbolId sid = new_symbol(sc, id, flags, true);
    plain_function_[sid] = plain_function;
    // Only noted here. A later declaration can still stop the hoisting, so `hoist_annex_b` decides
    // when the walk is over.
    if ((flags & sf::Function) && !strict() && !is_var_scope(scope.kind)) annex_b_.push_back(sid);
  }

  // A var-like declaration (var, a function at the top of a script or function body, a
  // parameter) hoisted to the nearest function-like scope.
  // A var inside a catch block that names the (simple) parameter declares the function's var but
  // initialises the parameter: the two become one symbol. One inside a with body may initialise a
  // property of the object.
  void declare_var(const BindingIdentifier* id, std::uint16_t flags) {
    ScopeId v = var_scope(cur_);
    SymbolId catch_param = kNoId;
    // Visits each scope from the current one up to and including the function's, since the `var`
    // conflicts with a lexical name in any of them: `let x; { var x; }` is an error, reported at
    // the second `x`.
    for (ScopeId x = cur_;; x = s_.scopes_[x].parent) {
      const Scope& xs = s_.scopes_[x];
      if (xs.kind == ScopeKind::With) flags |= sf::ThroughWith;
      if (SymbolId ex = lookup(x, id->name); ex != kNoId) {
        bool simple_catch = xs.kind == ScopeKind::Catch && simple_catch_.count(x);
        // A catch parameter is not marked lexical, so a destructured one needs its own test:
        // `catch ([e]) { var e; }` is an error, while `catch (e) { var e; }` is not.
        if (lexical_[ex] || (xs.kind == ScopeKind::Catch && !simple_catch)) {
          redeclaration_error(id, s_.symbols_[ex].decl_span);
        } else if (simple_catch && catch_param == kNoId) {
          // Only the innermost matching parameter is taken, because that is the one the
          // initialiser writes to.
          catch_param = ex;
        }
      }
      // Leaves a mark in each scope passed, for `declare_lexical` to find later. Only the first
      // `var` of a name is kept, as the span to show in the message.
      if (u64 k = key(x, id->name); var_through_.find(k) == kNoId) {
        var_through_.insert(k, static_cast<u32>(var_spans_.size()));
        var_spans_.push_back(id->span);
      }
      if (x == v) break;
    }
    SymbolId ex = lookup(v, id->name);
    // The two are already the same when a second `var e` follows in the same catch body, and then
    // only the redeclaration is left to record.
    if (catch_param != kNoId && catch_param != ex) {
      if (ex != kNoId) {
        // In `var e; try {} catch (e) { var e; }` the outer `e` has the smaller id and survives,
        // and the name in the catch scope leads to it as well.
        ex = merge(ex, catch_param, v);
      } else {
        // The function has no such name yet, so the parameter's symbol moves up and is bound there
        // too. Its binding in the catch scope stays, and uses inside and outside the catch find
        // one symbol.
        s_.symbols_[catch_param].scope = v;
        bind(v, id->name, catch_param);
        ex = catch_param;
      }
    }
    if (ex != kNoId) {
      redeclare(ex, id, flags);
      return;
    }
    new_symbol(v, id, flags, false);
  }

  void declare_param(const BindingIdentifier* id) {
    // `cur_` must be the function's own scope here. Body declarations later go into the same
    // scope, which lets `var a` join a parameter `a`.
    if (SymbolId ex = lookup(cur_, id->name); ex != kNoId) {
      redeclare(ex, id, sf::Param);  // duplicate simple parameters are the parser's to refuse
      return;
    }
    new_symbol(cur_, id, sf::Param, false);
  }

  enum class Decl { Var, Let, Const, Param, Catch, Import };

  void declare(const BindingIdentifier* id, Decl kind) {
    switch (kind) {
      case Decl::Var: declare_var(id, sf::Var); break;
      case Decl::Let: declare_lexical(id, sf::Let); break;
      case Decl::Const: declare_lexical(id, sf::Const); break;
      case Decl::Import: declare_lexical(id, sf::Import); break;
      case Decl::Param: declare_param(id); break;
      case Decl::Catch:
        // One catch clause binds a name twice only through destructuring, as in `catch ([a, a])`.
        if (SymbolId ex = lookup(cur_, id->name); ex != kNoId) {
          redeclaration_error(id, s_.symbols_[ex].decl_span);
          redeclare(ex, id, sf::Catch);
        } else {
          // Not marked lexical, so that `declare_var` can judge the parameter by its scope and by
          // `simple_catch_`.
          new_symbol(cur_, id, sf::Catch, false);
        }
        break;
    }
  }

  // Declares each name in a binding pattern with the given kind and visits the expressions among
  // them, computed keys and default values, in textual order. A null pattern is skipped, which
  // covers array holes and a catch without a parameter.
  void pattern(const Node* p, Decl kind) {
    if (!p) return;
    switch (p->kind) {
      case NodeKind::BindingIdentifier: declare(p->as<BindingIdentifier>(), kind); break;
      case NodeKind::ObjectPattern: {
        auto o = p->as<ObjectPattern>();
        for (auto* prop : o->properties) {
          // A key that is not computed is a property name, not a use of a variable.
          if (prop->computed) expression(prop->key);
          pattern(prop->value, kind);
        }
        if (o->rest) pattern(o->rest->argument, kind);
        break;
      }
      case NodeKind::ArrayPattern: {
        auto a = p->as<ArrayPattern>();
        for (auto* e : a->elements) pattern(e, kind);
        if (a->rest) pattern(a->rest->argument, kind);
        break;
      }
      case NodeKind::AssignmentPattern: {
        auto a = p->as<AssignmentPattern>();
        pattern(a->left, kind);
        expression(a->right);
        break;
      }
      case NodeKind::RestElement: pattern(p->as<RestElement>()->argument, kind); break;
      default: break;
    }
  }

  // ------------------------------------------------------------------------------------------
  // References

  void reference(const IdentifierReference* id, std::uint8_t flags) {
    // Only records the use and the scope it occurs in. The symbol is left for `resolve`, so a use
    // may come before its declaration.
    ReferenceId rid = static_cast<ReferenceId>(s_.references_.size());
    Reference r;
    r.span = id->span;
    r.name = id->name;
    r.scope = cur_;
    r.flags = flags;
    s_.references_.push_back(r);
    // Interned once here, so that `resolve` can test scope after scope with a number instead of
    // hashing the name each time.
    ref_names_.push_back(intern(id->name));
    id->reference_id = rid;
  }

  // Handles what stands on the left of an assignment. The caller's flags reach an identifier
  // directly or through parentheses. Inside a destructuring target they give way to a plain write,
  // since compound operators do not take patterns: `a += 1` reads and writes `a`, `[a] = x` only
  // writes it.
  void target(const Node* t, std::uint8_t flags) {
    if (!t) return;
    switch (t->kind) {
      case NodeKind::IdentifierReference: reference(t->as<IdentifierReference>(), flags); break;
      case NodeKind::ParenthesizedExpression: target(t->as<ParenthesizedExpression>()->expression, flags); break;
      case NodeKind::ObjectAssignmentTarget: {
        auto o = t->as<ObjectAssignmentTarget>();
        for (auto* prop : o->properties) {
          if (auto* pi = prop->try_as<AssignmentTargetPropertyIdentifier>()) {
            reference(pi->binding, rf::Write);
            // The default in `({ a = 1 } = o)`. It is null when there is none, and `expression`
            // accepts null.
            expression(pi->init);
          } else if (auto* pp = prop->try_as<AssignmentTargetPropertyProperty>()) {
            if (pp->computed) expression(pp->key);
            target(pp->target, rf::Write);
          }
        }
        if (o->rest) target(o->rest->target, rf::Write);
        break;
      }
      case NodeKind::ArrayAssignmentTarget: {
        auto a = t->as<ArrayAssignmentTarget>();
        for (auto* e : a->elements) target(e, rf::Write);
        if (a->rest) target(a->rest->target, rf::Write);
        break;
      }
      case NodeKind::AssignmentTargetWithDefault: {
        auto d = t->as<AssignmentTargetWithDefault>();
        target(d->target, rf::Write);
        expression(d->init);
        break;
      }
      case NodeKind::AssignmentTargetRest: target(t->as<AssignmentTargetRest>()->target, rf::Write); break;
      default: expression(t); break;  // member expressions: their object is read
    }
  }

  // ------------------------------------------------------------------------------------------
  // Statements

  void statements(List<Statement*> list) {
    for (auto* st : list) statement(st);
  }

  void block(const BlockStatement* b) {
    push_scope(ScopeKind::Block, b, false);
    statements(b->body);
    pop_scope();
  }

  void function_declaration(const Function* f) {
    if (f->id) {
      // At the top of a function or script the name behaves like a `var` and may repeat. In a
      // block, and at the top of a module, it is lexical. The name is declared in the enclosing
      // scope, before `function` opens its own.
      ScopeKind k = s_.scopes_[cur_].kind;
      bool top = k == ScopeKind::Function || k == ScopeKind::Arrow || k == ScopeKind::StaticBlock ||
                 (k == ScopeKind::Top && !module_);
      if (top) declare_var(f->id, sf::Function);
      else declare_lexical(f->id, sf::Function, !f->generator && !f->is_async);
    }
    function(f);
  }

  void sub_statement(const Statement* st) {
    // `if (x) function f(){}` and labelled functions behave as if wrapped in a block.
    if (st && st->kind == NodeKind::Function) {
      // The added block is not a `var` scope, so the name is declared lexically and, in sloppy
      // code, becomes a candidate for `hoist_annex_b`.
      push_scope(ScopeKind::Block, st, false);
      statement(st);
      pop_scope();
    } else {
      statement(st);
    }
  }

  void var_declaration(const VariableDeclaration* d) {
    Decl kind = d->declaration_kind == VariableKind::Var   ? Decl::Var
                : d->declaration_kind == VariableKind::Let ? Decl::Let
                                                           : Decl::Const;
    for (auto* decl : d->declarations) {
      pattern(decl->id, kind);
      expression(decl->init);
    }
  }

  // `let` and `const` in a loop head get a scope of their own around the body, so `for (let i;;) {
  // let i; }` declares two symbols, while a `var i` in that body conflicts with the head.
  bool for_head_scope(const Node* init) {
    auto* d = init ? init->try_as<VariableDeclaration>() : nullptr;
    return d && d->declaration_kind != VariableKind::Var;
  }

  void for_left(const Node* left) {
    if (auto* d = left->try_as<VariableDeclaration>()) var_declaration(d);
    else target(left, rf::Write);
  }

  void statement(const Statement* st) {
    if (!st) return;
    switch (st->kind) {
      case NodeKind::BlockStatement: block(st->as<BlockStatement>()); break;
      case NodeKind::ExpressionStatement: expression(st->as<ExpressionStatement>()->expression); break;
      case NodeKind::IfStatement: {
        // An else-if chain link by link, in a loop.
        for (auto s = st->as<IfStatement>();;) {
          expression(s->test);
          sub_statement(s->consequent);
          if (!s->alternate || s->alternate->kind != NodeKind::IfStatement) {
            sub_statement(s->alternate);
            break;
          }
          s = s->alternate->as<IfStatement>();
        }
        break;
      }
      case NodeKind::ForStatement: {
        auto s = st->as<ForStatement>();
        bool scoped = for_head_scope(s->init);
        if (scoped) push_scope(ScopeKind::For, s, false);
        if (s->init) {
          if (auto* d = s->init->try_as<VariableDeclaration>()) var_declaration(d);
          else expression(s->init);
        }
        expression(s->test);
        expression(s->update);
        statement(s->body);
        if (scoped) pop_scope();
        break;
      }
      case NodeKind::ForInStatement:
      case NodeKind::ForOfStatement: {
        const Node *left, *right, *body;
        if (auto* s = st->try_as<ForInStatement>()) left = s->left, right = s->right, body = s->body;
        else {
          auto* o = st->as<ForOfStatement>();
          left = o->left, right = o->right, body = o->body;
        }
        bool scoped = for_head_scope(left);
        // Opened before the right side is visited, so in `for (let x of x)` the second `x` refers
        // to the loop's own variable, as the language requires.
        if (scoped) push_scope(ScopeKind::For, st, false);
        for_left(left);
        expression(right);
        statement(body);
        if (scoped) pop_scope();
        break;
      }
      case NodeKind::WhileStatement: {
        auto s = st->as<WhileStatement>();
        expression(s->test);
        statement(s->body);
        break;
      }
      case NodeKind::DoWhileStatement: {
        auto s = st->as<DoWhileStatement>();
        statement(s->body);
        expression(s->test);
        break;
      }
      case NodeKind::ReturnStatement: expression(st->as<ReturnStatement>()->argument); break;
      case NodeKind::ThrowStatement: expression(st->as<ThrowStatement>()->argument); break;
      case NodeKind::WithStatement: {
        auto s = st->as<WithStatement>();
        // The object is evaluated outside the `with`, so it is visited before the scope is pushed.
        // Names in it are then not marked as passing through the `with`.
        expression(s->object);
        push_scope(ScopeKind::With, s, false);
        statement(s->body);
        pop_scope();
        break;
      }
      case NodeKind::SwitchStatement: {
        auto s = st->as<SwitchStatement>();
        expression(s->discriminant);
        // All cases share this one scope, so a `let a` in two of them is a redeclaration. The
        // discriminant is visited before it opens and cannot see those names.
        push_scope(ScopeKind::Switch, s, false);
        for (auto* c : s->cases) {
          expression(c->test);
          statements(c->consequent);
        }
        pop_scope();
        break;
      }
      case NodeKind::LabeledStatement: sub_statement(st->as<LabeledStatement>()->body); break;
      case NodeKind::TryStatement: {
        auto s = st->as<TryStatement>();
        block(s->block);
        if (auto* h = s->handler) {
          ScopeId c = push_scope(ScopeKind::Catch, h, false);
          // This entry and the one for the body must exist before the body is visited, since
          // `declare_var` and `declare_lexical` consult them during that walk.
          if (h->param && h->param->kind == NodeKind::BindingIdentifier) simple_catch_.insert(c);
          pattern(h->param, Decl::Catch);
          catch_body_of_.insert(h->body);
          block(h->body);
          pop_scope();
        }
        if (s->finalizer) block(s->finalizer);
        break;
      }
      case NodeKind::VariableDeclaration: var_declaration(st->as<VariableDeclaration>()); break;
      case NodeKind::Function: function_declaration(st->as<Function>()); break;
      case NodeKind::Class: class_node(st->as<Class>()); break;
      case NodeKind::ImportDeclaration: {
        auto d = st->as<ImportDeclaration>();
        for (auto* item : d->specifiers) {
          const BindingIdentifier* local = nullptr;
          if (auto* a = item->try_as<ImportSpecifier>()) local = a->local;
          else if (auto* b = item->try_as<ImportDefaultSpecifier>()) local = b->local;
          else if (auto* c = item->try_as<ImportNamespaceSpecifier>()) local = c->local;
          if (local) declare(local, Decl::Import);
        }
        break;
      }
      case NodeKind::ExportNamedDeclaration: {
        auto d = st->as<ExportNamedDeclaration>();
        if (d->declaration) statement(d->declaration);
        // With a source, as in `export { a } from "m"`, the names belong to the other module and
        // are not uses of local variables.
        if (!d->source)
          for (auto* item : d->specifiers)
            if (auto* ref = item->local->try_as<IdentifierReference>()) reference(ref, rf::Read);
        break;
      }
      case NodeKind::ExportDefaultDeclaration: {
        const Node* decl = st->as<ExportDefaultDeclaration>()->declaration;
        if (auto* f = decl->try_as<Function>(); f && f->function_kind == FunctionKind::Declaration) {
          // Declared directly because the name may be absent. `function` then adds no name scope,
          // as this is a declaration and not a function expression.
          if (f->id) declare_lexical(f->id, sf::Function);
          function(f);
        } else if (auto* c = decl->try_as<Class>(); c && c->class_kind == ClassKind::Declaration) {
          class_node(c);
        } else {
          expression(decl);
        }
        break;
      }
      default: break;  // empty, debugger, break, continue, export *
    }
  }

  // ------------------------------------------------------------------------------------------
  // Functions and classes

  void function_body(const FunctionBody* body) {
    if (body) statements(body->statements);
  }

  void params(const FormalParameters* ps) {
    if (!ps) return;
    for (auto* p : ps->items) pattern(p, Decl::Param);
    if (ps->rest) pattern(ps->rest->argument, Decl::Param);
  }

  void function(const Function* f) {
    // One or two scopes are opened below, so the way back is the saved id and not `pop_scope`.
    ScopeId saved = cur_;
    if (f->function_kind == FunctionKind::Expression && f->id) {
      // The name of a function expression gets a scope outside the function's own. In `(function
      // f() { var f; })` the `var` makes a second symbol that shadows the name without an error.
      push_scope(ScopeKind::FunctionName, f, false);
      new_symbol(cur_, f->id, sf::FunctionName, false);
    }
    bool use_strict = f->body && has_use_strict(f->body->directives);
    // Parameters and body share this scope, and a directive in the body makes the parameters
    // strict too. `resolve` has to separate the two again for default values.
    push_scope(ScopeKind::Function, f, use_strict);
    params(f->params);
    function_body(f->body);
    cur_ = saved;
  }

  void arrow(const ArrowFunctionExpression* a) {
    ScopeId saved = cur_;
    bool use_strict = a->body && has_use_strict(a->body->directives);
    push_scope(ScopeKind::Arrow, a, use_strict);
    params(a->params);
    function_body(a->body);
    cur_ = saved;
  }

  void class_node(const Class* c) {
    ScopeId saved = cur_;
    if (c->id) {
      if (c->class_kind == ClassKind::Declaration) {
        declare_lexical(c->id, sf::Class);
      } else {
        // The name of a class expression is visible only inside the class, so it gets its own
        // scope around it. The name of a declaration goes into the enclosing scope.
        push_scope(ScopeKind::ClassName, c, true);
        new_symbol(cur_, c->id, sf::ClassName, true);
      }
    }
    // Class code is strict, its heritage included.
    push_scope(ScopeKind::Class, c, true);
    expression(c->super_class);
    for (auto* el : c->body->elements) {
      if (auto* m = el->try_as<MethodDefinition>()) {
        // Computed keys are visited in the class scope, not in the method's, so they cannot see
        // the method's parameters.
        if (m->computed) expression(m->key);
        function(m->value);
      } else if (auto* p = el->try_as<PropertyDefinition>()) {
        if (p->computed) expression(p->key);
        expression(p->value);
      } else if (auto* b = el->try_as<StaticBlock>()) {
        push_scope(ScopeKind::StaticBlock, b, true);
        statements(b->body);
        pop_scope();
      }
    }
    cur_ = saved;
  }

  // ------------------------------------------------------------------------------------------
  // Expressions

  static const Node* unparen(const Node* n) {
    while (n && n->kind == NodeKind::ParenthesizedExpression) n = n->as<ParenthesizedExpression>()->expression;
    return n;
  }

  void expression(const Node* n) {
    // Walk down the left spine of operator, member and call chains without recursion; the
    // right-hand parts are visited afterwards, innermost first, which keeps textual order.
    const std::size_t base = pending_.size();
    // For `a(b)(c)` the outer call is stacked, then the inner one, and `a` is visited as the leaf.
    // Unstacking gives `b` and then `c`. Static and private members are not stacked, as their
    // property names are not references.
    while (n) {
      switch (n->kind) {
        case NodeKind::BinaryExpression: pending_.push_back(n); n = n->as<BinaryExpression>()->left; continue;
        case NodeKind::LogicalExpression: pending_.push_back(n); n = n->as<LogicalExpression>()->left; continue;
        case NodeKind::StaticMemberExpression: n = n->as<StaticMemberExpression>()->object; continue;
        case NodeKind::PrivateMemberExpression: n = n->as<PrivateMemberExpression>()->object; continue;
        case NodeKind::ComputedMemberExpression:
          pending_.push_back(n);
          n = n->as<ComputedMemberExpression>()->object;
          continue;
        case NodeKind::CallExpression: {
          auto c = n->as<CallExpression>();
          // A direct `eval` can read and declare names where it stands, so the current scope is
          // marked. Parentheses around the callee make no difference. Only this scope gets the
          // mark, not its parents.
          if (auto* id = unparen(c->callee); id && id->kind == NodeKind::IdentifierReference &&
                                             id->as<IdentifierReference>()->name == "eval")
            s_.scopes_[cur_].direct_eval = true;
          pending_.push_back(n);
          n = c->callee;
          continue;
        }
        case NodeKind::TaggedTemplateExpression:
          pending_.push_back(n);
          n = n->as<TaggedTemplateExpression>()->tag;
          continue;
        case NodeKind::ChainExpression: n = n->as<ChainExpression>()->expression; continue;
        case NodeKind::ParenthesizedExpression: n = n->as<ParenthesizedExpression>()->expression; continue;
        // Leaves only the switch and goes on to `leaf_expression`, whereas the `continue`
        // statements above restart the loop one step further down.
        default: break;
      }
      leaf_expression(n);
      break;
    }
    // Visiting right-hand parts may push and pop above `base`; take ours from the top each time.
    while (pending_.size() > base) {
      const Node* p = pending_.back();
      // Taken off before its parts are visited, so a nested call of `expression` sees a stack that
      // ends at its own `base` and cannot reach the entries of this one.
      pending_.pop_back();
      switch (p->kind) {
        case NodeKind::BinaryExpression: expression(p->as<BinaryExpression>()->right); break;
        case NodeKind::LogicalExpression: expression(p->as<LogicalExpression>()->right); break;
        case NodeKind::ComputedMemberExpression: expression(p->as<ComputedMemberExpression>()->expression); break;
        case NodeKind::CallExpression:
          for (auto* a : p->as<CallExpression>()->arguments) expression(a);
          break;
        case NodeKind::TaggedTemplateExpression:
          for (auto* e : p->as<TaggedTemplateExpression>()->quasi->expressions) expression(e);
          break;
        default: break;
      }
    }
  }

  // Handles what has no left spine to follow. It recurses through `expression`, and is called only
  // with a node that is not null.
  void leaf_expression(const Node* n) {
    switch (n->kind) {
      case NodeKind::IdentifierReference: reference(n->as<IdentifierReference>(), rf::Read); break;
      case NodeKind::TemplateLiteral:
        for (auto* e : n->as<TemplateLiteral>()->expressions) expression(e);
        break;
      case NodeKind::ArrayExpression:
        for (auto* e : n->as<ArrayExpression>()->elements) expression(e);
        break;
      case NodeKind::SpreadElement: expression(n->as<SpreadElement>()->argument); break;
      case NodeKind::ObjectExpression:
        for (auto* p : n->as<ObjectExpression>()->properties) {
          if (auto* op = p->try_as<ObjectProperty>()) {
            if (op->computed) expression(op->key);
            expression(op->value);
          } else {
            expression(p);
          }
        }
        break;
      case NodeKind::Function: function(n->as<Function>()); break;
      case NodeKind::ArrowFunctionExpression: arrow(n->as<ArrowFunctionExpression>()); break;
      case NodeKind::Class: class_node(n->as<Class>()); break;
      case NodeKind::UnaryExpression: {
        auto u = n->as<UnaryExpression>();
        const Node* arg = unparen(u->argument);
        // The extra flag sets these uses apart because `typeof x` does not throw when `x` is
        // undeclared. Only a bare name counts: `typeof x.y` reads `x` in the ordinary way.
        if (u->op == UnaryOp::Typeof && arg && arg->kind == NodeKind::IdentifierReference)
          reference(arg->as<IdentifierReference>(), rf::Read | rf::Typeof);
        else expression(u->argument);
        break;
      }
      // `i++` makes one reference that both reads and writes. For `o.x++` the flags are dropped,
      // and `o` is simply read.
      case NodeKind::UpdateExpression: target(n->as<UpdateExpression>()->argument, rf::Read | rf::Write); break;
      case NodeKind::PrivateInExpression: expression(n->as<PrivateInExpression>()->right); break;
      case NodeKind::ConditionalExpression: {
        auto c = n->as<ConditionalExpression>();
        expression(c->test);
        expression(c->consequent);
        expression(c->alternate);
        break;
      }
      case NodeKind::AssignmentExpression: {
        auto a = n->as<AssignmentExpression>();
        // Any operator other than plain `=` uses the old value as well, so its target is also a
        // read.
        target(a->target, a->op == AssignOp::Assign ? rf::Write : rf::Read | rf::Write);
        expression(a->value);
        break;
      }
      case NodeKind::SequenceExpression:
        for (auto* e : n->as<SequenceExpression>()->expressions) expression(e);
        break;
      case NodeKind::AwaitExpression: expression(n->as<AwaitExpression>()->argument); break;
      case NodeKind::YieldExpression: expression(n->as<YieldExpression>()->argument); break;
      case NodeKind::NewExpression: {
        auto c = n->as<NewExpression>();
        expression(c->callee);
        for (auto* a : c->arguments) expression(a);
        break;
      }
      case NodeKind::ImportExpression: {
        auto i = n->as<ImportExpression>();
        expression(i->source);
        expression(i->options);
        break;
      }
      case NodeKind::JSXElement: jsx_element(n->as<JSXElement>()); break;
      case NodeKind::JSXFragment: jsx_children(n->as<JSXFragment>()->children); break;
      default: break;  // literals, this, super, meta properties
    }
  }

  // `<A>` makes a reference marked as a tag, while `<A.B.C>` makes a plain read of `A`. Names held
  // in other kinds of node make none.
  void jsx_name(const Node* name) {
    if (!name) return;
    if (auto* id = name->try_as<IdentifierReference>()) {
      reference(id, rf::Read | rf::JsxTag);
      return;
    }
    // The innermost object of a member name is an ordinary reference.
    const Node* n = name;
    while (auto* m = n->try_as<JSXMemberExpression>()) n = m->object;
    if (auto* id = n->try_as<IdentifierReference>()) reference(id, rf::Read);
  }

  void jsx_children(List<Node*> children) {
    for (auto* c : children) {
      if (auto* e = c->try_as<JSXExpressionContainer>()) {
        if (e->expression->kind != NodeKind::JSXEmptyExpression) expression(e->expression);
      } else if (auto* s = c->try_as<JSXSpreadChild>()) {
        expression(s->expression);
      } else {
        expression(c);  // elements and fragments; text is a leaf
      }
    }
  }

  void jsx_element(const JSXElement* e) {
    jsx_name(e->opening->name);
    for (auto* a : e->opening->attributes) {
      if (auto* attr = a->try_as<JSXAttribute>()) {
        const Node* v = attr->value;
        // An attribute without a value, as in `<a hidden>`, has nothing to visit.
        if (!v) continue;
        if (auto* c = v->try_as<JSXExpressionContainer>()) {
          if (c->expression->kind != NodeKind::JSXEmptyExpression) expression(c->expression);
        } else {
          expression(v);
        }
      } else if (auto* s = a->try_as<JSXSpreadAttribute>()) {
        expression(s->argument);
      }
    }
    jsx_children(e->children);
    // The closing tag counts as a use too, so `<A></A>` gives two references to `A`.
    if (e->closing) jsx_name(e->closing->name);
  }

  // ------------------------------------------------------------------------------------------
  // After the walk

  // A sloppy block function is also visible in its function when hoisting it as a var would not
  // clash with a lexical declaration on the way or with a parameter. Its function-level binding is
  // the one var of that name: a var, a function or another block function of the function. An
  // enclosing block function that is hoisted does not stop it: engines hoist both (and one name
  // for all of them keeps the behaviour either way). Outer functions come first, in id order.
  // One that is stopped shares the symbol of what stops it: under another name it would no
  // longer be stopped, and would become a var (at the top of a script, a global). A merge moves
  // the survivor to the blocker's scope, so each function starts from its own block, and an
  // enclosing block function met first as a blocker still joins the var when its turn comes.
  void hoist_annex_b() {
    // The scopes are copied before the first merge because a merge changes `Symbol::scope`, and a
    // later turn would otherwise start from the wrong block.
    std::vector<ScopeId> home(annex_b_.size());
    for (std::size_t i = 0; i < annex_b_.size(); ++i) home[i] = s_.symbols_[annex_b_[i]].scope;
    for (std::size_t i = 0; i < annex_b_.size(); ++i) {
      const SymbolId sid = annex_b_[i];
      const std::string_view name = s_.symbols_[sid].name;
      ScopeId v = var_scope(home[i]);
      SymbolId blocker = kNoId;
      // Starts one scope outside the function's own block, as its own binding would otherwise be
      // found first and taken for a blocker.
      for (ScopeId x = s_.scopes_[home[i]].parent;; x = s_.scopes_[x].parent) {
        if (SymbolId ex = lookup(x, name); ex != kNoId) {
          ex = canon(ex);
          const Symbol& e = s_.symbols_[ex];
          bool blocks;
          // A block function that an earlier turn only bound here still has its block as its
          // scope, so it does not block. A `let` declared at this level does.
          if (x == v) blocks = (e.flags & sf::Param) || (lexical_[ex] && e.scope == v);
          else if (s_.scopes_[x].kind == ScopeKind::Catch) blocks = !simple_catch_.count(x);
          else blocks = !(e.flags & sf::AnnexB);  // a lexical declaration of a block on the way
          if (blocks) {
            blocker = ex;
            break;
          }
        }
        if (x == v) break;
      }
      if (blocker != kNoId) {
        merge(blocker, sid, s_.symbols_[blocker].scope);
        continue;
      }
      // Set before the merge, so that the surviving symbol takes the flag over. Inner functions of
      // the same name test for it when they meet this one on their way.
      s_.symbols_[canon(sid)].flags |= sf::AnnexB;
      if (SymbolId ex = lookup(v, name); ex != kNoId) merge(ex, sid, v);
      else bind(v, name, canon(sid));
    }
  }

  static bool inside(Span inner, Span outer) { return inner.start >= outer.start && inner.end <= outer.end; }

  // Takes each reference outward from its scope to the first binding that counts. Each one ends
  // with a symbol, marked as the implicit `arguments`, or in the unresolved list.
  void resolve() {
    for (ReferenceId rid = 0; rid < s_.references_.size(); ++rid) {
      Reference& r = s_.references_[rid];
      const u32 name_id = ref_names_[rid];
      bool through_with = false;
      for (ScopeId x = r.scope; x != kNoId; x = s_.scopes_[x].parent) {
        const Scope& sc = s_.scopes_[x];
        if (sc.kind == ScopeKind::With) through_with = true;
        SymbolId sid = lookup(x, name_id);
        if (sid != kNoId && (sc.kind == ScopeKind::Function || sc.kind == ScopeKind::Arrow)) {
          // Parameter expressions cannot see the declarations of their function's body.
          const FormalParameters* ps = sc.kind == ScopeKind::Function ? sc.node->as<Function>()->params
                                                                       : sc.node->as<ArrowFunctionExpression>()->params;
          // In `function f(a = b) { var b; }` the default skips the body's `b` and goes on
          // outward. The test is on the flag, so a `var` that repeats a parameter stays visible,
          // because that symbol is also `Param`.
          if (ps && inside(r.span, ps->span) && !(s_.symbols_[sid].flags & sf::Param)) sid = kNoId;
        }
        if (sid != kNoId) {
          r.symbol = sid;
          s_.symbols_[sid].references.push_back(rid);
          // Set when a `with` lies between the use and the declaration, as the name may then mean
          // a property of the object at run time.
          if (through_with) s_.symbols_[sid].flags |= sf::ThroughWith;
          break;
        }
        // Comes after the symbol test, so a declared `arguments` wins. Arrow functions are passed
        // over, because they use the `arguments` of the function around them.
        if (sc.kind == ScopeKind::Function && r.name == "arguments") {
          r.flags |= rf::ImplicitArguments;
          break;
        }
      }
      if (r.symbol == kNoId && !(r.flags & rf::ImplicitArguments)) {
        auto it = unresolved_index_.find(r.name);
        if (it == unresolved_index_.end()) {
          // The position is taken before the `push_back` that fills it. Names keep the order of
          // their first use: references 0, 1 and 2 to undeclared x, y and x give x with 0 and 2,
          // then y with 1.
          unresolved_index_.emplace(r.name, s_.unresolved_.size());
          s_.unresolved_.push_back({r.name, {rid}});
        } else {
          s_.unresolved_[it->second].second.push_back(rid);
        }
      }
    }
  }

  // An exported name may be written as an identifier or as a string, as in `export { a as "b c"
  // }`. All forms are reduced to their text for comparison.
  static std::string_view export_name(const Node* n) {
    if (auto* a = n->try_as<IdentifierName>()) return a->name;
    if (auto* b = n->try_as<IdentifierReference>()) return b->name;
    if (auto* c = n->try_as<StringLiteral>()) return c->value;
    return {};
  }

  void check_exports(const Program& p) {
    // Holds views into the tree's text, which is enough for the length of this call. The messages
    // make their own copies.
    std::unordered_set<std::string_view> seen;
    auto exported = [&](std::string_view name, Span span) {
      if (!seen.insert(name).second) {
        Diagnostic d;
        d.message = "duplicate export `" + std::string(name) + "`";
        d.labels.push_back({span, "exported again here"});
        s_.diagnostics_.push_back(std::move(d));
      }
    };
    for (auto* st : p.body) {
      if (auto* d = st->try_as<ExportNamedDeclaration>()) {
        if (auto* decl = d->declaration) {
          std::vector<const BindingIdentifier*> ids;
          if (auto* v = decl->try_as<VariableDeclaration>()) {
            // A declaration can export several names at once: `export const { a, b: [c] } = o`
            // exports `a` and `c`.
            for (auto* dd : v->declarations) bound_names(dd->id, ids);
          } else if (auto* f = decl->try_as<Function>()) {
            if (f->id) ids.push_back(f->id);
          } else if (auto* c = decl->try_as<Class>()) {
            if (c->id) ids.push_back(c->id);
          }
          for (auto* id : ids) exported(id->name, id->span);
        }
        for (auto* item : d->specifiers) {
          exported(export_name(item->exported), item->exported->span);
          // Re-exported names are still checked for duplicates above, but need no local
          // declaration.
          if (d->source) continue;
          auto* ref = item->local->try_as<IdentifierReference>();
          // Only bindings of the module's top scope can be exported, so a global that resolves
          // nowhere is reported here as well.
          if (ref && lookup(0, ref->name) == kNoId) {
            Diagnostic diag;
            diag.message = "`" + std::string(ref->name) + "` is exported but not declared";
            diag.labels.push_back({ref->span, "not declared in this module"});
            s_.diagnostics_.push_back(std::move(diag));
          }
        }
      } else if (auto* dd = st->try_as<ExportDefaultDeclaration>()) {
        // Recorded under the name `default`, so it also clashes with `export { x as default }`.
        exported("default", dd->keyword);
      } else if (auto* da = st->try_as<ExportAllDeclaration>()) {
        // A bare `export * from` adds no name of its own, so only the form with `as` is checked.
        if (da->exported) exported(export_name(da->exported), da->exported->span);
      }
    }
  }

  Semantic& s_;
  const SemanticOptions& opt_;
  bool module_ = false;
  ScopeId cur_ = 0;
  std::vector<const Node*> pending_;  // left-spine nodes whose right parts are still due
  // True for names that may not be declared again by a `var`. Parameters, catch parameters and
  // function expression names are false.
  std::vector<bool> lexical_;         // by symbol
  std::vector<bool> plain_function_;  // by symbol: declared by a non-generator, non-async function
  // Per scope: var names declared inside it (below it up to their function), with the first span.
  // (scope, name) -> index into var_spans_: the first var of that name declared inside the scope.
  Semantic::BindingTable var_through_;
  // A span is stored once for each mark in `var_through_`, so one `var` nested two blocks deep
  // adds up to three.
  std::vector<Span> var_spans_;
  // Catch scopes whose parameter is a plain identifier, the only kind a `var` or a hoisted
  // function may share its name with.
  std::unordered_set<ScopeId> simple_catch_;
  std::unordered_set<const Node*> catch_body_of_;
  // Sloppy block functions in the order of their declarations. A repeat in the same block joins
  // the first symbol and is not entered again.
  std::vector<SymbolId> annex_b_;
  std::vector<const BindingIdentifier*> ids_;  // every declaring identifier, for `compact`
  std::vector<SymbolId> alias_;                // by symbol: the symbol it was merged into, or itself
  bool merged_ = false;
  std::vector<u32> ref_names_;  // by reference: the interned name
  std::unordered_map<std::string_view, size_t> unresolved_index_;
};

// The result keeps pointers to the tree's nodes, so the program must outlive it. The walk also
// writes symbol and reference ids into those nodes, and analysing the same tree again overwrites
// them.
Semantic analyze(Arena&, const Program& program, const SemanticOptions& options) {
  Semantic s;
  SemanticBuilder(s, options).run(program);
  return s;
}

}  // namespace js
