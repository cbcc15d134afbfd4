/*
 * Turns the source text of one ES module into a ModuleAnalysis: its top-level bindings,
 * statements, imports and exports, and the text ranges to change when a binding is renamed. The
 * text is parsed, checked by the semantic analysis and walked once; an error in either of the
 * first two ends the work with diagnostics. The walk gathers facts keyed by source offset, node or
 * reference id, and Analyzer joins them to the symbols. Its stages depend on their order: bindings
 * are numbered first, statements recorded next, and references resolved last by looking up both.
 * Positions are byte offsets into the stored source.
 */
#include "compiler/analyze.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>

#include "compiler/purity.h"
#include "js/parse.h"
#include "js/patterns.h"
#include "js/semantic.h"
#include "js/unicode.h"
#include "js/visit.h"

namespace compiler {

using namespace js;

// "default" becomes a kind of its own with an empty name, so import { default as x } gives the
// same record as import x.
ImportName export_name(std::string_view name) {
  if (name == "default") return {ImportName::Kind::Default, {}};
  return {ImportName::Kind::Named, std::string(name)};
}

// The list is wider than the keywords proper: let, static, async, arguments and eval are refused
// too. The match is exact, so "Class" is not reserved.
bool is_reserved_word(std::string_view name) {
  static constexpr std::string_view kWords[] = {
      "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete", "do",
      "else", "enum", "export", "extends", "false", "finally", "for", "function", "if", "import",
      "in", "instanceof", "new", "null", "return", "super", "switch", "this", "throw", "true",
      "try", "typeof", "var", "void", "while", "with", "yield", "let", "static", "await",
      "async", "implements", "interface", "package", "private", "protected", "public", "arguments", "eval"};
  for (std::string_view w : kWords)
    if (w == name) return true;
  return false;
}

// Makes an identifier from the file name without its last extension; each character that cannot
// stand in an identifier becomes "_". "my-card.js" gives my_card, "a.test.js" gives a_test and
// "9lives.js" gives _9lives. Two paths can give the same name, so the result is no unique key.
std::string module_name_for(const std::filesystem::path& path) {
  std::string file = path.filename().string();
  // A path that ends in a separator has no file name.
  if (file.empty()) return "module";
  auto dot = file.rfind('.');
  // A dot in first place starts a hidden file's name, not an extension: ".env" keeps its whole
  // text and becomes _env.
  std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  std::string out;
  for (size_t i = 0; i < stem.size();) {
    auto d = unicode::decode_utf8(stem, i);
    if (d.len == 0) {  // an invalid byte reads as U+FFFD, which is no letter
      out += '_';
      ++i;
      continue;
    }
    if (d.cp == '$' || d.cp == '_' || unicode::is_id_continue(d.cp)) {
      // A digit or a combining mark may continue a name but not begin one.
      if (i == 0 && d.cp != '$' && d.cp != '_' && !unicode::is_id_start(d.cp)) out += '_';
      // Copies all the bytes of the character at once, so a multi-byte letter is never cut.
      out.append(stem, i, d.len);
    } else {
      out += '_';
    }
    i += d.len;
  }
  if (out.empty()) out = "_";
  return out;
}

namespace {

// The value of a string literal, its escapes decoded.
std::string string_literal_text(const StringLiteral* literal) { return std::string(literal->value); }

// The name an identifier's source text spells, "\u0061" and "\u{61}" escapes decoded; none for
// text that is no identifier spelling.
std::optional<std::string> identifier_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    if (i + 1 >= text.size() || text[i + 1] != 'u') return std::nullopt;
    i += 2;
    const bool braced = i < text.size() && text[i] == '{';
    if (braced) ++i;
    char32_t cp = 0;
    std::size_t digits = 0;
    for (; i < text.size() && (braced || digits < 4) && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
      const char c = text[i];
      // Setting bit 0x20 turns "A" to "F" into lower case, so one subtraction serves both. For
      // "0061" the value goes 0, 0, 6, 6 * 16 + 1 = 97, which is "a".
      cp = cp * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      // Tested after each digit, so a long braced escape stops here before cp can overflow.
      if (cp > 0x10FFFF) return std::nullopt;
    }
    if (digits == 0 || (!braced && digits != 4)) return std::nullopt;
    if (braced) {
      if (i >= text.size() || text[i] != '}') return std::nullopt;
      ++i;
    }
    unicode::append_utf8(cp, out);
  }
  return out;
}

// The walk over the whole tree that the statement pass cannot replace: reference positions,
// shorthand properties, namespace member reads, import() sites and top-level await.
struct AnalysisWalk : Visit {
  // call covers the whole import(...) expression, literal only the specifier with its quotes, so
  // either can be replaced alone.
  struct ImportCall {
    std::string specifier;
    Span call, literal;
  };
  std::vector<ImportCall> import_calls;
  // Both vectors are indexed by reference id. An empty Span cannot tell a missing entry from a
  // real one, so reference_recorded says which slots the walk filled.
  std::vector<Span> reference_spans;
  std::vector<bool> reference_recorded;
  // Starts of names written in shorthand. Renaming a to b in { a } has to give { a: b }, or the
  // property would change its name too.
  std::unordered_set<u32> shorthand_offsets;
  // Start of the object identifier -> end of the whole member expression and the member's name.
  // For "ns.foo" at offset 10 the entry is 10 -> (16, "foo").
  std::unordered_map<u32, std::pair<u32, std::string>> member_accesses;
  // Starts of component names written as plain JSX element names, in opening and closing tags.
  std::unordered_set<u32> jsx_element_offsets;
  // Starts of the callees of "new" and of class heritages: places that take only a left-hand-side
  // expression, where "void 0" must be parenthesised.
  std::unordered_set<u32> lhs_offsets;
  // Starts of the expression statements of blocks, function bodies, switch cases and static
  // blocks: a "(" written there could continue the statement before, where that has no ";".
  std::unordered_set<u32> statement_starts;
  // Bodies of arrows without braces, as in x => f(x). Their expression is held in a FunctionBody
  // but begins no statement in the text, so it must stay out of statement_starts.
  std::unordered_set<const Node*> concise_bodies;
  // Member expressions that are written or deleted: "ns.x = 1", "[ns.x] = a", "delete ns.x" act on
  // the namespace object itself, so they are not member reads.
  std::unordered_set<const Node*> written;
  // Functions and arrows now open around the node. enter and leave must count the same node kinds,
  // or top-level await would be misjudged for the rest of the walk.
  u32 function_depth = 0;
  bool top_level_await = false;

  // A parent is entered before its children, and the cases rely on it: an assignment marks its
  // target as written, and an arrow its concise body, before the walk gets to that child.
  bool enter(const Node& n) override {
    switch (n.kind) {
      case NodeKind::IdentifierReference: visit_identifier_reference(*n.as<IdentifierReference>()); break;
      case NodeKind::AssignmentExpression: write_target(n.as<AssignmentExpression>()->target); break;
      case NodeKind::UpdateExpression: write_target(n.as<UpdateExpression>()->argument); break;
      case NodeKind::UnaryExpression:
        if (n.as<UnaryExpression>()->op == UnaryOp::Delete) write_target(n.as<UnaryExpression>()->argument);
        break;
      // The left side is assigned on each turn, so in "for (ns.x in o)" ns.x is a write.
      case NodeKind::ForInStatement: write_target(n.as<ForInStatement>()->left); break;
      case NodeKind::ArrayAssignmentTarget:
        for (const Node* e : n.as<ArrayAssignmentTarget>()->elements) write_target(e);
        break;
      case NodeKind::AssignmentTargetWithDefault: write_target(n.as<AssignmentTargetWithDefault>()->target); break;
      case NodeKind::AssignmentTargetRest: write_target(n.as<AssignmentTargetRest>()->target); break;
      case NodeKind::AssignmentTargetPropertyProperty:
        write_target(n.as<AssignmentTargetPropertyProperty>()->target);
        break;
      case NodeKind::Function: ++function_depth; break;
      case NodeKind::ArrowFunctionExpression:
        ++function_depth;
        if (n.as<ArrowFunctionExpression>()->concise) concise_bodies.insert(n.as<ArrowFunctionExpression>()->body);
        break;
      case NodeKind::BlockStatement: note_statements(n.as<BlockStatement>()->body); break;
      case NodeKind::FunctionBody:
        if (!concise_bodies.contains(&n)) note_statements(n.as<FunctionBody>()->statements);
        break;
      case NodeKind::SwitchCase: note_statements(n.as<SwitchCase>()->consequent); break;
      case NodeKind::StaticBlock: note_statements(n.as<StaticBlock>()->body); break;
      case NodeKind::AwaitExpression:
        // An await inside a function suspends only that function; at depth 0 it suspends the
        // module itself.
        if (function_depth == 0) top_level_await = true;
        break;
      case NodeKind::ForOfStatement:
        if (n.as<ForOfStatement>()->is_await && function_depth == 0) top_level_await = true;
        write_target(n.as<ForOfStatement>()->left);
        break;
      case NodeKind::ObjectProperty: {
        auto* p = n.as<ObjectProperty>();
        if (p->shorthand && p->value->kind == NodeKind::IdentifierReference) shorthand_offsets.insert(p->value->span.start);
        break;
      }
      case NodeKind::BindingProperty: {
        auto* p = n.as<BindingProperty>();
        if (!p->shorthand) break;
        const Node* v = p->value;
        // In { a = 1 } the value is a pattern with a default, and the name to rename is its left
        // side.
        if (auto* a = v->try_as<AssignmentPattern>()) v = a->left;
        if (v->kind == NodeKind::BindingIdentifier) shorthand_offsets.insert(v->span.start);
        break;
      }
      case NodeKind::AssignmentTargetPropertyIdentifier:
        shorthand_offsets.insert(n.as<AssignmentTargetPropertyIdentifier>()->binding->span.start);
        break;
      case NodeKind::StaticMemberExpression: {
        auto* m = n.as<StaticMemberExpression>();
        // Only a bare identifier as the object counts. In "ns.x.y" the inner "ns.x" is recorded
        // and the outer expression is not, as its object is itself a member expression.
        if (m->object->kind == NodeKind::IdentifierReference && !written.contains(m))
          member_accesses[m->object->span.start] = {m->span.end, std::string(m->property->name)};
        break;
      }
      case NodeKind::ComputedMemberExpression: {
        auto* m = n.as<ComputedMemberExpression>();
        if (m->object->kind == NodeKind::IdentifierReference && !written.contains(m))
          if (auto* key = m->expression->try_as<StringLiteral>())
            member_accesses[m->object->span.start] = {m->span.end, string_literal_text(key)};
        break;
      }
      // For "new a.b()" the callee and the identifier a start at the same offset, so a reference
      // to a is found by its own start.
      case NodeKind::NewExpression: lhs_offsets.insert(n.as<NewExpression>()->callee->span.start); break;
      case NodeKind::Class:
        if (const Node* heritage = n.as<Class>()->super_class) lhs_offsets.insert(heritage->span.start);
        break;
      case NodeKind::JSXOpeningElement: jsx_element_name(n.as<JSXOpeningElement>()->name); break;
      case NodeKind::JSXClosingElement: jsx_element_name(n.as<JSXClosingElement>()->name); break;
      case NodeKind::ImportExpression: {
        auto* i = n.as<ImportExpression>();
        // Only a literal specifier can be recorded as an import; import(name) is left as it
        // stands.
        if (auto* s = i->source->try_as<StringLiteral>()) import_calls.push_back({string_literal_text(s), i->span, s->span});
        break;
      }
      default: break;
    }
    return true;
  }

  void leave(const Node& n) override {
    if (n.kind == NodeKind::Function || n.kind == NodeKind::ArrowFunctionExpression) --function_depth;
  }

  template <typename List>
  void note_statements(const List& statements) {
    for (const Node* st : statements)
      if (st->kind == NodeKind::ExpressionStatement) statement_starts.insert(st->span.start);
  }

  void jsx_element_name(const Node* name) {
    if (name && name->kind == NodeKind::IdentifierReference) jsx_element_offsets.insert(name->span.start);
  }

  // Parentheses and an optional chain ("delete ns?.x") do not change what is written.
  void write_target(const Node* target) {
    while (target) {
      if (auto* p = target->try_as<ParenthesizedExpression>()) target = p->expression;
      else if (auto* c = target->try_as<ChainExpression>()) target = c->expression;
      else break;
    }
    // Only members matter here. In "ns.x.y = 1" the target is the outer expression, so ns.x is
    // still recorded as a read.
    if (target && (target->kind == NodeKind::StaticMemberExpression || target->kind == NodeKind::ComputedMemberExpression))
      written.insert(target);
  }

  void visit_identifier_reference(const IdentifierReference& r) {
    // A reference without an id cannot be tied to a symbol, and kNoId must not reach the resize
    // below as an index.
    if (r.reference_id == kNoId) return;
    if (r.reference_id >= reference_spans.size()) {
      reference_spans.resize(r.reference_id + 1);
      reference_recorded.resize(r.reference_id + 1);
    }
    reference_spans[r.reference_id] = r.span;
    reference_recorded[r.reference_id] = true;
  }
};

VarDeclInfo var_decl_info(const VariableDeclaration* d) {
  VarDeclInfo info;
  info.decl_start = d->span.start;
  // Falls back to the start of the declaration when there are no declarators to ask.
  info.first_declarator_start = d->declarations.empty() ? d->span.start : d->declarations[0]->span.start;
  for (auto* decl : d->declarations)
    info.declarators.push_back(
        {decl->span.start, decl->span.end, decl->init != nullptr, decl->id->kind == NodeKind::BindingIdentifier});
  return info;
}

// A module export name may be an identifier or a string, as in export { a as "b-c" }. Any other
// node gives an empty string.
std::string export_name_text(const Node* n) {
  if (auto* a = n->try_as<IdentifierName>()) return std::string(a->name);
  if (auto* b = n->try_as<IdentifierReference>()) return std::string(b->name);
  if (auto* c = n->try_as<StringLiteral>()) return string_literal_text(c);
  return {};
}

// Fills the ModuleAnalysis it is given. It keeps references to its four arguments, so they must
// outlive it, and run() appends to the result, so it is meant to be called once.
class Analyzer {
 public:
  Analyzer(ModuleAnalysis& m, const Program& p, const Semantic& s, const AnalysisWalk& w)
      : m_(m), p_(p), s_(s), w_(w) {}

  void run() {
    top_level_bindings();
    prologue();
    m_.module_name = module_name_for(m_.path);
    for (u32 i = 0; i < p_.body.size(); ++i) statement(i, p_.body[i]);
    binding_pass();
    for (auto& st : m_.statements) {
      // Orders uses by binding, with the use of a binding as a whole before those of its members.
      // Equal uses become neighbours, which the unique call below needs: (2, "x"), (1), (2), (2,
      // "x") ends as (1), (2), (2, "x").
      std::sort(st.uses.begin(), st.uses.end(), [](const BindingUse& a, const BindingUse& b) {
        if (a.binding != b.binding) return a.binding < b.binding;
        if (a.member.has_value() != b.member.has_value()) return !a.member.has_value();
        return a.member.value_or("") < b.member.value_or("");
      });
      st.uses.erase(std::unique(st.uses.begin(), st.uses.end()), st.uses.end());
    }
    // Inverts decl_statements, so it must come after binding_pass has filled them. Imported
    // bindings get no declaring statement there and so appear in no declares list.
    for (u32 b = 0; b < m_.bindings.size(); ++b)
      for (u32 s : m_.bindings[b].decl_statements) {
        auto& d = m_.statements[s].declares;
        if (std::find(d.begin(), d.end(), b) == d.end()) d.push_back(b);
      }
    // Sites go in source order, and of two that start together the longer comes first.
    std::stable_sort(m_.rename_sites.begin(), m_.rename_sites.end(), [](const RenameSite& a, const RenameSite& b) {
      if (a.start != b.start) return a.start < b.start;
      return a.end > b.end;
    });
    // Added after the static imports, whose indices are already stored in origins and exports;
    // appending leaves those indices valid.
    for (const auto& call : w_.import_calls) {
      m_.imports.push_back({call.specifier, call.literal.start, call.literal.end, true, false});
      m_.dynamic_imports.push_back({static_cast<u32>(m_.imports.size() - 1), call.call.start, call.call.end,
                                    w_.statement_starts.count(call.call.start) > 0});
    }
    for (const auto& [name, refs] : s_.unresolved()) m_.unresolved.emplace_back(name);
    // Names declared in inner scopes matter to a renamer: a top-level binding given one of them
    // could be shadowed where it is used.
    for (const auto& sym : s_.symbols())
      if (sym.scope != s_.root_scope()) m_.nested_names.emplace(sym.name);
    for (const char* name : {"require", "module", "exports"}) {
      bool global = std::find(m_.unresolved.begin(), m_.unresolved.end(), name) != m_.unresolved.end();
      // A module that declares its own require, module or exports gets no warning. The loop stops
      // at the first hit, so there is at most one for each module.
      if (global && !by_name_.count(name)) {
        m_.warnings.push_back({0, "`" + std::string(name) +
                                      "` is not defined in an ES module: CommonJS is not supported and this code may "
                                      "fail at run time"});
        break;
      }
    }
    m_.top_level_await = w_.top_level_await;
  }

 private:
  // Gives each root-scope symbol a binding index. Sorting by symbol id first makes the numbering
  // independent of the order in which the scope lists its names.
  void top_level_bindings() {
    std::vector<std::pair<SymbolId, std::string_view>> syms;
    for (const auto& [name, sid] : s_.scope(s_.root_scope()).bindings) syms.emplace_back(sid, name);
    std::sort(syms.begin(), syms.end());
    binding_of_.assign(s_.symbols().size(), kNoId);
    for (const auto& [sid, name] : syms) {
      // A symbol listed under a second name keeps the binding it already has.
      if (binding_of_[sid] != kNoId) continue;
      binding_of_[sid] = static_cast<u32>(m_.bindings.size());
      symbol_of_.push_back(sid);
      // The index is the size before the push below, so binding_of_, symbol_of_ and by_name_ agree
      // with the place the binding gets.
      by_name_.emplace(std::string(name), static_cast<u32>(m_.bindings.size()));
      Binding b;
      b.name = std::string(name);
      m_.bindings.push_back(std::move(b));
    }
  }

  // The prologue is the hashbang line and the directives. Its end is where the text of the first
  // statement begins, and it is 0 when there is neither.
  void prologue() {
    u32 end = 0;
    if (p_.hashbang) end = p_.hashbang->span.end;
    if (!p_.directives.empty()) end = std::max(end, p_.directives.back()->span.end);
    m_.prologue_end = end;
  }

  std::optional<u32> lookup(std::string_view name) const {
    auto it = by_name_.find(std::string(name));
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
  }

  // Makes a binding for a default export that has no name of its own; in my-card.js it is called
  // my_card_default. It enters neither symbol_of_ nor by_name_, so binding_pass does not visit it
  // and a lookup cannot find it.
  u32 new_default_binding(u32 statement, bool is_function) {
    Binding b;
    b.name = m_.module_name + "_default";
    b.origin.kind = BindingOrigin::Kind::DefaultExport;
    b.is_function = is_function;
    b.decl_statements.push_back(statement);
    m_.bindings.push_back(std::move(b));
    return static_cast<u32>(m_.bindings.size() - 1);
  }

  // Returns the index of the new record, which origins and re-exports keep as their link to the
  // source module. Two statements that import one module get two records.
  u32 import_record(const StringLiteral* source, bool has_bindings) {
    m_.imports.push_back({string_literal_text(source), source->span.start, source->span.end, false, has_bindings});
    return static_cast<u32>(m_.imports.size() - 1);
  }

  // Looks at the last character of the statement's text. The test for 0 keeps the index from
  // wrapping around.
  bool needs_semicolon(const Node* st) const { return st->span.end == 0 || m_.source[st->span.end - 1] != ';'; }

  // Cuts the text from the start of the statement to the start of the declaration, so "export
  // const a = 1" becomes "const a = 1".
  static TextEdit removing_edit(const Node* st, const Node* rest) { return {false, 0, "", "", st->span.start, rest->span.start}; }

  // The target is a binding index, not a name, so a later rename does not touch the export. A
  // local name without a top-level binding adds no export.
  void local_export(StatementInfo& info, std::string exported, std::string_view local) {
    if (auto b = lookup(local)) m_.exports.push_back({std::move(exported), {ExportTarget::Kind::Local, *b, {}, 0}});
  }

  // Records one top-level statement: its range, kind, purity, exports and the edits that remove
  // export syntax. Each call adds exactly one StatementInfo, in source order, so i is also the
  // index in m_.statements that new_default_binding stores.
  void statement(u32 i, const Node* st) {
    StatementInfo info;
    // Each statement's text begins where the one before ended, so the comments and blanks between
    // two statements belong to the later one.
    info.text_start = i == 0 ? m_.prologue_end : m_.statements.back().end;
    info.start = st->span.start;
    info.end = st->span.end;
    switch (st->kind) {
      case NodeKind::ImportDeclaration: {
        auto d = st->as<ImportDeclaration>();
        info.kind = StatementKind::Import;
        info.pure = true;
        // Both import "x" and import {} from "x" bring in no names and are recorded as having no
        // bindings.
        u32 imp = import_record(d->source, d->has_specifiers && !d->specifiers.empty());
        for (auto* item : d->specifiers) {
          const BindingIdentifier* local = nullptr;
          ImportName name;
          if (auto* a = item->try_as<ImportSpecifier>()) {
            local = a->local;
            name = export_name(export_name_text(a->imported));
          } else if (auto* b = item->try_as<ImportDefaultSpecifier>()) {
            local = b->local;
            name = {ImportName::Kind::Default, {}};
          } else if (auto* c = item->try_as<ImportNamespaceSpecifier>()) {
            local = c->local;
            name = {ImportName::Kind::Namespace, {}};
          }
          // Skips a name without a top-level binding; kNoId is tested before it could be used as
          // an index.
          if (!local || local->symbol_id == kNoId || binding_of_[local->symbol_id] == kNoId) continue;
          auto& origin = m_.bindings[binding_of_[local->symbol_id]].origin;
          origin.kind = BindingOrigin::Kind::Imported;
          origin.name = std::move(name);
          origin.import = imp;
          origin.local_span = local->span;
        }
        break;
      }
      case NodeKind::ExportAllDeclaration: {
        auto d = st->as<ExportAllDeclaration>();
        info.kind = StatementKind::ExportAll;
        info.pure = true;
        u32 imp = import_record(d->source, false);
        // "export * as ns" makes one export that stands for the whole namespace, while a plain
        // "export *" has no name of its own and goes to star_exports.
        if (d->exported)
          m_.exports.push_back(
              {export_name_text(d->exported), {ExportTarget::Kind::Reexport, 0, {ImportName::Kind::Namespace, {}}, imp}});
        else m_.star_exports.push_back(imp);
        break;
      }
      case NodeKind::ExportNamedDeclaration: {
        auto d = st->as<ExportNamedDeclaration>();
        if (!d->declaration) {
          info.kind = StatementKind::ExportList;
          info.pure = true;
          if (d->source) {
            u32 imp = import_record(d->source, false);
            // With a source, the local side names an export of the other module, so it is not
            // looked up among this module's bindings.
            for (auto* item : d->specifiers)
              m_.exports.push_back({export_name_text(item->exported),
                                    {ExportTarget::Kind::Reexport, 0, export_name(export_name_text(item->local)), imp}});
          } else {
            for (auto* item : d->specifiers) local_export(info, export_name_text(item->exported), export_name_text(item->local));
          }
          break;
        }
        info.kind = StatementKind::ExportDeclaration;
        const Node* decl = d->declaration;
        info.edits.push_back(removing_edit(st, decl));
        if (auto* v = decl->try_as<VariableDeclaration>()) {
          info.pure = declarators_pure(v->declarations);
          info.var_decl = var_decl_info(v);
          std::vector<const BindingIdentifier*> ids;
          // A pattern can declare several names: export const { a, b: [c] } = o exports a and c.
          for (auto* dd : v->declarations) bound_names(dd->id, ids);
          for (auto* id : ids) local_export(info, std::string(id->name), id->name);
        } else if (auto* f = decl->try_as<Function>()) {
          info.pure = true;
          info.is_function = true;
          if (f->id) local_export(info, std::string(f->id->name), f->id->name);
        } else if (auto* c = decl->try_as<Class>()) {
          info.pure = is_pure_class(c);
          info.class_start = c->span.start;
          if (c->id) local_export(info, std::string(c->id->name), c->id->name);
        }
        break;
      }
      case NodeKind::ExportDefaultDeclaration: {
        info.kind = StatementKind::ExportDefault;
        const Node* decl = st->as<ExportDefaultDeclaration>()->declaration;
        auto* f = decl->try_as<Function>();
        auto* c = decl->try_as<Class>();
        // Only a real declaration takes this path. A function in parentheses is an expression and
        // is bound to a var further down.
        if (f && f->function_kind == FunctionKind::Declaration) {
          info.pure = true;
          info.is_function = true;
          info.edits.push_back(removing_edit(st, decl));
          if (f->id) {
            local_export(info, "default", f->id->name);
          } else {
            u32 b = new_default_binding(i, true);
            // A zero-width edit just before the parameters: "export default function(x) {}" in
            // card.js becomes "function card_default(x) {}".
            info.edits.push_back({true, b, " ", "", f->params->span.start, f->params->span.start});
            m_.exports.push_back({"default", {ExportTarget::Kind::Local, b, {}, 0}});
          }
        } else if (c && c->class_kind == ClassKind::Declaration) {
          info.pure = is_pure_class(c);
          info.class_start = c->span.start;
          info.edits.push_back(removing_edit(st, decl));
          if (c->id) {
            local_export(info, "default", c->id->name);
          } else {
            u32 b = new_default_binding(i, false);
            // The offset 5 is the length of "class", so the name lands right after the keyword:
            // "class extends A {}" becomes "class card_default extends A {}".
            info.edits.push_back({true, b, " ", "", c->span.start + 5, c->span.start + 5});
            m_.exports.push_back({"default", {ExportTarget::Kind::Local, b, {}, 0}});
          }
        } else {
          info.pure = is_pure_expression(decl);
          u32 b = new_default_binding(i, false);
          // A var, like the names of lazy modules: the bundle's top level is one module scope, and
          // the minifier joins it to the neighbouring vars.
          info.edits.push_back({true, b, "var ", " = ", st->span.start, decl->span.start});
          m_.exports.push_back({"default", {ExportTarget::Kind::Local, b, {}, 0}});
        }
        break;
      }
      case NodeKind::VariableDeclaration: {
        auto v = st->as<VariableDeclaration>();
        info.pure = declarators_pure(v->declarations);
        info.var_decl = var_decl_info(v);
        break;
      }
      case NodeKind::Function: info.pure = true, info.is_function = true; break;
      case NodeKind::Class:
        info.pure = is_pure_class(st->as<Class>());
        info.class_start = st->span.start;
        break;
      case NodeKind::EmptyStatement: info.pure = true; break;
      default: break;
    }
    // Copied next to another module's text, a statement without its ";" could run into the next
    // one ("if (c) f()" then "(function(){})()"); declarations and statements that end in a brace
    // of their own cannot.
    switch (st->kind) {
      case NodeKind::BlockStatement:
      case NodeKind::TryStatement:
      case NodeKind::SwitchStatement:
      case NodeKind::EmptyStatement: break;
      default: info.needs_semicolon = !info.is_function && !info.class_start && needs_semicolon(st);
    }
    m_.statements.push_back(std::move(info));
  }

  // Finds the last statement that starts at or before the offset. With starts 0, 20 and 50, offset
  // 25 gives statement 1. An offset before the first statement gives none. The search is binary,
  // so the statements must be in source order.
  std::optional<u32> find_statement(u32 offset) const {
    auto it = std::upper_bound(m_.statements.begin(), m_.statements.end(), offset,
                               [](u32 off, const StatementInfo& s) { return off < s.start; });
    if (it == m_.statements.begin()) return std::nullopt;
    return static_cast<u32>(it - m_.statements.begin() - 1);
  }

  // Ties each binding to the statements that declare and use it, and lists each place where its
  // name is written. The walk's facts are found by the start offset of the name, the one key that
  // spans from the semantic analysis share with them.
  void binding_pass() {
    // Runs to symbol_of_.size(), not bindings.size(): default bindings made during the statement
    // pass sit behind these and have no symbol.
    for (u32 b = 0; b < symbol_of_.size(); ++b) {
      const Symbol& sym = s_.symbol(symbol_of_[b]);
      Binding& binding = m_.bindings[b];
      if (sym.flags & symbol_flags::Function) binding.is_function = true;
      if (binding.origin.kind != BindingOrigin::Kind::Imported) {
        std::vector<Span> spans{sym.decl_span};
        // A name may be declared more than once, as in "var a = 1; var a = 2;", and each place
        // needs its own rename site.
        spans.insert(spans.end(), sym.redeclarations.begin(), sym.redeclarations.end());
        for (Span sp : spans) {
          auto s = find_statement(sp.start);
          if (!s) continue;
          auto& d = binding.decl_statements;
          // Two declarations inside one statement must list that statement once.
          if (std::find(d.begin(), d.end(), *s) == d.end()) d.push_back(*s);
          // The whole span is renamed, so a name spelled with escapes ("\u0061bc") is one too.
          if (sp.end <= m_.source.size() && identifier_value(std::string_view(m_.source).substr(sp.start, sp.size())) == binding.name)
            m_.rename_sites.push_back({std::nullopt, sp.start, sp.end, b, w_.shorthand_offsets.count(sp.start) > 0, true});
        }
      }
      const bool ns = binding.origin.kind == BindingOrigin::Kind::Imported &&
                      binding.origin.name.kind == ImportName::Kind::Namespace;
      for (ReferenceId rid : sym.references) {
        // The semantic analysis may list a reference for which the walk saw no identifier; without
        // a span there is nothing to rename.
        if (rid >= w_.reference_recorded.size() || !w_.reference_recorded[rid]) continue;
        Span sp = w_.reference_spans[rid];
        auto s = find_statement(sp.start);
        if (!s) continue;
        StatementKind k = m_.statements[*s].kind;
        // Names in an export list are already held as binding indices in m_.exports, so they count
        // neither as uses nor as rename sites.
        if (k == StatementKind::Import || k == StatementKind::ExportList || k == StatementKind::ExportAll) continue;
        RenameSite site{std::nullopt, sp.start, sp.end, b, w_.shorthand_offsets.count(sp.start) > 0, false,
                        w_.jsx_element_offsets.count(sp.start) > 0, w_.lhs_offsets.count(sp.start) > 0,
                        w_.statement_starts.count(sp.start) > 0};
        // For a namespace import the site grows to the whole member read: "ns.foo" at 10 to 16 is
        // one site with member "foo". A use such as f(ns) or ns[k] keeps only the name and no
        // member.
        if (ns) {
          if (auto it = w_.member_accesses.find(sp.start); it != w_.member_accesses.end()) {
            site.end = it->second.first;
            site.member = it->second.second;
            site.shorthand = false;
          }
        }
        // Comes before the next line, which moves site away together with its member.
        m_.statements[*s].uses.push_back({b, site.member});
        m_.rename_sites.push_back(std::move(site));
      }
    }
  }

  ModuleAnalysis& m_;
  const Program& p_;
  const Semantic& s_;
  const AnalysisWalk& w_;
  std::vector<u32> binding_of_;   // symbol id -> binding index
  std::vector<SymbolId> symbol_of_;  // binding index -> symbol id (top-level bindings only)
  std::unordered_map<std::string, u32> by_name_;
};

// Keeps errors only; warnings from the parser or the semantic analysis do not stop a module.
std::vector<Diagnostic> errors_of(const std::vector<js::Diagnostic>& diags, const LineIndex& index,
                                  const std::string& display_path) {
  std::vector<Diagnostic> out;
  for (const auto& d : diags)
    if (d.severity == js::Severity::Error) out.push_back(diagnostic_from_toolchain(d, index, display_path));
  return out;
}

}  // namespace

// Returns either a full analysis or a list of errors that is not empty. The source is taken over
// by the result, which stays the text that all offsets refer to.
std::expected<ModuleAnalysis, std::vector<Diagnostic>> analyze_module(const std::filesystem::path& path,
                                                                       std::string display_path, std::string source,
                                                                       bool jsx) {
  ModuleAnalysis m;
  m.path = path;
  m.display_path = std::move(display_path);
  m.source = std::move(source);
  LineIndex index = build_line_index(m.source);
  // Holds the tree used by parsed, sem and walk. Being declared before them, it is destroyed after
  // them.
  Arena arena;
  ParseOptions po;
  po.type.goal = Goal::Module;
  po.type.jsx = jsx;
  ParseResult parsed = parse(arena, m.source, po);
  auto errors = errors_of(parsed.diagnostics, index, m.display_path);
  // A parser that gives no program and no error still has to yield a diagnostic, so one is made
  // up; otherwise the caller would get a failure with nothing to show.
  if (!parsed.program || !errors.empty()) {
    if (errors.empty()) {
      Diagnostic d;
      d.message = "unable to parse module";
      d.path = m.display_path;
      errors.push_back(std::move(d));
    }
    return std::unexpected(std::move(errors));
  }
  // Runs only on a tree without parse errors, and before the walk, whose spans are stored under
  // the reference ids that sem lists for each symbol.
  Semantic sem = analyze(arena, *parsed.program, {true, true});
  if (auto sem_errors = errors_of(sem.diagnostics(), index, m.display_path); !sem_errors.empty())
    return std::unexpected(std::move(sem_errors));
  AnalysisWalk walk;
  walk.walk(parsed.program);
  Analyzer(m, *parsed.program, sem, walk).run();
  return m;
}

}  // namespace compiler
