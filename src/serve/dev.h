// The shared state of `engine dev` and the regeneration of plugin outputs while it runs: outputs
// for the output folder are kept in memory and served from there, outputs for the project are
// written to disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/build/plugin_host.h"

namespace engine {

// "/" plus an output's relative path -> the latest bytes a plugin produced for it.
using GeneratedFiles = std::unordered_map<std::string, std::vector<std::uint8_t>>;

// One per dev process, shared by every thread. Each member after `root` has its own lock; the
// only nesting is `plugins` (read) then `generated` (write), during regeneration.
struct DevState {
  std::string root;  // canonical project folder, fixed

  mutable std::shared_mutex plugins_lock;
  PluginHost plugins;

  mutable std::shared_mutex entry_lock;
  std::string entry;

  mutable std::shared_mutex generated_lock;
  GeneratedFiles generated;
};

std::shared_ptr<DevState> make_dev_state(std::string root, PluginHost host, std::string entry);

// The process-wide slot: filled once by `dev` before the server starts; empty otherwise.
void publish_dev_state(std::shared_ptr<DevState> state);
std::shared_ptr<DevState> published_dev_state();

bool has_build_plugins(const DevState& state);
std::vector<std::string> dev_plugin_names(const DevState& state);

// Runs generate then emit of the plugins concerned: every plugin without a change list or when
// the list holds "orvane.json" (after reloading the configuration), else those whose watch
// patterns match a changed path. Returns the names of the plugins that ran completely.
std::vector<std::string> regenerate_plugins(DevState& state, const std::optional<std::vector<std::string>>& changed);

// Stores outputs for the output folder in memory and writes the others into the project; returns
// how many outputs were handled.
std::size_t write_generated_outputs(DevState& state, const PluginHost& host, const HookResult& outputs);

// The watcher's glob dialect: "?" one byte but "/", "*" within one folder, "**" across folders.
bool dev_glob_match(std::string_view pattern, std::string_view text);
// dev_glob_match after every leading "./" of the pattern is removed.
bool dev_matches_pattern(std::string_view pattern, std::string_view path);
std::string to_forward_slashes(std::string_view text);

}  // namespace engine
