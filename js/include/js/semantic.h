#pragma once
// Semantic analysis: the scope tree, symbols (every declared name), references (every identifier
// reference, resolved to its symbol or left unresolved) and the scope-dependent early errors.
// Ids are dense and in source order. After `analyze`, each IdentifierReference of the tree carries
// its ReferenceId and each declaring BindingIdentifier its SymbolId.
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "js/arena.h"
#include "js/ast.h"
#include "js/diagnostic.h"

namespace js {

using ScopeId = u32;
using SymbolId = u32;
using ReferenceId = u32;

enum class ScopeKind : std::uint8_t {
  Top,           // global scope of a script, module scope, or the function scope of CommonJS
  Function,      // parameters and body of a function
  Arrow,         // parameters and body of an arrow function
  StaticBlock,   // class static block
  FunctionName,  // the name of a function expression
  ClassName,     // the name of a class expression
  Class,         // a class body (its private names)
  Block,
  For,     // a for head with let or const
  Switch,  // the case block
  Catch,   // the catch parameter
  With,    // the body of a with statement
};

namespace symbol_flags {
enum : std::uint16_t {
  Var = 1 << 0,
  Let = 1 << 1,
  Const = 1 << 2,
  Class = 1 << 3,
  Function = 1 << 4,
  Import = 1 << 5,
  Param = 1 << 6,
  Catch = 1 << 7,
  FunctionName = 1 << 8,  // the own name of a function expression
  ClassName = 1 << 9,     // the own name of a class expression
  AnnexB = 1 << 10,       // a sloppy-mode block function also visible in its function
  // A declaration or reference reaches it through the body of a with statement, where the name
  // may mean a property of the object instead: the name must stay.
  ThroughWith = 1 << 11,
};
}

namespace reference_flags {
enum : std::uint8_t {
  Read = 1 << 0,
  Write = 1 << 1,
  Typeof = 1 << 2,
  JsxTag = 1 << 3,             // a plain component tag name (<Foo/>, </Foo>)
  ImplicitArguments = 1 << 4,  // `arguments` of a non-arrow function: no symbol, not unresolved
};
}

struct Scope {
  ScopeId parent = kNoId;
  ScopeKind kind = ScopeKind::Top;
  bool strict = false;
  bool direct_eval = false;  // a direct eval(...) stands in this scope (outside nested functions)
  bool in_with = false;      // this scope lies inside the body of a with statement
  const Node* node = nullptr;
  std::vector<ScopeId> children;
  std::vector<std::pair<std::string_view, SymbolId>> bindings;  // in symbol id order
};

// One symbol per binding name that behaves as one: a var and the simple catch parameter its
// initialiser writes, or a sloppy block function and the var of its function, are one symbol with
// the function's scope, bound in both scopes, so that any new name is given to both.
struct Symbol {
  std::string_view name;
  ScopeId scope = 0;
  Span decl_span;                  // the first declaring identifier
  std::vector<Span> redeclarations;  // later declaring identifiers, in source order
  std::uint16_t flags = 0;
  std::vector<ReferenceId> references;  // in source order
};

struct Reference {
  Span span;
  std::string_view name;
  ScopeId scope = 0;
  SymbolId symbol = kNoId;  // kNoId: unresolved (or implicit arguments)
  std::uint8_t flags = 0;
};

struct SemanticOptions {
  bool syntax_checks = false;  // redeclarations and the other scope-dependent early errors
  bool module_checks = false;  // duplicate exports and exports of undeclared names
};

class Semantic {
 public:
  ScopeId root_scope() const { return 0; }
  const Scope& scope(ScopeId id) const { return scopes_[id]; }
  const Symbol& symbol(SymbolId id) const { return symbols_[id]; }
  const Reference& reference(ReferenceId id) const { return references_[id]; }
  std::span<const Scope> scopes() const { return scopes_; }
  std::span<const Symbol> symbols() const { return symbols_; }
  std::span<const Reference> references() const { return references_; }
  // The symbol bound to `name` in exactly this scope, or kNoId.
  SymbolId find_binding(ScopeId scope, std::string_view name) const;
  // Names that resolve to no declaration (reads, writes, typeof), each with its references, in
  // order of first occurrence.
  const std::vector<std::pair<std::string_view, std::vector<ReferenceId>>>& unresolved() const { return unresolved_; }
  // Early errors in source order (empty unless checks were asked for).
  const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

 private:
  friend class SemanticBuilder;
  std::vector<Scope> scopes_;
  std::vector<Symbol> symbols_;
  std::vector<Reference> references_;
  std::vector<std::pair<std::string_view, std::vector<ReferenceId>>> unresolved_;
  std::vector<Diagnostic> diagnostics_;
  // Names are interned once; bindings are found by (scope, name id) in an open-addressing table,
  // so resolving a reference costs integer probes, not string hashing, at every scope it passes.
  // Identifiers are short: FNV-1a hashes them faster than the library's general-purpose hash.
  struct NameHash {
    std::size_t operator()(std::string_view s) const {
      std::uint64_t h = 14695981039346656037ull;
      for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
      return h;
    }
  };
  std::unordered_map<std::string_view, u32, NameHash> name_ids_;
  struct BindingTable {
    std::vector<std::uint64_t> keys;  // (scope << 32 | name id) + 1; 0 marks an empty slot
    std::vector<SymbolId> values;
    std::size_t size = 0;
    static std::size_t hash(std::uint64_t k) { return (k * 0x9E3779B97F4A7C15ull) >> 20; }
    SymbolId find(std::uint64_t key) const {
      if (keys.empty()) return kNoId;
      std::size_t mask = keys.size() - 1;
      for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
        if (keys[i] == key + 1) return values[i];
        if (keys[i] == 0) return kNoId;
      }
    }
    void insert(std::uint64_t key, SymbolId v) {
      if ((size + 1) * 2 > keys.size()) grow();
      std::size_t mask = keys.size() - 1;
      for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
        if (keys[i] == key + 1) {
          values[i] = v;
          return;
        }
        if (keys[i] == 0) {
          keys[i] = key + 1;
          values[i] = v;
          ++size;
          return;
        }
      }
    }
    // Room for n entries without growing.
    void reserve(std::size_t n) {
      std::size_t want = 64;
      while (want < 2 * n + 2) want *= 2;
      if (want > keys.size()) grow(want);
    }
    void grow(std::size_t to = 0) {
      std::vector<std::uint64_t> old_keys = std::move(keys);
      std::vector<SymbolId> old_values = std::move(values);
      keys.assign(to ? to : old_keys.empty() ? 64 : old_keys.size() * 2, 0);
      values.assign(keys.size(), kNoId);
      size = 0;
      for (std::size_t i = 0; i < old_keys.size(); ++i)
        if (old_keys[i]) insert(old_keys[i] - 1, old_values[i]);
    }
  };
  BindingTable bindings_;
};

Semantic analyze(Arena& arena, const Program& program, const SemanticOptions& options);

}  // namespace js
