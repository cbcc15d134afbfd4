// One walk over the tree with slot replacement: statement lists are cleaned when their owner is
// left, expressions are rewritten in their slots once their children are.
#include "js/compress.h"

#include <cmath>
#include <string>
#include <vector>

#include "js/patterns.h"
#include "js/visit.h"
#include "js/unicode.h"

namespace js {
namespace {

class Compressor : public VisitMut {
 public:
  Compressor(Arena& a, const CompressOptions& o) : arena_(a), opt_(o) {}

  void run(Program& p) {
    Node* root = &p;
    walk(root);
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
        if (opt_.properties) slot = static_member(n->as<ComputedMemberExpression>());
        break;
      case NodeKind::ObjectProperty:
        if (opt_.properties) identifier_key(n->as<ObjectProperty>());
        break;
      case NodeKind::IfStatement:
        if (opt_.conditionals) slot = if_to_expression(n->as<IfStatement>());
        break;
      case NodeKind::BinaryExpression:
        if (opt_.fold) slot = fold_binary(n->as<BinaryExpression>());
        break;
      case NodeKind::UnaryExpression:
        if (opt_.fold) slot = fold_unary(n->as<UnaryExpression>());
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

  template <class T>
  void clean(List<T*>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    bool dead = false;
    for (T* st : list) {
      if (!st) continue;
      if (dead) {
        // Declarations are hoisted: functions and lexical declarations stay whole, a var keeps
        // its names.
        if (st->kind == NodeKind::Function || st->kind == NodeKind::Class) {
          out.push_back(st);
        } else if (auto* v = st->template try_as<VariableDeclaration>()) {
          if (v->declaration_kind != VariableKind::Var) out.push_back(st);
          else if (Node* h = hoisted_var(v)) out.push_back(static_cast<T*>(h));
        }
        continue;
      }
      if (opt_.drop_debugger && st->kind == NodeKind::DebuggerStatement) continue;
      if (opt_.remove_empty && st->kind == NodeKind::EmptyStatement) continue;
      if (opt_.join_vars && !out.empty()) {
        auto* prev = out.back()->template try_as<VariableDeclaration>();
        auto* cur = st->template try_as<VariableDeclaration>();
        if (prev && cur && prev->declaration_kind == cur->declaration_kind) {
          std::vector<VariableDeclarator*> decls(prev->declarations.begin(), prev->declarations.end());
          decls.insert(decls.end(), cur->declarations.begin(), cur->declarations.end());
          auto* joined = make<VariableDeclaration>(Span{prev->span.start, cur->span.end});
          joined->declaration_kind = prev->declaration_kind;
          joined->declarations = arena_.copy_array(decls);
          out.back() = static_cast<T*>(static_cast<Node*>(joined));
          continue;
        }
      }
      if (opt_.sequences && !out.empty()) {
        auto* prev = out.back()->template try_as<ExpressionStatement>();
        auto* cur = st->template try_as<ExpressionStatement>();
        if (prev && cur) {
          out.back() = static_cast<T*>(static_cast<Node*>(sequence_statement(prev, cur)));
          continue;
        }
      }
      out.push_back(st);
      if (opt_.dead_code && ends_flow(st)) dead = true;
    }
    if (out.size() != list.size() || !std::equal(out.begin(), out.end(), list.begin()))
      list = arena_.copy_array(out);
  }

  // a(); b();  ->  a(), b();
  ExpressionStatement* sequence_statement(ExpressionStatement* a, ExpressionStatement* b) {
    std::vector<Expression*> items;
    for (auto* st : {a, b}) {
      if (auto* seq = st->expression->try_as<SequenceExpression>())
        items.insert(items.end(), seq->expressions.begin(), seq->expressions.end());
      else items.push_back(st->expression);
    }
    auto* seq = make<SequenceExpression>(Span{a->span.start, b->span.end});
    seq->expressions = arena_.copy_array(items);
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
      if (!no) return s;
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

  Node* fold_binary(BinaryExpression* b) {
    // "a" + "b": the joined string is exact and never longer.
    if (b->op == BinaryOp::Add) {
      auto *l = string_of(b->left), *r = string_of(b->right);
      if (l && r) {
        auto* s = make<StringLiteral>(b->span);
        std::string joined(l->value);
        joined += r->value;
        s->value = arena_.copy_string(joined);
        s->raw = {};
        return s;
      }
    }
    return b;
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

  Arena& arena_;
  const CompressOptions& opt_;
};

}  // namespace

void compress(Arena& arena, Program& program, const Semantic&, const CompressOptions& options) {
  Compressor(arena, options).run(program);
}

}  // namespace js
