#pragma once
// The compressor: tree rewrites that keep behaviour under both sloppy and strict rules and never
// touch property names. Passes only ever delete references, so the semantic tables stay valid for
// the mangler.
#include "js/arena.h"
#include "js/ast.h"
#include "js/semantic.h"

namespace js {

struct CompressOptions {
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
  bool templates = true;      // "a\nb" -> `a⏎b` where the template is shorter (not keys, modules or directives)
};

void compress(Arena& arena, Program& program, const Semantic& semantic, const CompressOptions& options = {});

}  // namespace js
