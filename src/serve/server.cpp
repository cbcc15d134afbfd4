#include "src/serve/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "src/core/log.h"
#include "src/serve/http_request.h"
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
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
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

using Clock = std::chrono::steady_clock;

// How long a thread waits for an event before it ends, when enough others are waiting too.
constexpr int kIdleWaitMs = 2000;
// Threads kept waiting for events while others answer: one more is started before the last but
// one leaves, so that some thread always waits while another one starts.
constexpr int kSpareThreads = 2;
// The pause of accepting when the system runs out of descriptors or memory.
constexpr auto kShortageBackOff = std::chrono::milliseconds(100);

// Accepts in a row of connections whose head is not there yet.
constexpr int kAcceptBurst = 64;

constexpr std::uint64_t kListenTag = 1;
constexpr std::uint64_t kTimerTag = 2;

bool is_resource_shortage(int e) { return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM; }

timeval to_timeval(std::chrono::milliseconds ms) {
  return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

// The accept loop. Every thread waits for the next event of one shared epoll set: a connection to
// accept, more bytes of a request head, or the timer of the head deadlines. A connection whose head
// is complete is answered at once by the thread that read it, without handing it to another
// thread; one whose head is still arriving is left in the set and holds a descriptor and its bytes
// so far, not a thread. Threads are started only while fewer than kSpareThreads wait, at most
// `max_answering` in all (the calling thread included): when every thread is answering, nothing is
// accepted until one is done, and new connections wait in the listen queue.
class Acceptor {
 public:
  Acceptor(int listen_fd, ConnectionContext shared, ServerLimits limits)
      : listen_fd_(listen_fd), shared_(std::move(shared)), limits_(limits) {
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (epoll_fd_ < 0 || timer_fd_ < 0) {
      log_error("Http", fmt::format("cannot wait for connections: {}", errno_text(errno)));
      std::exit(1);
    }
    epoll_event listen_event{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
    epoll_event timer_event{EPOLLIN, {.u64 = kTimerTag}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen_event);
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, timer_fd_, &timer_event);
  }

  [[noreturn]] void run_main() {
    for (;;) serve_one(true);
  }

 private:
  struct Receiving {
    int fd;
    std::string head;
    bool busy = false;     // a thread is reading it outside the lock
    bool expired = false;  // its deadline passed meanwhile
  };

  void run_thread() {
    while (serve_one(false)) {
    }
    threads_.fetch_sub(1);
  }

  // One event and what it asks for; false when this (non-main) thread should end.
  bool serve_one(bool main) {
    waiting_.fetch_add(1);
    epoll_event ev;
    int n = ::epoll_wait(epoll_fd_, &ev, 1, main ? -1 : kIdleWaitMs);
    int others = waiting_.fetch_sub(1) - 1;
    if (n == 0) return others < kSpareThreads;
    if (n < 0) return true;
    if (ev.data.u64 == kListenTag) accept_one();
    else if (ev.data.u64 == kTimerTag) expire();
    else on_readable(ev.data.u64);
    return true;
  }

  // The listening socket is one-shot too, so that one waiting thread wakes per connection; it is
  // armed again right after the first accept, so that the next thread can take the next
  // connection meanwhile, and is not woken for the one this thread is taking. Connections whose
  // head is still arriving cost little here, so the thread goes on accepting until it has one to
  // answer.
  void accept_one() {
    if (paused_.load()) return;  // armed again when accepting resumes
    for (int i = 0; i < kAcceptBurst && !paused_.load(); ++i) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      // Seen paused, it is armed by the resume, which comes after.
      if (i == 0 && !paused_.load()) arm_listener();
      if (fd < 0) {
        // Another thread took it, or a connection was reset in the queue.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) report_accept_error(errno);
        return;
      }
      std::string head;
      switch (receive_head_part(fd, head)) {
        case HeadProgress::Complete: return answer(fd, head);
        case HeadProgress::Failed: ::close(fd); break;
        case HeadProgress::Pending: watch(fd, std::move(head)); break;
      }
    }
  }

  void watch(int fd, std::string head) {
    std::unique_lock lock(mutex_);
    std::uint64_t id = next_id_++;
    receiving_.emplace(id, Receiving{fd, std::move(head)});
    // Every deadline is its accept time plus one constant, so the queue stays in order.
    Clock::time_point deadline = Clock::now() + limits_.head_deadline;
    deadlines_.emplace_back(deadline, id);
    arm_timer_locked(deadline);
    update_listening_locked();
    epoll_event ev{EPOLLIN | EPOLLONESHOT, {.u64 = id}};
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) == 0) return;
    forget_locked(id);
    lock.unlock();
    ::close(fd);
  }

  // The event is one-shot: no other thread reads this connection until it is armed again. Arming
  // happens under the lock and only for a listed connection, and a descriptor is closed only after
  // it has left the list, so that a number reused by a new connection never gets an old registration.
  void on_readable(std::uint64_t id) {
    int fd;
    std::string head;
    {
      std::lock_guard lock(mutex_);
      auto it = receiving_.find(id);
      if (it == receiving_.end()) return;
      it->second.busy = true;
      fd = it->second.fd;
      head = std::move(it->second.head);
    }
    HeadProgress progress = receive_head_part(fd, head);
    std::unique_lock lock(mutex_);
    auto it = receiving_.find(id);
    bool keep = progress == HeadProgress::Complete && !it->second.expired;
    if (progress == HeadProgress::Pending && !it->second.expired) {
      it->second.busy = false;
      it->second.head = std::move(head);
      epoll_event ev{EPOLLIN | EPOLLONESHOT, {.u64 = id}};
      if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd, &ev) == 0) return;
    }
    forget_locked(id);
    lock.unlock();
    if (keep) answer(fd, head);
    else ::close(fd);
  }

  // Its entry goes under the lock; the descriptor is closed after it (closing also takes it out of
  // the epoll set), and its number cannot be reused before.
  int forget_locked(std::uint64_t id) {
    auto it = receiving_.find(id);
    int fd = it->second.fd;
    receiving_.erase(it);
    update_listening_locked();
    return fd;
  }

  void expire() {
    std::vector<int> late;
    {
      std::lock_guard lock(mutex_);
      std::uint64_t ticks;
      (void)!::read(timer_fd_, &ticks, sizeof ticks);
      timer_at_.reset();
      Clock::time_point now = Clock::now();
      while (!deadlines_.empty() && deadlines_.front().first <= now) {
        auto it = receiving_.find(deadlines_.front().second);
        deadlines_.pop_front();
        if (it == receiving_.end()) continue;
        if (it->second.busy) it->second.expired = true;
        else late.push_back(forget_locked(it->first));
      }
      if (!deadlines_.empty()) arm_timer_locked(deadlines_.front().first);
      if (now < resume_at_) arm_timer_locked(resume_at_);
      update_listening_locked();
    }
    for (int fd : late) ::close(fd);
  }

  void arm_timer_locked(Clock::time_point at) {
    if (timer_at_ && *timer_at_ <= at) return;
    timer_at_ = at;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    itimerspec when{{0, 0}, {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)}};
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // 0 would disarm
    ::timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &when, nullptr);
  }

  void arm_listener() {
    epoll_event ev{EPOLLIN | EPOLLONESHOT, {.u64 = kListenTag}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &ev);
  }

  // Accepting pauses while the heads in progress are at their bound or after a shortage: the next
  // event of the listening socket is then left unarmed until accepting resumes.
  void update_listening_locked() {
    bool pause = receiving_.size() >= limits_.max_receiving || Clock::now() < resume_at_;
    if (pause == paused_.load()) return;
    paused_.store(pause);
    if (!pause) arm_listener();
  }

  void answer(int fd, std::string_view head) {
    if (waiting_.load() < kSpareThreads) start_thread();
    timeval send_deadline = to_timeval(limits_.send_deadline);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_deadline, sizeof send_deadline);
    ConnectionContext ctx = shared_;
    ctx.fd = fd;
    answer_request(std::move(ctx), head);
  }

  void start_thread() {
    if (threads_.fetch_add(1) >= limits_.max_answering) {
      threads_.fetch_sub(1);
      return;
    }
    try {
      std::thread(&Acceptor::run_thread, this).detach();
    } catch (const std::system_error& e) {
      threads_.fetch_sub(1);
      // The threads already running take the next connections once they are done.
      if (may_log()) log_error("Http", fmt::format("cannot start a connection thread: {}", e.code().message()));
    }
  }

  // Several threads may meet the same shortage at once: the log gets one line per 100 ms.
  bool may_log() {
    auto now = Clock::now().time_since_epoch().count();
    auto last = last_error_log_.load();
    return now - last >= std::chrono::nanoseconds(kShortageBackOff).count() &&
           last_error_log_.compare_exchange_strong(last, now);
  }

  void report_accept_error(int e) {
    if (may_log()) log_error("Http", fmt::format("accept error: {}", errno_text(e)));
    if (!is_resource_shortage(e)) return;
    // Out of descriptors or memory: give the open connections time to finish instead of spinning.
    std::lock_guard lock(mutex_);
    resume_at_ = Clock::now() + kShortageBackOff;
    arm_timer_locked(resume_at_);
    update_listening_locked();
  }

  int listen_fd_;
  const ConnectionContext shared_;
  const ServerLimits limits_;
  int epoll_fd_ = -1;
  int timer_fd_ = -1;
  std::atomic<int> waiting_{0};
  std::atomic<std::size_t> threads_{1};  // the calling thread is one
  std::atomic<long long> last_error_log_{0};
  // Under the lock: the connections whose head is arriving and what decides whether to accept.
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Receiving> receiving_;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> deadlines_;
  std::uint64_t next_id_ = 16;
  std::optional<Clock::time_point> timer_at_;
  Clock::time_point resume_at_{};
  std::atomic<bool> paused_{false};  // written under the lock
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
  accept_forever(listen_fd,
                 ConnectionContext{std::make_shared<const fs::path>(root), reload, dev, bound_host, -1}, ServerLimits{});
}

void accept_forever(int listen_fd, ConnectionContext shared, ServerLimits limits) {
  ::fcntl(listen_fd, F_SETFL, ::fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  // A connection is offered to accept once its first bytes have arrived (or after a second of
  // silence), so that the usual request is whole at the accept and answered by the thread that
  // accepted it.
  int defer_seconds = 1;
  ::setsockopt(listen_fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds, sizeof defer_seconds);
  // Lives as long as the process: detached threads keep using it.
  auto* acceptor = new Acceptor(listen_fd, std::move(shared), limits);
  acceptor->run_main();
}

}  // namespace engine
