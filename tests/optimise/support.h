// Shared helpers of the optimisation tests: scratch folders, the fixture scripts, captured log
// lines and whole-file access.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace optimise_test {

namespace fs = std::filesystem;

// Debug lines are part of what the tests check; the logger reads the level once.
inline const bool kDebugLogging = [] {
  setenv("ORVANE_LOG_LEVEL", "debug", 1);
  return true;
}();

inline fs::path tools_dir() { return fs::path(ENGINE_SOURCE_DIR) / "tests/optimise/tools"; }

class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "optimise-XXXXXX").string();
    path_ = mkdtemp(templ.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& s) const { return path_ / s; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a command line and returns its standard output; status in *status.
inline std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int st = pclose(pipe);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

inline void make_png_fixtures(const fs::path& dir) {
  int st = 0;
  run("python3 " + quoted(tools_dir() / "png_tool.py") + " make " + quoted(dir), &st);
  ASSERT_EQ(st, 0) << "fixture script failed";
}

// "WxH sha256" of the RGBA pixels, decoded by the independent reader.
inline std::string oracle_pixels(const fs::path& png) {
  return run("python3 " + quoted(tools_dir() / "png_tool.py") + " pixels " + quoted(png) + " 2>&1");
}
inline std::string oracle_info(const fs::path& png) {
  return run("python3 " + quoted(tools_dir() / "png_tool.py") + " info " + quoted(png) + " 2>&1");
}

inline void make_font(const fs::path& file, bool dsig = false) {
  int st = 0;
  run("python3 " + quoted(tools_dir() / "font_tool.py") + " make " + quoted(file) + (dsig ? " --dsig" : ""), &st);
  ASSERT_EQ(st, 0) << "font script failed";
}

// The log lines printed while `fn` runs, as "LEVEL message" with the tag and prefix removed
// ("WARN x", "LOG y", "DEBUG z").
template <class Fn>
std::vector<std::string> captured_log(Fn&& fn) {
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    auto tag = line.find(" [Build] ");
    if (tag == std::string::npos) continue;
    auto level_end = line.rfind(' ', tag - 1);
    std::string level = line.substr(level_end + 1, tag - level_end - 1);
    lines.push_back(level + " " + line.substr(tag + 9));
  }
  return lines;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace optimise_test
