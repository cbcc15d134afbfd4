// The linker's working state and the operations its phases share: module order, binding
// resolution and liveness, renaming, statement emission, and the sections the linker writes itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/link.h"

namespace compiler::link {

// What a name finally refers to after following imports, re-exports and export-stars.
struct ResolvedBinding {
  enum class Kind : std::uint8_t { Local, Namespace, External, Missing } kind = Kind::Missing;
  std::uint32_t module = 0;
  std::uint32_t binding = 0;
  std::string specifier;
  ImportName name;

  static ResolvedBinding local(std::uint32_t m, std::uint32_t b) { return {Kind::Local, m, b, {}, {}}; }
  static ResolvedBinding namespace_of(std::uint32_t m) { return {Kind::Namespace, m, 0, {}, {}}; }
  static ResolvedBinding external(std::string s, ImportName n) { return {Kind::External, 0, 0, std::move(s), std::move(n)}; }
  static ResolvedBinding missing() { return {}; }
};

// The key of the name table.
struct NameKey {
  enum class Kind : std::uint8_t { Local, Namespace, External, LazyInit } kind = Kind::Local;
  std::uint32_t module = 0;
  std::uint32_t binding = 0;
  std::string specifier;
  std::uint8_t name_kind = 0;
  std::string name;
  auto operator<=>(const NameKey&) const = default;

  static NameKey local(std::uint32_t m, std::uint32_t b) { return {Kind::Local, m, b, {}, 0, {}}; }
  static NameKey namespace_of(std::uint32_t m) { return {Kind::Namespace, m, 0, {}, 0, {}}; }
  static NameKey lazy_init(std::uint32_t m) { return {Kind::LazyInit, m, 0, {}, 0, {}}; }
  static NameKey external(const std::string& s, const ImportName& n) {
    return {Kind::External, 0, 0, s, static_cast<std::uint8_t>(n.kind), n.name};
  }
};

// Key of a resolved binding that is not Missing.
NameKey key_of(const ResolvedBinding& r);

struct LiveWork {
  enum class Kind : std::uint8_t { Binding, Statement, Namespace } kind;
  std::uint32_t module = 0;
  std::uint32_t index = 0;
};

// One replacement of source bytes [start, end) of the module being written; start == end inserts.
struct LinkEdit {
  std::uint32_t start = 0, end = 0;
  std::string replacement;
};

using External = std::pair<std::string, ImportName>;

struct LinkContext {
  explicit LinkContext(const ModuleGraph& g, bool anchors);

  const ModuleGraph& graph;
  bool want_anchors = false;

  std::vector<std::uint32_t> eager_order;
  std::vector<std::uint32_t> lazy_modules;
  std::vector<bool> is_lazy;
  std::vector<std::map<std::string, std::uint32_t, std::less<>>> export_maps;

  std::vector<std::vector<bool>> live_statements;
  std::vector<std::vector<bool>> live_bindings;
  std::vector<bool> namespace_needed;
  std::vector<External> externals;
  std::set<NameKey> external_set;
  std::map<NameKey, std::string> preferred_names;
  std::map<NameKey, std::vector<std::uint32_t>> users;
  std::vector<LiveWork> work_list;
  std::vector<Diagnostic> errors;
  std::vector<Diagnostic> warnings;

  std::map<NameKey, std::string> names;
  std::unordered_set<std::string> used_names;
  std::unordered_set<std::string> reserved_names;
  std::uint64_t link_work = 0;

  std::vector<std::vector<std::optional<ResolvedBinding>>> canonical_cache;
  std::vector<MapAnchor> anchors;
  std::vector<std::optional<LineIndex>> line_indexes;  // by module, built for the first diagnostic

  const ModuleAnalysis& module(std::uint32_t m) const { return graph.modules[m]; }
  const Resolution& resolution(std::uint32_t m, std::uint32_t import) const { return graph.resolutions[m][import]; }
  // The eager order followed by the lazy modules.
  std::vector<std::uint32_t> emission_order() const;
};

// Order (link_order.cpp).
void append_post_order(const ModuleGraph& graph, std::uint32_t start, std::vector<bool>& visited,
                       std::vector<std::uint32_t>& order);
void compute_order(LinkContext& cx);
std::optional<std::string> join_css(const LinkContext& cx);

// Resolution and liveness (link_resolve.cpp).
using Visiting = std::vector<std::pair<std::uint32_t, std::string>>;
ResolvedBinding resolve_export(LinkContext& cx, std::uint32_t m, std::string_view name, Visiting& visiting);
ResolvedBinding resolve_export(LinkContext& cx, std::uint32_t m, std::string_view name);
ResolvedBinding resolve_import(LinkContext& cx, std::uint32_t m, std::uint32_t import, const ImportName& name,
                               Visiting& visiting);
ResolvedBinding resolve_binding(LinkContext& cx, std::uint32_t m, std::uint32_t b, Visiting& visiting);
ResolvedBinding canonical_binding(LinkContext& cx, std::uint32_t m, std::uint32_t b);
std::vector<std::string> export_names(const LinkContext& cx, std::uint32_t m);
void note_binding_user(LinkContext& cx, const NameKey& key, std::uint32_t user);
Diagnostic link_diagnostic(LinkContext& cx, std::uint32_t m, std::uint32_t offset, Severity severity,
                           std::string message);
void compute_liveness(LinkContext& cx);
void check_missing_exports(LinkContext& cx);

// Renaming (link_rename.cpp).
void assign_names(LinkContext& cx);
std::string name_of(const LinkContext& cx, const NameKey& key);
std::string binding_expr(const LinkContext& cx, const ResolvedBinding& r);
// Sanitises a desired text into an identifier base (ID_Continue, "$" and "_" kept).
std::string sanitize_name(std::string_view desired);
bool is_identifier_name(std::string_view text);

// Emission of copied statements (link_emit.cpp).
void emit_statement(LinkContext& cx, std::uint32_t m, std::uint32_t s, std::string& out,
                    const std::vector<LinkEdit>& extra, bool force_semicolon, bool lazy);
void copy_with_edits(LinkContext& cx, std::uint32_t m, std::uint32_t from, std::uint32_t to,
                     std::vector<LinkEdit> edits, std::string& out);
void record_map_anchors(std::vector<MapAnchor>* sink, std::uint32_t m, std::uint32_t out_offset,
                        std::uint32_t source_offset, std::string_view text);
bool is_emitted_kind(StatementKind kind);
// The first element of a list sorted by start whose start is at or after `start` (bisection).
template <typename T>
std::size_t first_at_or_after(const std::vector<T>& list, std::uint32_t start) {
  return static_cast<std::size_t>(
      std::lower_bound(list.begin(), list.end(), start, [](const T& x, std::uint32_t v) { return x.start < v; }) -
      list.begin());
}
// A display path made safe for a line comment.
std::string comment_path(std::string_view path);
void emit_eager_modules(LinkContext& cx, std::string& out);

// Sections written by the linker (link_exports.cpp, link_lazy.cpp).
void emit_external_imports(LinkContext& cx, std::string& out);
void emit_namespace_objects(LinkContext& cx, std::string& out);
void emit_entry_exports(LinkContext& cx, std::string& out);
void emit_lazy_modules(LinkContext& cx, std::string& out);
// Edits that turn every "var" below the top level (outside functions) into an assignment.
std::vector<LinkEdit> nested_var_edits(const ModuleAnalysis& mod);
inline constexpr std::string_view kLazyLine =
    "var __lazy = (f) => { let p, s; return () => s ? p : (s = 1, p = f()); };\n";

}  // namespace compiler::link
