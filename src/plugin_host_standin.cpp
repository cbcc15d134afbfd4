/*
 * Builds the plugin list from the project's configuration and runs the plugins' hooks in list
 * order. Each hook call gets a context made by plugin_context from the host and that plugin's
 * options. The generate and emit hooks return their outputs without storing them;
 * write_plugin_output is the separate step that puts one on disk. A failing plugin ends the run of
 * its hook, and its error is returned.
 */
#include "src/plugin_host_standin.h"

#include <filesystem>
#include <set>

#include "plugins/registry.h"
#include "src/fsutil.h"

namespace engine {

// An id listed twice is taken once, at its first place, and an id for which make_plugin gives
// nothing is skipped without a message. The list order is the order in which the hooks run.
PluginHost create_build_plugins(const AppConfig& config, bool production) {
  PluginHost host;
  std::set<std::string> seen;
  if (const JsonValue* list = top_level_member(config.json, "plugins"))
    for (const auto& id : json_string_elements(*list))
      if (seen.insert(id).second)
        if (auto p = plugins::make_plugin(id)) host.plugins.push_back(p);
  host.root = config.root.string();
  host.out_dir = (config.root / config_out_dir(config)).string();
  host.config = config.json;
  host.production = production;
  return host;
}

// Options are looked up under the plugin's own name in "pluginOptions"; without an entry there
// they stay null.
plugins::PluginContext plugin_context(const PluginHost& host, const plugins::PluginHandle& plugin) {
  plugins::PluginContext ctx{host.root, host.out_dir, host.config, nullptr, host.production};
  const JsonValue* opts = top_level_member(host.config, "pluginOptions");
  if (opts && opts->is_object()) {
    auto it = opts->find(plugin->name());
    if (it != opts->end()) ctx.options = *it;
  }
  return ctx;
}

std::vector<std::string> plugin_names(const std::vector<plugins::PluginHandle>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p->name());
  return out;
}

// With `only` set, plugins of other names are passed over, and a name that matches none gives an
// empty result, not an error. The first failure discards the outputs gathered before it.
plugins::PluginResult<HookResult> run_generate_hook(const PluginHost& host, std::optional<std::string> only) {
  HookResult out;
  for (const auto& p : host.plugins) {
    if (only && p->name() != *only) continue;
    auto r = p->generate(plugin_context(host, p));
    if (!r) return std::unexpected(r.error());
    out.emplace_back(p->name(), std::move(*r));
  }
  return out;
}

plugins::PluginResult<HookResult> run_emit_hook(const PluginHost& host, const plugins::BundleOutput& bundle,
                                                std::optional<std::string> only) {
  HookResult out;
  for (const auto& p : host.plugins) {
    if (only && p->name() != *only) continue;
    auto r = p->emit(plugin_context(host, p), bundle);
    if (!r) return std::unexpected(r.error());
    out.emplace_back(p->name(), std::move(*r));
  }
  return out;
}

// A chain: each plugin gets the page as the previous one left it, so the plugin order can change
// the result.
plugins::PluginResult<std::string> run_transform_html_hook(const PluginHost& host, const std::string& page) {
  std::string cur = page;
  for (const auto& p : host.plugins) {
    auto r = p->transform_html(plugin_context(host, p), cur);
    if (!r) return std::unexpected(r.error());
    cur = std::move(*r);
  }
  return cur;
}

// Refuses a leading "/" and any component that is exactly "..", so "a/../b" is refused even though
// it stays inside, while "a..b" passes. This looks at the text alone, not at the disk.
bool is_safe_relative_path(std::string_view path) {
  if (path.starts_with('/')) return false;
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

std::expected<bool, std::string> write_plugin_output(const std::string& root, const std::string& out_dir,
                                                     const plugins::PluginOutput& output) {
  // Must come before the join below, because appending an absolute path with "/" would replace the
  // base folder.
  if (!is_safe_relative_path(output.path))
    return std::unexpected("plugin output path escapes the project: " + output.path);
  std::filesystem::path target = std::filesystem::path(output.in_out_dir ? out_dir : root) / output.path;
  std::string_view bytes(reinterpret_cast<const char*>(output.contents.data()), output.contents.size());
  // Identical content is not written again, which leaves the file's modification time as it was.
  if (auto old = read_file_bytes(target); old && *old == bytes) return false;
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(target.parent_path().string() + ": " + ec.message());
  if (auto w = write_file(target, bytes); !w) return std::unexpected(target.string() + ": " + w.error().message());
  return true;
}

}  // namespace engine
