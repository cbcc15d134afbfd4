// The dynamic branch with a stand-in bundler handed in through BuildSeams: what the build asks
// the bundler for and what it does with the answer.
#include <gtest/gtest.h>

#include "src/build/build.h"
#include "tests/support/engine.h"

using namespace engine;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Outcome of one build together with the options the bundler was called with. asked keeps its
// default values if the build stops before it reaches the bundler.
struct Result {
  int code;
  std::string out, err;
  compiler::CompilerOptions asked;
};

// Runs a build whose bundler returns whatever answer gives, so a test can choose between a bundle
// and an error without any real compilation.
Result build_with(const fs::path& root, std::function<std::expected<plugins::BundleOutput, compiler::CompileError>()> answer) {
  Result r;
  BuildSeams seams;
  // The lambda captures r and answer by reference. That holds because the build calls it before
  // run_build_with returns, while both are still alive.
  seams.compile_bundle = [&](const compiler::CompilerOptions& o) {
    r.asked = o;
    return answer();
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.code = run_build_with(root.string(), {}, seams);
  r.out = normalize_log(testing::internal::GetCapturedStdout());
  r.err = normalize_log(testing::internal::GetCapturedStderr());
  return r;
}

// build is the text of a JSON object and is pasted into the configuration unchanged, so it must be
// valid JSON.
fs::path app(const TempDir& t, const std::string& build) {
  spit(t.path / "orvane.json", R"({"mode":"dynamic","build":)" + build + "}");
  // The page names src/main.ovn twice, in the script tag and in a comment, so a test can tell the
  // rewritten reference from text that minification removes.
  spit(t.path / "index.html",
       "<script type=\"module\" src=\"/src/main.ovn\"></script>\n<!-- loads src/main.ovn -->\n<img src=\"img/a.png\">\n");
  spit(t.path / "img/a.png", "A");
  spit(t.path / "pkg/orvane_bg.wasm", "WASM");
  return fs::canonical(t.path);
}

plugins::BundleOutput bundle(std::string js) {
  plugins::BundleOutput b;
  b.js = std::move(js);
  b.files = {{"assets/logo-1a2b.png", {'P', 'N', 'G'}}, {"bundle.css", {'a', '{', '}'}}};
  // The two warnings have opposite gaps: a file without a position is logged as src/a.js:0:0, and
  // a position without a file is left out, which gives just the message.
  b.warnings = {{"unused import", "src/a.js", std::nullopt, std::nullopt, plugins::Severity::Warning},
                {"no path", std::nullopt, 3, 4, plugins::Severity::Warning}};
  return b;
}

}  // namespace

TEST(DynamicBuild, WritesBundleMapFilesRuntimeAndRewrittenPage) {
  TempDir t;
  // Each option here differs from what the later tests use, so a setting the build failed to pass
  // on would show in r.asked.
  const fs::path root = app(t, R"({"jsEntry":"src/main.ovn","outfile":"js/app.js","sourcemap":true,"minify":false})");
  auto r = build_with(root, [] {
    auto b = bundle("export{};");
    b.source_map = "{\"version\":3}";
    return b;
  });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.asked.root, root.string());
  EXPECT_EQ(r.asked.entry, "src/main.ovn");
  EXPECT_FALSE(r.asked.minify);
  EXPECT_EQ(r.asked.sourcemap, compiler::SourceMapMode::Separate);
  // The folder of outfile relative to dist/: js/app.js gives js.
  EXPECT_EQ(r.asked.script_dir, "js");
  // The comment names the map without its folder, because a browser resolves it from the script's
  // own address, and both files lie in dist/js/.
  EXPECT_EQ(slurp(root / "dist/js/app.js"), "export{};\n//# sourceMappingURL=app.js.map\n");
  EXPECT_EQ(slurp(root / "dist/js/app.js.map"), "{\"version\":3}");
  EXPECT_EQ(slurp(root / "dist/assets/logo-1a2b.png"), "PNG");
  EXPECT_EQ(slurp(root / "dist/bundle.css"), "a{}");
  EXPECT_EQ(slurp(root / "dist/orvane_bg.wasm"), "WASM");
  EXPECT_EQ(slurp(root / "dist/img/a.png"), "A");
  // The source path in the script tag has become the address of the bundle, with a leading slash.
  // The comment and the line feeds are gone.
  EXPECT_EQ(slurp(root / "dist/index.html"), "<script type=\"module\" src=\"/js/app.js\"></script><img src=\"img/a.png\">");
  // The first line appears because the configuration has no engine.rebuildWasm, so the runtime
  // already in pkg/ is used as it is.
  for (const char* line : {"   WARN [Build] engine.rebuildWasm=false: using the engine already compiled at pkg/\n",
                           "    LOG [Build] Bundling src/main.ovn -> dist/js/app.js (orvane compiler, minified)\n",
                           "   WARN [Build] src/a.js:0:0: unused import\n", "   WARN [Build] no path\n",
                           "    LOG [Build] Dynamic build ready: dist/\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST(DynamicBuild, ExistingMapCommentAndNoMapAsked) {
  TempDir t;
  const fs::path root = app(t, R"({"jsEntry":"src/main.ovn","sourcemap":true})");
  auto r = build_with(root, [] {
    // The script already ends with a map comment. The build keeps it and adds no second one, but
    // still writes the map file.
    auto b = bundle("x()\n//# sourceMappingURL=data:x");
    b.source_map = "{}";
    return b;
  });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(root / "dist/bundle.js"), "x()\n//# sourceMappingURL=data:x");
  EXPECT_EQ(slurp(root / "dist/bundle.js.map"), "{}");

  TempDir e;
  const fs::path empty = app(e, R"({"jsEntry":"src/main.ovn","sourcemap":true})");
  r = build_with(empty, [] {
    // With a map, an empty script is accepted: the added comment means that bundle.js is not
    // empty. Without a map the same script is refused, as the Failures test shows.
    auto b = bundle("");
    b.source_map = "{}";
    return b;
  });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(empty / "dist/bundle.js"), "\n//# sourceMappingURL=bundle.js.map\n");

  TempDir u;
  // A map is made for the JSON value true. The string "yes" counts as no request, so the bundler
  // is asked for None, and the script is written without any added line.
  const fs::path other = app(u, R"({"jsEntry":"src/main.ovn","sourcemap":"yes"})");
  r = build_with(other, [] { return bundle("x()"); });
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.asked.sourcemap, compiler::SourceMapMode::None);
  // minify is not set here, so true is its default.
  EXPECT_TRUE(r.asked.minify);
  EXPECT_EQ(slurp(other / "dist/bundle.js"), "x()");
  EXPECT_FALSE(fs::exists(other / "dist/bundle.js.map"));
}

TEST(DynamicBuild, Failures) {
  {
    TempDir t;
    const fs::path root = app(t, R"({"jsEntry":"src/main.ovn"})");
    auto r = build_with(root, [] {
      auto b = bundle("x()");
      // The bad path comes after two good files. Files are written in order, so bundle.css is
      // already in dist/ when the build stops.
      b.files.push_back({"../escape.txt", {}});
      return b;
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR [Build] bundle asset path escapes the output directory: ../escape.txt\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(root / "dist/bundle.css"));  // earlier files stay
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
  }
  {
    TempDir t;
    const fs::path root = app(t, R"({"jsEntry":"src/main.ovn"})");
    auto r = build_with(root, []() -> std::expected<plugins::BundleOutput, compiler::CompileError> {
      // Two diagnostics, one with line and column and one without. The first is logged as
      // src/main.ovn:3:5, the second as b.js alone, with no 0:0 as in the warnings.
      return std::unexpected(compiler::Diagnostics{
          {{"unexpected token", "src/main.ovn", 3, 5, plugins::Severity::Error}, {"second", "b.js", {}, {}, plugins::Severity::Error}}});
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR [Build] src/main.ovn:3:5: error: unexpected token\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR [Build] b.js: error: second\n"), std::string::npos) << r.err;
  }
  {
    TempDir t;
    const fs::path root = app(t, R"({"jsEntry":"src/main.ovn"})");
    // The bundler reports success with an empty script and no map. The build checks the result
    // itself and fails.
    auto r = build_with(root, [] { return bundle(""); });
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR [Build] " + (root / "dist/bundle.js").string() + " is empty\n"), std::string::npos)
        << r.err;
  }
  {
    TempDir t;
    // The page still refers to src/main.ovn, which is not the entry here, so there is nothing to
    // rewrite. That is worth a warning, but the build succeeds.
    const fs::path root = app(t, R"({"jsEntry":"src/other.ovn"})");
    auto r = build_with(root, [] { return bundle("x()"); });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("   WARN [Build] index.html does not reference bundle.js\n"), std::string::npos) << r.out;
  }
}
