#include "src/serve/server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <atomic>
#include <sys/time.h>
#include <cstring>
#include <system_error>
#include <thread>

#include "src/core/log.h"
#include "src/serve/server_watch.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// A listening socket on host:port, or the system's error number.
std::expected<int, int> open_listener(const std::string& host, std::uint16_t port) {
  sockaddr_storage addr{};
  socklen_t len = 0;
  int family = AF_INET;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof *v4;
  } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    family = AF_INET6;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof *v6;
  } else {
    return std::unexpected(EINVAL);
  }
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno);
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 128) != 0) {
    int e = errno;
    ::close(fd);
    return std::unexpected(e);
  }
  return fd;
}

std::uint16_t bound_port(int fd, std::uint16_t fallback) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return fallback;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return fallback;
}

constexpr int kAcceptIdleSeconds = 2;

bool is_resource_shortage(int e) { return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM; }

// The accept loop. Every connection is answered on a thread of its own, with no limit on their
// number, but threads are not started per connection: the thread that accepts a connection
// answers it itself, after making sure that another thread is waiting at the door, and then goes
// back to accepting. Handing each connection to a fresh or parked thread would cost a thread
// start or a cross-processor wake-up per request, more than the request itself. A thread that
// has waited kIdleSeconds with another one also waiting ends.
class Acceptor {
 public:
  Acceptor(int listen_fd, ConnectionContext shared) : listen_fd_(listen_fd), shared_(std::move(shared)) {}

  [[noreturn]] void run_main() {
    for (;;) serve_one(true);
  }

 private:

  void run_worker() {
    while (serve_one(false)) {
    }
  }

  // One accept and its answer; false when this (non-main) thread should end.
  bool serve_one(bool main) {
    waiting_.fetch_add(1);
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    int e = errno;
    int others = waiting_.fetch_sub(1) - 1;
    if (fd < 0) {
      if (e == EINTR) return true;
      if (e == EAGAIN || e == EWOULDBLOCK) return main || others == 0;  // the idle limit
      report_accept_error(e);
      return true;
    }
    if (others == 0) start_worker();
    ConnectionContext ctx = shared_;
    ctx.fd = fd;
    handle_connection(std::move(ctx));
    return true;
  }

  void start_worker() {
    try {
      std::thread(&Acceptor::run_worker, this).detach();
    } catch (const std::system_error& e) {
      // The threads already running keep accepting once they are done.
      if (may_log()) log_error("Http", fmt::format("cannot start a connection thread: {}", e.code().message()));
    }
  }

  // Several threads may meet the same shortage at once: the log gets one line per 100 ms.
  bool may_log() {
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = last_error_log_.load();
    return now - last >= std::chrono::nanoseconds(std::chrono::milliseconds(100)).count() &&
           last_error_log_.compare_exchange_strong(last, now);
  }

  void report_accept_error(int e) {
    if (may_log()) log_error("Http", fmt::format("accept error: {}", errno_text(e)));
    // Out of descriptors or memory: give the open connections time to finish instead of spinning.
    if (is_resource_shortage(e)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  const int listen_fd_;
  const ConnectionContext shared_;
  std::atomic<int> waiting_{0};
  std::atomic<long long> last_error_log_{0};
};

}  // namespace

std::string url_host(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

int serve_forever(const ServerConfig& config, std::shared_ptr<DevState> dev) {
  std::error_code ec;
  fs::path root = fs::canonical(config.root, ec);
  if (!ec && !fs::is_directory(root, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    log_error("Engine", fmt::format("cannot access directory '{}': {}", config.root, ec.message()));
    return 1;
  }
  auto listener = open_listener(config.host, config.port);
  if (!listener) {
    log_error("Listen", fmt::format("failed to bind {}:{}: {}", config.host, config.port, errno_text(listener.error())));
    return 1;
  }
  const int listen_fd = *listener;
  const std::uint16_t port = bound_port(listen_fd, config.port);

  std::shared_ptr<ReloadState> reload;
  if ((dev && has_build_plugins(*dev)) || config.reload) {
    auto state = std::make_shared<ReloadState>();
    state->root = root.string();
    state->clients = std::make_shared<ReloadClients>();
    state->debounce_ms = config.debounce_ms;
    state->enabled = config.reload;
    try {
      std::thread(reload_watch_loop, state->root, state->clients, state->debounce_ms, state->enabled).detach();
    } catch (const std::system_error& e) {
      log_error("Watch", fmt::format("cannot start the file watcher: {}", e.what()));
    }
    if (config.reload) {
      log_info_text("Listen", "dev hot-reload enabled (browser; ORVANE_DEV_RELOAD=0 or --no-reload disables)");
      reload = std::move(state);
    }
  }
  log_info("Listen", fmt::format("serving {} at http://localhost:{}", root.string(), port));

  std::shared_ptr<const std::string> bound_host;
  if (config.check_host) bound_host = std::make_shared<const std::string>(url_host(config.host));
  // Accepting threads wait at most this long, so that idle ones can end.
  timeval idle{kAcceptIdleSeconds, 0};
  ::setsockopt(listen_fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
  // Lives as long as the process: detached threads keep using it.
  auto* acceptor = new Acceptor(listen_fd, ConnectionContext{std::make_shared<const fs::path>(root), reload, dev,
                                                              bound_host, -1});
  acceptor->run_main();
}

}  // namespace engine
