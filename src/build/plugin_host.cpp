/*
 * Builds the list of plugins from the configuration and runs their hooks one after another in that
 * order. Every hook call gets a context made on the spot from the host, so plugins share no
 * context object. Generate and emit go through one template and gather outputs per plugin, while
 * the HTML hook feeds each result into the next plugin. Outputs reach the disk only when a caller
 * hands them to write_plugin_output, which checks the path first.
 */
#include "src/build/plugin_host.h"

#include <fmt/format.h>

#include <filesystem>
#include <set>

#include "plugins/registry.h"
#include "src/build/build.h"
#include "src/core/fsutil.h"

namespace engine {

namespace fs = std::filesystem;
using plugins::PluginError;
using plugins::PluginHandle;

PluginHost create_build_plugins(const AppConfig& config, bool production) {
  PluginHost host;
  std::set<std::string, std::less<>> seen;
  if (const JsonValue* ids = top_level_member(config.json, "plugins")) {
    for (const std::string& id : json_string_elements(*ids)) {
      // The id is recorded before it is looked up, so a repeat of an unknown id is skipped here as
      // well.
      if (!seen.insert(id).second) continue;
      // A null handle means an unknown id; keeping it out lets the hooks dereference every entry
      // without a check.
      if (PluginHandle p = plugins::make_plugin(id)) host.plugins.push_back(std::move(p));
    }
  }
  host.root = config.root.string();
  // The folder the build writes ("dist/." is dist). An absolute outDir replaces the project folder
  // in the join; the build refuses one earlier.
  host.out_dir = join_plain(config.root, config_out_dir(config)).string();
  host.config = config.json;
  host.production = production;
  return host;
}

plugins::PluginContext plugin_context(const PluginHost& host, const PluginHandle& plugin) {
  plugins::PluginContext ctx;
  ctx.root = host.root;
  ctx.out_dir = host.out_dir;
  ctx.config = host.config;
  ctx.production = host.production;
  // Searched in the host's own copy of the configuration, under the name the plugin reports rather
  // than the id it was created from.
  const JsonValue* all = top_level_member(host.config, "pluginOptions");
  if (all && all->is_object()) {
    if (auto it = all->find(plugin->name()); it != all->end()) ctx.options = *it;
  }
  return ctx;
}

std::vector<std::string> plugin_names(const std::vector<PluginHandle>& plugins) {
  std::vector<std::string> names;
  names.reserve(plugins.size());
  for (const auto& p : plugins) names.push_back(p->name());
  return names;
}

bool plugin_name_matches(std::string_view only, const PluginHandle& plugin) { return plugin->name() == only; }

namespace {

// `call` is the only difference between the two hooks; it receives the plugin and its context. If
// `only` names no plugin of the host, the result is empty, not an error.
template <class Call>
std::expected<HookResult, PluginError> run_output_hook(const PluginHost& host, std::optional<std::string_view> only,
                                                       Call&& call) {
  HookResult result;
  for (const auto& plugin : host.plugins) {
    if (only && !plugin_name_matches(*only, plugin)) continue;
    auto outputs = call(*plugin, plugin_context(host, plugin));
    if (!outputs) return std::unexpected(std::move(outputs.error()));
    result.emplace_back(plugin->name(), std::move(*outputs));
  }
  return result;
}

}  // namespace

std::expected<HookResult, PluginError> run_generate_hook(const PluginHost& host, std::optional<std::string_view> only) {
  return run_output_hook(host, only, [](const plugins::Plugin& p, const plugins::PluginContext& ctx) {
    return p.generate(ctx);
  });
}

std::expected<HookResult, PluginError> run_emit_hook(const PluginHost& host, const plugins::BundleOutput& bundle,
                                                     std::optional<std::string_view> only) {
  // Capturing `bundle` by reference is enough, because the lambda runs only before this function
  // returns.
  return run_output_hook(host, only, [&](const plugins::Plugin& p, const plugins::PluginContext& ctx) {
    return p.emit(ctx, bundle);
  });
}

// With plugins A then B the result is B(A(page)); with no plugins the page comes back unchanged.
// On an error the partly transformed page is dropped.
std::expected<std::string, PluginError> run_transform_html_hook(const PluginHost& host, std::string_view page) {
  std::string current(page);
  for (const auto& plugin : host.plugins) {
    auto next = plugin->transform_html(plugin_context(host, plugin), current);
    if (!next) return std::unexpected(std::move(next.error()));
    current = std::move(*next);
  }
  return current;
}

// Compares whole components, so "a/../b" is refused but "a..b" passes. It works on text alone and
// does not look at the disk or follow links.
bool is_safe_relative_path(std::string_view path) {
  // Joining an absolute path would discard the folder on the left and leave the project.
  if (path.starts_with('/')) return false;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

std::expected<bool, std::string> write_plugin_output(std::string_view root, std::string_view out_dir,
                                                     const plugins::PluginOutput& output) {
  if (!is_safe_relative_path(output.path))
    return std::unexpected(fmt::format("plugin output path escapes the project: {}", output.path));
  const fs::path target = fs::path(output.in_out_dir ? out_dir : root) / output.path;
  const std::string_view bytes(reinterpret_cast<const char*>(output.contents.data()), output.contents.size());
  // A file that cannot be read, such as one that does not exist yet, falls through to the write.
  // Unchanged files keep their modification time.
  if (auto old = read_file_bytes(target); old && *old == bytes) return false;
  const fs::path parent = target.parent_path();
  std::error_code ec;
  if (!parent.empty()) fs::create_directories(parent, ec);
  // The error code is tested instead of the return value, since create_directories also returns
  // false when the folder already exists. With an empty parent it is still clear.
  if (ec) return std::unexpected(fmt::format("{}: {}", parent.string(), ec.message()));
  // Through a temporary file: a reader (the development server) never sees half a file.
  if (auto w = write_file_atomic(target, bytes); !w)
    return std::unexpected(fmt::format("{}: {}", target.string(), w.error().message()));
  return true;
}

}  // namespace engine
