// A real browser against engine dev: the embedded client reloads the page after a change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/core/fsutil.h"
#include "tests/server/harness.h"
#include "tests/support/oracle.h"

namespace servertest {
namespace {

// The Node script gets the page URL and the project folder. Success needs three signs: exit code
// 0, exactly OK on its output, and a server log line saying one browser was told to reload.
TEST(OracleBrowser, PageReloadsItselfAfterAChange) {
  fs::path oracle = fs::path(ENGINE_SOURCE_DIR) / "tests/oracle";
  REQUIRE_BROWSER(chromium);
  TempDir project;
  project.write("orvane.json", "{}");
  project.write("index.html", "<html><body><p id=v>one</p></body></html>");
  Server server({"dev", "--port", "0"}, project.path, {"ORVANE_DEV_RELOAD_DEBOUNCE_MS=50"});
  ASSERT_GT(server.port(), 0) << server.log();
  // timeout ends a hung browser run after 120 seconds with a nonzero code, so the test fails
  // instead of blocking the suite.
  auto result = testsupport::run({"/usr/bin/timeout", "120", "node",
                                  std::string(ENGINE_SOURCE_DIR) + "/tests/server/browser_reload.mjs",
                                  "http://localhost:" + std::to_string(server.port()) + "/", project.path.string(),
                                  oracle.string(), chromium->string()},
                                 project.path);
  EXPECT_EQ(result.code, 0) << result.out << result.err << server.log();
  EXPECT_EQ(result.out, "OK\n") << result.err;
  EXPECT_NE(server.log().find("reload sent to 1 browser, "), std::string::npos) << server.log();
}

}  // namespace
}  // namespace servertest
