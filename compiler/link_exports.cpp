// The sections the linker writes itself: the import lines of external modules, the frozen
// namespace objects of bundled modules, and the entry's exports as the bundle's own.
#include <algorithm>
#include <string>

#include "compiler/analyze.h"
#include "compiler/graph.h"
#include "compiler/link_internal.h"

namespace compiler::link {

namespace {

// Writes the parts of the bundle that no module's source supplies, appending each to the output
// text. Exports are followed through resolve_export to their final binding and printed with
// binding_expr, so names must already be assigned when these functions run. The entry's external
// star exports are collected once here for two users: emit_entry_exports prints them, and
// emit_external_imports leaves out a bare import they make redundant.
std::vector<std::string> external_star_specifiers(const LinkContext& cx) {
  std::vector<std::string> out;
  const auto entry = cx.graph.entry;
  for (auto star : cx.module(entry).star_exports) {
    const auto& r = cx.resolution(entry, star);
    if (r.kind == Resolution::Kind::External) out.push_back(r.specifier);
  }
  return out;
}

}  // namespace

void emit_external_imports(LinkContext& cx, std::string& out) {
  std::vector<std::string> specifiers;
  for (auto m : cx.emission_order()) {
    const auto& imports = cx.module(m).imports;
    for (std::uint32_t i = 0; i < imports.size(); ++i) {
      const auto& r = cx.resolution(m, i);
      // Dynamic imports stay as calls in the copied code. The rest are listed once each, in
      // first-seen emission order, which sets the order of the import lines.
      if (imports[i].dynamic || r.kind != Resolution::Kind::External) continue;
      if (std::find(specifiers.begin(), specifiers.end(), r.specifier) == specifiers.end())
        specifiers.push_back(r.specifier);
    }
  }
  const auto stars = external_star_specifiers(cx);
  for (const auto& s : specifiers) {
    const std::string quoted = js_string_literal(s);
    std::vector<std::string> named;
    bool any = false;
    for (const auto& [external_specifier, name] : cx.externals) {
      if (external_specifier != s) continue;
      any = true;
      const std::string local = name_of(cx, NameKey::external(external_specifier, name));
      switch (name.kind) {
        case ImportName::Kind::Default: out += "import " + local + " from " + quoted + ";\n"; break;
        case ImportName::Kind::Namespace: out += "import * as " + local + " from " + quoted + ";\n"; break;
        case ImportName::Kind::Named:
          // An unchanged name is listed alone, a renamed one as "a as a2", and a name that is no
          // identifier is quoted, as in "x-y" as x.
          if (name.name == local) named.push_back(local);
          else named.push_back((is_identifier_name(name.name) ? name.name : js_string_literal(name.name)) + " as " + local);
          break;
      }
    }
    if (!named.empty()) {
      std::string list;
      for (const auto& n : named) list += (list.empty() ? "" : ", ") + n;
      out += "import { " + list + " } from " + quoted + ";\n";
    }
    // With no binding in use, the import is still written so that the external module runs.
    if (!any && std::find(stars.begin(), stars.end(), s) == stars.end()) out += "import " + quoted + ";\n";
  }
}

void emit_namespace_objects(LinkContext& cx, std::string& out) {
  for (std::uint32_t m = 0; m < cx.graph.modules.size(); ++m) {
    if (!cx.namespace_needed[m]) continue;
    // Getters read the variable at each access, so importers see later assignments although the
    // object is frozen. The null prototype keeps inherited names such as "toString" from appearing
    // as exports.
    out += "var " + name_of(cx, NameKey::namespace_of(m)) +
           " = Object.freeze({ __proto__: null, [Symbol.toStringTag]: \"Module\"";
    for (const auto& x : export_names(cx, m)) {
      ResolvedBinding r = resolve_export(cx, m, x);
      if (r.kind == ResolvedBinding::Kind::Missing) continue;
      const std::string key = is_identifier_name(x) ? x : js_string_literal(x);
      out += ", get " + key + "() { return " + binding_expr(cx, r) + "; }";
    }
    out += " });\n";
  }
}

void emit_entry_exports(LinkContext& cx, std::string& out) {
  const auto entry = cx.graph.entry;
  std::string items;
  for (const auto& x : export_names(cx, entry)) {
    ResolvedBinding r = resolve_export(cx, entry, x);
    if (r.kind == ResolvedBinding::Kind::Missing) continue;
    const std::string expr = binding_expr(cx, r);
    // Reserved words other than "default" are quoted: export "if" bound to a gives a as "if". When
    // expression and name agree, the name stands alone.
    const bool bare = (is_identifier_name(x) && !is_reserved_word(x)) || x == "default";
    const std::string key = bare ? x : js_string_literal(x);
    items += (items.empty() ? "" : ", ") + (expr == x ? expr : expr + " as " + key);
  }
  if (!items.empty()) out += "export { " + items + " };\n";
  // The names behind an external star are unknown here, so the statement itself is passed on.
  for (const auto& s : external_star_specifiers(cx)) out += "export * from " + js_string_literal(s) + ";\n";
}

}  // namespace compiler::link
