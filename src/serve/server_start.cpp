/*
 * Turns the arguments of the plain, dev and preview commands into a ServerConfig and hands it to
 * serve_forever, whose result becomes the command's own. Bad options, an unreadable configuration
 * or a missing build are logged and give 1 before serve_forever is called. Dev also builds a
 * DevState, which travels two ways: as an argument to the server, and through publish_dev_state to
 * the file watcher. Preview checks its folder and address first, then serves without hot reload.
 */
#include <arpa/inet.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <filesystem>

#include "src/build/build.h"
#include "src/commands.h"
#include "src/core/config.h"
#include "src/core/log.h"
#include "src/core/serve_options.h"
#include "src/core/text.h"
#include "src/serve/dev.h"
#include "src/serve/server.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLoopback = "127.0.0.1";

bool is_loopback_address(const std::string& address) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, address.c_str(), buf) == 1) return buf[0] == 127;
  if (inet_pton(AF_INET6, address.c_str(), buf) == 1) {
    static const unsigned char kOne[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::equal(buf, buf + 16, kOne);
  }
  return false;
}

// The address in its standard text form (as inet_ntop writes it).
std::string normalised_address(const std::string& address) {
  // Text that neither family parses comes back unchanged.
  unsigned char buf[16];
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, address.c_str(), buf) == 1 && inet_ntop(AF_INET, buf, text, sizeof text)) return text;
  if (inet_pton(AF_INET6, address.c_str(), buf) == 1 && inet_ntop(AF_INET6, buf, text, sizeof text)) return text;
  return address;
}

}  // namespace

int run_plain_server(const std::vector<std::string>& args) {
  auto opts = parse_serve_options(args);
  if (!opts) {
    log_error("Engine", opts.error());
    return 1;
  }
  ReloadSettings reload = reload_settings_from_env(opts->reload_off, opts->reload_on);
  ServerConfig config;
  config.root = opts->dir.value_or(".");
  config.debounce_ms = reload.debounce_ms;
  config.reload = reload.enabled;
  config.port = opts->port.value_or(4173);
  config.host = kLoopback;
  config.check_host = true;
  // With a null DevState, requests skip plugin outputs and module wrapping, and files come
  // straight from the folder.
  return serve_forever(config, nullptr);
}

int run_dev_server(const std::vector<std::string>& args) {
  auto opts = parse_serve_options(args);
  if (!opts) {
    log_error("Dev", opts.error());
    return 1;
  }
  auto app = load_app_config(opts->dir.value_or("."));
  if (!app) {
    log_error("Dev", app.error());
    return 1;
  }
  bool refused = opts->reload_off || config_get_bool(*app, "hotReload") == false;
  // The true stands where the plain server passes its reload_on option, so dev asks for reload
  // without one.
  ReloadSettings reload = reload_settings_from_env(refused, true);
  auto state = make_dev_state(app->root.string(), create_build_plugins(*app, false), config_entry(*app));
  std::uint16_t port = opts->port ? *opts->port : config_port(*app);
  if (has_build_plugins(*state)) {
    log_info("Plugins", fmt::format("build plugins: {}", fmt::join(dev_plugin_names(*state), ", ")));
    // No change list exists yet, hence nullopt; the watcher later passes the changed names.
    // Running before the publish below means the watcher cannot find a state whose first
    // generation is still under way.
    regenerate_plugins(*state, std::nullopt);
  }
  publish_dev_state(state);
  ServerConfig config;
  config.root = app->root.string();
  config.debounce_ms = reload.debounce_ms;
  config.reload = reload.enabled;
  config.port = port;
  config.host = kLoopback;
  config.check_host = true;
  return serve_forever(config, state);
}

int run_preview_server(const std::vector<std::string>& args) {
  auto opts = parse_serve_options(args);
  if (!opts) {
    log_error("Serve", opts.error());
    return 1;
  }
  auto app = load_app_config(".");
  if (!app) {
    log_error("Serve", app.error());
    return 1;
  }
  std::uint16_t port = opts->port ? *opts->port : config_port(*app);
  // An explicit --dir is the user's own choice; the configured folder must be one the build
  // could have written, so that a mistaken outDir never publishes the project itself.
  const std::string folder = opts->dir.value_or(config_out_dir(*app));
  // From here folder is the text for messages and served the path that is opened; they differ once
  // output_folder has resolved the configured name.
  fs::path served = folder;
  if (!opts->dir) {
    auto out = output_folder(*app, folder);
    if (!out) {
      log_error("Serve", out.error());
      return 1;
    }
    served = *out;
  }
  const std::string shown = printable(folder);
  std::string entry = config_entry(*app);
  std::error_code ec;
  // With the error_code overload a failed look-up reads as false instead of throwing, so an
  // unreadable folder ends in the same message.
  if (!fs::is_directory(served, ec)) {
    log_error("Serve", fmt::format("Build output not found at {}/. Run 'orvane build' first.", shown));
    return 1;
  }
  if (!fs::is_regular_file(served / entry, ec)) {
    log_error("Serve", fmt::format("{}/{} not found. Run 'orvane build' or check orvane.json entry/outDir.", shown,
                                   printable(entry)));
    return 1;
  }
  // Normalised before the loopback test, the log and the bind, so that all three use one spelling:
  // 0:0:0:0:0:0:0:1 becomes ::1.
  std::string host = normalised_address(opts->host.value_or(kLoopback));
  if (opts->host && !is_loopback_address(host)) {
    log_warn("Serve", fmt::format("listening on {}: other machines can reach this server (no TLS, no auth); put a proxy "
                                  "in front for the internet",
                                  host));
  }
  log_info("Serve", fmt::format("Serving {}/ at http://{}:{}/ (production-like, no hot reload)", shown,
                                url_host(host), port));
  ServerConfig config;
  config.root = served.string();
  config.debounce_ms = 300;
  config.reload = false;
  config.port = port;
  config.host = host;
  // Clients on other machines or behind a proxy may send a Host that does not name this machine,
  // which the check would answer with 403.
  config.check_host = false;
  return serve_forever(config, nullptr);
}

}  // namespace engine
