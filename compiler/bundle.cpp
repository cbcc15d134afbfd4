// The bundle entry: graph, link, the link map from the linker's anchors, optional minification
// (its map composed onto the link map) and the output record.
#include "compiler/bundle.h"

#include <set>

#include "base/base64.h"
#include "compiler/bundle_detail.h"
#include "compiler/minify.h"

namespace compiler {

namespace detail {

// Carries a build from options to the output record. compile_bundle passes the graph and the
// linked code along and returns the error of the first stage that fails; finish_bundle turns the
// result into text, map, files and inputs. For the map, each anchor pairs an offset in the linked
// code with one in a module's source, and both become a line and UTF-16 column through line
// indexes. A module's index and source entry are made at its first anchor, so a module without
// anchors is absent from the map.
js::SourceMap link_source_map(const ModuleGraph& graph, const LinkOutput& link) {
  js::SourceMapBuilder builder;
  const LineIndex out_index = build_line_index(link.code);
  std::vector<std::optional<LineIndex>> module_index(graph.modules.size());
  std::vector<std::optional<std::uint32_t>> source_of(graph.modules.size());
  for (const MapAnchor& a : link.anchors) {
    if (a.module >= graph.modules.size()) continue;
    const ModuleAnalysis& m = graph.modules[a.module];
    if (!source_of[a.module]) source_of[a.module] = builder.add_source(m.display_path, m.source);
    if (!module_index[a.module]) module_index[a.module].emplace(build_line_index(m.source));
    auto [gen_line, gen_col] = line_col_utf16(out_index, a.output);
    auto [src_line, src_col] = line_col_utf16(*module_index[a.module], a.source);
    builder.add_token(gen_line, gen_col, js::Src{*source_of[a.module], src_line, src_col}, std::nullopt);
  }
  return builder.finish();
}

std::expected<BundleOutput, CompileError> finish_bundle(const ModuleGraph& graph, LinkOutput link,
                                                        const CompilerOptions& options) {
  const bool want_map = options.sourcemap != SourceMapMode::None;
  BundleOutput out;
  out.warnings = graph.warnings;
  out.warnings.insert(out.warnings.end(), link.warnings.begin(), link.warnings.end());

  std::optional<js::SourceMap> map;
  // Must come before link.code is moved into the output below, because the generated positions are
  // computed from that text.
  if (want_map) map = link_source_map(graph, link);

  out.js = std::move(link.code);
  if (options.minify) {
    // The bundle always runs as an ES module, so its top-level names are the module's own to
    // rename, also when the entry exports nothing and imports nothing from outside.
    auto minified = minify_module(out.js, "bundle.jsx", true, want_map, js::TopLevel::Rename);
    if (!minified) return std::unexpected(std::move(minified.error()));
    out.js = std::move(minified->code);
    // The minifier's map leads from minified to linked text and the link map from there to the
    // module sources, so composing them skips the middle text. Without a minifier map the link map
    // would describe positions that out.js no longer has, so it is dropped.
    if (map && minified->map) map = js::compose(*minified->map, *map);
    else map.reset();
  }

  if (map) {
    std::string json = js::write_json(*map);
    // Inline puts the map into the JavaScript itself and leaves source_map unset. Otherwise the
    // JSON is returned separately and out.js gets no comment pointing to it.
    if (options.sourcemap == SourceMapMode::Inline) {
      out.js += "\n//# sourceMappingURL=data:application/json;charset=utf-8;base64,";
      out.js += base::base64_encode(json);
      out.js += '\n';
    } else {
      out.source_map = std::move(json);
    }
  }

  out.files = graph.assets;
  if (link.css) out.files.push_back({"bundle.css", std::vector<std::uint8_t>(link.css->begin(), link.css->end())});

  // Linked modules come first in link order, then whatever graph.inputs adds. With a.js and b.js
  // linked and inputs a.js and c.css, the list is a.js, b.js, c.css.
  std::set<std::filesystem::path> seen;
  for (std::uint32_t id : link.order) {
    if (id >= graph.modules.size()) continue;
    const std::filesystem::path& p = graph.modules[id].path;
    if (seen.insert(p).second) out.inputs.push_back(p.string());
  }
  for (const std::string& input : graph.inputs)
    if (seen.insert(std::filesystem::path(input)).second) out.inputs.push_back(input);
  return out;
}

}  // namespace detail

std::expected<BundleOutput, CompileError> compile_bundle(const CompilerOptions& options) {
  auto graph = build_module_graph(options);
  if (!graph) return std::unexpected(std::move(graph.error()));
  auto link = link_bundle(*graph, options.sourcemap != SourceMapMode::None);
  if (!link) return std::unexpected(Diagnostics{std::move(link.error())});
  return detail::finish_bundle(*graph, std::move(*link), options);
}

}  // namespace compiler
