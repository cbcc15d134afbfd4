/*
 * Wraps POSIX calls for whole-file reads and writes, file copies, PATH look-ups and child
 * processes, and hands failures back as error codes. The writers and the copy share write_all, and
 * they save errno before a close or unlink can overwrite it. A failed copy or atomic write removes
 * its output. run_process is a thin layer over run_process_exit, which builds the environment and
 * arguments, spawns the child and waits for it.
 */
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

// On false, errno still holds the reason for the caller. An interrupted write is retried here, so
// that reason is not EINTR.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, std::error_code> write_file(const fs::path& path, std::string_view bytes) {
  // A file this write created is removed when the write fails; an existing one (a device such
  // as /dev/full, or a file the user named) is never unlinked.
  bool created = true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0) return std::unexpected(last_error());
  bool ok = write_all(fd, bytes);
  auto e = last_error();
  // close can be the first call to report a failed write, so its result counts, but it does not
  // replace an earlier error.
  if (::close(fd) != 0 && ok) ok = false, e = last_error();
  if (!ok) {
    if (created) ::unlink(path.c_str());
    return std::unexpected(e);
  }
  return {};
}

unsigned permission_bits(const fs::path& original) {
  struct stat st{};
  return ::stat(original.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
}

std::expected<void, std::error_code> write_file_atomic(const fs::path& path, std::string_view bytes,
                                                       std::optional<unsigned> mode) {
  fs::path tmp = path;
  // A sibling in the same folder keeps the rename within one file system, where it replaces the
  // target in one step. The process id keeps the temporary files of separate processes apart.
  tmp += ".tmp-" + std::to_string(getpid());
  struct stat st{};
  if (!mode && ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // When a mode is to be set, the file starts closed to other users, so its bytes are not exposed
  // before fchmod.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode ? 0600 : 0644);
  if (fd < 0) return std::unexpected(last_error());
  // Set after creation so that the umask cannot widen what the original allows, nor narrow it.
  bool ok = !mode || ::fchmod(fd, static_cast<mode_t>(*mode)) == 0;
  auto e = last_error();
  if (ok) ok = write_all(fd, bytes), e = last_error();
  if (::close(fd) != 0 && ok) ok = false, e = last_error();
  // Renamed only after the write and the close succeeded; until then `path` is untouched.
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
  // With neither variable set, the folder is relative to the working folder.
  return fs::path(".orvane");
}

std::error_code copy_file_contents(const fs::path& from, const fs::path& to) {
  return copy_file_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

std::error_code copy_file_at(int from_dir, const char* from, int to_dir, const char* to) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The kind is then checked on
  // the open descriptor, so the file tested is the file read.
  int in = ::openat(from_dir, from, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return last_error();
  struct stat st{};
  std::error_code refused;
  if (::fstat(in, &st) != 0) refused = last_error();
  else if (!S_ISREG(st.st_mode)) refused = base::not_regular_file_error();
  if (refused) {
    ::close(in);
    return refused;
  }
  // No O_TRUNC here: `to` may be another name for the source, and truncating would empty it before
  // the check below.
  int out = ::openat(to_dir, to, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) {
    auto e = last_error();
    ::close(in);
    return e;
  }
  // Truncated only once it is known not to be the source itself (through a link).
  struct stat os{};
  // Device and inode together identify a file, whatever name or link led to it.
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
      // Null offsets make the call use and advance the descriptors' own positions, so if it stops
      // being usable midway, read and write carry on from the same place. Each call asks for at
      // most 1 GiB, and 0 means the end of the source.
      n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)) {
        ranged = false;
        continue;
      }
    } else {
      n = ::read(in, buf, sizeof buf);
      // Sends a failed write through the shared error path below with write_all's errno. Since
      // that is not EINTR, the retry there cannot skip a block already read.
      if (n > 0 && !write_all(out, std::string_view(buf, static_cast<size_t>(n)))) n = -1;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = last_error();
    if (n <= 0) break;
  }
  ::close(in);
  if (::close(out) != 0 && !failed) failed = last_error();
  // Half a file must not ship as if it were whole.
  if (failed) ::unlinkat(to_dir, to, 0);
  return failed;
}

std::optional<fs::path> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty PATH element means the working folder: "/a::/b" tries "/a/name", then "name", then
    // "/b/name".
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
  // Follows the shell's convention: a child killed by signal 9 gives 137.
  return r->signaled ? 128 + r->code : r->code;
}

std::expected<ProcessExit, std::error_code> run_process_exit(const fs::path& program, const std::vector<std::string>& args,
                                                             const ProcessOptions& options) {
  // Pushes out the parent's buffered output first, so that it appears before whatever the child
  // prints.
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    // Inherited variables that extra_env sets again are left out, so the child does not see two
    // values for one name. The "=" in the comparison keeps a key "PATH" from also dropping
    // "PATHEXT=...".
    bool replaced = false;
    for (const auto& [k, v] : options.extra_env)
      if (kv.starts_with(k + "=")) replaced = true;
    if (!replaced) env_store.emplace_back(kv);
  }
  for (const auto& [k, v] : options.extra_env) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers refer into env_store's strings, so the store must be complete by now: a later
  // push_back could move the strings and leave the pointers dangling. argv below follows the same
  // order.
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
  // An ignored signal stays ignored across exec, so a parent that ignores SIGPIPE would otherwise
  // pass that on to the child.
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Takes effect in the child alone and before the program is started, so a relative `program` is
  // resolved from `cwd`.
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&fa, options.cwd->c_str());
  if (options.quiet) {
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));
  int status = 0;
  // A signal handled by the parent can interrupt the wait; leaving then would abandon a running
  // child.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  if (WIFSIGNALED(status)) return ProcessExit{true, WTERMSIG(status), static_cast<bool>(WCOREDUMP(status))};
  return ProcessExit{false, WIFEXITED(status) ? WEXITSTATUS(status) : 1, false};
}

}  // namespace engine
