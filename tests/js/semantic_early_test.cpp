// test262-parser-tests: with the scope-dependent checks on, every early/ file is refused by the
// parser or by semantic analysis, and every pass/ file is still accepted.
#include <gtest/gtest.h>

#include "tests/support/oracle.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "js/parse.h"
#include "js/semantic.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSuite = fs::path(ENGINE_SOURCE_DIR) / "tests/oracle/node_modules/test262-parser-tests";

// Valid ES2025 scripts that the suite of 2019 lists as early errors.
const std::set<std::string> kAccepted = {
    "12a74c60f52a60de.js", "1aff49273f3e3a98.js", "be7329119eaa3d47.js",
    "ec31fa5e521c5df4.js",  // duplicate block functions in sloppy mode
    "0f5f47108da5c34e.js",  // a for-of var redeclaring a simple catch parameter
};

// True when the parser and the checked analysis both accept the file.
bool accepted(const fs::path& file) {
  std::string text = testsupport::slurp(file);
  js::Arena arena;
  js::ParseOptions po;
  po.type.goal = file.filename().string().ends_with(".module.js") ? js::Goal::Module : js::Goal::Script;
  auto parsed = js::parse(arena, text, po);
  if (!parsed.program) return false;
  auto sem = js::analyze(arena, *parsed.program, {true, true});
  return sem.diagnostics().empty();
}

}  // namespace

TEST(OracleTest262Early, EarlyErrorsRefusedPassAccepted) {
  REQUIRE_ORACLE(kSuite);
  size_t early = 0, early_missed = 0, pass = 0, pass_refused = 0;
  std::string report;
  for (const auto& e : fs::directory_iterator(kSuite / "early")) {
    ++early;
    std::string name = e.path().filename().string();
    bool ok = accepted(e.path());
    if (ok != kAccepted.count(name)) {
      ++early_missed;
      if (early_missed <= 15) report += "early/" + name + (ok ? " accepted\n" : " refused\n");
    }
  }
  for (const auto& e : fs::directory_iterator(kSuite / "pass")) {
    ++pass;
    if (!accepted(e.path())) {
      ++pass_refused;
      if (pass_refused <= 15) report += "pass/" + e.path().filename().string() + " refused\n";
    }
  }
  std::printf("test262 early/: %zu files, %zu not as expected; pass/: %zu files, %zu refused\n", early, early_missed,
              pass, pass_refused);
  EXPECT_EQ(early_missed + pass_refused, 0u) << report;
}
