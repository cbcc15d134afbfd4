// `engine build` in dynamic mode on applications under tests/fixtures/bundler/apps/NAME:
//   project/     the application (copied to a temporary folder first)
//   out/         the expected output folder ("dist"), file by file
//   stdout.txt, stderr.txt   the expected log (process id, time, milliseconds and the temporary
//                folder normalised); the exit code is 1 exactly when stderr.txt is not empty
//   run.txt      when present, what node prints running the built script (build.outfile)
// ENGINE_UPDATE_FIXTURES=1 rewrites the expected files from the actual results (review the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "base/json.h"
#include "tests/support/bundle_check.h"
#include "tests/support/engine.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const fs::path kApps = fs::path(FIXTURES_DIR) / "bundler/apps";

bool updating() { return std::getenv("ENGINE_UPDATE_FIXTURES") != nullptr; }

std::string normalize(std::string text, const fs::path& root) {
  text = normalize_log(text);
  static const std::regex done(R"(done in [0-9]+ ms)");
  text = std::regex_replace(text, done, "done in N ms");
  for (size_t at; (at = text.find(root.string())) != std::string::npos;) text.replace(at, root.string().size(), "ROOT");
  return text;
}

void expect_text(const fs::path& file, const std::string& actual) {
  if (updating()) {
    if (actual.empty()) fs::remove(file);
    else spit(file, actual);
    return;
  }
  EXPECT_EQ(actual, fs::exists(file) ? slurp(file) : "") << "differs from " << file;
}

void expect_tree(const fs::path& expected, const fs::path& actual) {
  if (updating()) {
    fs::remove_all(expected);
    if (fs::exists(actual)) copy_tree(actual, expected);
    return;
  }
  auto want = fs::exists(expected) ? read_tree(expected) : std::map<std::string, std::string>{};
  auto got = fs::exists(actual) ? read_tree(actual) : std::map<std::string, std::string>{};
  for (const auto& [path, bytes] : want) {
    auto it = got.find(path);
    if (it == got.end()) ADD_FAILURE() << "missing from the output: " << path;
    else EXPECT_EQ(it->second, bytes) << "output file differs: " << path;
  }
  for (const auto& [path, bytes] : got)
    if (!want.contains(path)) ADD_FAILURE() << "unexpected output file: " << path;
}

class DynamicApp : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(DynamicApp, BuildsTheExpectedOutput) {
  const fs::path app = kApps / GetParam();
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  copy_tree(app / "project", root);
  auto r = run_engine({"build"}, root);
  const std::string err = normalize(r.err, root);
  expect_text(app / "stdout.txt", normalize(r.out, root));
  expect_text(app / "stderr.txt", err);
  expect_tree(app / "out", root / "dist");
  EXPECT_EQ(r.code, err.empty() ? 0 : 1) << r.err;
  if (fs::exists(root / "dist"))
    for (const auto& e : fs::recursive_directory_iterator(root / "dist"))
      if (e.path().extension() == ".js")
        expect_bundle_parses(GetParam() + " (" + fs::relative(e.path(), root / "dist").string() + ")", slurp(e.path()));
  if (fs::exists(app / "run.txt") && run({"node", "--version"}, ".").code == 0) {
    std::string outfile = "bundle.js";
    if (auto config = base::parse_json(slurp(root / "orvane.json")); config && config->contains("build"))
      outfile = (*config)["build"].value("outfile", outfile);
    auto ran = run({"node", (root / "dist" / outfile).string()}, root / "dist");
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.out, slurp(app / "run.txt"));
  }
}

// The URL that the script computes from its own location for an emitted file must name that file
// in the output folder, wherever the script lies (checked on the expected output, which the test
// above compares with the real one).
TEST_P(DynamicApp, EveryAssetUrlNamesAnOutputFile) {
  const fs::path app = kApps / GetParam();
  std::string outfile = "bundle.js";
  if (auto config = base::parse_json(slurp(app / "project/orvane.json")); config && config->contains("build"))
    outfile = (*config)["build"].value("outfile", outfile);
  const fs::path script = app / "out" / outfile;
  if (!fs::exists(script)) GTEST_SKIP() << "the build of this app fails";
  const std::string text = slurp(script);
  static const std::regex url(R"re(new URL\("((?:[^"\\]|\\.)*)",\s*import\.meta\.url\))re");
  int found = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), url); it != std::sregex_iterator(); ++it, ++found) {
    std::string path;  // the literal's text, then percent-decoded
    const std::string literal = (*it)[1];
    for (size_t i = 0; i < literal.size(); ++i) {
      if (literal[i] == '\\' && i + 1 < literal.size()) path += literal[++i];
      else if (literal[i] == '%' && i + 2 < literal.size()) path += static_cast<char>(std::stoi(literal.substr(i + 1, 2), nullptr, 16)), i += 2;
      else path += literal[i];
    }
    const fs::path target = (fs::path(outfile).parent_path() / path).lexically_normal();
    EXPECT_FALSE(target.empty() || *target.begin() == "..") << literal << " leaves the output folder";
    EXPECT_TRUE(fs::is_regular_file(app / "out" / target)) << literal << " from " << outfile << " names no output file";
  }
  if (fs::exists(app / "out/assets")) EXPECT_GT(found, 0) << "no asset URL in " << outfile;
}

INSTANTIATE_TEST_SUITE_P(Apps, DynamicApp, testing::ValuesIn([] {
                           std::vector<std::string> names;
                           for (const auto& e : fs::directory_iterator(kApps)) names.push_back(e.path().filename());
                           std::sort(names.begin(), names.end());
                           return names;
                         }()));
