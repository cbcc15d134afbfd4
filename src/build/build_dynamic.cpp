// The dynamic branch of `engine build`: the module graph from jsEntry bundled into one script,
// with an optional rebuild of the runtime before and an optional archive of the output after.
// The bundler comes through BuildSeams::compile_bundle (compiler::compile_bundle, or the one that
// tests hand in); without one the branch stops with an error after checking its configuration.
#include <fmt/format.h>
#include <unistd.h>

#include "src/build/build.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/core/text.h"
#include "src/minify/minify_text.h"

namespace engine {

namespace {

// The WebAssembly packaging tool that the runtime's build script needs, and where its toolchain
// installs it beside the tool's home folder when it is not on PATH.
constexpr std::string_view kPackTool = "wasm-pack";
constexpr std::string_view kPackToolchain = "Rust";

fs::path pack_tool_fallback() { return orvane_home().parent_path() / ".cargo" / "bin" / kPackTool; }

std::string running_executable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// Runs a child to its end: the start failure and the failed status get the caller's messages.
bool run_child(const fs::path& program, const std::vector<std::string>& args, const ProcessOptions& options,
               const std::string& start_prefix, std::string_view failed) {
  auto status = run_process(program, args, options);
  if (!status) {
    log_build_error(fmt::format("{}{}", start_prefix, status.error().message()));
    return false;
  }
  if (*status != 0) {
    log_build_error_text(failed);
    return false;
  }
  return true;
}

}  // namespace

bool rebuild_runtime(const fs::path& root, const std::string& vendor_dir) {
  const fs::path src = orvane_home() / "engine-src";
  // A relative sources folder would be the project's own: a cloned project must not run its script.
  if (!src.is_absolute()) {
    log_build_error(fmt::format(
        "Engine source path {} is not absolute; set ORVANE_HOME to an absolute folder or run 'orvane install'.",
        src.string()));
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    log_build_error(fmt::format("Engine source not found at {}. Run 'orvane install'.", src.string()));
    return false;
  }
  if (!find_in_path(kPackTool) && !fs::exists(pack_tool_fallback(), ec)) {
    log_build_error(fmt::format("{} not found (engine.rebuildWasm=true needs the {} toolchain). Set "
                                "engine.rebuildWasm to false or run 'orvane install'.",
                                kPackTool, kPackToolchain));
    return false;
  }
  log_info(kBuildTag, fmt::format("Recompiling the engine to WASM ({})...", src.string()));
  ProcessOptions run;
  run.cwd = src;
  run.extra_env = {{"ORVANE_ENGINE_BIN", running_executable()}};
  if (!run_child(src / "build.sh", {}, run, fmt::format("cannot run {}/build.sh: ", src.string()),
                 "engine WASM rebuild failed"))
    return false;

  // The old runtime stays in place until the new one is complete. The folder is named by its plain
  // components, so "pkg/" or "pkg/." swap pkg itself and not something inside it.
  const fs::path target = join_plain(root, vendor_dir);
  const std::string last = target.filename().string();
  const fs::path fresh = target.parent_path() / fmt::format(".{}.new-{}", last, getpid());
  const fs::path aside = target.parent_path() / fmt::format(".{}.old-{}", last, getpid());
  auto fail = [&](const std::string& reason) {
    fs::remove_all(fresh, ec);
    if (!fs::exists(fs::symlink_status(target, ec)) && fs::exists(fs::symlink_status(aside, ec))) fs::rename(aside, target, ec);
    log_build_error(fmt::format("{}: {}", printable(target.string()), printable(reason)));
    return false;
  };
  fs::remove_all(fresh, ec);
  if (auto copied = copy_dir_recursive(src / "pkg", fresh); !copied) return fail(copied.error());
  const bool had_old = fs::exists(fs::symlink_status(target, ec));
  if (had_old) {
    fs::rename(target, aside, ec);
    if (ec) return fail(ec.message());
  }
  fs::rename(fresh, target, ec);
  if (ec) return fail(ec.message());
  if (had_old) fs::remove_all(aside, ec);
  return true;
}

bool package_output(const AppConfig& config, const fs::path& out, const std::string& out_dir) {
  log_info(kBuildTag, fmt::format("Packaging {}/ ...", out_dir));
  const JsonValue* name_value = top_level_member(config.json, "name");
  const std::string name = name_value && name_value->is_string() ? name_value->get<std::string>() : "app";
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." || name == "..") {
    log_build_error(fmt::format("orvane.json name must be a plain file name (got '{}')", printable(name)));
    return false;
  }
  const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
  std::error_code ec;
  fs::path archive;
  // The programs are looked up once and run by absolute path: OUT (zip's working folder) holds
  // the site's own files, which must never be taken for the archiver.
  if (auto zip = find_in_path("zip")) {
    archive = parent / (name + ".zip");
    // zip adds to an existing archive, so stale entries would ship: only "no such file" is fine.
    if (!fs::remove(archive, ec) && ec && ec != std::errc::no_such_file_or_directory) {
      log_build_error(fmt::format("{}: {}", printable(archive.string()), ec.message()));
      return false;
    }
    ProcessOptions run;
    run.cwd = out;
    std::vector<std::string> args = {"-qr", archive.string(), ".", "-x", ".git/*", "-x", "*/.git/*", "-x", ".gitignore",
                                     "-x", "*/.gitignore", "-x", ".env", "-x", ".env.*", "-x", "*/.env", "-x", "*/.env.*"};
    if (!run_child(fs::absolute(*zip), args, run, "zip: ", "zip failed")) return false;
  } else {
    archive = parent / (name + ".tar.gz");
    auto tar = find_in_path("tar");
    if (!tar) {
      log_build_error(fmt::format("tar: {}", std::make_error_code(std::errc::no_such_file_or_directory).message()));
      return false;
    }
    std::vector<std::string> args = {"--exclude=.git", "--exclude=.gitignore", "--exclude=.env", "--exclude=.env.*",
                                     "-czf", archive.string(), "-C", out.string(), "."};
    if (!run_child(fs::absolute(*tar), args, {}, "tar: ", "tar failed")) return false;
  }
  log_info(kBuildTag, fmt::format("Package ready: {}", printable(archive.string())));
  return true;
}

namespace {

std::string position_prefix(const plugins::Diagnostic& d) {
  if (!d.path) return {};
  return fmt::format("{}:{}:{}: ", *d.path, d.line.value_or(0), d.column.value_or(0));
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (size_t at; !from.empty() && (at = text.find(from)) != std::string_view::npos;) {
    out.append(text.substr(0, at));
    out.append(to);
    text.remove_prefix(at + from.size());
  }
  out.append(text);
  return out;
}

// The bundle, its map and its emitted files under OUT.
bool write_bundle(const BuildContext& ctx, const plugins::BundleOutput& bundle, const std::string& outfile,
                  bool sourcemap) {
  std::string script = bundle.js;
  if (bundle.source_map) {
    if (sourcemap && script.find("sourceMappingURL=") == std::string::npos) {
      if (!script.ends_with('\n')) script += '\n';
      std::string name = fs::path(outfile).filename().string();
      script += fmt::format("//# sourceMappingURL={}.map\n", name.empty() ? outfile : name);
    }
    if (!write_output_bytes(ctx.out / (outfile + ".map"), *bundle.source_map)) return false;
  }
  if (!write_output_bytes(ctx.out / outfile, script)) return false;
  for (const auto& file : bundle.files) {
    if (!is_safe_relative_path(file.path)) {
      log_build_error(fmt::format("bundle asset path escapes the output directory: {}", printable(file.path)));
      return false;
    }
    std::string_view bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    if (!write_output_bytes(ctx.out / file.path, bytes)) return false;
  }
  return true;
}

}  // namespace

std::optional<BranchResult> run_dynamic_build(const BuildContext& ctx) {
  const AppConfig& config = ctx.config;
  auto vendor_dir = read_vendor_dir(config);
  if (!vendor_dir) return std::nullopt;
  const bool rebuild = config_get_bool(config, "rebuildWasm") == true;
  const auto js_entry = config_get_string(config, "jsEntry");
  const std::string outfile = config_get_string(config, "outfile").value_or("bundle.js");
  const std::string entry = config_entry(config);
  if (!js_entry) {
    log_build_error_text("orvane.json: dynamic mode requires build.jsEntry (e.g. \"src/main.ovn\")");
    return std::nullopt;
  }
  if (!check_config_path("build.jsEntry", *js_entry) || !check_config_path("entry", entry)) return std::nullopt;
  if (!is_confined_config_path(outfile)) {
    log_build_error(
        fmt::format("orvane.json outfile must be a relative path inside the output folder (got '{}')", printable(outfile)));
    return std::nullopt;
  }
  // Checked before the rebuild: a build that cannot bundle must not replace the runtime first.
  if (!ctx.seams.compile_bundle) {
    log_build_error_text("dynamic mode is not available in this build (the module bundler has not landed yet)");
    return std::nullopt;
  }

  if (rebuild) {
    if (!rebuild_runtime(ctx.root, *vendor_dir)) return std::nullopt;
  } else {
    log_warn(kBuildTag,
             fmt::format("engine.rebuildWasm=false: using the engine already compiled at {}/", printable(*vendor_dir)));
  }
  log_info(kBuildTag, fmt::format("Bundling {} -> {}/{} (orvane compiler, minified)", printable(*js_entry), ctx.out_dir,
                                  printable(outfile)));

  const bool sourcemap = config_get_bool(config, "sourcemap") == true;
  compiler::CompilerOptions options;
  options.root = ctx.root.string();
  options.entry = *js_entry;
  options.plugins = ctx.host.plugins;
  options.minify = config_get_bool(config, "minify") != false;
  options.sourcemap = sourcemap ? compiler::SourceMapMode::Separate : compiler::SourceMapMode::None;
  options.script_dir = fs::path(outfile).parent_path().generic_string();
  auto bundle = ctx.seams.compile_bundle(options);
  if (!bundle) {
    log_error_lines(kBuildTag, compiler::compile_error_text(bundle.error()));
    return std::nullopt;
  }
  for (const auto& w : bundle->warnings) log_warn(kBuildTag, position_prefix(w) + w.message);
  if (!write_bundle(ctx, *bundle, outfile, sourcemap)) return std::nullopt;
  if (!copy_file_with_parents(ctx.root / *vendor_dir / "orvane_bg.wasm", ctx.out / "orvane_bg.wasm"))
    return std::nullopt;

  auto page = read_source_text(ctx.root / entry);
  if (!page) return std::nullopt;
  auto transformed = run_transform_html_hook(ctx.host, replace_all(*page, *js_entry, outfile));
  if (!transformed) {
    log_error_lines(kBuildTag, transformed.error().display());
    return std::nullopt;
  }
  if (!write_output_text(ctx.out / entry, minify_html(*transformed))) return std::nullopt;

  BranchResult result;
  result.page = std::move(*transformed);
  result.skip = {*js_entry};
  result.bundle = std::move(*bundle);
  result.bundle_file = outfile;
  result.ready_line = fmt::format("Dynamic build ready: {}/", ctx.out_dir);
  if (config_get_bool(config, "zip") == true) {
    const AppConfig* cfg = &ctx.config;
    fs::path out = ctx.out;
    std::string out_dir = ctx.out_dir;
    result.after_ready = [cfg, out, out_dir] { return package_output(*cfg, out, out_dir); };
  }
  return result;
}

}  // namespace engine
