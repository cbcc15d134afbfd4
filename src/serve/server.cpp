#include "src/serve/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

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

// How long an idle answering thread waits before it ends (when another one is idle too).
constexpr auto kIdleThreadWait = std::chrono::seconds(2);
// The pause of the accept loop when the system runs out of descriptors or memory.
constexpr auto kShortageBackOff = std::chrono::milliseconds(100);
// Accepts in a row before the loop looks at the connections it already holds.
constexpr int kAcceptBurst = 64;

bool is_resource_shortage(int e) { return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM; }

timeval to_timeval(std::chrono::milliseconds ms) {
  return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

// The threads that answer connections whose head is complete, at most `max` of them. A thread that
// takes a connection while no other one is idle starts one more first, so that the next connection
// finds a thread waiting and the accept loop never starts one itself. A thread that has been idle
// kIdleThreadWait while another one is idle too ends.
class AnswerThreads {
 public:
  using Answer = std::function<void(int fd, std::string head)>;
  AnswerThreads(std::size_t max, Answer answer) : max_(max), answer_(std::move(answer)) {
    threads_ = 1;
    start();
  }

  void submit(int fd, std::string head) {
    std::unique_lock lock(mutex_);
    jobs_.push_back({fd, std::move(head)});
    // Only when every earlier thread start failed; the job is not lost either way.
    bool start_one = threads_ == 0;
    if (start_one) threads_ = 1;
    bool wake = idle_ > 0;
    lock.unlock();
    if (wake) wake_.notify_one();
    if (start_one) start();
  }

 private:
  struct Job {
    int fd;
    std::string head;
  };

  // Starts a thread already counted in threads_, outside the lock so that submit never waits for it.
  void start() {
    try {
      std::thread(&AnswerThreads::run, this).detach();
    } catch (const std::system_error& e) {
      {
        std::lock_guard lock(mutex_);
        --threads_;
      }
      // The running threads take the waiting connections once they are done.
      log_error("Http", fmt::format("cannot start a connection thread: {}", e.code().message()));
    }
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (jobs_.empty()) {
        ++idle_;
        bool woke = wake_.wait_for(lock, kIdleThreadWait, [&] { return !jobs_.empty(); });
        --idle_;
        if (!woke && idle_ > 0) {
          --threads_;
          return;
        }
      }
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      bool start_one = idle_ == 0 && threads_ < max_;
      if (start_one) ++threads_;
      lock.unlock();
      if (start_one) start();
      answer_(job.fd, std::move(job.head));
      lock.lock();
    }
  }

  const std::size_t max_;
  const Answer answer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::size_t idle_ = 0;
  std::size_t threads_ = 0;
};

// The accept loop, on the calling thread: it accepts, gathers every request head without waiting
// on any one connection (a client that sends its head slowly holds a descriptor and its bytes, not
// a thread), closes those whose head is late, and hands each complete head to AnswerThreads.
class Acceptor {
 public:
  Acceptor(int listen_fd, ConnectionContext shared, ServerLimits limits)
      : listen_fd_(listen_fd),
        shared_(std::move(shared)),
        limits_(limits),
        threads_(limits.max_answering, [this](int fd, std::string head) { answer(fd, std::move(head)); }) {}

  [[noreturn]] void run() {
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_fd_ < 0 || wake_fd_ < 0) {
      log_error("Http", fmt::format("cannot wait for connections: {}", errno_text(errno)));
      std::exit(1);
    }
    epoll_event listen_event{EPOLLIN, {.ptr = &listen_fd_}};
    epoll_event wake_event{EPOLLIN, {.ptr = &wake_fd_}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen_event);
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake_event);
    epoll_event events[128];
    for (;;) {
      Clock::time_point now = Clock::now();
      expire(now);
      update_listening(now);
      int n = ::epoll_wait(epoll_fd_, events, std::size(events), timeout_ms(now));
      for (int i = 0; i < n; ++i) {
        void* tag = events[i].data.ptr;
        if (tag == &listen_fd_) {
          accept_ready();
        } else if (tag == &wake_fd_) {
          std::uint64_t count;
          (void)!::read(wake_fd_, &count, sizeof count);
        } else {
          on_readable(static_cast<Receiving*>(tag));
        }
      }
    }
  }

 private:
  struct Receiving {
    int fd;
    std::string head;
    Clock::time_point deadline;
    std::list<Receiving>::iterator self;
  };

  bool has_room() const {
    return answering_.load() < limits_.max_answering && receiving_.size() < limits_.max_receiving;
  }

  // Listens only while there is room; a thread that ends an answer wakes the loop when it waited
  // for room (the flag is raised before the count is looked at again, so no end is missed).
  void update_listening(Clock::time_point now) {
    bool want = now >= resume_at_ && has_room();
    if (!want && answering_.load() >= limits_.max_answering) {
      waiting_for_room_.store(true);
      want = now >= resume_at_ && has_room();
    }
    if (want == listening_) return;
    epoll_event ev{want ? static_cast<std::uint32_t>(EPOLLIN) : 0u, {.ptr = &listen_fd_}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &ev);
    listening_ = want;
  }

  int timeout_ms(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    if (!receiving_.empty()) next = receiving_.front().deadline;
    if (now < resume_at_ && (!next || resume_at_ < *next)) next = resume_at_;
    if (!next) return -1;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
  }

  void accept_ready() {
    for (int i = 0; i < kAcceptBurst && has_room(); ++i) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        int e = errno;
        if (e == EINTR) continue;
        if (e != EAGAIN && e != EWOULDBLOCK) report_accept_error(e);
        return;
      }
      std::string head;
      switch (receive_head_part(fd, head)) {
        case HeadProgress::Complete: hand_over(fd, std::move(head)); break;
        case HeadProgress::Failed: ::close(fd); break;
        case HeadProgress::Pending: watch(fd, std::move(head)); break;
      }
    }
  }

  // Deadlines are the accept time plus one constant, so the list stays in deadline order.
  void watch(int fd, std::string head) {
    auto it = receiving_.insert(receiving_.end(), Receiving{fd, std::move(head), Clock::now() + limits_.head_deadline, {}});
    it->self = it;
    epoll_event ev{EPOLLIN | EPOLLONESHOT, {.ptr = &*it}};
    if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) drop(*it);
  }

  // One event at most per connection is pending (one-shot), and only its own event or its
  // deadline ends a connection, so the pointer is valid here.
  void on_readable(Receiving* r) {
    switch (receive_head_part(r->fd, r->head)) {
      case HeadProgress::Complete: {
        int fd = r->fd;
        std::string head = std::move(r->head);
        receiving_.erase(r->self);
        hand_over(fd, std::move(head));
        return;
      }
      case HeadProgress::Failed: drop(*r); return;
      case HeadProgress::Pending: {
        epoll_event ev{EPOLLIN | EPOLLONESHOT, {.ptr = r}};
        if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, r->fd, &ev) != 0) drop(*r);
        return;
      }
    }
  }

  // Closing the descriptor also takes it out of the epoll set.
  void drop(Receiving& r) {
    ::close(r.fd);
    receiving_.erase(r.self);
  }

  void expire(Clock::time_point now) {
    while (!receiving_.empty() && receiving_.front().deadline <= now) drop(receiving_.front());
  }

  void hand_over(int fd, std::string head) {
    answering_.fetch_add(1);
    threads_.submit(fd, std::move(head));
  }

  // On an answering thread.
  void answer(int fd, std::string head) {
    timeval send_deadline = to_timeval(limits_.send_deadline);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_deadline, sizeof send_deadline);
    ConnectionContext ctx = shared_;
    ctx.fd = fd;
    answer_request(std::move(ctx), head);
    answering_.fetch_sub(1);
    if (waiting_for_room_.exchange(false)) {
      std::uint64_t one = 1;
      (void)!::write(wake_fd_, &one, sizeof one);
    }
  }

  void report_accept_error(int e) {
    Clock::time_point now = Clock::now();
    if (now - last_error_log_ >= kShortageBackOff) {
      last_error_log_ = now;
      log_error("Http", fmt::format("accept error: {}", errno_text(e)));
    }
    // Out of descriptors or memory: give the open connections time to finish instead of spinning.
    if (is_resource_shortage(e)) resume_at_ = now + kShortageBackOff;
  }

  int listen_fd_;  // not const: its address tags its events
  const ConnectionContext shared_;
  const ServerLimits limits_;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  // Touched by the accept loop only.
  std::list<Receiving> receiving_;
  bool listening_ = true;
  Clock::time_point resume_at_{};
  Clock::time_point last_error_log_{};
  // Shared with the answering threads.
  std::atomic<std::size_t> answering_{0};
  std::atomic<bool> waiting_for_room_{false};
  AnswerThreads threads_;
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
  // Lives as long as the process: detached threads keep using it.
  auto* acceptor = new Acceptor(listen_fd, std::move(shared), limits);
  acceptor->run();
}

}  // namespace engine
