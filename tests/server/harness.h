// A running engine server for end-to-end tests, and a raw-socket client to talk to it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run.h"

extern char** environ;

namespace servertest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    static int counter = 0;
    path = fs::temp_directory_path() /
           ("engine-server-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void write(const std::string& rel, const std::string& text) const { testsupport::spit(path / rel, text); }
};

// The engine program started with `args` in `cwd`; killed when the object goes away.
class Server {
 public:
  // Runs ENGINE_BIN with `args`, or, with `program_is_first_arg`, the program args[0].
  Server(std::vector<std::string> args, const fs::path& cwd, std::vector<std::string> env = {},
         bool program_is_first_arg = false) {
    static int counter = 0;
    log_ = fs::temp_directory_path() / ("engine-server-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".log");
    std::vector<std::string> argv;
    if (!program_is_first_arg) argv.push_back(ENGINE_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      bool replaced = false;
      for (const auto& add : env)
        if (kv.substr(0, kv.find('=') + 1) == add.substr(0, add.find('=') + 1)) replaced = true;
      if (!replaced && !kv.starts_with("ORVANE_")) envs.push_back(kv);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : envs) ev.push_back(e.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    // Its own process group, so that a shell and what it started can be stopped together.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    int rc = posix_spawn(&pid_, av[0], &fa, &attr, av.data(), ev.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid_ = -1;
  }
  ~Server() {
    stop();
    std::error_code ec;
    fs::remove(log_, ec);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  pid_t pid() const { return pid_; }
  std::string log() const { return testsupport::slurp(log_); }

  // Waits (bounded) until the log matches `pattern`; returns the first capture group or the match.
  std::optional<std::string> wait_for(const std::string& pattern, std::chrono::milliseconds limit = 10s) const {
    std::regex re(pattern);
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      std::smatch m;
      std::string text = log();
      if (std::regex_search(text, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  // The port of the "serving {} at http://localhost:{}" line.
  int port() {
    if (port_ == 0)
      if (auto p = wait_for(R"(serving .* at http://localhost:([0-9]+))")) port_ = std::stoi(*p);
    return port_;
  }
  // Waits for the process to end by itself; its exit code, or none after the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  fs::path log_;
};

inline int connect_to(int port, const char* address = "127.0.0.1") {
  bool v6 = std::strchr(address, ':') != nullptr;
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{15, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int rc;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, address, &a.sin6_addr);
    rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Everything the server sends until it closes (or the receive timeout).
inline std::string read_all(int fd) {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Reads exactly n bytes (or fewer when the peer ends first).
inline std::string read_n(int fd, size_t n) {
  std::string out;
  char buf[4096];
  while (out.size() < n) {
    ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

// One raw request; the whole answer.
inline std::string request(int port, std::string_view request) {
  int fd = connect_to(port);
  if (fd < 0) return "<no connection>";
  send_text(fd, request);
  std::string answer = read_all(fd);
  close(fd);
  return answer;
}

inline std::string get(int port, const std::string& target, const std::string& extra_headers = "") {
  return request(port, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extra_headers + "\r\n");
}

inline std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
inline std::string body_of(const std::string& answer) {
  size_t p = answer.find("\r\n\r\n");
  return p == std::string::npos ? std::string() : answer.substr(p + 4);
}

// Reads the head of a 101 answer up to its blank line.
inline std::string read_head(int fd) {
  std::string out;
  char c;
  while (out.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) out.push_back(c);
  return out;
}

// One request whose answer is read by its Content-Length: for routes that keep the connection
// open until the client closes it.
inline std::string request_until_length(int port, std::string_view req) {
  int fd = connect_to(port);
  if (fd < 0) return "<no connection>";
  send_text(fd, req);
  std::string head = read_head(fd);
  std::smatch m;
  size_t length = 0;
  if (std::regex_search(head, m, std::regex("Content-Length: ([0-9]+)"))) length = std::stoul(m[1]);
  std::string answer = head + read_n(fd, length);
  close(fd);
  return answer;
}

inline int count_fds(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

inline int count_threads(pid_t pid) {
  std::string status = testsupport::slurp("/proc/" + std::to_string(pid) + "/status");
  std::smatch m;
  if (std::regex_search(status, m, std::regex(R"(Threads:\s+([0-9]+))"))) return std::stoi(m[1]);
  return -1;
}

}  // namespace servertest
