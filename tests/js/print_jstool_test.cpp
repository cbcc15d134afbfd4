// `jstool print`: output, map file and exit codes as the oracle scripts and benchmarks use them.
#include <gtest/gtest.h>

#include <filesystem>

#include "js/sourcemap.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

fs::path jstool() { return fs::path(ENGINE_BIN).parent_path() / "jstool"; }

// Exit code 0 means printed, 1 a syntax error in the input, and 2 a bad argument or an input that
// is no file.
TEST(PrintJstool, PrintsWritesTheMapAndReportsErrors) {
  ASSERT_TRUE(fs::exists(jstool())) << "build the jstool target";
  fs::path dir = fs::temp_directory_path() / ("engine-jstool-print-" + std::to_string(getpid()));
  fs::create_directories(dir);
  testsupport::spit(dir / "in.jsx", "const a = <b c='d'>{ e }</b>;\nexport default a\n");
  auto ok = testsupport::run({jstool().string(), "print", "--map", (dir / "out.map").string(), "-o",
                              (dir / "out.js").string(), "in.jsx"},
                             dir);
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(testsupport::slurp(dir / "out.js"), "const a=<b c='d'>{e}</b>;export default a");
  auto map = js::read_json(testsupport::slurp(dir / "out.map"));
  ASSERT_TRUE(map);
  // The source is named as on the command line, relative to the run directory, not by its full
  // path.
  EXPECT_EQ(map->sources, std::vector<std::string>{"in.jsx"});
  EXPECT_FALSE(map->tokens.empty());

  auto readable = testsupport::run({jstool().string(), "print", "--readable", "--goal", "script", "-"}, dir);
  EXPECT_EQ(readable.code, 2);  // "-" is no file

  testsupport::spit(dir / "bad.js", "x = 1;\nlet let = 3;\n");
  auto bad = testsupport::run({jstool().string(), "print", "bad.js"}, dir);
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err.rfind("bad.js:2:5: error: ", 0), 0u) << bad.err;
  EXPECT_EQ(bad.out, "");

  // bad.js still has its syntax error, so 2 instead of 1 shows that the unknown goal takes
  // precedence.
  auto usage = testsupport::run({jstool().string(), "print", "--goal", "typescript", "bad.js"}, dir);
  EXPECT_EQ(usage.code, 2);
  fs::remove_all(dir);
}

}  // namespace
