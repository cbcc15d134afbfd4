// Test support for the engine program itself: run ENGINE_BIN, normalise the variable part of log
// lines, and read a folder tree for file-by-file comparison. Builds on tests/support/run.h.
#pragma once

#include <map>
#include <regex>

#include "tests/support/run.h"

namespace testsupport {

inline RunResult run_engine(const std::vector<std::string>& args, const std::filesystem::path& cwd = ".",
                            const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv{ENGINE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, cwd, env);
}

// "[Orvane] 1234  - 12/21/2026, 7:05:09 AM" becomes "[Orvane] PID  - TIME".
inline std::string normalize_log(const std::string& text) {
  static const std::regex prefix(
      R"(\[Orvane\] [0-9]+  - [0-9]{2}/[0-9]{2}/[0-9]{4}, [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M)");
  return std::regex_replace(text, prefix, "[Orvane] PID  - TIME");
}

// Every regular file below `root`, by "/"-separated relative path, with its bytes.
inline std::map<std::string, std::string> read_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it)
    if (it->is_regular_file()) files[std::filesystem::relative(it->path(), root).generic_string()] = slurp(it->path());
  return files;
}

// Copies a folder tree, links copied as links.
inline void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

}  // namespace testsupport
