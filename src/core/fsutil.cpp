#include "src/core/fsutil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "base/json.h"
#include "src/core/log.h"

extern char** environ;

namespace engine {

std::expected<std::string, std::error_code> read_file_bytes(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return std::unexpected(std::error_code(e, std::generic_category()));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<std::string, std::error_code> read_text_file(const fs::path& path) {
  auto r = read_file_bytes(path);
  if (r && !base::is_valid_utf8(*r)) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return r;
}

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, std::error_code> write_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_error());
  if (!write_all(fd, bytes)) {
    auto e = last_error();
    ::close(fd);
    return std::unexpected(e);
  }
  if (::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> write_file_atomic(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(getpid());
  mode_t mode = 0644;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(last_error());
  bool ok = write_all(fd, bytes);
  auto e = last_error();
  if (::close(fd) != 0 && ok) ok = false, e = last_error();
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, e = last_error();
  if (!ok) {
    ::unlink(tmp.c_str());
    return std::unexpected(e);
  }
  return {};
}

fs::path orvane_home() {
  if (const char* h = std::getenv("ORVANE_HOME")) return fs::path(h);
  if (const char* home = std::getenv("HOME")) return fs::path(home) / ".orvane";
  return fs::path(".orvane");
}

namespace {

using DirKey = std::pair<dev_t, ino_t>;

std::expected<void, CopyError> copy_rec(const fs::path& from, const fs::path& to, std::set<DirKey>& path_stack) {
  struct stat st{};
  if (::stat(from.c_str(), &st) != 0) return std::unexpected(CopyError{last_error(), {}});
  DirKey key{st.st_dev, st.st_ino};
  // A folder already on the recursion path means a link cycle.
  if (!path_stack.insert(key).second) return std::unexpected(CopyError{std::make_error_code(std::errc::too_many_symbolic_link_levels), {}});
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(CopyError{ec, {}});
  fs::directory_iterator it(from, ec), end;
  if (ec) return std::unexpected(CopyError{ec, {}});
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(CopyError{ec, {}});
    const fs::path src = it->path();
    const fs::path dst = to / src.filename();
    struct stat es{};
    if (::stat(src.c_str(), &es) != 0) return std::unexpected(CopyError{last_error(), {}});
    if (S_ISDIR(es.st_mode)) {
      if (auto r = copy_rec(src, dst, path_stack); !r) return r;
    } else if (S_ISREG(es.st_mode)) {
      fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
      if (ec) return std::unexpected(CopyError{ec, {}});
    } else {
      return std::unexpected(CopyError{std::make_error_code(std::errc::invalid_argument),
                                       src.string() + ": not a regular file or folder"});
    }
  }
  if (ec) return std::unexpected(CopyError{ec, {}});
  path_stack.erase(key);
  return {};
}

}  // namespace

std::expected<void, CopyError> copy_tree(const fs::path& from, const fs::path& to) {
  std::set<DirKey> stack;
  return copy_rec(from, to, stack);
}

std::expected<void, std::string> copy_dir_recursive(const fs::path& from, const fs::path& to) {
  auto r = copy_tree(from, to);
  if (!r) return std::unexpected(r.error().message());
  return {};
}

void strip_vcs_files(const fs::path& folder, const RemoveFn& remove) {
  auto drop = [&](const fs::path& p, bool dir) {
    std::error_code ec;
    if (remove) ec = remove(p, dir);
    else if (dir) fs::remove_all(p, ec);
    else fs::remove(p, ec);
    if (ec) log_warn("Build", fmt::format("{}: {}", p.string(), ec.message()));
  };
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  std::vector<fs::directory_entry> entries;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  for (const auto& e : entries) {
    std::error_code tec;
    // Links are not followed: the build's own copies hold none, and a link named .git or .env is
    // removed as a link, never through its target.
    bool link = e.is_symlink(tec);
    bool is_dir = !link && e.is_directory(tec);
    std::string name = e.path().filename().string();
    if (name == ".git" && (is_dir || link)) {
      drop(e.path(), is_dir);
    } else if (is_dir) {
      strip_vcs_files(e.path(), remove);
    } else if (name == ".gitignore" || name == ".env" || name.starts_with(".env.")) {
      drop(e.path(), false);
    }
  }
}

std::optional<fs::path> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    fs::path candidate = dir.empty() ? fs::path(name) : fs::path(dir) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::expected<int, std::error_code> run_process(const fs::path& program, const std::vector<std::string>& args,
                                                const ProcessOptions& options) {
  auto r = run_process_exit(program, args, options);
  if (!r) return std::unexpected(r.error());
  return r->signaled ? 128 + r->code : r->code;
}

std::expected<ProcessExit, std::error_code> run_process_exit(const fs::path& program, const std::vector<std::string>& args,
                                                             const ProcessOptions& options) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    bool replaced = false;
    for (const auto& [k, v] : options.extra_env)
      if (kv.starts_with(k + "=")) replaced = true;
    if (!replaced) env_store.emplace_back(kv);
  }
  for (const auto& [k, v] : options.extra_env) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_store;
  argv_store.push_back(program.string());
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_store) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&fa, options.cwd->c_str());
  if (options.quiet) {
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  if (WIFSIGNALED(status)) return ProcessExit{true, WTERMSIG(status), static_cast<bool>(WCOREDUMP(status))};
  return ProcessExit{false, WIFEXITED(status) ? WEXITSTATUS(status) : 1, false};
}

}  // namespace engine
