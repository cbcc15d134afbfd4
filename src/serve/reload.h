// Hot reload: the reload settings, the script every served page loads, the WebSocket endpoint it
// connects to, and the broadcast that tells every open tab to reload.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr std::string_view kReloadScriptPath = "/__orvane/dev-reload.js";
inline constexpr std::string_view kReloadEndpointPath = "/__orvane/dev/reload";

struct ReloadSettings {
  std::uint64_t debounce_ms = 300;
  bool enabled = false;
};
// ORVANE_DEV_RELOAD can refuse or request the reload (a refusal always wins);
// ORVANE_DEV_RELOAD_DEBOUNCE_MS sets the debounce.
ReloadSettings reload_settings_from_env(bool refused, bool requested);

// The open reload channels: each entry is a duplicate of a channel's socket and the channel's id,
// by which the channel's own thread removes it when the browser goes away.
struct ReloadClients {
  struct Entry {
    int fd;
    std::uint64_t id;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  std::uint64_t next_id = 1;
};

struct ReloadState {
  std::string root;
  std::shared_ptr<ReloadClients> clients;
  std::uint64_t debounce_ms = 300;
  bool enabled = false;
};

// The browser client served at kReloadScriptPath.
std::string_view reload_client_script();
// The script element placed before the last "</body>", or at the end without one.
std::string inject_reload_script(std::string_view page);

// Discards what the peer still sends (at most 64 KiB, until 10 s of silence), then closes.
void drain_connection(int fd);

// The endpoint: checks Origin, kind, upgrade and key, answers 101, registers the channel and reads
// it until the browser closes; the socket is always closed at the end.
void handle_reload_upgrade(int fd, std::string_view head, std::string_view target, ReloadState& state);

// {"type":"reload","files":[first three],"count":N}
std::string reload_message(const std::vector<std::string>& files);
// Sends one frame to every channel without blocking; channels whose send fails are closed and
// dropped. Returns how many channels are kept.
std::size_t broadcast_frame(ReloadClients& clients, std::string_view frame);

}  // namespace engine
