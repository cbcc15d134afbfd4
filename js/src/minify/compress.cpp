// One walk over the tree with slot replacement: statement lists are cleaned when their owner is
// left, expressions are rewritten in their slots once their children are.
#include "js/compress.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "js/patterns.h"
#include "js/src/codegen/number.h"
#include "js/src/minify/first_run.h"
#include "js/visit.h"
#include "js/unicode.h"

namespace js {
namespace {

class Compressor : public VisitMut {
 public:
  Compressor(Arena& a, const Semantic& sem, const CompressOptions& o) : arena_(a), sem_(sem), opt_(o) {
    // A direct eval or a with body can write a name the tables cannot see.
    for (const Scope& sc : sem.scopes()) hidden_writes_ |= sc.direct_eval || sc.in_with || sc.kind == ScopeKind::With;
  }

  CompressResult run(Program& p) {
    program_ = &p;
    if (opt_.constants && !hidden_writes_) constant_slot_.assign(sem_.symbols().size(), kNoId);
    Node* root = &p;
    walk(root);
    flush_folded();
    if (opt_.templates)
      for (Node** s : multiline_)
        if (auto* str = (*s)->try_as<StringLiteral>()) *s = template_of(str);
    CompressResult out;
    for (const Constant& c : constants_)
      if (c.removed) out.removed_symbols.push_back(c.symbol);
    if (first_run_) out.scopes_climbed = first_run_->scopes_climbed();
    return out;
  }

 private:
  template <class T>
  T* make(Span span) {
    T* n = arena_.make<T>();
    n->kind = T::kKind;
    n->span = span;
    return n;
  }

  // An empty span at the start of `s`: the node maps to where its source stood, while the printer
  // finds no source text of its own to copy.
  static Span at(Span s) { return {s.start, s.start}; }

  // Slots where an identifier must stay one: a shorthand property, the operand of delete (which
  // answers false for the global undefined), export names and JSX member tags.
  bool enter(Node*& slot) override {
    switch (slot->kind) {
      case NodeKind::ObjectProperty: {
        auto* p = slot->as<ObjectProperty>();
        if (!p->computed) keep_string(p->key);
        return !p->shorthand;
      }
      case NodeKind::MethodDefinition:
        if (!slot->as<MethodDefinition>()->computed) keep_string(slot->as<MethodDefinition>()->key);
        return true;
      case NodeKind::PropertyDefinition:
        if (!slot->as<PropertyDefinition>()->computed) keep_string(slot->as<PropertyDefinition>()->key);
        return true;
      case NodeKind::BindingProperty:
        if (!slot->as<BindingProperty>()->computed) keep_string(slot->as<BindingProperty>()->key);
        return true;
      case NodeKind::AssignmentTargetPropertyProperty:
        if (!slot->as<AssignmentTargetPropertyProperty>()->computed)
          keep_string(slot->as<AssignmentTargetPropertyProperty>()->key);
        return true;
      case NodeKind::Directive: keep_string(slot->as<Directive>()->expression); return true;
      case NodeKind::ImportDeclaration: keep_string(slot->as<ImportDeclaration>()->source); return true;
      case NodeKind::ExportNamedDeclaration: keep_string(slot->as<ExportNamedDeclaration>()->source); return true;
      case NodeKind::ExportAllDeclaration:
        keep_string(slot->as<ExportAllDeclaration>()->source);
        keep_string(slot->as<ExportAllDeclaration>()->exported);
        return true;
      case NodeKind::ImportAttribute:
        keep_string(slot->as<ImportAttribute>()->key);
        keep_string(slot->as<ImportAttribute>()->value);
        return true;
      case NodeKind::ImportSpecifier: keep_string(slot->as<ImportSpecifier>()->imported); return true;
      case NodeKind::JSXAttribute: keep_string(slot->as<JSXAttribute>()->value); return true;
      case NodeKind::ComputedMemberExpression:
        // o[k] stays o[k]: a constant written there would name a property the text did not.
        if (auto* k = slot->as<ComputedMemberExpression>()->expression->try_as<IdentifierReference>();
            k && !constants_.empty())
          key_reads_.push_back({slot, k});
        return true;
      case NodeKind::Program: find_constants(slot->as<Program>()->body, true, true); return true;
      case NodeKind::BlockStatement: find_constants(slot->as<BlockStatement>()->body, false, false); return true;
      case NodeKind::FunctionBody: find_constants(slot->as<FunctionBody>()->statements, false, true); return true;
      case NodeKind::StaticBlock: find_constants(slot->as<StaticBlock>()->body, false, true); return true;
      case NodeKind::UnaryExpression: {
        auto* u = slot->as<UnaryExpression>();
        return !(u->op == UnaryOp::Delete && u->argument->kind == NodeKind::IdentifierReference);
      }
      case NodeKind::ExportSpecifier:
      case NodeKind::JSXMemberExpression: return false;
      default: return true;
    }
  }

  // Children are done when a node is left, so every rewrite sees rewritten children.
  void leave(Node*& slot) override {
    Node* n = slot;
    switch (n->kind) {
      case NodeKind::Program: clean(n->as<Program>()->body); break;
      case NodeKind::BlockStatement: clean(n->as<BlockStatement>()->body); break;
      case NodeKind::FunctionBody: clean(n->as<FunctionBody>()->statements); break;
      case NodeKind::StaticBlock: clean(n->as<StaticBlock>()->body); break;
      case NodeKind::SwitchCase: clean(n->as<SwitchCase>()->consequent); break;
      case NodeKind::BooleanLiteral:
        if (opt_.booleans) slot = not_of_number(n->as<BooleanLiteral>()->value ? 0 : 1, n->span);
        break;
      case NodeKind::ComputedMemberExpression:
        if (!key_reads_.empty() && key_reads_.back().first == n) key_reads_.pop_back();
        if (opt_.properties) slot = static_member(n->as<ComputedMemberExpression>());
        break;
      case NodeKind::ObjectProperty:
        if (opt_.properties) identifier_key(n->as<ObjectProperty>());
        break;
      case NodeKind::IfStatement: {
        auto* s = n->as<IfStatement>();
        if (opt_.blocks) {
          unwrap(s->consequent);
          if (s->alternate) unwrap(s->alternate);
        }
        if (opt_.conditionals) slot = if_to_expression(s);
        break;
      }
      case NodeKind::ForStatement:
        if (opt_.blocks) unwrap(n->as<ForStatement>()->body);
        break;
      case NodeKind::ForInStatement:
        if (opt_.blocks) unwrap(n->as<ForInStatement>()->body);
        break;
      case NodeKind::ForOfStatement:
        if (opt_.blocks) unwrap(n->as<ForOfStatement>()->body);
        break;
      case NodeKind::DoWhileStatement:
        if (opt_.blocks) unwrap(n->as<DoWhileStatement>()->body);
        break;
      case NodeKind::WithStatement:
        if (opt_.blocks) unwrap(n->as<WithStatement>()->body);
        break;
      case NodeKind::WhileStatement: {
        auto* w = n->as<WhileStatement>();
        if (opt_.blocks) unwrap(w->body);
        if (opt_.loops) slot = while_to_for(w);
        break;
      }
      case NodeKind::BinaryExpression:
        if (opt_.fold) slot = fold_binary(n->as<BinaryExpression>());
        if (slot == folded_ && opt_.templates) multiline_.push_back(&slot);  // its text is checked at the end
        break;
      case NodeKind::StringLiteral:
        if (opt_.templates && n->as<StringLiteral>()->value.find('\n') != std::string_view::npos) {
          auto kept = std::find(kept_strings_.begin(), kept_strings_.end(), n);
          if (kept != kept_strings_.end()) kept_strings_.erase(kept);
          else multiline_.push_back(&slot);
        }
        break;
      case NodeKind::UnaryExpression:
        if (opt_.fold) slot = fold_unary(n->as<UnaryExpression>());
        break;
      case NodeKind::VariableDeclaration:
        if (opt_.lets) const_to_let(n->as<VariableDeclaration>());
        break;
      case NodeKind::CatchClause:
        if (opt_.catch_bindings) unused_catch_binding(n->as<CatchClause>());
        break;
      case NodeKind::IdentifierReference:
        if (opt_.undefined_to_void) slot = void_zero(n->as<IdentifierReference>());
        if (!constants_.empty() && slot == n) {
          slot = constant_read(n->as<IdentifierReference>());
          if (auto* str = slot->try_as<StringLiteral>(); str && opt_.templates && str->value.find('\n') != std::string_view::npos)
            multiline_.push_back(&slot);
        }
        break;
      default: break;
    }
  }

  // ------------------------------------------------------------------------------------------
  // Statement lists

  static bool ends_flow(const Node* n) {
    switch (n->kind) {
      case NodeKind::ReturnStatement:
      case NodeKind::ThrowStatement:
      case NodeKind::BreakStatement:
      case NodeKind::ContinueStatement: return true;
      default: return false;
    }
  }

  // A statement that declares in its block's scope: braces around it matter.
  static bool declares(const Node* st) {
    switch (st->kind) {
      case NodeKind::Function:
      case NodeKind::Class: return true;
      case NodeKind::VariableDeclaration: return st->as<VariableDeclaration>()->declaration_kind != VariableKind::Var;
      default: return false;
    }
  }

  // A body that is a block of one statement becomes that statement, unless the statement declares
  // or is labelled (a labelled function may not be a body). The printer braces a dangling else.
  static void unwrap(Statement*& body) {
    auto* b = body->try_as<BlockStatement>();
    if (!b || b->body.size() != 1) return;
    Statement* only = b->body[0];
    if (declares(only) || only->kind == NodeKind::LabeledStatement) return;
    body = only;
  }

  // A block in a statement list whose statements declare nothing lexically adds nothing but braces.
  static bool splicable(const Node* st) {
    auto* b = st->try_as<BlockStatement>();
    if (!b) return false;
    for (const Node* x : b->body)
      if (declares(x)) return false;
    return true;
  }

  // A const that nothing assigns behaves as a let, which is two letters shorter and joins the lets
  // beside it.
  void const_to_let(VariableDeclaration* d) {
    if (d->declaration_kind != VariableKind::Const || hidden_writes_) return;
    names_.clear();
    for (auto* decl : d->declarations) bound_names(decl->id, names_);
    for (const BindingIdentifier* id : names_) {
      if (id->symbol_id == kNoId) return;
      const Symbol& sym = sem_.symbol(id->symbol_id);
      if (sym.flags & symbol_flags::ThroughWith) return;
      for (ReferenceId r : sym.references)
        if (sem_.reference(r).flags & reference_flags::Write) return;
    }
    d->declaration_kind = VariableKind::Let;
  }

  // A read of the global undefined is void 0: shorter, and the same value wherever no declaration,
  // eval or with body can give the name another meaning.
  Node* void_zero(IdentifierReference* id) {
    if (id->name != "undefined" || hidden_writes_ || id->reference_id == kNoId) return id;
    const Reference& ref = sem_.reference(id->reference_id);
    if (ref.symbol != kNoId || (ref.flags & (reference_flags::Write | reference_flags::JsxTag))) return id;
    auto* zero = make<NumericLiteral>(at(id->span));
    zero->value = 0;
    zero->raw = "0";
    auto* u = make<UnaryExpression>(id->span);
    u->op = UnaryOp::Void;
    u->argument = zero;
    return u;
  }

  // catch (e) {} -> catch {} when nothing reads or writes e, and no var shares its name.
  void unused_catch_binding(CatchClause* c) {
    auto* id = c->param ? c->param->try_as<BindingIdentifier>() : nullptr;
    if (!id || id->symbol_id == kNoId || hidden_writes_) return;
    const Symbol& sym = sem_.symbol(id->symbol_id);
    if (sym.flags == symbol_flags::Catch && sym.references.empty() && sym.redeclarations.empty()) c->param = nullptr;
  }

  Node* while_to_for(WhileStatement* w) {
    auto* f = make<ForStatement>(w->span);
    f->test = w->test;
    f->body = w->body;
    return f;
  }

  // An unreachable `var` still declares its names: keep them, without initialisers.
  Node* hoisted_var(VariableDeclaration* d) {
    std::vector<const BindingIdentifier*> ids;
    for (auto* decl : d->declarations) bound_names(decl->id, ids);
    if (ids.empty()) return nullptr;
    std::vector<VariableDeclarator*> decls;
    for (auto* id : ids) {
      auto* vd = make<VariableDeclarator>(id->span);
      vd->id = const_cast<BindingIdentifier*>(id);  // the tree's own node, moved to the new declarator
      decls.push_back(vd);
    }
    auto* out = make<VariableDeclaration>(d->span);
    out->declaration_kind = VariableKind::Var;
    out->declarations = arena_.copy_array(decls);
    return out;
  }

  // Each run of neighbouring declarations of one kind, or of expression statements, is joined once,
  // at its end, so that joining costs linear time and memory however long the run.
  template <class T>
  void clean(List<T*>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    bool dead = false;
    auto consider = [&](T* st) {
      if (!st) return;
      if (dead) {
        // Declarations are hoisted: functions and lexical declarations stay whole, a var keeps
        // its names.
        if (st->kind == NodeKind::Function || st->kind == NodeKind::Class) {
          out.push_back(st);
        } else if (auto* v = st->template try_as<VariableDeclaration>()) {
          if (v->declaration_kind != VariableKind::Var) out.push_back(st);
          else if (Node* h = hoisted_var(v)) out.push_back(static_cast<T*>(h));
        }
        return;
      }
      if (opt_.drop_debugger && st->kind == NodeKind::DebuggerStatement) return;
      if (!constants_.empty() && st->kind == NodeKind::VariableDeclaration) {
        st = static_cast<T*>(static_cast<Node*>(without_inlined(st->template as<VariableDeclaration>())));
        if (!st) return;
      }
      if (opt_.remove_empty && st->kind == NodeKind::EmptyStatement) return;
      out.push_back(st);
      if (opt_.dead_code && ends_flow(st)) dead = true;
    };
    for (T* st : list) {
      // Inner lists are clean already, so one level of splicing flattens nested blocks too.
      if (opt_.blocks && st && splicable(st)) {
        for (Statement* inner : st->template as<BlockStatement>()->body) consider(static_cast<T*>(inner));
      } else {
        consider(st);
      }
    }
    std::size_t n = 0;  // out[0, n) is the joined list
    for (std::size_t i = 0; i < out.size();) {
      std::size_t j = i + 1;
      Node* joined = nullptr;
      if (auto* first = out[i]->template try_as<VariableDeclaration>(); first && opt_.join_vars) {
        while (j < out.size() && out[j]->kind == NodeKind::VariableDeclaration &&
               out[j]->template as<VariableDeclaration>()->declaration_kind == first->declaration_kind)
          ++j;
        if (j - i > 1) joined = joined_declaration(out, i, j);
      } else if (out[i]->kind == NodeKind::ExpressionStatement && opt_.sequences) {
        while (j < out.size() && out[j]->kind == NodeKind::ExpressionStatement) ++j;
        if (j - i > 1) joined = sequence_statement(out, i, j);
        // a(); return b;  ->  return a(), b;  (and throw alike)
        if (j < out.size() && (out[j]->kind == NodeKind::ReturnStatement || out[j]->kind == NodeKind::ThrowStatement)) {
          Expression*& arg = out[j]->kind == NodeKind::ReturnStatement ? out[j]->template as<ReturnStatement>()->argument
                                                                        : out[j]->template as<ThrowStatement>()->argument;
          if (arg) {
            Node* exprs = joined ? joined : out[i];
            std::vector<T*> pair{static_cast<T*>(exprs), static_cast<T*>(static_cast<Node*>(expression_statement(arg)))};
            auto* seq = sequence_statement(pair, 0, 2)->template as<ExpressionStatement>();
            arg = seq->expression;
            out[n++] = out[j];
            i = j + 1;
            continue;
          }
        }
      }
      if (joined) {
        out[n++] = static_cast<T*>(joined);
        i = j;
      } else {
        out[n++] = out[i++];
      }
    }
    out.resize(n);
    if (opt_.returns) join_returns(out);
    if (out.size() != list.size() || !std::equal(out.begin(), out.end(), list.begin()))
      list = arena_.copy_array(out);
  }

  // if (a) return b; return c;  ->  return a ? b : c;  Taken from the end of the list, so that a
  // chain of such ifs folds into one return.
  template <class T>
  void join_returns(std::vector<T*>& list) {
    std::vector<T*> reversed;
    reversed.reserve(list.size());
    for (std::size_t k = list.size(); k-- > 0;) {
      T* st = list[k];
      auto* s = st->template try_as<IfStatement>();
      auto* yes = s && !s->alternate ? s->consequent->template try_as<ReturnStatement>() : nullptr;
      auto* next = reversed.empty() ? nullptr : reversed.back()->template try_as<ReturnStatement>();
      if (yes && yes->argument && next && next->argument && else_chain_depth(next->argument) < kMaxElseChain) {
        auto* c = make<ConditionalExpression>(Span{s->span.start, next->span.end});
        c->test = s->test;
        c->consequent = yes->argument;
        c->alternate = next->argument;
        auto* r = make<ReturnStatement>(c->span);
        r->argument = c;
        reversed.back() = static_cast<T*>(static_cast<Node*>(r));
        continue;
      }
      reversed.push_back(st);
    }
    list.assign(reversed.rbegin(), reversed.rend());
  }

  ExpressionStatement* expression_statement(Expression* e) {
    auto* st = make<ExpressionStatement>(e->span);
    st->expression = e;
    return st;
  }

  // var a = 1; var b = 2;  ->  var a = 1, b = 2;
  template <class T>
  Node* joined_declaration(const std::vector<T*>& run, std::size_t from, std::size_t to) {
    auto* first = run[from]->template as<VariableDeclaration>();
    std::size_t count = 0;
    for (std::size_t k = from; k < to; ++k) count += run[k]->template as<VariableDeclaration>()->declarations.size();
    std::span<VariableDeclarator*> decls = arena_.make_array<VariableDeclarator*>(count);
    std::size_t at = 0;
    for (std::size_t k = from; k < to; ++k)
      for (auto* d : run[k]->template as<VariableDeclaration>()->declarations) decls[at++] = d;
    auto* out = make<VariableDeclaration>(Span{first->span.start, run[to - 1]->span.end});
    out->declaration_kind = first->declaration_kind;
    out->declarations = decls;
    return out;
  }

  // a(); b();  ->  a(), b();  (a sequence statement contributes its items)
  template <class T>
  Node* sequence_statement(const std::vector<T*>& run, std::size_t from, std::size_t to) {
    auto items_of = [](const Node* st) {
      Expression* e = st->as<ExpressionStatement>()->expression;
      if (auto* seq = e->try_as<SequenceExpression>()) return std::span<Expression*>(seq->expressions);
      return std::span<Expression*>();
    };
    std::size_t count = 0;
    for (std::size_t k = from; k < to; ++k) {
      std::size_t m = items_of(run[k]).size();
      count += m ? m : 1;
    }
    std::span<Expression*> items = arena_.make_array<Expression*>(count);
    std::size_t at = 0;
    for (std::size_t k = from; k < to; ++k) {
      std::span<Expression*> inner = items_of(run[k]);
      if (inner.empty()) items[at++] = run[k]->template as<ExpressionStatement>()->expression;
      for (Expression* e : inner) items[at++] = e;
    }
    auto* seq = make<SequenceExpression>(Span{run[from]->span.start, run[to - 1]->span.end});
    seq->expressions = items;
    auto* st = make<ExpressionStatement>(seq->span);
    st->expression = seq;
    return st;
  }

  // ------------------------------------------------------------------------------------------
  // Expressions

  Node* not_of_number(double v, Span span) {
    auto* num = make<NumericLiteral>(span);
    num->value = v;
    num->raw = v == 0 ? "0" : "1";
    auto* u = make<UnaryExpression>(span);
    u->op = UnaryOp::Not;
    u->argument = num;
    return u;
  }

  // Identifier names written with plain ASCII or any Unicode ID characters, no escapes needed.
  static bool is_identifier_name(std::string_view s) {
    if (s.empty()) return false;
    size_t i = 0;
    bool first = true;
    while (i < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      char32_t cp;
      size_t len;
      if (c < 0x80) cp = c, len = 1;
      else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
      else if ((c & 0xF0) == 0xE0 && i + 2 < s.size())
        cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
      else if ((c & 0xF8) == 0xF0 && i + 3 < s.size())
        cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), len = 4;
      else return false;
      bool ok = cp == '$' || cp == '_' || (first ? unicode::is_id_start(cp) : unicode::is_id_continue(cp) || cp == 0x200C || cp == 0x200D);
      if (!ok) return false;
      first = false;
      i += len;
    }
    return true;
  }

  Node* static_member(ComputedMemberExpression* m) {
    flush_folded();
    auto* key = m->expression->try_as<StringLiteral>();
    if (!key || !is_identifier_name(key->value)) return m;
    auto* name = make<IdentifierName>(at(key->span));
    name->name = key->value;
    auto* out = make<StaticMemberExpression>(m->span);
    out->optional = m->optional;
    out->object = m->object;
    out->property = name;
    return out;
  }

  void identifier_key(ObjectProperty* p) {
    if (p->computed || p->shorthand) return;
    flush_folded();
    auto* key = p->key->try_as<StringLiteral>();
    if (!key || !is_identifier_name(key->value)) return;
    auto* name = make<IdentifierName>(at(key->span));
    name->name = key->value;
    p->key = name;
  }

  // The expression of a branch that is one expression statement, possibly in a block of one.
  static Expression* branch_expression(Node* st) {
    if (!st) return nullptr;
    if (auto* b = st->try_as<BlockStatement>()) {
      if (b->body.size() != 1) return nullptr;
      st = b->body[0];
    }
    auto* e = st->try_as<ExpressionStatement>();
    return e ? e->expression : nullptr;
  }

  // An else-if chain becomes a?b():c?d():... only this deep: the printer and parser nest one level
  // per conditional, and a long chain would pass the parser's depth limit.
  static constexpr int kMaxElseChain = 64;
  static int else_chain_depth(const Expression* e) {
    int d = 0;
    while (d < kMaxElseChain && e->kind == NodeKind::ConditionalExpression) {
      e = e->as<ConditionalExpression>()->alternate;
      ++d;
    }
    return d;
  }

  Node* if_to_expression(IfStatement* s) {
    Expression* yes = branch_expression(s->consequent);
    if (!yes) return s;
    Expression* result;
    if (!s->alternate) {
      auto* logical = make<LogicalExpression>(s->span);
      logical->left = s->test;
      logical->right = yes;
      logical->op = LogicalOp::And;
      // if (!a) b()  ->  a || b()
      if (auto* u = s->test->try_as<UnaryExpression>(); u && u->op == UnaryOp::Not) {
        logical->op = LogicalOp::Or;
        logical->left = u->argument;
      }
      result = logical;
    } else {
      Expression* no = branch_expression(s->alternate);
      if (!no || else_chain_depth(no) >= kMaxElseChain) return s;
      auto* c = make<ConditionalExpression>(s->span);
      c->test = s->test;
      c->consequent = yes;
      c->alternate = no;
      result = c;
    }
    auto* st = make<ExpressionStatement>(s->span);
    st->expression = result;
    return st;
  }

  static const StringLiteral* string_of(const Node* n) { return n ? n->try_as<StringLiteral>() : nullptr; }

  // "a" + "b": the joined string is exact and never longer. Along a chain "a" + "b" + "c" ... the
  // result of the last fold is grown in place (its text in `folded_text_`, its value set once the
  // chain ends), so that a chain of n literals costs O(n), not O(n^2).
  Node* fold_binary(BinaryExpression* b) {
    if (b->op == BinaryOp::StrictEqual || b->op == BinaryOp::StrictNotEqual || b->op == BinaryOp::Equal ||
        b->op == BinaryOp::NotEqual)
      return typeof_comparison(b);
    if (b->op == BinaryOp::Add) {
      auto *l = string_of(b->left), *r = string_of(b->right);
      if (l && r) {
        if (r == folded_ || l != folded_) {
          flush_folded();
          folded_ = make<StringLiteral>(b->span);
          folded_text_.assign(l->value);
        }
        folded_text_ += r->value;
        folded_->span = b->span;
        folded_->raw = {};
        return folded_;
      }
    }
    return b;
  }

  static bool is_typeof(const Node* n) {
    auto* u = n->try_as<UnaryExpression>();
    return u && u->op == UnaryOp::Typeof;
  }

  // typeof x === "s"  ->  typeof x == "s" (both are strings), and against "undefined", the only
  // result that sorts after "u":  typeof x > "u".
  Node* typeof_comparison(BinaryExpression* b) {
    flush_folded();
    const bool left = is_typeof(b->left);
    const StringLiteral* s = string_of(left ? b->right : b->left);
    if (!s || !(left || is_typeof(b->right))) return b;
    const bool equal = b->op == BinaryOp::StrictEqual || b->op == BinaryOp::Equal;
    if (s->value == "undefined") {
      auto* u = make<StringLiteral>(s->span);
      u->value = "u";
      if (left) b->right = u;
      else b->left = u;
      // typeof x == "undefined" is typeof x > "u"; "undefined" == typeof x is "u" < typeof x
      b->op = equal == left ? BinaryOp::Greater : BinaryOp::Less;
      return b;
    }
    b->op = equal ? BinaryOp::Equal : BinaryOp::NotEqual;
    return b;
  }

  // Gives the literal being grown its value; done before anything else reads a string's value.
  void flush_folded() {
    if (!folded_) return;
    folded_->value = arena_.copy_string(folded_text_);
    folded_ = nullptr;
  }

  Node* fold_unary(UnaryExpression* u) {
    if (u->op == UnaryOp::Typeof) {
      const char* type = nullptr;
      switch (u->argument->kind) {
        case NodeKind::StringLiteral:
        case NodeKind::TemplateLiteral: type = u->argument->kind == NodeKind::StringLiteral ? "string" : nullptr; break;
        case NodeKind::NumericLiteral: type = "number"; break;
        case NodeKind::BigIntLiteral: type = "bigint"; break;
        case NodeKind::BooleanLiteral: type = "boolean"; break;
        default: break;
      }
      if (type) {
        auto* s = make<StringLiteral>(u->span);
        s->value = type;
        return s;
      }
    }
    return u;
  }

  // ------------------------------------------------------------------------------------------
  // Constants

  // const a = 1; f(a)  ->  f(1), where the value is a literal, nothing writes the name, and every
  // read is one that runs after the declaration (so none of them would have thrown, nor found a
  // var still undefined); the
  // declaration goes once all its reads are inlined. Lists are scanned when entered; each
  // constant is judged at its first read, when its initialiser has been compressed.
  struct Constant {
    SymbolId symbol;
    const VariableDeclarator* declarator;
    ScopeId scope;
    enum class Verdict : std::uint8_t { Unjudged, Keep, Inline } verdict = Verdict::Unjudged;
    bool removed = false;
    std::size_t inlined = 0;
  };

  // A let or var that nothing writes after its initialiser is a constant too; a var only where
  // its list is its whole scope (a var in a block may be read where the block never ran).
  template <class T>
  void find_constants(List<T*> list, bool top_level, bool var_scope) {
    if (constant_slot_.empty() || (top_level && !opt_.top_level)) return;
    for (T* st : list) {
      auto* d = st ? st->template try_as<VariableDeclaration>() : nullptr;
      if (!d || (d->declaration_kind == VariableKind::Var && !var_scope)) continue;
      for (const VariableDeclarator* decl : d->declarations) {
        auto* id = decl->id->try_as<BindingIdentifier>();
        if (!id || id->symbol_id == kNoId || !decl->init) continue;
        constant_slot_[id->symbol_id] = static_cast<u32>(constants_.size());
        constants_.push_back({id->symbol_id, decl, sem_.symbol(id->symbol_id).scope});
      }
    }
  }

  // The printed length of a literal value, or 0 for an initialiser that is none.
  static std::size_t literal_length(const Node* n) {
    switch (n->kind) {
      case NodeKind::NumericLiteral: {
        std::string text;
        codegen::append_number(text, n->as<NumericLiteral>()->value);
        return text.size();
      }
      case NodeKind::StringLiteral: return n->as<StringLiteral>()->value.size() + 2;
      case NodeKind::NullLiteral: return 4;
      case NodeKind::BooleanLiteral: return 2;
      case NodeKind::UnaryExpression: {
        auto* u = n->as<UnaryExpression>();
        if (u->op != UnaryOp::Not && u->op != UnaryOp::Minus && u->op != UnaryOp::Void) return 0;
        if (u->argument->kind != NodeKind::NumericLiteral) return 0;
        std::size_t inner = literal_length(u->argument);
        return u->op == UnaryOp::Void ? inner + 5 : inner + 1;
      }
      default: return 0;
    }
  }

  bool inlinable(const Constant& c) {
    const Symbol& sym = sem_.symbol(c.symbol);
    if ((sym.flags != symbol_flags::Const && sym.flags != symbol_flags::Let && sym.flags != symbol_flags::Var) ||
        !sym.redeclarations.empty())
      return false;
    std::size_t length = literal_length(c.declarator->init);
    if (length == 0) return false;
    // Each read costs the literal instead of a short name; the declaration is saved.
    const std::size_t reads = sym.references.size();
    if (length > 2 && reads > 1 && (length - 2) * reads > length + 4) return false;
    if (!first_run_) first_run_.emplace(sem_, outside_symbols());
    for (ReferenceId r : sym.references) {
      const Reference& ref = sem_.reference(r);
      if (ref.flags & (reference_flags::Write | reference_flags::JsxTag)) return false;
      if (first_run_->reference(r, c.scope) < c.declarator->span.end) return false;
    }
    return true;
  }

  // Functions code outside the program may call before any constant is set: what a module
  // exports, and at the top of a script everything (the compressor does not inline there).
  std::vector<bool> outside_symbols() {
    std::vector<bool> out(sem_.symbols().size(), false);
    auto mark = [&](const BindingIdentifier* id) {
      if (id && id->symbol_id != kNoId) out[id->symbol_id] = true;
    };
    for (const Node* st : program_->body) {
      if (auto* e = st->try_as<ExportNamedDeclaration>()) {
        if (auto* f = e->declaration ? e->declaration->try_as<Function>() : nullptr) mark(f->id);
        if (e->source) continue;
        for (const ExportSpecifier* sp : e->specifiers)
          if (auto* local = sp->local->try_as<IdentifierReference>(); local && local->reference_id != kNoId) {
            SymbolId sym = sem_.reference(local->reference_id).symbol;
            if (sym != kNoId) out[sym] = true;
          }
      } else if (auto* d = st->try_as<ExportDefaultDeclaration>()) {
        if (auto* f = d->declaration->try_as<Function>()) mark(f->id);
      }
    }
    return out;
  }

  Node* constant_read(IdentifierReference* id) {
    if (!key_reads_.empty() && key_reads_.back().second == id) return id;
    if (id->reference_id == kNoId) return id;
    SymbolId sym = sem_.reference(id->reference_id).symbol;
    if (sym == kNoId || constant_slot_[sym] == kNoId) return id;
    flush_folded();  // the initialiser may be a joined string still growing
    Constant& c = constants_[constant_slot_[sym]];
    if (c.verdict == Constant::Verdict::Unjudged) c.verdict = inlinable(c) ? Constant::Verdict::Inline : Constant::Verdict::Keep;
    if (c.verdict != Constant::Verdict::Inline) return id;
    ++c.inlined;
    return copy_literal(c.declarator->init, id->span);
  }

  Node* copy_literal(const Node* n, Span span) {
    auto copy = [&]<class L>(const L* from) {
      L* to = arena_.make<L>();
      *to = *from;
      to->span = span;
      return to;
    };
    switch (n->kind) {
      case NodeKind::NumericLiteral: return copy(n->as<NumericLiteral>());
      case NodeKind::StringLiteral: return copy(n->as<StringLiteral>());
      case NodeKind::NullLiteral: return copy(n->as<NullLiteral>());
      case NodeKind::BooleanLiteral: return copy(n->as<BooleanLiteral>());
      default: {
        UnaryExpression* u = copy(n->as<UnaryExpression>());
        u->argument = copy_literal(u->argument, at(span));
        return u;
      }
    }
  }

  // The declaration without the constants whose reads were all inlined; null when none is left.
  VariableDeclaration* without_inlined(VariableDeclaration* d) {
    std::size_t gone = 0;
    for (const VariableDeclarator* decl : d->declarations) gone += inlined_away(decl);
    if (gone == 0) return d;
    if (gone == d->declarations.size()) return nullptr;
    std::vector<VariableDeclarator*> kept;
    for (VariableDeclarator* decl : d->declarations)
      if (!inlined_away(decl)) kept.push_back(decl);
    auto* out = make<VariableDeclaration>(d->span);
    out->declaration_kind = d->declaration_kind;
    out->declarations = arena_.copy_array(kept);
    return out;
  }

  bool inlined_away(const VariableDeclarator* decl) {
    auto* id = decl->id->try_as<BindingIdentifier>();
    if (!id || id->symbol_id == kNoId || constant_slot_[id->symbol_id] == kNoId) return false;
    Constant& c = constants_[constant_slot_[id->symbol_id]];
    if (c.declarator != decl || c.verdict != Constant::Verdict::Inline ||
        c.inlined != sem_.symbol(c.symbol).references.size())
      return false;
    c.removed = true;
    return true;
  }

  // ------------------------------------------------------------------------------------------
  // Templates

  // A string that names a key, a module or an attribute, or is a directive, must stay one.
  void keep_string(const Node* n) {
    auto* s = n ? n->try_as<StringLiteral>() : nullptr;
    if (s && s->value.find('\n') != std::string_view::npos) kept_strings_.push_back(s);
  }

  // "a\nb" -> `a⏎b`: a line feed costs one byte in a template and two in a string. Taken only
  // when the template is shorter and every other character stands in it as itself: no carriage
  // return (a template reads it as a line feed), no other control character, line or paragraph
  // separator or lone surrogate.
  // Shorter strings ("\n", "\n  ") save a byte or two but cost more after gzip, which finds their
  // escapes repeated all over the text.
  static constexpr std::size_t kShortestTemplate = 40;
  Node* template_of(StringLiteral* s) {
    std::string_view v = s->value;
    long gain = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(v[i]);
      if (c == '\n' || c == '\t' || c == '"') ++gain;
      else if (c == '`' || (c == '$' && i + 1 < v.size() && v[i + 1] == '{')) --gain;
      else if (c < 0x20 || c == 0x7F) return s;
      else if (c == 0xE2 && i + 2 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(v[i + 2]) & 0xFE) == 0xA8)
        return s;
      else if (c == 0xED && i + 1 < v.size() && static_cast<unsigned char>(v[i + 1]) >= 0xA0) return s;
    }
    if (gain <= 0 || v.size() < kShortestTemplate) return s;
    std::string raw;
    raw.reserve(v.size() + 8);
    for (std::size_t i = 0; i < v.size(); ++i) {
      char c = v[i];
      if (c == '\\' || c == '`' || (c == '$' && i + 1 < v.size() && v[i + 1] == '{')) raw += '\\';
      raw += c;
    }
    auto* quasi = make<TemplateElement>(at(s->span));
    quasi->tail = true;
    quasi->raw = arena_.copy_string(raw);
    quasi->cooked = v;
    auto* t = make<TemplateLiteral>(s->span);
    t->quasis = arena_.copy_array(std::vector<TemplateElement*>{quasi});
    return t;
  }

  Arena& arena_;
  const Semantic& sem_;
  const CompressOptions& opt_;
  bool hidden_writes_ = false;
  std::vector<const BindingIdentifier*> names_;  // reused by const_to_let
  StringLiteral* folded_ = nullptr;  // the fold result still growing, or null
  std::string folded_text_;
  std::vector<const Node*> kept_strings_;  // multi-line strings in key, module or attribute slots not yet left
  std::vector<Node**> multiline_;           // slots of the other strings with a line feed
  const Program* program_ = nullptr;
  std::vector<u32> constant_slot_;  // per symbol: its index in constants_, or kNoId; empty when off
  std::vector<Constant> constants_;
  std::vector<std::pair<const Node*, const IdentifierReference*>> key_reads_;  // o[name] not yet left, innermost last
  std::optional<FirstRun> first_run_;
};

}  // namespace

CompressResult compress(Arena& arena, Program& program, const Semantic& semantic, const CompressOptions& options) {
  return Compressor(arena, semantic, options).run(program);
}

}  // namespace js
