// The build-plugin host: the configured plugins in order, a fresh context for every call, the
// three hooks (generate, emit, transform_html) and the writer of plugin outputs. The host never
// logs; its callers (the build, the development server) report what it returns.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/plugin.h"
#include "src/core/config.h"

namespace engine {

struct PluginHost {
  std::vector<plugins::PluginHandle> plugins;  // configuration order, each id once
  std::string root;                            // the project folder
  std::string out_dir;                         // root joined with outDir (default "dist")
  JsonValue config;                            // a copy of the whole orvane.json document
  bool production = false;                     // true in build, false in dev
};

// One entry per plugin that ran, in host order: its name and the outputs it returned.
using HookResult = std::vector<std::pair<std::string, std::vector<plugins::PluginOutput>>>;

// The plugins named by the top-level `plugins` array (known ids only, first occurrence wins).
PluginHost create_build_plugins(const AppConfig& config, bool production);

// The context of one call: the host's folders, configuration and flag, and the plugin's own
// entry of the top-level `pluginOptions` object (null when there is none).
plugins::PluginContext plugin_context(const PluginHost& host, const plugins::PluginHandle& plugin);

std::vector<std::string> plugin_names(const std::vector<plugins::PluginHandle>& plugins);
bool plugin_name_matches(std::string_view only, const plugins::PluginHandle& plugin);

// Each hook stops at the first failing plugin and returns only its error; outputs collected so
// far are dropped. `only` limits generate and emit to the plugin of that name.
std::expected<HookResult, plugins::PluginError> run_generate_hook(const PluginHost& host,
                                                                  std::optional<std::string_view> only = {});
std::expected<HookResult, plugins::PluginError> run_emit_hook(const PluginHost& host,
                                                              const plugins::BundleOutput& bundle,
                                                              std::optional<std::string_view> only = {});
// The page threaded through every plugin's transform_html in host order.
std::expected<std::string, plugins::PluginError> run_transform_html_hook(const PluginHost& host,
                                                                         std::string_view page);

// Writes one output under out_dir (in_out_dir) or root. Returns false, touching nothing, when the
// file already holds exactly these bytes. Errors: "plugin output path escapes the project: {}",
// "{parent}: {reason}", "{target}: {reason}".
std::expected<bool, std::string> write_plugin_output(std::string_view root, std::string_view out_dir,
                                                     const plugins::PluginOutput& output);

// A relative path with no ".." component (the empty path included); "/..." is refused.
bool is_safe_relative_path(std::string_view path);

}  // namespace engine
