// The HTTP/1.1 file server behind dev, preview and the plain static server: one listening socket,
// request heads gathered without a thread each, then one thread per connection being answered,
// one request per connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

// What a client can make the server hold.
struct ServerLimits {
  // From the accept to the end of the request head, in total; then the connection is closed unanswered.
  std::chrono::milliseconds head_deadline{std::chrono::seconds(10)};
  // How long a send may wait for the peer to take a byte before the connection is dropped.
  std::chrono::milliseconds send_deadline{std::chrono::seconds(10)};
  // Threads, and so connections being answered at once (an open reload channel is one): with all
  // of them answering, nothing is accepted until one ends, and new connections wait in the listen
  // queue.
  std::size_t max_answering = 512;
  // Connections whose head is still arriving; these hold a descriptor and the bytes received so far.
  std::size_t max_receiving = 8192;
};

// Resolves the root, binds, starts the watcher when needed and accepts for ever. Returns 1 when it
// cannot start.
int serve_forever(const ServerConfig& config, std::shared_ptr<DevState> dev);

// Accepts for ever on a listening socket and answers every connection with the shared context.
[[noreturn]] void accept_forever(int listen_fd, ConnectionContext shared, ServerLimits limits);

// Answers one request whose head has been received; always closes the socket.
void answer_request(ConnectionContext ctx, std::string_view head);

// An address as written in a URL: IPv6 in brackets.
std::string url_host(const std::string& address);

}  // namespace engine
