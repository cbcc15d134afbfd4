#pragma once
// The compressor: tree rewrites that keep behaviour under both sloppy and strict rules and never
// touch property names. Passes only ever delete references, so the semantic tables stay valid for
// the mangler (which is told of the symbols whose declarations went).
#include "js/arena.h"
#include "js/ast.h"
#include "js/semantic.h"

#include <vector>

namespace js {

struct CompressOptions {
  // Whether top-level declarations may be inlined and dropped: only where the top-level names
  // are the program's own to rename (see TopLevel in minify.h).
  bool top_level = false;
  bool drop_debugger = true;  // `debugger;` removed
  bool join_vars = true;      // neighbouring var/let/const statements of one kind merged
  bool remove_empty = true;   // empty statements dropped from statement lists
  bool dead_code = true;      // statements after return/throw/break/continue dropped (hoisted ones kept)
  bool booleans = true;       // true -> !0, false -> !1
  bool properties = true;     // a["b"] -> a.b, {"b":1} -> {b:1}
  bool conditionals = true;   // if (a) b(); -> a&&b(); if (a) b(); else c(); -> a?b():c();
  bool sequences = true;      // a(); b(); -> a(), b();  a(); return b; -> return a(), b;
  bool fold = true;           // literal-only expressions whose result is certain; typeof comparisons
  bool blocks = true;         // if (a) { b(); } -> if (a) b();  blocks without declarations spliced into lists
  bool loops = true;          // while (a) b(); -> for (;a;) b();
  bool returns = true;        // if (a) return b; return c; -> return a ? b : c;
  bool undefined_to_void = true;  // undefined -> void 0 where it is the global one (no direct eval or with)
  bool catch_bindings = true;  // catch (e) {} -> catch {} where e is unused (no direct eval or with)
  bool lets = true;           // const -> let where nothing assigns the names (no direct eval or with)
  bool constants = true;      // const a = 1; f(a) -> f(1) where every read runs after the declaration (also
                              // an unwritten let, and a var of a function's or module's own list)
  bool templates = true;      // "a\nb" -> `a⏎b` where the template is shorter (not keys, modules or directives)
};

struct CompressResult {
  std::vector<SymbolId> removed_symbols;  // declarations dropped with every reference: they need no name
  std::size_t scopes_climbed = 0;         // the work of judging constants, for tests
};

CompressResult compress(Arena& arena, Program& program, const Semantic& semantic, const CompressOptions& options = {});

}  // namespace js
