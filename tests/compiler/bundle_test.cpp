// The bundle entry's stages after linking, on a real graph with a linker result made by hand:
// the link map from anchors, map output modes, warnings order, files and inputs.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "compiler/bundle.h"
#include "compiler/bundle_detail.h"
#include "compiler/minify.h"
#include "tests/support/run.h"

using namespace compiler;
using testsupport::spit;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

struct Fixture {
  TempDir dir;
  fs::path root = fs::canonical(dir.path);
  ModuleGraph graph;
  Fixture() {
    spit(root / "src/main.js", "import b from './b.js';\nimport './s.css';\nimport('pkg');\nconsole.log(b);\n");
    spit(root / "src/b.js", "export default 'é😀';\n");
    spit(root / "src/s.css", "a{}");
    CompilerOptions o;
    o.root = root.string();
    o.entry = "src/main.js";
    auto g = build_module_graph(o);
    EXPECT_TRUE(g) << compile_error_text(g.error());
    if (g) graph = std::move(*g);
  }
  // Ids: 0 main, 1 b, 2 s.css.
  LinkOutput link(std::string code = "var b_default = 'é😀';\nconsole.log(b_default);\n") const {
    LinkOutput l;
    l.code = std::move(code);
    l.order = {1, 2, 0};
    l.warnings = {{"from the linker", "src/b.js", std::nullopt, std::nullopt, Severity::Warning}};
    return l;
  }
  CompilerOptions options(bool minify, SourceMapMode mode) const {
    CompilerOptions o;
    o.root = root.string();
    o.entry = "src/main.js";
    o.minify = minify;
    o.sourcemap = mode;
    return o;
  }
};

}  // namespace

TEST(BundleFinish, PlainScriptWarningsFilesAndInputs) {
  Fixture f;
  LinkOutput l = f.link();
  const std::string code = l.code;
  f.graph.inputs.push_back("/plugin//extra.yml");
  f.graph.inputs.push_back((f.root / "src" / "" / "b.js").string());  // a doubled "/" is the same path
  auto out = detail::finish_bundle(f.graph, l, f.options(false, SourceMapMode::None));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->js, code);
  EXPECT_FALSE(out->source_map);
  ASSERT_EQ(out->warnings.size(), 2u);
  EXPECT_EQ(out->warnings[0].message, "dynamic import of \"pkg\" is left for the runtime to resolve");
  EXPECT_EQ(out->warnings[1].message, "from the linker");
  EXPECT_TRUE(out->files.empty());
  EXPECT_EQ(out->inputs, (std::vector<std::string>{(f.root / "src/b.js").string(), (f.root / "src/s.css").string(),
                                                   (f.root / "src/main.js").string(), "/plugin//extra.yml"}));

  l.css = "/* src/s.css */\na{}\n";
  out = detail::finish_bundle(f.graph, l, f.options(false, SourceMapMode::None));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->files.size(), 1u);
  EXPECT_EQ(out->files[0].path, "bundle.css");
  EXPECT_EQ(std::string(out->files[0].bytes.begin(), out->files[0].bytes.end()), *l.css);
}

TEST(BundleFinish, LinkMapFromAnchors) {
  Fixture f;
  LinkOutput l = f.link();
  // b.js first, then main; two anchors at one output position keep the first.
  l.anchors = {{0, 1, 0}, {0, 0, 5}, {26, 0, 57}, {23, 1, 15}};
  js::SourceMap map = detail::link_source_map(f.graph, l);
  EXPECT_EQ(map.sources, (std::vector<std::string>{"src/b.js", "src/main.js"}));
  ASSERT_EQ(map.contents.size(), 2u);
  EXPECT_EQ(map.contents[0], f.graph.modules[1].source);
  ASSERT_EQ(map.tokens.size(), 3u);
  auto token = [](std::uint32_t gl, std::uint32_t gc, std::uint32_t s, std::uint32_t sl, std::uint32_t sc) {
    js::MapToken t;
    t.gen_line = gl, t.gen_col = gc, t.has_source = true, t.source = s, t.src_line = sl, t.src_col = sc;
    return t;
  };
  EXPECT_EQ(map.tokens[0], token(0, 0, 0, 0, 0));
  // After é and 😀 the column counts UTF-16 units: 17 + 1 + 2.
  EXPECT_EQ(map.tokens[1], token(0, 20, 0, 0, 15));
  EXPECT_EQ(map.tokens[2], token(1, 0, 1, 3, 0));
}

TEST(BundleFinish, MapOutputModes) {
  Fixture f;
  LinkOutput l = f.link();
  l.anchors = {{0, 1, 0}, {26, 0, 57}};
  const std::string json = js::write_json(detail::link_source_map(f.graph, l));

  auto separate = detail::finish_bundle(f.graph, l, f.options(false, SourceMapMode::Separate));
  ASSERT_TRUE(separate);
  EXPECT_EQ(separate->js, l.code);
  EXPECT_EQ(separate->source_map, json);

  // The comment goes after a line feed of its own, even when the script ends with one.
  auto inline_map = detail::finish_bundle(f.graph, l, f.options(false, SourceMapMode::Inline));
  ASSERT_TRUE(inline_map);
  EXPECT_FALSE(inline_map->source_map);
  EXPECT_EQ(inline_map->js,
            l.code + "\n//# sourceMappingURL=data:application/json;charset=utf-8;base64," + base::base64_encode(json) + "\n");

  // Minified, the map still names the modules, never "bundle.jsx".
  auto minified = detail::finish_bundle(f.graph, l, f.options(true, SourceMapMode::Separate));
  ASSERT_TRUE(minified) << compile_error_text(minified.error());
  ASSERT_TRUE(minified->source_map);
  auto read = js::read_json(*minified->source_map);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sources, (std::vector<std::string>{"src/b.js", "src/main.js"}));
}

// The bundle is an ES module even when it neither imports nor exports anything, so the minifier
// may rename its top-level names (a classic script minified alone keeps them).
TEST(BundleFinish, MinifiedBundleRenamesTopLevelNames) {
  Fixture f;
  const std::string code = "const longName = 1;\nfunction helperFunction(x) { return x + longName; }\n"
                           "console.log(helperFunction(2));\n";
  auto out = detail::finish_bundle(f.graph, f.link(code), f.options(true, SourceMapMode::None));
  ASSERT_TRUE(out) << compile_error_text(out.error());
  EXPECT_EQ(out->js.find("longName"), std::string::npos) << out->js;
  EXPECT_EQ(out->js.find("helperFunction"), std::string::npos) << out->js;
  EXPECT_NE(minify_source(code, "a.js", true)->find("helperFunction"), std::string::npos);
}

TEST(BundleFinish, MinifierErrorsNameTheBundle) {
  Fixture f;
  auto out = detail::finish_bundle(f.graph, f.link("let let = ;\n"), f.options(true, SourceMapMode::None));
  ASSERT_FALSE(out);
  EXPECT_TRUE(compile_error_text(out.error()).starts_with("bundle.jsx:1:")) << compile_error_text(out.error());
}

TEST(CompileBundle, GraphErrorsComeBackUnchanged) {
  TempDir t;
  CompilerOptions o;
  o.root = t.path.string();
  o.entry = "none.js";
  auto out = compile_bundle(o);
  ASSERT_FALSE(out);
  EXPECT_EQ(compile_error_text(out.error()), "none.js: error: entry module not found\n");
}
