// Snapshot helpers for the plugin tests: expected outputs live under tests/fixtures/plugins/;
// ENGINE_UPDATE_FIXTURES=1 rewrites them from the current outputs (review the diff).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace plugin_fixtures {

inline std::filesystem::path fixture_path(const std::string& name) {
  return std::filesystem::path(FIXTURES_DIR) / "plugins" / name;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline void expect_matches_fixture(const std::string& actual, const std::string& name) {
  auto path = fixture_path(name);
  if (std::getenv("ENGINE_UPDATE_FIXTURES")) write_file(path, actual);
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing fixture " << path;
  EXPECT_EQ(actual, read_file(path)) << "differs from " << path;
}

// Runs a checker program on `text` written to a temporary file with `extension`; skipped when
// the program is missing outside CI.
inline void expect_tool_accepts(const std::string& command, const std::string& text, const std::string& extension) {
  if (std::system(("command -v " + command.substr(0, command.find(' ')) + " >/dev/null 2>&1").c_str()) != 0) {
    if (std::getenv("CI")) FAIL() << command << " is not installed";
    GTEST_SKIP() << command << " is not installed";
  }
  auto path = std::filesystem::temp_directory_path() /
              ("engine_check_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()) + extension);
  write_file(path, text);
  int status = std::system((command + " '" + path.string() + "' >/dev/null 2>&1").c_str());
  EXPECT_EQ(status, 0) << command << " refused:\n" << text;
  std::filesystem::remove(path);
}

}  // namespace plugin_fixtures
