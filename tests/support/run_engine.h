// Test helpers: run the engine program with its output captured, normalise log lines, make
// temporary folders and compare trees. Header-only, shared by the end-to-end suites.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, std::string_view text) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "engine-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    path_ = fs::canonical(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; give the owner write access back first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

struct RunOptions {
  std::optional<fs::path> cwd;
  std::vector<std::pair<std::string, std::string>> env;  // set or replaced
  std::vector<std::string> unset_env;
  std::optional<fs::path> stdout_file;  // instead of capturing (for /dev/full)
};

// Runs ENGINE_BIN with `args`; standard output and error are captured through temporary files.
inline RunResult run_engine(const std::vector<std::string>& args, const RunOptions& opts = {}) {
  TempDir io;
  fs::path out = opts.stdout_file.value_or(io / "out"), err = io / "err";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    std::string key = kv.substr(0, kv.find('='));
    bool drop = false;
    for (const auto& [k, v] : opts.env) drop |= k == key;
    for (const auto& k : opts.unset_env) drop |= k == key;
    if (!drop) env.push_back(kv);
  }
  for (const auto& [k, v] : opts.env) env.push_back(k + "=" + v);
  std::vector<std::string> argv_s{ENGINE_BIN};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (opts.cwd) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd->c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  RunResult r;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!opts.stdout_file) r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Replaces the variable part of every log line (process id and time) by "PID" and "TIME".
inline std::string normalize_log(const std::string& text) {
  static const std::regex prefix(R"(\[Orvane\] [0-9]+  - [0-9]{2}/[0-9]{2}/[0-9]{4}, [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M)");
  return std::regex_replace(text, prefix, "[Orvane] PID  - TIME");
}

// Every regular file below `root`, by "/"-separated relative path, with its bytes.
inline std::map<std::string, std::string> read_tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) files[fs::relative(it->path(), root).generic_string()] = slurp(it->path());
  return files;
}

inline void copy_tree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

}  // namespace testsupport
