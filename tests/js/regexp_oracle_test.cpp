// RegExp literal validation against V8 (node): the committed table of cases, and distinct random
// patterns built from the tokens of the v-flag class grammar, must be accepted or refused alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/json.h"
#include "js/parse.h"
#include "tests/support/oracle.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScript = testsupport::kOracleScripts / "regexp_v8.mjs";
const fs::path kTable = fs::path(FIXTURES_DIR) / "js/regexp_cases.tsv";

bool we_accept(const std::string& pattern, const std::string& flags) {
  std::string text = "/" + pattern + "/" + flags + ";";
  js::Arena arena;
  js::ParseOptions options;
  options.type.goal = js::Goal::Module;
  return !js::parse(arena, text, options).stopped_early;
}

// Runs the script with `args` and compares each verdict with ours.
void agree_with_v8(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"node", kScript.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testsupport::run(argv, testsupport::kOracleScripts);
  if (r.code == 127) {
    if (std::getenv("CI")) FAIL() << "node is missing";
    GTEST_SKIP() << "node is missing";
  }
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line, report;
  std::size_t total = 0, v8_accepts = 0, differ = 0;
  while (std::getline(lines, line)) {
    auto case_ = base::JsonValue::parse(line);
    std::string pattern = case_[0], flags = case_[1];
    bool v8 = case_[2];
    ++total;
    v8_accepts += v8;
    if (we_accept(pattern, flags) != v8) {
      if (++differ <= 20) report += "/" + pattern + "/" + flags + (v8 ? " refused, V8 accepts\n" : " accepted, V8 refuses\n");
    }
  }
  std::printf("%zu patterns, %zu accepted by V8, %zu judged otherwise by us\n", total, v8_accepts, differ);
  EXPECT_GT(total, 0u);
  EXPECT_EQ(differ, 0u) << report;
}

}  // namespace

TEST(OracleRegExpV8, TableOfCasesAgrees) { agree_with_v8({"table", kTable.string()}); }

TEST(OracleRegExpV8, RandomSetPatternsAgree) {
  agree_with_v8({"random", "60000", "1", "v"});
  agree_with_v8({"random", "20000", "2", "u"});
  agree_with_v8({"random", "20000", "3", ""});
}
