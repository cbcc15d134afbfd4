// Specifier resolution: URLs stay external, aliases, relative and root-absolute specifiers name
// files inside the project, bare specifiers are refused (a bare dynamic import is left to the
// runtime). Folders are never searched for index files.
#include <fmt/format.h>

#include "compiler/graph_detail.h"

namespace compiler::detail {

namespace {

struct Outcome {
  Resolution resolution;
  std::optional<std::string> error;  // set with resolution Failed
};

Outcome failed(std::string message) { return {{Resolution::Kind::Failed, 0, {}}, std::move(message)}; }

Outcome resolve_candidate(GraphState& state, const ImportRecord& record, const fs::path& candidate_raw) {
  const std::string& s = record.specifier;
  const fs::path candidate = normalize_path(candidate_raw);
  if (!lies_under(candidate, state.root))
    return failed(fmt::format("\"{}\" resolves outside the project root ({}): imports may not leave the folder with "
                              "orvane.json",
                              s, state.root.string()));
  std::error_code ec;
  const fs::file_status status = fs::status(candidate, ec);
  if (ec || !fs::exists(status))
    return failed(fmt::format("cannot find \"{}\" (looked for {})", s, display_path(candidate, state.root)));
  if (!fs::is_regular_file(status))
    return failed(fmt::format("\"{}\" is a directory ({}): Orvane does not resolve index files, import the file by "
                              "its full name",
                              s, display_path(candidate, state.root)));
  return {{Resolution::Kind::Module, intern_module(state, candidate), {}}, std::nullopt};
}

Outcome resolve_specifier(GraphState& state, const fs::path& importer, const ImportRecord& record) {
  const std::string& s = record.specifier;
  if (is_url_specifier(s)) return {{Resolution::Kind::External, 0, s}, std::nullopt};
  for (const auto& alias : state.options.aliases) {
    if (alias.prefix.empty() || !s.starts_with(alias.prefix)) continue;
    const fs::path base = alias.target.starts_with('/') ? fs::path(alias.target) : state.root / alias.target;
    return resolve_candidate(state, record, base / s.substr(alias.prefix.size()));
  }
  if (s.starts_with("./") || s.starts_with("../") || s == "." || s == "..")
    return resolve_candidate(state, record, importer.parent_path() / s);
  if (s.starts_with('/')) return resolve_candidate(state, record, state.root / s.substr(1));
  if (s.starts_with("node:"))
    return failed(fmt::format("cannot import Node.js built-in \"node:{}\": the browser has no such module", s.substr(5)));
  return failed(fmt::format("cannot resolve \"{}\": bare specifiers are not supported because Orvane projects have no "
                            "node_modules. Vendor the file and import it by path (for example \"/vendor/{}/index.js\") "
                            "or import it from a URL",
                            s, s));
}

// A bare name in import() may be provided by the page (an import map), so it is not an error.
bool left_to_runtime(const GraphState& state, const ImportRecord& record) {
  const std::string& s = record.specifier;
  if (!record.dynamic || s.find_first_of("./") != std::string::npos || is_url_specifier(s)) return false;
  for (const auto& alias : state.options.aliases)
    if (s.starts_with(alias.prefix)) return false;
  return true;
}

}  // namespace

std::vector<Resolution> resolve_imports(GraphState& state, std::uint32_t id) {
  // Copies: interning new modules grows the module list under any reference into it.
  const fs::path importer = state.paths[id];
  const std::string display = state.graph.modules[id].display_path;
  const std::vector<ImportRecord> records = state.graph.modules[id].imports;
  std::string source;  // the line index borrows its text, which must not move
  std::optional<LineIndex> index;

  std::vector<Resolution> out;
  out.reserve(records.size());
  for (const auto& record : records) {
    Outcome o = resolve_specifier(state, importer, record);
    if (o.error) {
      if (left_to_runtime(state, record)) {
        Diagnostic w;
        w.message = fmt::format("dynamic import of \"{}\" is left for the runtime to resolve", record.specifier);
        w.path = display;
        w.severity = Severity::Warning;
        state.graph.warnings.push_back(std::move(w));
        o.resolution = {Resolution::Kind::External, 0, record.specifier};
      } else {
        if (!index) {
          source = state.graph.modules[id].source;
          index.emplace(build_line_index(source));
        }
        auto [line, column] = line_col_chars(*index, record.start);
        Diagnostic d;
        d.message = std::move(*o.error);
        d.path = display;
        d.line = line;
        d.column = column;
        state.errors.push_back(std::move(d));
      }
    } else if (o.resolution.kind == Resolution::Kind::Module && record.has_bindings) {
      state.bound.insert(o.resolution.module);
    }
    out.push_back(std::move(o.resolution));
  }
  // A re-export by name hands the stylesheet text on, so that module must keep it.
  for (const auto& e : state.graph.modules[id].exports)
    if (e.target.kind == ExportTarget::Kind::Reexport && e.target.import < out.size() &&
        out[e.target.import].kind == Resolution::Kind::Module)
      state.bound.insert(out[e.target.import].module);
  return out;
}

}  // namespace compiler::detail
