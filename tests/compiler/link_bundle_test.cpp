// Whole-bundle fixtures: each folder under fixtures/compiler/link holds the modules of one graph
// (entry main.js) and the expected bundle text, CSS, warnings or errors, checked byte for byte.
// Folders with run.mjs are also run under node against the expected output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "compiler/link.h"
#include "link_graph.h"
#include "tests/support/bundle_check.h"

namespace fs = std::filesystem;
using link_test::read_file;

namespace {

// FIXTURES_DIR has to be defined by the build as a string literal.
fs::path cases_dir() { return fs::path(FIXTURES_DIR) / "compiler" / "link"; }

std::string diagnostics_text(const std::vector<compiler::Diagnostic>& list) {
  std::string out;
  for (const auto& d : list)
    out += d.path.value_or("") + ":" + std::to_string(d.line.value_or(0)) + ":" + std::to_string(d.column.value_or(0)) +
           ": " + d.message + "\n";
  return out;
}

// Sorted because a directory iterator gives no fixed order, and the tests should run in the same
// order everywhere.
std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(cases_dir()))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool have_node() { return std::system("node --version > /dev/null 2>&1") == 0; }

}  // namespace

class LinkFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(LinkFixture, Bundle) {
  const fs::path dir = cases_dir() / GetParam();
  std::vector<link_test::ModuleText> modules;
  // The driver script is no part of the program being linked. The expectation files were already
  // left out by `read_case`.
  for (auto& m : link_test::read_case(dir))
    if (!m.path.starts_with("run")) modules.push_back(std::move(m));
  auto graph = link_test::make_graph(modules);
  auto out = compiler::link_bundle(graph, false);
  // Only files that the current result calls for are written, and the checks below go by which
  // files exist. One left from an earlier kind of result has to be deleted by hand, and
  // expected-run.txt is not written here.
  if (std::getenv("ENGINE_UPDATE_FIXTURES")) {  // rewrite the expectations, to be reviewed in the diff
    if (!out) std::ofstream(dir / "expected-errors.txt", std::ios::binary) << diagnostics_text(out.error());
    else {
      std::ofstream(dir / "expected.js", std::ios::binary) << out->code;
      if (out->css) std::ofstream(dir / "expected.css", std::ios::binary) << *out->css;
      if (!out->warnings.empty())
        std::ofstream(dir / "expected-warnings.txt", std::ios::binary) << diagnostics_text(out->warnings);
    }
  }
  // The presence of this file is what declares that a case must fail to link.
  if (fs::exists(dir / "expected-errors.txt")) {
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(diagnostics_text(out.error()), read_file(dir / "expected-errors.txt"));
    return;
  }
  ASSERT_TRUE(out.has_value()) << diagnostics_text(out.error());
  EXPECT_EQ(out->code, read_file(dir / "expected.js"));
  const bool jsx = std::any_of(modules.begin(), modules.end(),
                               [](const auto& m) { return m.path.ends_with(".ovn") || m.path.ends_with(".jsx"); });
  testsupport::expect_bundle_parses("fixture " + GetParam(), out->code, jsx);
  // A missing expected.css is a claim of its own: the bundle must then have no CSS. Missing
  // warnings likewise mean that none may appear.
  if (fs::exists(dir / "expected.css")) EXPECT_EQ(out->css.value_or("(none)"), read_file(dir / "expected.css"));
  else EXPECT_FALSE(out->css.has_value());
  const auto warnings = fs::exists(dir / "expected-warnings.txt") ? read_file(dir / "expected-warnings.txt") : "";
  EXPECT_EQ(diagnostics_text(out->warnings), warnings);

  if (!fs::exists(dir / "run.mjs")) return;
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  // The process id keeps test processes running at the same time apart. The bundle is written in
  // its own block so that the stream is closed before node reads the file.
  const fs::path tmp = fs::temp_directory_path() / ("engine-link-" + GetParam() + "-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  { std::ofstream(tmp / "bundle.mjs", std::ios::binary) << out->code; }
  fs::copy_file(dir / "run.mjs", tmp / "run.mjs", fs::copy_options::overwrite_existing);
  // Error output goes to the same file, so a stack trace shows up in the comparison and in the
  // failure message.
  const std::string cmd = "cd '" + tmp.string() + "' && node run.mjs > out.txt 2>&1";
  const int rc = std::system(cmd.c_str());
  const std::string got = read_file(tmp / "out.txt");
  // Removed before the expectations are checked, after the output has been read.
  fs::remove_all(tmp);
  EXPECT_EQ(rc, 0) << got;
  EXPECT_EQ(got, read_file(dir / "expected-run.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkFixture, ::testing::ValuesIn(case_names()),
                         [](const auto& info) {
                           // Test names may not contain dashes, so "a-b" becomes "a_b". Two
                           // folders that differ just in that character would clash.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
