/*
 * Holds the state that the dev server's threads share and reruns build plugins when files change.
 * regenerate_plugins picks the plugins by their watch patterns, runs their generate and emit hooks
 * and stores the results through write_generated_outputs. Separate locks guard the plugin set, the
 * entry and the generated files. reload_configuration takes the plugin lock exclusively, so it
 * must not be called by a thread that already holds it.
 */
#include "src/serve/dev.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "src/core/log.h"
#include "src/core/text.h"
#include "src/serve/http_request.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// The mutex guards the pointer, not the DevState behind it, which has its own locks.
struct DevSlot {
  std::mutex mutex;
  std::shared_ptr<DevState> state;  // set once, never replaced
};

// A function-local static is created on first use, and the language makes that safe between
// threads.
DevSlot& dev_slot() {
  static DevSlot slot;
  return slot;
}

// Matches the whole of `t` against the whole of `p`. "?" stands for one character other than "/",
// "*" for any run without "/", and "**" for any run at all. A star tries each possible length by
// recursion on the rest of the pattern.
bool glob_at(std::string_view p, std::string_view t) {
  size_t i = 0, j = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '*') {
      if (i + 1 < p.size() && p[i + 1] == '*') {
        std::string_view rest = p.substr(i + 2);
        if (rest.starts_with('/')) {
          rest.remove_prefix(1);
          if (glob_at(rest, t.substr(j))) return true;
        }
        for (size_t k = j; k <= t.size(); ++k)
          if (glob_at(rest, t.substr(k))) return true;
        return false;
      }
      std::string_view rest = p.substr(i + 1);
      for (size_t k = j; k <= t.size(); ++k) {
        if (glob_at(rest, t.substr(k))) return true;
        if (k == t.size() || t[k] == '/') break;
      }
      return false;
    }
    if (j >= t.size()) return false;
    if (c == '?' ? t[j] == '/' : t[j] != c) return false;
    ++i;
    ++j;
  }
  return j == t.size();
}

void reload_configuration(DevState& state) {
  auto config = load_app_config(state.root);
  if (!config) return;  // a half-saved orvane.json keeps the previous set in force
  {
    // The block frees this lock before dev_plugin_names below takes it again in shared mode;
    // holding it until then would block the thread on itself. The entry lock is likewise taken on
    // its own.
    std::unique_lock lock(state.plugins_lock);
    state.plugins = create_build_plugins(*config, false);
  }
  {
    std::unique_lock lock(state.entry_lock);
    state.entry = config_entry(*config);
  }
  log_info("Plugins", fmt::format("orvane.json changed: build plugins reloaded ({})",
                                  fmt::join(dev_plugin_names(state), ", ")));
}

// True as soon as one changed path fits one of the plugin's patterns; a plugin without patterns is
// not rerun for ordinary changes.
bool plugin_wants(const plugins::Plugin& plugin, const std::vector<std::string>& changed) {
  auto patterns = plugin.watch_patterns();
  for (const auto& path : changed)
    for (const auto& pattern : patterns)
      if (dev_matches_pattern(pattern, path)) return true;
  return false;
}

}  // namespace

// Needs no locks, since no other thread can know the new state yet.
std::shared_ptr<DevState> make_dev_state(std::string root, PluginHost host, std::string entry) {
  auto state = std::make_shared<DevState>();
  state->root = std::move(root);
  state->plugins = std::move(host);
  state->entry = std::move(entry);
  return state;
}

// The first call with a non-null state wins; later ones leave it in place.
void publish_dev_state(std::shared_ptr<DevState> state) {
  DevSlot& slot = dev_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.state) slot.state = std::move(state);
}

// Null until a state has been published. The returned pointer shares ownership, so it remains
// valid after the mutex is released.
std::shared_ptr<DevState> published_dev_state() {
  DevSlot& slot = dev_slot();
  std::lock_guard lock(slot.mutex);
  return slot.state;
}

bool has_build_plugins(const DevState& state) {
  std::shared_lock lock(state.plugins_lock);
  return !state.plugins.plugins.empty();
}

std::vector<std::string> dev_plugin_names(const DevState& state) {
  std::shared_lock lock(state.plugins_lock);
  return plugin_names(state.plugins.plugins);
}

// Outputs meant for the output folder are kept in memory in state.generated; the others go to disk
// through write_plugin_output. A refused or failed output is logged and the loop goes on. The
// count covers all outputs handed in.
std::size_t write_generated_outputs(DevState& state, const PluginHost& host, const HookResult& outputs) {
  std::size_t count = 0;
  for (const auto& [name, files] : outputs) {
    for (const auto& output : files) {
      ++count;
      if (output.in_out_dir) {
        if (!is_safe_relative_path(output.path)) {
          log_error("Plugins", fmt::format("{}: output path escapes the project: {}", name, printable(output.path)));
          continue;
        }
        // Keys start with "/" and use forward slashes: "js\a.js" is stored as "/js/a.js".
        std::string key = "/" + to_forward_slashes(utf8_lossy(output.path));
        std::unique_lock lock(state.generated_lock);
        state.generated[key] = output.contents;
      } else if (auto written = write_plugin_output(host.root, host.out_dir, output); !written) {
        log_error("Plugins", fmt::format("{}: {}", name, printable(written.error())));
      }
    }
  }
  return count;
}

// Without a list all plugins run, and a list that contains orvane.json reloads the configuration
// and then runs all of them too. Otherwise just the plugins that want a changed path run, so an
// empty list runs none. Returns the names of those whose two hooks both succeeded.
std::vector<std::string> regenerate_plugins(DevState& state, const std::optional<std::vector<std::string>>& changed) {
  auto start = Clock::now();
  bool run_all = true;
  if (changed) {
    if (std::find(changed->begin(), changed->end(), "orvane.json") != changed->end()) reload_configuration(state);
    else run_all = false;
  }
  std::vector<std::string> ran;
  // Taken after the reload, which needs the same lock exclusively. It is held to the end because
  // `host` refers into the state, so a reload on another thread waits until the hooks are done.
  std::shared_lock lock(state.plugins_lock);
  const PluginHost& host = state.plugins;
  const plugins::BundleOutput empty_bundle;
  for (const auto& plugin : host.plugins) {
    if (!run_all && !plugin_wants(*plugin, *changed)) continue;
    std::string name = plugin->name();
    auto plugin_start = Clock::now();
    auto generated = run_generate_hook(host, name);
    if (!generated) {
      log_error_lines("Plugins", generated.error().display());
      // One plugin's failure does not stop the others. If emit fails further down, what generate
      // produced stays stored, but the name is not returned.
      continue;
    }
    std::size_t count = write_generated_outputs(state, host, *generated);
    auto emitted = run_emit_hook(host, empty_bundle, name);
    if (!emitted) {
      log_error_lines("Plugins", emitted.error().display());
      continue;
    }
    count += write_generated_outputs(state, host, *emitted);
    log_info("Plugins", fmt::format("{}: {} generated file(s) in {} ms", name, count, elapsed_ms(plugin_start)));
    ran.push_back(std::move(name));
  }
  if (!ran.empty()) log_debug("Plugins", fmt::format("regenerated in {} ms", elapsed_ms(start)));
  return ran;
}

bool dev_glob_match(std::string_view pattern, std::string_view text) { return glob_at(pattern, text); }

bool dev_matches_pattern(std::string_view pattern, std::string_view path) {
  while (pattern.starts_with("./")) pattern.remove_prefix(2);
  return dev_glob_match(pattern, path);
}

std::string to_forward_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace engine
