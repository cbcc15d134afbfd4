// The build with plugins handed in as extra handles: generate outputs written before the mode
// branch, transform_html applied to the entry page before minification, emit outputs after it.
#include <gtest/gtest.h>

#include "src/build/build.h"
#include "tests/support/engine.h"

using namespace engine;
using namespace testsupport;
using plugins::PluginContext;
using plugins::PluginError;
using plugins::PluginOutput;
using plugins::PluginResult;
namespace fs = std::filesystem;

namespace {

// Stands in for a real plugin and returns fixed outputs from each hook. The two constructor
// arguments select the failures used below: an unusual path for the first generated file, or an
// error from transform_html.
class TestPlugin : public plugins::Plugin {
 public:
  explicit TestPlugin(std::string gen_path = "gen.txt", bool fail_html = false)
      : gen_path_(std::move(gen_path)), fail_html_(fail_html) {}
  std::string name() const override { return "test-plugin"; }
  std::vector<std::string> watch_patterns() const override { return {}; }
  PluginResult<std::vector<PluginOutput>> generate(const PluginContext& ctx) const override {
    // An error here would stop the build, so the test that expects exit code 0 also proves that
    // the build hands over a production context.
    if (!ctx.production) return std::unexpected(PluginError{"test-plugin", "expected a production context"});
    // The flag decides where an output lands: gen_path_ with true is written under dist/,
    // src/data.js with false is written into the project itself.
    return std::vector<PluginOutput>{{gen_path_, plugins::to_bytes("generated"), true},
                                     {"src/data.js", plugins::to_bytes("export default 1;\n"), false}};
  }
  PluginResult<std::vector<PluginOutput>> emit(const PluginContext&, const plugins::BundleOutput& b) const override {
    // The brackets keep an empty script visible: with b.js empty the file reads js=[] and is not
    // just blank.
    return std::vector<PluginOutput>{{"emitted.txt", plugins::to_bytes("js=[" + b.js + "]"), true}};
  }
  PluginResult<std::string> transform_html(const PluginContext&, const std::string& page) const override {
    // The blank line and the indent check how a message of several lines is logged: the blank one
    // is dropped, the other keeps its two spaces.
    if (fail_html_) return std::unexpected(PluginError{"test-plugin", "first line\n\n  second line"});
    // Doubled spaces and a final line feed give the minifier something to remove, which shows that
    // it runs after this hook.
    return page + "<footer>  added  </footer>\n";
  }

 private:
  std::string gen_path_;
  bool fail_html_;
};

struct Captured {
  int code;
  std::string out, err;
};

// Runs the build in this process with one plugin and default seams. gtest allows one capture per
// stream at a time, so both are closed again before the function returns.
Captured build(const fs::path& root, plugins::PluginHandle plugin) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = run_build_with(root.string(), {std::move(plugin)}, {});
  std::string out = testing::internal::GetCapturedStdout();
  return {code, out, testing::internal::GetCapturedStderr()};
}

fs::path app(const TempDir& t) {
  spit(t.path / "orvane.json", R"({"mode":"static"})");
  spit(t.path / "index.html", "<p>page</p>\n");
  spit(t.path / "pkg/orvane.js", "new URL('orvane_bg.wasm', import.meta.url)\n");
  spit(t.path / "pkg/orvane_bg.wasm", "");
  return fs::canonical(t.path);
}

}  // namespace

TEST(BuildPlugins, OutputsLandAndThePageIsTransformedBeforeMinification) {
  TempDir t;
  const fs::path root = app(t);
  auto r = build(root, std::make_shared<TestPlugin>());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("LOG [Build] build plugins: test-plugin\n"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(root / "dist/gen.txt"), "generated");
  EXPECT_EQ(slurp(root / "src/data.js"), "export default 1;\n");
  EXPECT_EQ(slurp(root / "dist/emitted.txt"), "js=[]");  // a static build emits with an empty bundle
  // The line feed after the paragraph is gone and the doubled spaces in the footer are single, so
  // the added text went through the minifier as well.
  EXPECT_EQ(slurp(root / "dist/index.html"), "<p>page</p><footer> added </footer>");
}

TEST(BuildPlugins, FailuresStopTheBuild) {
  {
    TempDir t;
    // Taken from dist/, this path would name escape.txt in the project root, which is the file
    // looked for below.
    auto r = build(app(t), std::make_shared<TestPlugin>("../escape.txt"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR [Build] plugin test-plugin: plugin output path escapes the project: ../escape.txt\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(t.path / "escape.txt"));
  }
  {
    TempDir t;
    auto r = build(app(t), std::make_shared<TestPlugin>("gen.txt", true));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR [Build] plugin test-plugin: first line\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR [Build]   second line\n"), std::string::npos) << r.err;
    // Two line feeds mean two log lines: three lines in the message, less the blank one.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  }
}
