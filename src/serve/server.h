// The HTTP/1.1 file server behind dev, preview and the plain static server: one listening socket,
// one detached thread per connection, one request per connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "src/serve/dev.h"
#include "src/serve/reload.h"

namespace engine {

struct ServerConfig {
  std::string root;
  std::uint64_t debounce_ms = 300;
  bool reload = false;
  std::uint16_t port = 4173;
  std::string host = "127.0.0.1";  // a literal IPv4 or IPv6 address
  // Answer only requests whose Host names this machine, against DNS rebinding of a loopback server.
  bool check_host = false;
};

// What each connection thread receives.
struct ConnectionContext {
  std::shared_ptr<const std::filesystem::path> root;  // canonical served folder
  std::shared_ptr<ReloadState> reload;               // present when hot reload is on
  std::shared_ptr<DevState> dev;                     // present in dev
  std::shared_ptr<const std::string> bound_host;     // set when Host is checked: the address as in a URL
  int fd = -1;                                       // owned; closed before the thread ends
};

// Resolves the root, binds, starts the watcher when needed and accepts for ever. Returns 1 when it
// cannot start.
int serve_forever(const ServerConfig& config, std::shared_ptr<DevState> dev);

// Reads one request and answers it; always closes the socket.
void handle_connection(ConnectionContext ctx);

// An address as written in a URL: IPv6 in brackets.
std::string url_host(const std::string& address);

}  // namespace engine
