// Modules reached only through import(): their names are hoisted to the bundle's top level and
// the rest of their code runs once, inside an async init function shared by every import().
#include <algorithm>
#include <string>

#include "compiler/link_internal.h"

namespace compiler::link {

// Writes each lazy module in three layers: a top-level `var` list for the names its kept
// statements declare, its function statements copied at the top level, and an async init function
// that runs the rest. Inside the init, declarations become assignments, so running it fills the
// hoisted variables that other code reads by name. Liveness and naming must be finished first,
// because live flags choose the statements and name_of supplies the names.
void emit_lazy_modules(LinkContext& cx, std::string& out) {
  for (std::size_t k = 0; k < cx.lazy_modules.size(); ++k) {
    const std::uint32_t m = cx.lazy_modules[k];
    const auto& mod = cx.module(m);
    auto kept = [&](std::uint32_t s) { return cx.live_statements[m][s] && is_emitted_kind(mod.statements[s].kind); };
    out += "// " + comment_path(mod.display_path) + " (lazy: loaded by import())\n";

    std::vector<std::string> hoisted;
    for (std::uint32_t s = 0; s < mod.statements.size(); ++s) {
      // Function statements are copied whole to the top level below, so they need no hoisted
      // variable.
      if (!kept(s) || mod.statements[s].is_function) continue;
      for (auto b : mod.statements[s].declares) {
        std::string name = name_of(cx, NameKey::local(m, b));
        if (std::find(hoisted.begin(), hoisted.end(), name) == hoisted.end()) hoisted.push_back(std::move(name));
      }
    }
    if (!hoisted.empty()) {
      out += "var ";
      for (std::size_t i = 0; i < hoisted.size(); ++i) out += (i ? ", " : "") + hoisted[i];
      out += ";\n";
    }

    for (std::uint32_t s = 0; s < mod.statements.size(); ++s)
      if (kept(s) && mod.statements[s].is_function) emit_statement(cx, m, s, out, {}, false, true);

    const std::string init = name_of(cx, NameKey::lazy_init(m));
    out += "var " + init + " = __lazy(async () => {\n";
    // Only lazy modules earlier in the list are awaited: a back edge would wait on a promise that
    // is itself waiting for this module.
    for (std::uint32_t i = 0; i < mod.imports.size(); ++i) {
      const auto& r = cx.resolution(m, i);
      // An eager dependency has no init function to await; its code stands directly in the bundle.
      if (mod.imports[i].dynamic || r.kind != Resolution::Kind::Module || r.module == m || !cx.is_lazy[r.module]) continue;
      auto pos = std::find(cx.lazy_modules.begin(), cx.lazy_modules.end(), r.module) - cx.lazy_modules.begin();
      // With lazy modules [A, B] that import each other, B (k = 1) finds A at 0 and awaits it,
      // while A (k = 0) finds B at 1 and skips it.
      if (static_cast<std::size_t>(pos) >= k) continue;
      out += "await " + name_of(cx, NameKey::lazy_init(r.module)) + "();\n";
    }

    const auto nested = nested_var_edits(mod);
    for (std::uint32_t s = 0; s < mod.statements.size(); ++s) {
      const auto& st = mod.statements[s];
      if (!kept(s) || st.is_function) continue;
      std::vector<LinkEdit> extra;
      for (const auto& e : nested)
        if (e.start >= st.start && e.end <= st.end) extra.push_back(e);
      bool force = false;
      if (st.var_decl) {
        const auto& v = *st.var_decl;
        if (std::none_of(v.declarators.begin(), v.declarators.end(), [](const DeclaratorInfo& d) { return d.has_init; }))
          continue;  // its names exist already as hoisted variables
        // `const a = 1, b = 2;` loses its keyword and becomes the assignments `a = 1, b = 2;`.
        if (std::all_of(v.declarators.begin(), v.declarators.end(), [](const DeclaratorInfo& d) { return d.id_is_identifier; })) {
          extra.push_back({v.decl_start, v.first_declarator_start, ""});
        } else {
          // A statement that starts with `{` parses as a block, so `const {a} = f();` becomes
          // `({a} = f());`, with the closing parenthesis put before the semicolon.
          extra.push_back({v.decl_start, v.first_declarator_start, "("});
          const std::uint32_t p = st.end > 0 && mod.source[st.end - 1] == ';' ? st.end - 1 : st.end;
          extra.push_back({p, p, ")"});
        }
        force = true;
      } else if (st.class_start) {
        if (!st.declares.empty()) {
          // `class A {}` becomes `A = class A {}`, which sets the hoisted variable instead of
          // declaring a class local to the init.
          extra.push_back({*st.class_start, *st.class_start, name_of(cx, NameKey::local(m, st.declares[0])) + " = "});
          force = true;
        }
      } else {
        force = st.kind == StatementKind::ExportDefault && st.needs_semicolon;
      }
      emit_statement(cx, m, s, out, extra, force, true);
    }
    out += "});\n";
  }
}

}  // namespace compiler::link
