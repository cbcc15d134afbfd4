// Binding resolution through imports, re-exports and export-stars; statement liveness from the
// side-effect roots and the entry's exports; the missing-export check.
#include <algorithm>
#include <set>
#include <string>

#include "compiler/link_internal.h"

namespace compiler::link {

// Follows names through imports and re-exports to what defines them, and uses the answers to
// decide which statements the bundle keeps. The resolve functions call one another and pass along
// a Visiting list that breaks cycles. Liveness runs on a work list: a live statement queues the
// bindings it uses, a live binding queues its declaring statements, and a needed namespace queues
// its module's exports. Marking also records users, externals and preferred names for the renaming
// phase. check_missing_exports reads the live flags, so it must run after compute_liveness.
NameKey key_of(const ResolvedBinding& r) {
  switch (r.kind) {
    case ResolvedBinding::Kind::Local: return NameKey::local(r.module, r.binding);
    case ResolvedBinding::Kind::Namespace: return NameKey::namespace_of(r.module);
    default: return NameKey::external(r.specifier, r.name);
  }
}

// The module's own export records are searched first, then its `export *` targets in order, and
// the first that resolves wins; an own export therefore hides a star's export of the same name.
// `visiting` holds the (module, name) pairs on the current path. Meeting one again gives Missing,
// which lets a star loop further up try its next target.
ResolvedBinding resolve_export(LinkContext& cx, std::uint32_t m, std::string_view name, Visiting& visiting) {
  for (const auto& [vm, vn] : visiting)
    if (vm == m && vn == name) return ResolvedBinding::missing();  // an export cycle
  visiting.emplace_back(m, std::string(name));
  ResolvedBinding result;
  const auto& mod = cx.module(m);
  auto it = cx.export_maps[m].find(name);
  if (it != cx.export_maps[m].end()) {
    const auto& target = mod.exports[it->second].target;
    result = target.kind == ExportTarget::Kind::Local ? resolve_binding(cx, m, target.binding, visiting)
                                                      : resolve_import(cx, m, target.import, target.imported, visiting);
  } else if (name != "default") {  // a default export never comes through export *
    for (auto star : mod.star_exports) {
      const auto& r = cx.resolution(m, star);
      // An external star cannot be searched, so it is passed over and the name may still come from
      // another star.
      if (r.kind != Resolution::Kind::Module) continue;
      result = resolve_export(cx, r.module, name, visiting);
      if (result.kind != ResolvedBinding::Kind::Missing) break;
    }
  }
  // Popping keeps the pair on the current path only: two stars leading to the same module are not
  // a cycle.
  visiting.pop_back();
  return result;
}

ResolvedBinding resolve_export(LinkContext& cx, std::uint32_t m, std::string_view name) {
  Visiting visiting;
  return resolve_export(cx, m, name, visiting);
}

// An external import ends the search as specifier and name, with no check that the name exists; a
// failed resolution becomes Missing. A namespace import needs no lookup in the target's exports.
ResolvedBinding resolve_import(LinkContext& cx, std::uint32_t m, std::uint32_t import, const ImportName& name,
                               Visiting& visiting) {
  const auto& r = cx.resolution(m, import);
  switch (r.kind) {
    case Resolution::Kind::Module:
      switch (name.kind) {
        case ImportName::Kind::Default: return resolve_export(cx, r.module, "default", visiting);
        case ImportName::Kind::Named: return resolve_export(cx, r.module, name.name, visiting);
        case ImportName::Kind::Namespace: return ResolvedBinding::namespace_of(r.module);
      }
      return ResolvedBinding::missing();
    case Resolution::Kind::External: return ResolvedBinding::external(r.specifier, name);
    case Resolution::Kind::Failed: break;
  }
  return ResolvedBinding::missing();
}

// For `import { a as b }`, b resolves to wherever `a` is defined; a binding the module declares
// itself is its own answer.
ResolvedBinding resolve_binding(LinkContext& cx, std::uint32_t m, std::uint32_t b, Visiting& visiting) {
  const auto& origin = cx.module(m).bindings[b].origin;
  if (origin.kind == BindingOrigin::Kind::Imported) return resolve_import(cx, m, origin.import, origin.name, visiting);
  return ResolvedBinding::local(m, b);
}

// Only answers found from an empty Visiting list are cached: one found partway along a path may be
// Missing merely because of what that path had visited. Missing is cached as well, so a failed
// search is not repeated.
ResolvedBinding canonical_binding(LinkContext& cx, std::uint32_t m, std::uint32_t b) {
  if (auto& cached = cx.canonical_cache[m][b]) return *cached;
  Visiting visiting;
  ResolvedBinding r = resolve_binding(cx, m, b, visiting);
  cx.canonical_cache[m][b] = r;
  return r;
}

// Gives the module's own names first, then those reached through stars, each once. "default" is
// kept for `top` alone, as `export *` does not carry it.
std::vector<std::string> export_names(const LinkContext& cx, std::uint32_t top) {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  std::vector<bool> visited(cx.graph.modules.size(), false);
  // Depth-first with an explicit stack of (module, next star index); a module's own records are
  // listed when it is first entered.
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  auto enter = [&](std::uint32_t m) {
    // This test ends cycles of `export *` and keeps a module reached by two routes from being
    // listed again.
    if (visited[m]) return;
    visited[m] = true;
    for (const auto& e : cx.module(m).exports) {
      if (e.exported == "default" && m != top) continue;
      if (!seen.insert(e.exported).second) continue;
      names.push_back(e.exported);
    }
    stack.emplace_back(m, 0);
  };
  enter(top);
  while (!stack.empty()) {
    auto& [m, i] = stack.back();
    const auto& stars = cx.module(m).star_exports;
    if (i >= stars.size()) {
      stack.pop_back();
      continue;
    }
    // The index advances before enter() runs, because enter() pushes onto the stack and may
    // invalidate the references `m` and `i`.
    const auto& r = cx.resolution(m, stars[i++]);
    if (r.kind == Resolution::Kind::Module) enter(r.module);
  }
  return names;
}

// `user` is the module that will write the name. Renaming avoids the inner names of the modules
// noted under a key, so a reference left unnoted could end up shadowed by a local variable.
void note_binding_user(LinkContext& cx, const NameKey& key, std::uint32_t user) {
  auto& list = cx.users[key];
  if (list.empty() || list.back() != user) list.push_back(user);  // repeats go when names are assigned
}

Diagnostic link_diagnostic(LinkContext& cx, std::uint32_t m, std::uint32_t offset, Severity severity,
                           std::string message) {
  const auto& mod = cx.module(m);
  // One index per module, however many diagnostics it gets.
  if (cx.line_indexes.size() <= m) cx.line_indexes.resize(cx.graph.modules.size());
  if (!cx.line_indexes[m]) cx.line_indexes[m] = build_line_index(mod.source);
  auto [line, column] = line_col_chars(*cx.line_indexes[m], offset);
  Diagnostic d;
  d.message = std::move(message);
  d.path = mod.display_path;
  d.line = line;
  d.column = column;
  d.severity = severity;
  return d;
}

namespace {

bool is_emitted(StatementKind k) { return k == StatementKind::ExportDeclaration || k == StatementKind::ExportDefault || k == StatementKind::Other; }

// Only queues work; the live flags are set when compute_liveness takes the item. The user is noted
// even for a target that is already live, since renaming needs each referring module. `preferred`
// is the importer's local name for an external, and the first one given is kept.
void mark_live(LinkContext& cx, const ResolvedBinding& r, std::uint32_t user, const std::string* preferred) {
  if (r.kind == ResolvedBinding::Kind::Missing) return;
  NameKey key = key_of(r);
  note_binding_user(cx, key, user);
  switch (r.kind) {
    case ResolvedBinding::Kind::Local: cx.work_list.push_back({LiveWork::Kind::Binding, r.module, r.binding}); break;
    case ResolvedBinding::Kind::Namespace: cx.work_list.push_back({LiveWork::Kind::Namespace, r.module, 0}); break;
    case ResolvedBinding::Kind::External:
      // The set rejects repeats, while the vector keeps the order of first use.
      if (cx.external_set.insert(key).second) cx.externals.emplace_back(r.specifier, r.name);
      if (preferred && !cx.preferred_names.contains(key)) cx.preferred_names[key] = *preferred;
      break;
    case ResolvedBinding::Kind::Missing: break;
  }
}

void mark_exports_live(LinkContext& cx, std::uint32_t m) {
  // A name that came through `export *` resolves to its defining module, so the binding marked may
  // lie outside `m`.
  for (const auto& name : export_names(cx, m)) mark_live(cx, resolve_export(cx, m, name), m, nullptr);
}

void process_statement(LinkContext& cx, std::uint32_t m, std::uint32_t s) {
  const auto& mod = cx.module(m);
  const auto& st = mod.statements[s];
  for (const auto& u : st.uses) {
    const auto& b = mod.bindings[u.binding];
    if (b.origin.kind != BindingOrigin::Kind::Imported) {
      mark_live(cx, ResolvedBinding::local(m, u.binding), m, nullptr);
      continue;
    }
    ResolvedBinding c = canonical_binding(cx, m, u.binding);
    // `ns.a` goes straight to the export `a`, so this use needs no namespace object and the
    // module's other exports can stay dead. A bare use such as `f(ns)` marks the whole namespace.
    if (c.kind == ResolvedBinding::Kind::Namespace && u.member) {
      ResolvedBinding r = resolve_export(cx, c.module, *u.member);
      if (r.kind == ResolvedBinding::Kind::Missing)
        cx.warnings.push_back(link_diagnostic(cx, m, b.origin.local_span.start, Severity::Warning,
                                              "\"" + *u.member + "\" is not exported by \"" +
                                                  cx.module(c.module).display_path +
                                                  "\" (the member access evaluates to undefined)"));
      // A Missing result is ignored by mark_live, so the access leaves only its warning.
      mark_live(cx, r, m, &b.name);
    } else {
      mark_live(cx, c, m, &b.name);
    }
  }
  // Bisection relies on dynamic_imports being sorted by start; the loop then stops at the end of
  // the statement.
  for (std::size_t i = first_at_or_after(mod.dynamic_imports, st.start);
       i < mod.dynamic_imports.size() && mod.dynamic_imports[i].start < st.end; ++i) {
    const auto& d = mod.dynamic_imports[i];
    if (d.end > st.end) continue;
    const auto& r = cx.resolution(m, d.import);
    if (r.kind != Resolution::Kind::Module) continue;
    // import() gives its caller the whole namespace, so the target's exports are all queued,
    // whichever of them the code reads.
    mark_live(cx, ResolvedBinding::namespace_of(r.module), m, nullptr);
    // The init function is called from this module, so none of its inner names may shadow it.
    if (cx.is_lazy[r.module]) note_binding_user(cx, NameKey::lazy_init(r.module), m);
  }
}

}  // namespace

bool is_emitted_kind(StatementKind kind) { return is_emitted(kind); }

// The roots are impure statements, the emitted statements of lazy modules whether pure or not, and
// the entry's exports. A pure `const a = 1` in an eager module is thus kept only if something live
// refers to it.
void compute_liveness(LinkContext& cx) {
  for (auto m : cx.emission_order()) {
    const auto& mod = cx.module(m);
    for (std::uint32_t s = 0; s < mod.statements.size(); ++s)
      if (is_emitted(mod.statements[s].kind) && (!mod.statements[s].pure || cx.is_lazy[m]))
        cx.work_list.push_back({LiveWork::Kind::Statement, m, s});
  }
  mark_exports_live(cx, cx.graph.entry);
  while (!cx.work_list.empty()) {
    LiveWork w = cx.work_list.back();
    cx.work_list.pop_back();
    // Each flag turns true once and repeats stop at its test, so the loop ends even when
    // statements refer to one another in a cycle.
    switch (w.kind) {
      case LiveWork::Kind::Binding: {
        if (cx.live_bindings[w.module][w.index]) break;
        cx.live_bindings[w.module][w.index] = true;
        // With a repeated `var`, each declaring statement may assign the value, so all of them are
        // kept.
        for (auto s : cx.module(w.module).bindings[w.index].decl_statements)
          cx.work_list.push_back({LiveWork::Kind::Statement, w.module, s});
        break;
      }
      case LiveWork::Kind::Namespace:
        if (cx.namespace_needed[w.module]) break;
        cx.namespace_needed[w.module] = true;
        mark_exports_live(cx, w.module);
        break;
      case LiveWork::Kind::Statement:
        if (cx.live_statements[w.module][w.index]) break;
        cx.live_statements[w.module][w.index] = true;
        process_statement(cx, w.module, w.index);
        break;
    }
  }
}

// Errors are collected rather than stopping at the first, so one link reports them together. An
// import that no live statement uses is not checked.
void check_missing_exports(LinkContext& cx) {
  for (auto m : cx.emission_order()) {
    const auto& mod = cx.module(m);
    std::vector<bool> used(mod.bindings.size());
    for (std::uint32_t s = 0; s < mod.statements.size(); ++s)
      if (cx.live_statements[m][s])
        for (const auto& u : mod.statements[s].uses) {
          ++cx.link_work;
          used[u.binding] = true;
        }
    for (std::uint32_t b = 0; b < mod.bindings.size(); ++b) {
      const auto& origin = mod.bindings[b].origin;
      if (origin.kind != BindingOrigin::Kind::Imported || !used[b]) continue;
      const auto& r = cx.resolution(m, origin.import);
      if (r.kind != Resolution::Kind::Module) continue;
      if (canonical_binding(cx, m, b).kind != ResolvedBinding::Kind::Missing) continue;
      std::string what = origin.name.kind == ImportName::Kind::Default ? std::string("a default export")
                                                                        : "\"" + origin.name.name + "\"";
      // The message names the module imported directly, even when the search failed further along
      // a chain of re-exports.
      cx.errors.push_back(link_diagnostic(cx, m, origin.local_span.start, Severity::Error,
                                          "no matching export: " + what + " is not exported by \"" +
                                              cx.module(r.module).display_path + "\""));
    }
    // The star check below ignores liveness: outside the entry, an external `export *` fails the
    // link even if nothing reads a name through it.
    if (m == cx.graph.entry) continue;
    for (auto star : mod.star_exports) {
      const auto& r = cx.resolution(m, star);
      if (r.kind != Resolution::Kind::External) continue;
      cx.errors.push_back(link_diagnostic(cx, m, mod.imports[star].start, Severity::Error,
                                          "`export * from \"" + r.specifier +
                                              "\"` is only supported in the entry module (the names of an "
                                              "external module are unknown at build time)"));
    }
  }
}

}  // namespace compiler::link
