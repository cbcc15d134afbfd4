// The dynamic example, built by engine build and served by engine preview, in a real browser.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/core/fsutil.h"
#include "tests/server/harness.h"
#include "tests/support/oracle.h"
#include "tests/support/bundle_check.h"
#include "tests/support/engine.h"

namespace servertest {
namespace {

// Copies the dynamic example into a temporary project, builds it there, checks that the bundle
// parses, serves the output with preview and lets a node script drive the browser against it. Each
// step needs the one before, so a failed build or a server without a port ends the test at once.
TEST(OracleBrowser, DynamicExampleRendersAndLoadsItsLazyPanel) {
  fs::path oracle = fs::path(ENGINE_SOURCE_DIR) / "tests/oracle";
  REQUIRE_BROWSER(chromium);
  TempDir project;
  testsupport::copy_tree(fs::path(ENGINE_SOURCE_DIR) / "examples/dynamic", project.path);
  // The copy may bring an old dist along; without this, a build that wrote nothing could still
  // pass on its files.
  fs::remove_all(project.path / "dist");
  auto built = testsupport::run_engine({"build"}, project.path);
  ASSERT_EQ(built.code, 0) << built.out << built.err;
  testsupport::expect_bundle_parses("examples/dynamic", testsupport::slurp(project.path / "dist/bundle.js"));
  Server server({"preview", "--port", "0", "--dir", "dist"}, project.path);
  ASSERT_GT(server.port(), 0) << server.log();
  auto result = testsupport::run({"/usr/bin/timeout", "120", "node",
                                  std::string(ENGINE_SOURCE_DIR) + "/tests/server/browser_example.mjs",
                                  "http://localhost:" + std::to_string(server.port()) + "/", oracle.string(),
                                  chromium->string()},
                                 project.path);
  EXPECT_EQ(result.code, 0) << result.out << result.err << server.log();
  EXPECT_EQ(result.out, "OK\n") << result.err;
}

}  // namespace
}  // namespace servertest
