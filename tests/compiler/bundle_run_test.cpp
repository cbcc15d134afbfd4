// Bundles run under node: the graph's loaders and the linker together must give a module that
// behaves like the sources, minified or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "compiler/bundle.h"
#include "js/sourcemap.h"
#include "tests/support/bundle_check.h"
#include "tests/support/run.h"

using namespace compiler;
using testsupport::spit;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Any exit code but 0 from the version query counts as no node, and the tests that execute scripts
// then skip instead of failing. The source map test runs nothing in node, so it does not ask.
bool have_node() { return testsupport::run({"node", "--version"}, ".").code == 0; }

// One small project and the output it must give. bundle_and_run reads only the name and the files;
// the caller does the comparison with `want`, so a test that takes its expectation from
// run_sources can leave that field empty.
struct RunCase {
  std::string name;
  std::map<std::string, std::string> files;  // under the project root; the entry is src/main.js
  std::string want;                          // node's standard output
};

// Bundles the project, writes the script as out/bundle.mjs with its files beside it and runs it.
std::string bundle_and_run(const RunCase& c, bool minify) {
  // Sources go to "app" and the build to its sibling "out", so the script runs with nothing beside
  // it but the files that the bundler reported.
  TempDir t;
  // canonical() fails on a path that does not exist, so it is applied to the temporary folder and
  // "app" is appended afterwards.
  const fs::path root = fs::canonical(t.path) / "app";
  for (const auto& [path, text] : c.files) spit(root / path, text);
  CompilerOptions o;
  o.root = root.string();
  o.entry = "src/main.js";
  o.minify = minify;
  auto out = compile_bundle(o);
  // Failures come back as text in place of the output: the caller's comparison then fails and
  // shows the reason.
  if (!out) return "bundle failed: " + compile_error_text(out.error());
  const fs::path dist = fs::canonical(t.path) / "out";
  testsupport::expect_bundle_parses(c.name + (minify ? " (minified)" : ""), out->js);
  // The .mjs extension makes node read the script as an ES module without a package.json in the
  // output folder.
  spit(dist / "bundle.mjs", out->js);
  for (const auto& f : out->files) spit(dist / f.path, std::string(f.bytes.begin(), f.bytes.end()));
  auto r = testsupport::run({"node", (dist / "bundle.mjs").string()}, dist);
  if (r.code != 0) return "node failed: " + r.err + "\n--- bundle ---\n" + out->js;
  return r.out;
}

// What node prints running the unbundled sources as ES modules.
std::string run_sources(const RunCase& c) {
  // Works only for projects that node can load by itself. Cases that import stylesheets, text or
  // images as modules need the bundler's loaders and therefore carry a literal expectation.
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  for (const auto& [path, text] : c.files) spit(root / path, text);
  // Without this type field node would not be told that the .js files are ES modules.
  spit(root / "package.json", "{\"type\":\"module\"}\n");
  auto r = testsupport::run({"node", (root / "src/main.js").string()}, root);
  return r.code == 0 ? r.out : "node failed: " + r.err;
}

}  // namespace

TEST(BundleRun, BehavesLikeTheSources) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  // Three results are less obvious. For a repeated JSON key the last value wins, and "__proto__"
  // must become an ordinary own key, not the prototype, hence "2 __proto__,y true". In the shared
  // module case both spellings of the path name one module: the awaited page counts first and gets
  // 1, then main gets 2; a second copy of the counter would print 1 for main too. The "#" of the
  // image's name must appear as %23 in its URL, or it would start a fragment.
  const RunCase cases[] = {
      {"loaders",
       {{"src/main.js",
         "import data, { ok } from './data.json';\nimport note from './note.txt';\nimport './look.css';\n"
         "import sheet from './sheet.css';\nimport logo from './a#1.svg';\n"
         "console.log(data.default, data['a-b'], ok, data.class);\nconsole.log(JSON.stringify(note));\n"
         "console.log(sheet);\nconsole.log(logo.endsWith('/assets/a%231-84222325.svg'));\n"},
        {"src/data.json", "{\"default\":1,\"a-b\":2,\"ok\":3,\"class\":4}"},
        {"src/note.txt", "line \"one\"\n\ttwo\u2028"},
        {"src/look.css", "a{}"},
        {"src/sheet.css", "b{color:red}"},
        {"src/a#1.svg", ""}},
       "1 2 3 4\n\"line \\\"one\\\"\\n\\ttwo\u2028\"\nb{color:red}\ntrue\n"},
      {"json keys",
       {{"src/main.js",
         "import { a } from './dup.json';\nimport proto from './proto.json';\n"
         "console.log(a, Object.keys(proto).join(), Object.getPrototypeOf(proto) === Object.prototype);\n"},
        {"src/dup.json", "{\"a\":1,\"a\":2}"},
        {"src/proto.json", "{\"__proto__\":{\"x\":1},\"y\":2}"}},
       "2 __proto__,y true\n"},
      {"re-exported stylesheet",
       {{"src/main.js", "import { css } from './mid.js';\nconsole.log(css);\n"},
        {"src/mid.js", "export { default as css } from './x.css';\n"},
        {"src/x.css", ".x{}"}},
       ".x{}\n"},
      {"shared module and lazy import",
       {{"src/main.js",
         "import { count } from './lib/count.js';\nconst page = await import('./page.js');\n"
         "console.log(count(), page.default);\n"},
        {"src/lib/count.js", "let n = 0;\nexport function count() { return ++n; }\n"},
        {"src/page.js", "import { count } from '../src/lib/count.js';\nexport default 'page ' + count();\n"}},
       "2 page 1\n"},
      {"default exports of files whose names are no identifiers",
       {{"src/main.js", "import sq from './x².js';\nimport three from './٣d.js';\nconsole.log(sq, three());\n"},
        {"src/x².js", "export default 4;\n"},
        {"src/٣d.js", "export default function () { return 3; }\n"}},
       "4 3\n"},
      {"bare dynamic import left to the runtime",
       {{"src/main.js", "const fs = await import('node:fs');\nconsole.log(typeof fs.readFileSync);\n"}},
       "function\n"},
  };
  for (const auto& c : cases)
    for (bool minify : {false, true}) EXPECT_EQ(bundle_and_run(c, minify), c.want) << c.name << (minify ? " (minified)" : "");
}

// Writing or deleting through a namespace object throws in module code; bundled, the namespace
// member must stay on the frozen namespace object instead of turning into a plain binding.
TEST(BundleRun, NamespaceWritesFailLikeTheSources) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  // `want` stays empty here because the expectation is what node prints for the sources.
  const RunCase c{
      "namespace writes",
      {{"src/main.js",
        "import * as ns from './lib.js';\n"
        "const attempt = (f) => { try { f(); return 'ok'; } catch (e) { return e.constructor.name; } };\n"
        "const o = { a: 1, b: 2 };\n"
        "console.log([\n"
        "  attempt(() => { ns.x = 1; }), attempt(() => { ns['x'] += 1; }), attempt(() => { (ns.x) = 1; }),\n"
        "  attempt(() => { ns.x++; }), attempt(() => { --ns.y; }), attempt(() => delete ns.x),\n"
        "  attempt(() => delete ns.absent), attempt(() => { ({ a: ns.x } = o); }),\n"
        "  attempt(() => { ({ a: ns.x = 5 } = {}); }), attempt(() => { [ns.y] = [1]; }),\n"
        "  attempt(() => { [(ns.y)] = [1]; }), attempt(() => { [ns.y = 5] = []; }),\n"
        "  attempt(() => { [...ns.y] = [1]; }), attempt(() => { ({ ...ns.w } = o); }),\n"
        "  attempt(() => { for (ns.z of [1]); }), attempt(() => { for (ns['z'] in o); }),\n"
        "  attempt(() => { for (ns.x of []); }),\n"
        "].join(' '));\n"
        "console.log(ns.x, ns['y'], ns.x.toFixed(1), Object.keys(ns).join());\n"},
       {"src/lib.js", "export let x = 0;\nexport let y = 2;\n"}},
      ""};
  // The reference run is itself checked against a literal, so a failed run of the sources cannot
  // pass as the expected behaviour. Of the 17 attempts two give "ok": deleting a name that the
  // module does not export succeeds, and the last loop runs over an empty array, so it never
  // assigns. The final line shows that x and y kept their values.
  const std::string want = run_sources(c);
  EXPECT_EQ(want,
            "TypeError TypeError TypeError TypeError TypeError TypeError ok TypeError TypeError TypeError TypeError "
            "TypeError TypeError TypeError TypeError TypeError ok\n0 2 0.0 x,y\n");
  for (bool minify : {false, true}) EXPECT_EQ(bundle_and_run(c, minify), want) << (minify ? "minified" : "");
}

// Looks up pieces of the minified script in the separate map and checks which module and line they
// lead back to, then builds again with the map inlined.
TEST(BundleMap, MinifiedPositionsPointIntoTheModules) {
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  spit(root / "src/main.js", "import { greet } from './lib/greet.js';\n\nconsole.log(greet('x'));\n");
  spit(root / "src/lib/greet.js", "// greeting\nexport function greet(name) {\n  return 'hello-marker ' + name;\n}\n");
  CompilerOptions o;
  o.root = root.string();
  o.entry = "src/main.js";
  o.minify = true;
  o.sourcemap = SourceMapMode::Separate;
  auto out = compile_bundle(o);
  ASSERT_TRUE(out) << compile_error_text(out.error());
  ASSERT_TRUE(out->source_map);
  auto map = js::read_json(*out->source_map);
  ASSERT_TRUE(map);
  // The dependency comes before the entry that imports it.
  EXPECT_EQ(map->sources, (std::vector<std::string>{"src/lib/greet.js", "src/main.js"}));

  // The original position of the token that starts the run holding a piece of generated text.
  auto origin = [&](std::string_view needle) -> std::optional<std::tuple<std::string, std::uint32_t, std::uint32_t>> {
    const auto at = out->js.find(needle);
    if (at == std::string::npos) return std::nullopt;
    const auto line_start = out->js.rfind('\n', at);
    const std::uint32_t line = static_cast<std::uint32_t>(std::count(out->js.begin(), out->js.begin() + at, '\n'));
    // Counted in bytes, which matches the map's columns as long as the text before the needle on
    // that line is ASCII. With a line feed at offset 10 and the needle at 15 the column is 4.
    const std::uint32_t col = static_cast<std::uint32_t>(line_start == std::string::npos ? at : at - line_start - 1);
    // Keeps the last token that starts at or before the column, which relies on tokens being in
    // generated order. With tokens at columns 0, 8 and 20, column 12 belongs to the one at 8.
    const js::MapToken* best = nullptr;
    for (const auto& tok : map->tokens)
      if (tok.gen_line == line && tok.gen_col <= col) best = &tok;
    if (!best || !best->has_source) return std::nullopt;
    return std::tuple{map->sources[best->source], best->src_line, best->src_col};
  };
  // The source has single quotes; the needle has the double quotes expected in the minified
  // script.
  auto marker = origin("\"hello-marker \"");
  ASSERT_TRUE(marker) << out->js;
  EXPECT_EQ(std::get<0>(*marker), "src/lib/greet.js");
  EXPECT_EQ(std::get<1>(*marker), 2u);  // 0-based: the return line
  // A global's name and its property must survive minification, so this text can still be found.
  auto call = origin("console.log");
  ASSERT_TRUE(call) << out->js;
  EXPECT_EQ(std::get<0>(*call), "src/main.js");
  EXPECT_EQ(std::get<1>(*call), 2u);

  // Inlined, the map travels in a trailing comment on a line of its own, and the separate field
  // stays empty.
  o.sourcemap = SourceMapMode::Inline;
  auto inlined = compile_bundle(o);
  ASSERT_TRUE(inlined);
  EXPECT_FALSE(inlined->source_map);
  EXPECT_TRUE(inlined->js.ends_with("\n")) << inlined->js;
  EXPECT_NE(inlined->js.find("\n//# sourceMappingURL=data:application/json;charset=utf-8;base64,"), std::string::npos);
}
