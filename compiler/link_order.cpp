// The linker's entry point, the module order (eager post-order, then the modules reached only
// through import()), the phase order and the joined CSS.
#include <string>
#include <utility>

#include "compiler/link.h"
#include "compiler/link_internal.h"

namespace compiler {
namespace link {

// Drives the link from graph to finished text: it fixes the module order, runs the phases over one
// shared LinkContext and joins the CSS. The constructor sizes the tables for flags, exports and
// cached bindings, so later phases can index them by module, statement or binding. link_bundle
// checks the graph's shape before that context is built, because the constructor and the phases
// index without bounds checks. Order, liveness, the export check and naming then run in that
// sequence, each reading what earlier steps left in the context, and text is written last.
LinkContext::LinkContext(const ModuleGraph& g, bool anchors) : graph(g), want_anchors(anchors) {
  const auto n = g.modules.size();
  is_lazy.assign(n, false);
  namespace_needed.assign(n, false);
  export_maps.resize(n);
  live_statements.resize(n);
  live_bindings.resize(n);
  canonical_cache.resize(n);
  for (std::size_t m = 0; m < n; ++m) {
    const auto& mod = g.modules[m];
    live_statements[m].assign(mod.statements.size(), false);
    live_bindings[m].assign(mod.bindings.size(), false);
    canonical_cache[m].resize(mod.bindings.size());
    // For a name exported twice, the later record's index stands.
    for (std::uint32_t i = 0; i < mod.exports.size(); ++i) export_maps[m][mod.exports[i].exported] = i;
  }
}

std::vector<std::uint32_t> LinkContext::emission_order() const {
  std::vector<std::uint32_t> order = eager_order;
  order.insert(order.end(), lazy_modules.begin(), lazy_modules.end());
  return order;
}

// Appends the modules reachable through static imports, dependencies before importers, with an
// explicit stack so that a long import chain cannot exhaust the call stack. If 0 imports 1 and 2,
// and 1 imports 2, the order is 2, 1, 0. The caller keeps `visited` across calls, so a module is
// placed once.
void append_post_order(const ModuleGraph& graph, std::uint32_t start, std::vector<bool>& visited,
                       std::vector<std::uint32_t>& order) {
  if (visited[start]) return;
  visited[start] = true;
  std::vector<std::pair<std::uint32_t, std::size_t>> stack{{start, 0}};
  while (!stack.empty()) {
    auto [m, i] = stack.back();
    stack.pop_back();
    const auto& imports = graph.modules[m].imports;
    const auto& res = graph.resolutions[m];
    bool pushed = false;
    for (std::size_t j = i; j < imports.size(); ++j) {
      if (imports[j].dynamic || res[j].kind != Resolution::Kind::Module || visited[res[j].module]) continue;
      // Marking on push, not on completion, ends import cycles: the back edge finds its target
      // already visited.
      visited[res[j].module] = true;
      // The importer goes back beneath its dependency with the next import index, and resumes
      // there once the dependency is placed.
      stack.emplace_back(m, j + 1);
      stack.emplace_back(res[j].module, 0);
      pushed = true;
      break;
    }
    if (!pushed) order.push_back(m);
  }
}

void compute_order(LinkContext& cx) {
  const auto& g = cx.graph;
  std::vector<bool> visited(g.modules.size(), false);
  append_post_order(g, g.entry, visited, cx.eager_order);
  std::vector<std::uint32_t> list = cx.eager_order;
  // The list grows during this scan, because a lazy module may hold import() calls of its own.
  // Targets already placed, such as eager modules, add nothing. An index is used since appending
  // may reallocate the vector.
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::uint32_t m = list[k];
    const auto& imports = g.modules[m].imports;
    for (std::size_t j = 0; j < imports.size(); ++j) {
      const auto& r = g.resolutions[m][j];
      if (imports[j].dynamic && r.kind == Resolution::Kind::Module) append_post_order(g, r.module, visited, list);
    }
  }
  cx.lazy_modules.assign(list.begin() + static_cast<std::ptrdiff_t>(cx.eager_order.size()), list.end());
  for (auto m : cx.lazy_modules) cx.is_lazy[m] = true;
}

// Following the emission order puts a dependency's rules before its importer's outside of cycles,
// so the importer's rule wins a tie in the cascade.
std::optional<std::string> join_css(const LinkContext& cx) {
  std::string css;
  for (auto m : cx.emission_order()) {
    auto it = cx.graph.css.find(m);
    if (it == cx.graph.css.end()) continue;
    std::string path = comment_path(cx.module(m).display_path);
    // A path holding "*/" must not end the comment early.
    for (std::size_t p = 0; (p = path.find("*/", p)) != std::string::npos; p += 3) path.replace(p, 2, "*\\/");
    std::string_view text = it->second;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r' || text.back() == '\f' || text.back() == '\v'))
      text.remove_suffix(1);
    css += "/* " + path + " */\n";
    css += text;
    css += '\n';
  }
  // Only a graph without CSS entries gives nullopt; a blank stylesheet still leaves its path
  // comment.
  if (css.empty()) return std::nullopt;
  return css;
}

// The graph loader guarantees these; a graph built some other way that breaks them is refused
// rather than read out of bounds.
std::optional<std::string> graph_shape_error(const ModuleGraph& g) {
  if (g.entry >= g.modules.size()) return "the entry module is not in the graph";
  if (g.resolutions.size() != g.modules.size()) return "the graph has no resolution list for every module";
  // The list counts were compared above, so indexing resolutions by module is in range here.
  for (std::size_t m = 0; m < g.modules.size(); ++m) {
    if (g.resolutions[m].size() != g.modules[m].imports.size())
      return "module " + g.modules[m].display_path + " has not one resolution per import";
    for (const auto& r : g.resolutions[m])
      if (r.kind == Resolution::Kind::Module && r.module >= g.modules.size())
        return "module " + g.modules[m].display_path + " imports a module that is not in the graph";
  }
  return std::nullopt;
}

}  // namespace link

std::expected<LinkOutput, std::vector<Diagnostic>> link_bundle(const ModuleGraph& graph, bool want_anchors) {
  using namespace link;
  // This comes before the shape check, which would refuse an empty graph because its entry index
  // cannot be in range.
  if (graph.modules.empty()) return LinkOutput{};
  if (auto problem = graph_shape_error(graph)) {
    Diagnostic d;
    d.message = "internal error: " + *problem;
    return std::unexpected(std::vector<Diagnostic>{std::move(d)});
  }
  LinkContext cx(graph, want_anchors);
  compute_order(cx);
  compute_liveness(cx);
  check_missing_exports(cx);
  // Warnings gathered so far are not returned along with the errors.
  if (!cx.errors.empty()) return std::unexpected(std::move(cx.errors));
  assign_names(cx);

  std::size_t capacity = 4096;
  for (const auto& m : graph.modules) capacity += m.source.size();
  std::string out;
  out.reserve(capacity);
  emit_external_imports(cx, out);
  if (!cx.lazy_modules.empty()) out += kLazyLine;
  emit_namespace_objects(cx, out);
  // Lazy modules precede eager ones because each init function is held in a `var`: eager code that
  // reaches an import() while the bundle loads must find it assigned.
  emit_lazy_modules(cx, out);
  emit_eager_modules(cx, out);
  emit_entry_exports(cx, out);

  LinkOutput result;
  result.code = std::move(out);
  result.warnings = std::move(cx.warnings);
  result.order = cx.emission_order();
  result.anchors = std::move(cx.anchors);
  result.css = join_css(cx);
  result.link_work = cx.link_work;
  return result;
}

}  // namespace compiler
