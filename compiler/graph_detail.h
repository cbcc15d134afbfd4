// The graph loader's inner pieces, shared by its files (set-up and loop, loaders, resolution) and
// open to tests: the loading state of one call and the pure text builders of the loaders.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/graph.h"

namespace compiler::detail {

namespace fs = std::filesystem;

// Everything one build_module_graph call knows; nothing outlives the call.
struct GraphState {
  const CompilerOptions& options;
  fs::path root;                 // absolute, normalised
  base::JsonValue config;        // orvane.json for the plugin context, or null
  ModuleGraph graph;
  std::vector<fs::path> paths;   // per module id
  std::unordered_map<std::string, std::uint32_t> ids;  // path text -> module id
  std::deque<std::uint32_t> work;
  std::vector<Diagnostic> errors;
  std::set<std::string> emitted_assets;  // source paths already written to `assets`
  std::set<std::uint32_t> bound;         // CSS modules some import binds to a name
};

// The id of a path, a new one (queued) the first time it is seen.
std::uint32_t intern_module(GraphState& state, const fs::path& path);

// Component-wise prefix test of two normalised absolute paths.
bool lies_under(const fs::path& path, const fs::path& root);
// The path relative to the root ("/" separators, invalid UTF-8 replaced), or the whole path.
std::string display_path(const fs::path& path, const fs::path& root);
// Text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// The text after the last "." of the file name, lower-cased; empty without one.
std::string module_extension(const fs::path& path);
// The file name before its last ".", invalid UTF-8 replaced; "asset" when empty.
std::string asset_stem(const fs::path& path);

// Low 32 bits of the 64-bit FNV-1a hash.
std::uint32_t fnv1a_low32(std::span<const std::uint8_t> bytes);
// "assets/{stem}-{hash:08x}.{ext}".
std::string asset_name(const fs::path& path, std::string_view extension, std::span<const std::uint8_t> bytes);
// The asset name as URL text: "%", "#", "?", "\" and control characters percent-encoded.
std::string asset_url_path(std::string_view name);
// The URL of an emitted asset as the script in `script_dir` reaches it: "../" per folder, then
// the name with "%", "#", "?", "\" and control characters percent-encoded.
std::string asset_url(std::string_view name, std::string_view script_dir);
// The module text of an asset (from its URL), a stylesheet or a text file.
std::string asset_module_text(std::string_view url);
std::string string_module_text(std::string_view text);

// The module text of a JSON document, or the "invalid JSON" diagnostic (display path set).
std::expected<std::string, Diagnostic> json_module_text(std::string_view text, std::string_view display);
// A JSON key that can be a named export.
bool is_export_identifier(std::string_view key);

// Loads module `id` (its text, analysis and resolutions), collecting its problems in `state`.
// Only an unreadable file and a failing plugin come back as errors.
std::expected<void, CompileError> load_module(GraphState& state, std::uint32_t id);

// Resolves the import records of a loaded module; the result has one entry per record.
std::vector<Resolution> resolve_imports(GraphState& state, std::uint32_t id);

}  // namespace compiler::detail
