// The module graph's set-up, its breadth-first loading loop and its finishing, with the path
// and text helpers every stage of the loader shares.
#include "compiler/graph.h"

#include <fmt/format.h>

#include "base/file.h"
#include "base/json.h"
#include "compiler/graph_detail.h"
#include "js/unicode.h"

namespace compiler {

namespace detail {

// Builds the graph from a work queue: intern_module gives each new path an id and queues it, and
// build_module_graph loads from the front until nothing is left. GraphState carries the queue, the
// ids and the growing graph through load_module. A failed load ends the build at once, while
// problems gathered in state.errors are returned together after the loop. The text helpers keep
// names and literals printable; lossy_utf8 puts one U+FFFD in place of each byte that does not
// decode.
std::string lossy_utf8(std::string_view text) {
  if (base::is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto d = js::unicode::decode_utf8(text, i);
    if (d.len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, d.len);
      i += d.len;
    }
  }
  return out;
}

// Compares whole path components, so /a/bc is not under /a/b although the text begins the same. A
// path equal to the root counts as under it.
bool lies_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty name of a trailing "/"
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// With root /p, /p/src/a.js becomes src/a.js; a path outside the root keeps its full text.
std::string display_path(const fs::path& path, const fs::path& root) {
  std::string text;
  if (lies_under(path, root)) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r)
      if (!r->empty()) ++p;
    for (; p != path.end(); ++p) {
      if (p->empty()) continue;
      if (!text.empty()) text += '/';
      text += p->string();
    }
  } else {
    text = path.string();
  }
  text = lossy_utf8(text);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// The id is the index of the new entry in paths, modules and resolutions, so the three must grow
// together. A path already known returns its id without being queued again, which lets import
// cycles end. Adding a slot may reallocate modules, so a reference into it must not be kept across
// this call.
std::uint32_t intern_module(GraphState& state, const fs::path& path) {
  auto [it, added] = state.ids.try_emplace(path.string(), static_cast<std::uint32_t>(state.paths.size()));
  if (added) {
    state.paths.push_back(path);
    ModuleAnalysis slot;
    slot.path = path;
    slot.display_path = display_path(path, state.root);
    state.graph.modules.push_back(std::move(slot));
    state.graph.resolutions.emplace_back();
    state.work.push_back(it->second);
  }
  return it->second;
}

}  // namespace detail

namespace {

using namespace detail;

Diagnostic error_at_path(std::string message, std::optional<std::string> path) {
  Diagnostic d;
  d.message = std::move(message);
  d.path = std::move(path);
  return d;
}

std::unexpected<CompileError> diagnostics(Diagnostic d) {
  return std::unexpected<CompileError>(Diagnostics{{std::move(d)}});
}

// orvane.json as the plugins see it: anything that is not a readable JSON document is null.
base::JsonValue read_project_config(const fs::path& root) {
  auto text = base::read_regular_file(root / "orvane.json");
  if (!text) return nullptr;
  auto parsed = base::parse_json(*text);
  return parsed ? std::move(*parsed) : base::JsonValue(nullptr);
}

}  // namespace

std::expected<ModuleGraph, CompileError> build_module_graph(const CompilerOptions& options) {
  fs::path root;
  if (options.root.starts_with('/')) {
    root = options.root;
  } else {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::unexpected(Io{options.root, ec});
    root = cwd / options.root;
  }
  // Root and entry both go through normalize_path because lies_under compares components as
  // written.
  root = normalize_path(root);
  std::error_code ec;
  if (!fs::is_directory(root, ec))
    return diagnostics(error_at_path(fmt::format("project root {} is not a directory", root.string()), std::nullopt));

  // The braces fill GraphState by position, so a change in its member order must be matched here.
  GraphState state{options, root, read_project_config(root), {}, {}, {}, {}, {}, {}, {}};

  const fs::path entry = normalize_path(options.entry.starts_with('/') ? fs::path(options.entry) : root / options.entry);
  // Tested before the file's existence: with root /p, an entry of /q/a.js is refused as outside
  // even when it exists.
  if (!lies_under(entry, root))
    return diagnostics(error_at_path("the entry module must be inside the project root", options.entry));
  if (!fs::is_regular_file(entry, ec))
    return diagnostics(error_at_path("entry module not found", display_path(entry, root)));

  state.graph.entry = intern_module(state, entry);
  while (!state.work.empty()) {
    const std::uint32_t id = state.work.front();
    state.work.pop_front();
    if (auto loaded = load_module(state, id); !loaded) return std::unexpected(std::move(loaded.error()));
  }

  if (!state.errors.empty()) return std::unexpected(Diagnostics{std::move(state.errors)});

  // A stylesheet that no import names is there only for the joined CSS.
  for (const auto& [id, css] : state.graph.css) {
    // Only the JavaScript side is emptied. The module keeps its slot, so other ids stay valid, and
    // its text in graph.css remains.
    if (state.bound.contains(id)) continue;
    ModuleAnalysis& m = state.graph.modules[id];
    m.source.clear();
    m.bindings.clear();
    m.statements.clear();
    m.exports.clear();
    m.rename_sites.clear();
    m.prologue_end = 0;
  }
  return std::move(state.graph);
}

std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and wrongly pass the control
    // character test below.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += fmt::format("\\u{:04x}", c);
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // E2 80 A8 and E2 80 A9 encode U+2028 and U+2029, which JavaScript treats as line
      // terminators. The extra step of 2 plus the loop's own step consumes all three bytes.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool is_url_specifier(std::string_view s) {
  for (std::string_view prefix : {"http://", "https://", "//", "data:", "blob:"})
    if (s.starts_with(prefix)) return true;
  return false;
}

}  // namespace compiler
