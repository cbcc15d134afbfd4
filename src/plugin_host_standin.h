// Stand-in for the plugin host until the real one lands; same names and shapes.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/plugin.h"
#include "src/config.h"

namespace engine {

// Everything a hook call needs, filled by create_build_plugins. run_transform_html_hook passes a
// page through `plugins` from first to last, so their order matters.
struct PluginHost {
  std::vector<plugins::PluginHandle> plugins;
  std::string root;
  std::string out_dir;
  // The whole project configuration; plugin_context reads "pluginOptions" from it.
  JsonValue config;
  bool production = false;
};

using HookResult = std::vector<std::pair<std::string, std::vector<plugins::PluginOutput>>>;

PluginHost create_build_plugins(const AppConfig& config, bool production);
plugins::PluginContext plugin_context(const PluginHost& host, const plugins::PluginHandle& plugin);
std::vector<std::string> plugin_names(const std::vector<plugins::PluginHandle>& plugins);
// An empty `only` runs all plugins; the result has one pair of name and outputs for each plugin
// that ran.
plugins::PluginResult<HookResult> run_generate_hook(const PluginHost& host, std::optional<std::string> only);
plugins::PluginResult<HookResult> run_emit_hook(const PluginHost& host, const plugins::BundleOutput& bundle,
                                                std::optional<std::string> only);
plugins::PluginResult<std::string> run_transform_html_hook(const PluginHost& host, const std::string& page);
// True when the file was written, false when it already held the same bytes.
std::expected<bool, std::string> write_plugin_output(const std::string& root, const std::string& out_dir,
                                                     const plugins::PluginOutput& output);
bool is_safe_relative_path(std::string_view path);

}  // namespace engine
