// `engine build` run on small applications under tests/fixtures/build/apps/NAME:
//   project/     the application (copied to a temporary folder first)
//   out/         the expected output folder, file by file (absent when none is made)
//   outdir.txt   the output folder's name when it is not "dist"
//   stdout.txt   expected standard output, stderr.txt expected standard error (log lines with
//                their process id, time, elapsed milliseconds and temporary folder normalised)
// The exit code is 1 exactly when stderr.txt is not empty. ENGINE_UPDATE_FIXTURES=1 rewrites the
// expected files from the actual results (review the diff before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "tests/support/engine.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const fs::path kApps = fs::path(FIXTURES_DIR) / "build/apps";

std::string normalize(std::string text, const fs::path& root) {
  text = normalize_log(text);
  static const std::regex done(R"(done in [0-9]+ ms)");
  text = std::regex_replace(text, done, "done in N ms");
  for (size_t at; (at = text.find(root.string())) != std::string::npos;) text.replace(at, root.string().size(), "ROOT");
  return text;
}

bool updating() { return std::getenv("ENGINE_UPDATE_FIXTURES") != nullptr; }

void expect_text(const fs::path& expected_file, const std::string& actual) {
  if (updating()) {
    if (actual.empty()) fs::remove(expected_file);
    else spit(expected_file, actual);
    return;
  }
  std::string want = fs::exists(expected_file) ? slurp(expected_file) : "";
  EXPECT_EQ(actual, want) << "differs from " << expected_file;
}

void expect_tree(const fs::path& expected_dir, const fs::path& actual_dir) {
  if (updating()) {
    fs::remove_all(expected_dir);
    if (fs::exists(actual_dir)) copy_tree(actual_dir, expected_dir);
    return;
  }
  auto want = fs::exists(expected_dir) ? read_tree(expected_dir) : std::map<std::string, std::string>{};
  auto got = fs::exists(actual_dir) ? read_tree(actual_dir) : std::map<std::string, std::string>{};
  for (const auto& [path, bytes] : want) {
    auto it = got.find(path);
    if (it == got.end()) {
      ADD_FAILURE() << "missing from the output: " << path;
      continue;
    }
    EXPECT_EQ(it->second, bytes) << "output file differs: " << path;
  }
  for (const auto& [path, bytes] : got)
    if (!want.contains(path)) ADD_FAILURE() << "unexpected output file: " << path;
}

class BuildApp : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(BuildApp, MatchesExpectedOutputAndLog) {
  const fs::path app = kApps / GetParam();
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  copy_tree(app / "project", root);
  std::string out_dir = "dist";
  if (fs::exists(app / "outdir.txt")) out_dir = slurp(app / "outdir.txt");
  auto r = run_engine({"build"}, root);
  const std::string err = normalize(r.err, root);
  expect_text(app / "stdout.txt", normalize(r.out, root));
  expect_text(app / "stderr.txt", err);
  expect_tree(app / "out", root / out_dir);  // what a failed build leaves is compared too
  EXPECT_EQ(r.code, err.empty() ? 0 : 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Apps, BuildApp, testing::ValuesIn([] {
                           std::vector<std::string> names;
                           for (const auto& e : fs::directory_iterator(kApps)) names.push_back(e.path().filename());
                           std::sort(names.begin(), names.end());
                           return names;
                         }()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(BuildExample, HelloBuildsAndItsRuntimeCarriesTheModule) {
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  copy_tree(fs::path(ENGINE_SOURCE_DIR) / "examples/hello", root);
  fs::remove_all(root / "dist");
  fs::remove(root / "jsconfig.json");
  auto r = run_engine({"build"}, root);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(root / "jsconfig.json"), slurp(fs::path(FIXTURES_DIR) / "build/jsconfig.json"));
  EXPECT_EQ(slurp(root / "jsconfig.json").size(), 263u);
  const std::string runtime = slurp(root / "dist/pkg/orvane.js");
  EXPECT_NE(runtime.find("Uint8Array.from(atob(\"AGFzbQEAAAAB"), std::string::npos);
  EXPECT_EQ(runtime.find("orvane_bg.wasm"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "dist/pkg/orvane_bg.wasm"));
  EXPECT_TRUE(fs::exists(root / "dist/robots.txt"));
  EXPECT_TRUE(fs::exists(root / "dist/orvane.json"));

  // A second build keeps the user's edited jsconfig.json and logs no notice.
  spit(root / "jsconfig.json", "{}\n");
  r = run_engine({"build"}, root);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(root / "jsconfig.json"), "{}\n");
  EXPECT_EQ(r.out.find("jsconfig.json not found"), std::string::npos);
}
