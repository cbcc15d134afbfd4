// The build driver's shared pieces: the file operations every build step uses (each logs its
// own failure under "Build"), the plugin output and emit passes, and the two mode branches with
// the common tail they hand their results to. `run_build` itself is declared in src/commands.h.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "compiler/records.h"
#include "plugins/plugin.h"
#include "src/build/plugin_host.h"
#include "src/core/config.h"
#include "src/core/log.h"

namespace engine {

namespace fs = std::filesystem;

void log_build_error(std::string message);
void log_build_error_text(std::string_view message);

// Each returns the text or true on success, and nothing or false after logging "{path}: {reason}".
std::optional<std::string> read_source_text(const fs::path& path);
[[nodiscard]] bool write_output_text(const fs::path& path, std::string text);
[[nodiscard]] bool write_output_bytes(const fs::path& path, std::string_view bytes);
[[nodiscard]] bool copy_file_with_parents(const fs::path& from, const fs::path& to);

// Writes every output of a hook result; the first failure logs "plugin {name}: {message}".
[[nodiscard]] bool write_plugin_outputs(std::string_view root, std::string_view out_dir, const HookResult& results);
// The plugins' emit pass (skipped without plugins), its outputs written.
[[nodiscard]] bool run_emit_pass(const PluginHost& host, const fs::path& out, const plugins::BundleOutput& bundle);

// "a/b" made of plain names: not absolute, no leading "." component, no ".." anywhere; empty and
// "." components inside or at the end are ignored. The plain names, or nothing when refused.
std::optional<std::vector<std::string>> plain_folder_components(std::string_view value);
// `base` joined with the plain names of `value` ("pkg/." is pkg itself), or with the value as it
// stands when it is not made of plain names.
fs::path join_plain(const fs::path& base, std::string_view value);

// The output folder `out_dir` names: the project folder joined with its plain components, so
// "dist/." and "dist//" are dist itself. Refused, with the message to log: a value that is not
// made of plain names, overlaps a source folder by name, or, links followed, lies outside the
// project, is the project or holds it, holds or lies inside a folder the build reads, holds a file
// the build reads, is or passes through an existing non-folder, or has a ".git" component:
// "outDir '{value}' would overwrite {what}: choose a folder used only for build output".
std::expected<fs::path, std::string> output_folder(const AppConfig& config, std::string_view out_dir);

// Where tests replace the system: deleting the old output folder, and the module bundler
// (`engine build` hands in compiler::compile_bundle; without one a dynamic build stops with an error).
using BundleFn = std::function<std::expected<plugins::BundleOutput, compiler::CompileError>(const compiler::CompilerOptions&)>;
struct BuildSeams {
  std::function<std::error_code(const fs::path&)> remove_tree;
  BundleFn compile_bundle;
};

// What a mode branch works with.
struct BuildContext {
  const AppConfig& config;
  fs::path root;            // canonical project folder
  fs::path out;             // root / outDir
  std::string out_dir;      // the outDir text, for messages (control bytes escaped)
  const PluginHost& host;
  const BuildSeams& seams;
};

// What a branch hands the common tail.
struct BranchResult {
  std::string page;                        // the entry page after the plugins, before minification
  std::vector<std::string> skip;           // references never copied (the jsEntry text)
  plugins::BundleOutput bundle;            // the emit pass's bundle record
  std::optional<std::string> bundle_file;  // outfile in dynamic mode
  std::string ready_line;
  std::function<bool()> after_ready;       // packaging, between the ready line and "done"
};

// Each branch logs its own failures and returns nothing then.
std::optional<BranchResult> run_static_build(const BuildContext& ctx);
std::optional<BranchResult> run_dynamic_build(const BuildContext& ctx);

// The dynamic branch's outside steps. rebuild_runtime runs ORVANE_HOME/engine-src/build.sh and
// swaps ROOT/vendor_dir for the fresh SRC/pkg (the old folder comes back when the copy fails);
// package_output writes OUT's contents to NAME.zip (zip) or NAME.tar.gz (tar) beside OUT.
[[nodiscard]] bool rebuild_runtime(const fs::path& root, const std::string& vendor_dir);
[[nodiscard]] bool package_output(const AppConfig& config, const fs::path& out, const std::string& out_dir);

// A configuration path for ROOT or OUT: relative, no ".." component, no NUL. Logs the refusal
// "orvane.json {key} must be a relative path inside the project (got '{value}')".
[[nodiscard]] bool check_config_path(std::string_view key, std::string_view value);
bool is_confined_config_path(std::string_view value);
// vendorDir (default "pkg") under the outDir rule, or nothing after logging the refusal.
std::optional<std::string> read_vendor_dir(const AppConfig& config);

// The runtime script with the first `new URL('orvane_bg.wasm', import.meta.url)` (any quote, the
// same on both sides, white space around the parts) replaced by the module's bytes as Base64.
std::optional<std::string> inline_wasm_url(std::string_view script, std::string_view wasm);

// Copies orvane-fs.json, orvane.json and every local file the entry page references that OUT
// does not hold yet; referenced stylesheets go through the CSS bundler.
[[nodiscard]] bool copy_entry_references(const fs::path& root, const fs::path& out, std::string_view page,
                                         const std::vector<std::string>& skip);

// build.require, the entry page, and in dynamic mode the bundle file.
[[nodiscard]] bool check_build_requirements(const AppConfig& config, const fs::path& out,
                                            const std::optional<std::string>& bundle_file);

int run_build_with(const std::string& folder, const std::vector<plugins::PluginHandle>& extra_plugins,
                   const BuildSeams& seams);

}  // namespace engine
