// `engine build` of a small static application with the style plugin configured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "style_test_util.h"
#include "tests/support/engine.h"

namespace {

namespace fs = std::filesystem;
using testsupport::run_engine;
using testsupport::slurp;
using testsupport::spit;

// Gives each test a fresh application on disk and removes it afterwards. The process id and test
// name in the folder name keep tests that run in parallel apart.
class StyleBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    app = fs::temp_directory_path() /
          ("style_build_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of the same name.
    fs::remove_all(app);
    spit(app / "index.html", "<!doctype html>\n<html lang=\"es\">\n<body class=\"p-2 hover:text-red-500\">\n"
                             "<div id=\"app\"></div>\n</body>\n</html>\n");
    spit(app / "src/app.ovn", "export default () => <div class=\"flex md:grid\">x</div>;\n");
    // Without the recursive option fs::copy would leave out subfolders.
    fs::copy(fs::path(FIXTURES_DIR) / "plugins/app/pkg", app / "pkg", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(app); }

  // The options are pasted in as they are, so they must be a valid JSON object. The file is
  // rewritten on each call, which lets a test configure and build twice.
  void configure(const std::string& style_options) {
    spit(app / "orvane.json", "{\"name\": \"style-app\", \"mode\": \"static\", \"plugins\": [\"orvane-style\"],"
                              " \"pluginOptions\": {\"orvane-style\": " + style_options + "}}");
  }
  testsupport::RunResult build() { return run_engine({"build"}, app); }
  fs::path app;
};

TEST_F(StyleBuild, WritesTheMinifiedStylesheet) {
  configure("{\"tokens\": false, \"base\": false}");
  auto r = build();
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(slurp(app / "dist/assets/css/app.css"), style_test::fixture("app.min.css"));
}

TEST_F(StyleBuild, PrettyOutputElsewhereAndLinkCycles) {
  // A link back up the tree, and an empty output name that stands for the default.
  fs::create_directory_symlink("..", app / "src" / "loop");
  configure("{\"minify\": false, \"output\": \"\"}");
  auto r = build();
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto sheet = slurp(app / "dist/assets/css/app.css");
  EXPECT_TRUE(sheet.starts_with("/* Generado por orvane-style")) << sheet.substr(0, 200);
  EXPECT_NE(sheet.find("--leading-none: 1;"), std::string::npos);
  // The colon of md:grid must be escaped in a CSS selector, and the backslash doubled again for
  // C++.
  EXPECT_NE(sheet.find("  .md\\:grid {\n      display: grid;\n    }"), std::string::npos);
  // The second build reuses the folder, and the output path is taken relative to dist.
  configure("{\"output\": \"css/site.css\", \"src\": []}");
  ASSERT_EQ(build().code, 0);
  EXPECT_TRUE(fs::exists(app / "dist/css/site.css"));
}

// Both streams are searched together, so the test does not fix which one carries the message. The
// failed build must also leave no stylesheet behind.
TEST_F(StyleBuild, AMissingIncludeFailsTheBuild) {
  configure("{\"include\": [\"missing.css\"]}");
  auto r = build();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE((r.out + r.err).find("missing.css: No such file or directory"), std::string::npos) << r.out << r.err;
  EXPECT_FALSE(fs::exists(app / "dist/assets/css/app.css"));
}

}  // namespace
