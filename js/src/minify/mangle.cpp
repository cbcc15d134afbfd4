// Short names for renamable bindings and for labels. Each scope's symbols take numbered slots after its parent's,
// so siblings reuse slots and visible outer symbols never share one; the heaviest slots (most
// declarations and references) get the shortest names, drawn from alphabets ordered by how often
// each character already occurs in the text, which helps gzip.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "js/minify.h"
#include "js/patterns.h"

namespace js {
namespace {

namespace sf = symbol_flags;
namespace rf = reference_flags;

const std::unordered_set<std::string_view>& excluded_words() {
  static const std::unordered_set<std::string_view> words = {
      // reserved words of both modes
      "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete", "do", "else", "enum",
      "export", "extends", "false", "finally", "for", "function", "if", "import", "in", "instanceof", "new", "null",
      "return", "super", "switch", "this", "throw", "true", "try", "typeof", "var", "void", "while", "with",
      "implements", "interface", "let", "package", "private", "protected", "public", "static", "yield", "await",
      // contextual keywords and names with a meaning of their own
      "as", "async", "from", "get", "meta", "of", "set", "target", "arguments", "eval", "undefined", "NaN",
      "Infinity"};
  return words;
}

bool is_top_level_scope(const Semantic& s, ScopeId id) { return id == s.root_scope(); }

ScopeId var_scope_of(const Semantic& s, ScopeId id) {
  for (;;) {
    ScopeKind k = s.scope(id).kind;
    if (k == ScopeKind::Top || k == ScopeKind::Function || k == ScopeKind::Arrow || k == ScopeKind::StaticBlock)
      return id;
    id = s.scope(id).parent;
  }
}

// Names declared directly by `export var/let/const/function/class` keep their exported spelling.
void collect_exported_declarations(const Program& p, std::unordered_set<u32>& out) {
  std::vector<const BindingIdentifier*> ids;
  for (auto* st : p.body) {
    auto* e = st->try_as<ExportNamedDeclaration>();
    if (!e || !e->declaration) continue;
    const Node* d = e->declaration;
    if (auto* f = d->try_as<Function>()) {
      if (f->id) ids.push_back(f->id);
    } else if (auto* c = d->try_as<Class>()) {
      if (c->id) ids.push_back(c->id);
    } else if (auto* v = d->try_as<VariableDeclaration>()) {
      for (auto* decl : v->declarations) bound_names(decl->id, ids);
    }
  }
  for (auto* id : ids) out.insert(id->symbol_id);
}

// Enumerates names by length, then in alphabet order.
class NameSequence {
 public:
  NameSequence(std::string first, std::string rest) : first_(std::move(first)), rest_(std::move(rest)) {}
  std::string at(std::size_t n) const {
    std::string s;
    if (n < first_.size()) return std::string(1, first_[n]);
    n -= first_.size();
    std::size_t block = first_.size() * rest_.size(), len = 2;
    while (n >= block) {
      n -= block;
      block *= rest_.size();
      ++len;
    }
    s.resize(len);
    for (std::size_t i = len; i-- > 1;) {
      s[i] = rest_[n % rest_.size()];
      n /= rest_.size();
    }
    s[0] = first_[n];
    return s;
  }

 private:
  std::string first_, rest_;
};

}  // namespace

Renames mangle(const Program& program, const Semantic& s, std::string_view source, bool module_syntax,
               const MangleOptions& options) {
  const auto symbols = s.symbols();
  const auto scopes = s.scopes();
  const bool rename_top = renames_top_level(options.top_level, module_syntax);

  // Scopes whose subtree holds a direct eval: everything declared there may be looked up by name.
  std::vector<bool> eval_below(scopes.size(), false);
  for (std::size_t i = scopes.size(); i-- > 0;) {
    if (scopes[i].direct_eval) eval_below[i] = true;
    if (eval_below[i] && scopes[i].parent != kNoId) eval_below[scopes[i].parent] = true;
  }
  std::unordered_set<u32> exported;
  collect_exported_declarations(program, exported);

  std::vector<bool> keep(symbols.size(), false);
  for (SymbolId id = 0; id < symbols.size(); ++id) {
    const Symbol& sym = symbols[id];
    // A block function that is also its function's var lives at that level: at the top of a
    // script it is a global.
    const ScopeId home = (sym.flags & sf::AnnexB) ? var_scope_of(s, sym.scope) : sym.scope;
    keep[id] = (is_top_level_scope(s, home) && !rename_top) || exported.count(id) || eval_below[sym.scope] ||
               (sym.flags & sf::ThroughWith) || sym.name == "arguments" || sym.name == "eval";
  }

  std::unordered_set<std::string_view> taken(excluded_words().begin(), excluded_words().end());
  for (const auto& [name, refs] : s.unresolved()) taken.insert(name);
  for (SymbolId id = 0; id < symbols.size(); ++id)
    if (keep[id]) taken.insert(symbols[id].name);

  // Slots: each scope's renamed symbols after its parent's slot count. AnnexB symbols count in
  // their function's scope, where they are bound too.
  std::vector<bool> removed(symbols.size(), false);
  for (SymbolId id : options.removed) removed[id] = true;
  std::vector<std::vector<SymbolId>> by_scope(scopes.size());
  for (SymbolId id = 0; id < symbols.size(); ++id) {
    if (keep[id] || removed[id]) continue;
    ScopeId at = (symbols[id].flags & sf::AnnexB) ? var_scope_of(s, symbols[id].scope) : symbols[id].scope;
    by_scope[at].push_back(id);
  }
  std::vector<u32> slot_of(symbols.size(), kNoId);
  std::vector<u32> count_after(scopes.size(), 0);
  struct Slot {
    std::uint64_t weight = 0;
    bool jsx = false;
  };
  std::vector<Slot> slots;
  // Scopes are numbered in creation order, so a parent always comes before its children.
  for (ScopeId sc = 0; sc < scopes.size(); ++sc) {
    u32 next = scopes[sc].parent == kNoId ? 0 : count_after[scopes[sc].parent];
    for (SymbolId id : by_scope[sc]) {
      if (next >= slots.size()) slots.resize(next + 1);
      slot_of[id] = next;
      Slot& slot = slots[next];
      slot.weight += 1 + symbols[id].redeclarations.size() + symbols[id].references.size();
      ++next;
    }
    count_after[sc] = next;
  }
  // The reference table is read in order, here and below, rather than symbol by symbol: the
  // references of one symbol lie scattered over it.
  const auto references = s.references();
  for (const Reference& r : references)
    if ((r.flags & rf::JsxTag) && r.symbol != kNoId && slot_of[r.symbol] != kNoId) slots[slot_of[r.symbol]].jsx = true;

  // Alphabets ordered by how often each character occurs in the text outside renamed identifiers.
  // Every byte is counted, then the bytes under renamed identifiers taken back, each once however
  // many spans cover it: linear in the text and in the spans, with no sort of the spans.
  std::array<std::uint64_t, 256> freq{};
  {
    std::array<std::array<u32, 256>, 4> part{};  // four tables keep consecutive bytes independent
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
    std::size_t i = 0;
    for (; i + 4 <= source.size(); i += 4) {
      ++part[0][bytes[i]];
      ++part[1][bytes[i + 1]];
      ++part[2][bytes[i + 2]];
      ++part[3][bytes[i + 3]];
    }
    for (; i < source.size(); ++i) ++part[0][bytes[i]];
    for (std::size_t c = 0; c < 256; ++c) freq[c] = std::uint64_t(part[0][c]) + part[1][c] + part[2][c] + part[3][c];
    std::vector<bool> taken_back(source.size(), false);
    auto take_back = [&](Span sp) {
      for (u32 b = sp.start; b < sp.end; ++b)
        if (!taken_back[b]) {
          taken_back[b] = true;
          --freq[bytes[b]];
        }
    };
    for (SymbolId id = 0; id < symbols.size(); ++id) {
      if (keep[id]) continue;
      take_back(symbols[id].decl_span);
      for (Span r : symbols[id].redeclarations) take_back(r);
    }
    for (const Reference& r : references)
      if (r.symbol != kNoId && !keep[r.symbol]) take_back(r.span);
  }
  auto ordered = [&](std::string chars) {
    std::stable_sort(chars.begin(), chars.end(), [&](char a, char b) {
      std::uint64_t fa = freq[static_cast<unsigned char>(a)], fb = freq[static_cast<unsigned char>(b)];
      if (fa != fb) return fa > fb;
      return a < b;
    });
    return chars;
  };
  const std::string letters = "$ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  NameSequence names(ordered(letters), ordered("0123456789" + letters));

  std::vector<u32> order(slots.size());
  for (u32 i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](u32 a, u32 b) { return slots[a].weight > slots[b].weight; });

  std::vector<std::string> slot_name(slots.size());
  std::unordered_set<std::string> used;
  std::size_t cursor = 0;      // the next candidate of the plain sequence
  std::size_t jsx_cursor = 0;  // the next candidate for component slots
  for (u32 slot : order) {
    std::size_t& c = slots[slot].jsx ? jsx_cursor : cursor;
    for (;; ++c) {
      std::string n = names.at(c);
      if (slots[slot].jsx && n[0] >= 'a' && n[0] <= 'z') continue;
      if (taken.count(n) || used.count(n)) continue;
      used.insert(n);
      slot_name[slot] = std::move(n);
      ++c;
      break;
    }
  }

  Renames out;
  out.by_symbol.resize(symbols.size());
  out.symbol_of_reference.assign(references.size(), kNoId);
  std::vector<bool> renamed(symbols.size(), false);
  for (SymbolId id = 0; id < symbols.size(); ++id) {
    if (slot_of[id] == kNoId) continue;
    const std::string& n = slot_name[slot_of[id]];
    if (n == symbols[id].name) continue;
    out.by_symbol[id] = n;
    renamed[id] = true;
  }
  for (ReferenceId r = 0; r < references.size(); ++r)
    if (references[r].symbol != kNoId && renamed[references[r].symbol]) out.symbol_of_reference[r] = references[r].symbol;
  // Labels take the name numbered by their depth: nested labels differ, and labels of sibling
  // statements and of other functions share the shortest names. The parser counts the depth
  // afresh in each function and static block, where an outer label is invisible.
  for (std::size_t c = 0; out.by_label_depth.size() < options.label_depth; ++c) {
    std::string n = names.at(c);
    if (!excluded_words().count(n)) out.by_label_depth.push_back(std::move(n));
  }
  return out;
}

}  // namespace js
