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

#include "base/file.h"
#include "base/json.h"
#include "src/core/log.h"

extern char** environ;

namespace engine {

std::expected<std::string, std::error_code> read_file_bytes(const fs::path& path) {
  return base::read_regular_file(path);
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

unsigned permission_bits(const fs::path& original) {
  struct stat st{};
  return ::stat(original.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
}

std::expected<void, std::error_code> write_file_atomic(const fs::path& path, std::string_view bytes,
                                                       std::optional<unsigned> mode) {
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(getpid());
  struct stat st{};
  if (!mode && ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode ? 0600 : 0644);
  if (fd < 0) return std::unexpected(last_error());
  // Set after creation so that the umask cannot widen what the original allows, nor narrow it.
  bool ok = !mode || ::fchmod(fd, static_cast<mode_t>(*mode)) == 0;
  auto e = last_error();
  if (ok) ok = write_all(fd, bytes), e = last_error();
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

std::expected<std::vector<fs::directory_entry>, std::error_code> list_folder(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::unexpected(ec);
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(ec);
    entries.push_back(*it);
  }
  if (ec) return std::unexpected(ec);
  return entries;
}

std::error_code remove_tree(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::error_code{} : last_error();
  if (S_ISDIR(st.st_mode)) {
    auto entries = list_folder(path);
    if (!entries) return entries.error();
    for (const auto& e : *entries)
      if (auto ec = remove_tree(e.path())) return ec;
    if (::rmdir(path.c_str()) != 0) return last_error();
  } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return last_error();
  }
  return {};
}

std::error_code copy_file_contents(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return last_error();
  struct stat st{};
  std::error_code refused;
  if (::fstat(in, &st) != 0) refused = last_error();
  else if (!S_ISREG(st.st_mode)) refused = base::not_regular_file_error();
  if (refused) {
    ::close(in);
    return refused;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) {
    auto e = last_error();
    ::close(in);
    return e;
  }
  // Truncated only once it is known not to be the source itself (through a link).
  struct stat os{};
  if (::fstat(out, &os) == 0 && os.st_dev == st.st_dev && os.st_ino == st.st_ino) {
    ::close(in);
    ::close(out);
    return std::make_error_code(std::errc::file_exists);
  }
  std::error_code failed;
  if (::ftruncate(out, 0) != 0 || ::fchmod(out, st.st_mode & 07777) != 0) failed = last_error();
  // copy_file_range first; read and write where the file systems cannot. A short count is not an
  // error by itself: the next call reports why (ENOSPC on a full disk).
  bool ranged = true;
  char buf[65536];
  while (!failed) {
    ssize_t n = 0;
    if (ranged) {
      n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)) {
        ranged = false;
        continue;
      }
    } else {
      n = ::read(in, buf, sizeof buf);
      if (n > 0 && !write_all(out, std::string_view(buf, static_cast<size_t>(n)))) n = -1;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = last_error();
    if (n <= 0) break;
  }
  ::close(in);
  if (::close(out) != 0 && !failed) failed = last_error();
  // Half a file must not ship as if it were whole.
  if (failed) ::unlink(to.c_str());
  return failed;
}

namespace {

using DirKey = std::pair<dev_t, ino_t>;

std::optional<DirKey> folder_key(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DirKey{st.st_dev, st.st_ino};
}

// The folder and every folder above it.
void add_with_ancestors(const fs::path& folder, std::set<DirKey>& keys) {
  std::error_code ec;
  fs::path p = fs::canonical(folder, ec);
  if (ec) return;
  for (;;) {
    if (auto key = folder_key(p)) keys.insert(*key);
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
}

// Every folder below `folder`, links not followed.
void add_below(const fs::path& folder, std::set<DirKey>& keys) {
  auto entries = list_folder(folder);
  if (!entries) return;
  for (const auto& e : *entries) {
    std::error_code ec;
    if (e.is_symlink(ec) || !e.is_directory(ec)) continue;
    if (auto key = folder_key(e.path())) keys.insert(*key);
    add_below(e.path(), keys);
  }
}

struct CopyWalk {
  // Folders the copy must never enter: on the current path, above the source (entering one means
  // copying the source into itself), and the fence with everything above and below it, folders
  // made by this copy included. A link into any of them fails with ELOOP at the link itself, so
  // the result does not depend on the order in which a folder is listed.
  std::set<DirKey> fenced;
  std::set<DirKey> on_path;

  static std::expected<void, CopyError> refuse(const fs::path& path, std::error_code code) {
    return std::unexpected(CopyError{code, path.string() + ": " + code.message()});
  }

  static std::expected<void, CopyError> special_file(const fs::path& path) {
    return std::unexpected(CopyError{std::make_error_code(std::errc::invalid_argument),
                                     path.string() + ": not a regular file or folder"});
  }

  std::expected<void, CopyError> enter(const fs::path& from, const fs::path& to, DirKey key) {
    if (fenced.contains(key) || !on_path.insert(key).second)
      return refuse(from, std::make_error_code(std::errc::too_many_symbolic_link_levels));
    if (::mkdir(to.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(CopyError{last_error(), {}});
    if (auto made = folder_key(to)) fenced.insert(*made);
    else return std::unexpected(CopyError{std::make_error_code(std::errc::not_a_directory), {}});
    // The listing is taken whole and its stream closed before descending, so any depth copies
    // with one folder open at a time.
    auto entries = list_folder(from);
    if (!entries) return std::unexpected(CopyError{entries.error(), {}});
    for (const auto& entry : *entries) {
      const fs::path src = entry.path();
      const fs::path dst = to / src.filename();
      struct stat es{};
      if (::stat(src.c_str(), &es) != 0) return std::unexpected(CopyError{last_error(), {}});
      if (S_ISDIR(es.st_mode)) {
        if (auto r = enter(src, dst, {es.st_dev, es.st_ino}); !r) return r;
      } else if (S_ISREG(es.st_mode)) {
        auto ec = copy_file_contents(src, dst);
        if (ec == base::not_regular_file_error()) return special_file(src);
        if (ec) return std::unexpected(CopyError{ec, {}});
      } else {
        return special_file(src);
      }
    }
    on_path.erase(key);
    return {};
  }
};

}  // namespace

std::expected<void, CopyError> copy_tree(const fs::path& from, const fs::path& to, const fs::path& fence) {
  struct stat st{};
  if (::stat(from.c_str(), &st) != 0) return std::unexpected(CopyError{last_error(), {}});
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(CopyError{ec, {}});
  CopyWalk walk;
  const fs::path& guarded = fence.empty() ? to : fence;
  add_with_ancestors(guarded, walk.fenced);
  add_below(guarded, walk.fenced);
  add_with_ancestors(to, walk.fenced);
  if (fs::path source = fs::canonical(from, ec); !ec) add_with_ancestors(source.parent_path(), walk.fenced);
  return walk.enter(from, to, {st.st_dev, st.st_ino});
}

std::expected<void, std::string> copy_dir_recursive(const fs::path& from, const fs::path& to, const fs::path& fence) {
  auto r = copy_tree(from, to, fence);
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
  auto entries = list_folder(folder);
  if (!entries) return;
  for (const auto& e : *entries) {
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
