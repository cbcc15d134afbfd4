// `engine build`: load the configuration, check and prepare the output folder, copy the static
// folders, run the plugins' generate pass, hand over to the static or dynamic branch, then the
// common tail (entry-page references, emit pass, optimisation, clean-up, required files).
#include "src/build/build.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>

#include "compiler/bundle.h"
#include "src/commands.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/core/text.h"
#include "src/optimise/compress.h"

namespace engine {

namespace {

// Starter editor settings, written by run_build_with only when the project has no jsconfig.json.
constexpr std::string_view kJsconfig =
    "{\n"
    "  \"compilerOptions\": {\n"
    "    \"target\": \"ES2022\",\n"
    "    \"module\": \"ESNext\",\n"
    "    \"moduleResolution\": \"bundler\",\n"
    "    \"lib\": [\"ES2022\", \"DOM\", \"DOM.Iterable\"],\n"
    "    \"allowJs\": true,\n"
    "    \"checkJs\": false\n"
    "  },\n"
    "  \"include\": [\"**/*.js\", \"**/*.ovn\"],\n"
    "  \"exclude\": [\"dist\"]\n"
    "}\n";

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::string reason(const std::error_code& ec) { return ec.message(); }

// Does not throw: a path that is missing or cannot be examined counts as no folder, while a link
// to a folder counts as one.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool copy_static_folders(const AppConfig& config, const fs::path& root, const fs::path& out) {
  struct Folder {
    const char* name;
    fs::path to;
    bool wanted;
  } folders[] = {
      {"plugins", out / "plugins", config_get_bool(config, "copyPlugins") != false},
      {"assets", out / "assets", true},
      {"public", out, true},
  };
  for (const auto& f : folders) {
    if (!f.wanted || !is_folder(root / f.name)) continue;
    // The output folder is fenced off: a link into it would copy the copy again at every level.
    if (auto r = copy_dir_recursive(root / f.name, f.to, out); !r) {
      log_build_error(fmt::format("{}/: {}", f.name, printable(r.error())));
      return false;
    }
  }
  return true;
}

// The order matters. Compression follows the emit pass so that files written by plugins are
// already in place, and the requirements are checked after the clean-up, on the tree as it will
// ship. The ready line is logged only once that check passes, and `after_ready`, when set, then
// decides the result.
bool run_common_tail(const BuildContext& ctx, const BranchResult& branch) {
  if (!copy_entry_references(ctx.root, ctx.out, branch.page, branch.skip)) return false;
  if (!run_emit_pass(ctx.host, ctx.out, branch.bundle)) return false;
  run_compression(ctx.config, ctx.out);
  strip_vcs_files(ctx.out);
  if (!check_build_requirements(ctx.config, ctx.out, branch.bundle_file)) return false;
  log_info(kBuildTag, branch.ready_line);
  return !branch.after_ready || branch.after_ready();
}

}  // namespace

void log_build_error(std::string message) { log_error(kBuildTag, std::move(message)); }
void log_build_error_text(std::string_view message) { log_error_text(kBuildTag, message); }

// An empty result means the error has been logged already, so callers need only stop.
std::optional<std::string> read_source_text(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) {
    log_build_error(fmt::format("{}: {}", printable(path.string()), reason(text.error())));
    return std::nullopt;
  }
  return std::move(*text);
}

bool write_output_bytes(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  // A bare file name has no parent to create; `ec` then stays clear and the check below passes.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) {
    log_build_error(fmt::format("{}: {}", printable(path.parent_path().string()), reason(ec)));
    return false;
  }
  if (auto w = write_file_atomic(path, bytes); !w) {
    log_build_error(fmt::format("{}: {}", printable(path.string()), reason(w.error())));
    return false;
  }
  return true;
}

bool write_output_text(const fs::path& path, std::string text) { return write_output_bytes(path, text); }

bool copy_file_with_parents(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
  if (ec) {
    log_build_error(fmt::format("{}: {}", printable(to.parent_path().string()), reason(ec)));
    return false;
  }
  if (auto failed = copy_file_contents(from, to)) {
    log_build_error(fmt::format("{}: {}", printable(from.string()), reason(failed)));
    return false;
  }
  return true;
}

// Stops at the first output that fails, leaving those before it on disk; the caller is expected to
// end the build.
bool write_plugin_outputs(std::string_view root, std::string_view out_dir, const HookResult& results) {
  for (const auto& [name, outputs] : results) {
    for (const auto& output : outputs) {
      auto written = write_plugin_output(root, out_dir, output);
      if (!written) {
        log_build_error(fmt::format("plugin {}: {}", name, printable(written.error())));
        return false;
      }
      if (*written) log_debug(kBuildTag, fmt::format("{}: wrote {}", name, printable(output.path)));
    }
  }
  return true;
}

bool run_emit_pass(const PluginHost& host, const fs::path& out, const plugins::BundleOutput& bundle) {
  // With no plugins the hook is not run at all, which counts as success.
  if (host.plugins.empty()) return true;
  auto results = run_emit_hook(host, bundle);
  if (!results) {
    log_error_lines(kBuildTag, results.error().display());
    return false;
  }
  return write_plugin_outputs(host.root, out.string(), *results);
}

bool is_confined_config_path(std::string_view value) {
  // A JSON string can hold a NUL, but system calls end a path there, so the path opened would
  // differ from the one checked.
  return value.find('\0') == std::string_view::npos && is_safe_relative_path(value);
}

bool check_config_path(std::string_view key, std::string_view value) {
  if (is_confined_config_path(value)) return true;
  log_build_error(fmt::format("orvane.json {} must be a relative path inside the project (got '{}')", key, printable(value)));
  return false;
}

std::optional<std::string> read_vendor_dir(const AppConfig& config) {
  // The default takes the same check as a configured value.
  std::string dir = config_get_string(config, "vendorDir").value_or("pkg");
  if (!plain_folder_components(dir)) {
    log_build_error(fmt::format("orvane.json vendorDir must be a folder inside the project (got '{}')", printable(dir)));
    return std::nullopt;
  }
  return dir;
}

// Returns the process-style result, 0 for success and 1 for failure. Each step stops the build at
// its first error, and `seams` lets a caller replace the tree removal and the bundle compiler.
int run_build_with(const std::string& folder, const std::vector<plugins::PluginHandle>& extra_plugins,
                   const BuildSeams& seams) {
  const auto start = std::chrono::steady_clock::now();
  auto loaded = load_app_config(folder);
  if (!loaded) {
    log_build_error(loaded.error());
    return 1;
  }
  const AppConfig& config = *loaded;
  const JsonValue* mode_value = top_level_member(config.json, "mode");
  // A missing mode or one that is not a string becomes empty text and ends in the "Unknown mode"
  // error when the branch is chosen.
  const std::string mode = mode_value && mode_value->is_string() ? mode_value->get<std::string>() : std::string();

  const std::string out_dir = config_out_dir(config);
  // This has to succeed before anything is touched, because the folder it returns is deleted whole
  // further down.
  auto out_folder = output_folder(config, out_dir);
  if (!out_folder) {
    log_build_error(out_folder.error());
    return 1;
  }
  const fs::path& root = config.root;
  const fs::path out = *out_folder;

  std::error_code ec;
  // symlink_status does not follow links, so even a dangling jsconfig.json link counts as present
  // and is not replaced.
  if (!fs::exists(fs::symlink_status(root / "jsconfig.json", ec))) {
    log_info_text(kBuildTag, "jsconfig.json not found, generating one for editor IntelliSense...");
    (void)write_file_atomic(root / "jsconfig.json", kJsconfig);  // never half a file: it is never rewritten
  }

  // Stale files of an earlier build must not ship: only "nothing to delete" is fine.
  std::error_code removed = seams.remove_tree ? seams.remove_tree(out) : std::error_code{};
  // Without a replacement the code above is only a placeholder, and the real removal runs here.
  if (!seams.remove_tree) removed = remove_tree(out);
  if (removed && removed != std::errc::no_such_file_or_directory) {
    log_build_error(fmt::format("{}: {}", printable(out.string()), reason(removed)));
    return 1;
  }
  // `ec` is reused from the jsconfig.json test; create_directories clears it on success, so no old
  // error can show up here.
  fs::create_directories(out, ec);
  if (ec) {
    log_build_error(fmt::format("{}: {}", printable(out.string()), reason(ec)));
    return 1;
  }
  // Static files go in before any plugin output, so the generate pass writes into a tree that
  // already holds them.
  if (!copy_static_folders(config, root, out)) return 1;

  PluginHost host = create_build_plugins(config, true);
  // The caller's plugins come after the configured ones, and the same list serves both the
  // generate and the emit pass.
  host.plugins.insert(host.plugins.end(), extra_plugins.begin(), extra_plugins.end());
  if (!host.plugins.empty()) log_info(kBuildTag, fmt::format("build plugins: {}", join(plugin_names(host.plugins), ", ")));
  auto generated = run_generate_hook(host);
  if (!generated) {
    log_error_lines(kBuildTag, generated.error().display());
    return 1;
  }
  // Generated files are written before the branch runs, so they are already in the output folder
  // when it starts.
  if (!write_plugin_outputs(host.root, out.string(), *generated)) return 1;

  const BuildContext ctx{config, root, out, printable(out_dir), host, seams};
  // Stays empty when the chosen branch fails; the build then returns 1 without a further message
  // from here.
  std::optional<BranchResult> branch;
  if (mode == "static") {
    branch = run_static_build(ctx);
  } else if (mode == "dynamic") {
    branch = run_dynamic_build(ctx);
  } else {
    log_build_error(fmt::format("Unknown mode in orvane.json: '{}'", printable(mode)));
    return 1;
  }
  if (!branch || !run_common_tail(ctx, *branch)) return 1;

  // The steady clock keeps the elapsed time right even if the system time is changed during the
  // build.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  log_info(kBuildTag, fmt::format("done in {} ms", ms.count()));
  return 0;
}

// Supplies the real bundle compiler and sets no remove_tree, which leaves run_build_with to use
// the ordinary removal.
int run_build(const std::string& folder, const std::vector<plugins::PluginHandle>& extra_plugins) {
  BuildSeams seams;
  seams.compile_bundle = compiler::compile_bundle;
  return run_build_with(folder, extra_plugins, seams);
}

}  // namespace engine
