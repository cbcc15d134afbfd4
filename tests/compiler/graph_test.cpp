// The module graph loader on small projects written to a temporary folder: loaders, resolution,
// the messages of every refusal, and the CSS modules that only feed the joined stylesheet.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include "compiler/graph.h"
#include "compiler/graph_detail.h"
#include "tests/support/run.h"

using namespace compiler;
using testsupport::spit;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The root is canonical so that the absolute paths tests build from it compare equal to the ones
// the graph reports. `dir` must stay declared before `root`, whose initialiser reads `dir.path`.
struct Project {
  TempDir dir;
  fs::path root = fs::canonical(dir.path);
  // Writes the file at once and returns the project, so calls chain. Calling it again for the same
  // path replaces the text, which the plugin test uses to change main.js between two builds.
  Project& file(const std::string& rel, const std::string& text) {
    spit(root / rel, text);
    return *this;
  }
  // Sets just the root and the entry. Tests of aliases or plugins fill in those fields afterwards,
  // and the rest keeps its defaults.
  CompilerOptions options(const std::string& entry = "src/main.js") const {
    CompilerOptions o;
    o.root = root.string();
    o.entry = entry;
    return o;
  }
};

// Works on a successful graph too: the fixed text then differs from any expected message, so an
// unexpected success shows up as a readable mismatch.
std::string errors_text(const std::expected<ModuleGraph, CompileError>& g) {
  return g ? std::string("(no error)") : compile_error_text(g.error());
}

// The pointer refers into `g.modules`, so it is good only as long as the graph lives. A path that
// was not loaded gives null.
const ModuleAnalysis* module_named(const ModuleGraph& g, std::string_view display) {
  for (const auto& m : g.modules)
    if (m.display_path == display) return &m;
  return nullptr;
}

// Keeps the order of the analysis, so comparisons against a list check the order as well as the
// names.
std::vector<std::string> export_names(const ModuleAnalysis& m) {
  std::vector<std::string> out;
  for (const auto& e : m.exports) out.push_back(e.exported);
  return out;
}

// A plugin that loads one extension, recording what the graph handed it.
struct FakePlugin : plugins::Plugin {
  std::string id = "fake";
  std::vector<std::string> exts;
  // Chooses the answer of `transform`: a fixed module, an empty optional, or an error.
  enum { Load, Decline, Fail } mode = Load;
  // Mutable because `transform` is const. These fields keep the values of the last call, so a test
  // that builds again has to reset them before it can conclude anything from them.
  mutable plugins::PluginContext seen;
  mutable std::string seen_path, seen_source;
  std::string name() const override { return id; }
  std::vector<std::string> extensions() const override { return exts; }
  plugins::PluginResult<std::optional<plugins::PluginModule>> transform(const plugins::PluginContext& ctx,
                                                                         const std::string& path,
                                                                         const std::string& source) const override {
    // Recorded before `mode` is looked at, so a declined or failed call leaves its traces as well.
    seen = ctx;
    seen_path = path;
    seen_source = source;
    if (mode == Fail) return std::unexpected(plugins::PluginError{id, "cannot read front matter"});
    // Declining is a successful result that holds no module, which the graph must tell apart from
    // the error above.
    if (mode == Decline) return std::optional<plugins::PluginModule>{};
    // The text does not depend on the input. The path beside it is an additional input of the
    // module, expected later in `inputs` of the graph.
    return std::optional<plugins::PluginModule>{plugins::PluginModule{"export default 42;\n", {"/extra/one.yml"}}};
  }
  std::vector<std::string> watch_patterns() const override { return {}; }
};

}  // namespace

TEST(GraphHelpers, StringLiteralAndUrls) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"l1\nl2\r", "\"l1\\nl2\\r\""},
      {"\t\x01\x1f", "\"\\u0009\\u0001\\u001f\""},
      {"it's `x` é \x7f", "\"it's `x` é \x7f\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
  };
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.in), c.want) << c.in;

  for (std::string_view s : {"http://x", "https://x", "//cdn/x.js", "data:text/javascript,1", "blob:abc"})
    EXPECT_TRUE(is_url_specifier(s)) << s;
  for (std::string_view s : {"HTTP://x", "./a.js", "/a.js", "ftp://x", "data"}) EXPECT_FALSE(is_url_specifier(s)) << s;
}

TEST(GraphHelpers, HashNamesAndUrls) {
  // With no bytes to mix in, the hash is the low half of the 64-bit FNV-1a start value. The same
  // eight digits therefore appear in the name of each empty asset in the tests below.
  EXPECT_EQ(detail::fnv1a_low32({}), 0x84222325u);
  const std::uint8_t a[] = {'a'};
  EXPECT_EQ(detail::fnv1a_low32(a), static_cast<std::uint32_t>(0xaf63dc4c8601ec8cull));
  // The extension in the result is the second argument, not the one in the path, so ".PNG" comes
  // out as ".png".
  EXPECT_EQ(detail::asset_name("/p/logo.PNG", "png", {}), "assets/logo-84222325.png");
  // A file called just ".png" has nothing before its extension to use as a name, so "asset" takes
  // that place.
  EXPECT_EQ(detail::asset_name("/p/.png", "png", {}), "assets/asset-84222325.png");
  // Slashes stay as separators, while characters that would end or alter the path of a URL are
  // encoded: "#" becomes %23 and "?" becomes %3F.
  EXPECT_EQ(detail::asset_url_path("assets/a#1?%\\\x01-0.png"), "assets/a%231%3F%25%5C%01-0.png");
  // The script finds the assets at the top of the output folder from its own folder.
  EXPECT_EQ(detail::asset_url("assets/a#1.png", ""), "assets/a%231.png");
  // One "../" is needed for each folder between the script and the output folder.
  EXPECT_EQ(detail::asset_url("assets/a.png", "js"), "../assets/a.png");
  // The "." and the empty segments do not count: "./js//deep/" has two real folders, js and deep,
  // hence two steps up.
  EXPECT_EQ(detail::asset_url("assets/a.png", "./js//deep/"), "../../assets/a.png");
  // What follows the last dot counts, in lower case, so "a.tar.GZ" gives "gz" and not "tar.gz".
  EXPECT_EQ(detail::module_extension("/p/a.tar.GZ"), "gz");
  EXPECT_EQ(detail::module_extension("/p/Makefile"), "");
}

// A top-level key becomes a named export when it can be declared as a variable. "a-b" is no
// identifier, "class" and "default" are reserved, and "__json" would redeclare the variable that
// holds the data. Arrays and numbers have a default export alone.
TEST(GraphJson, ModuleTexts) {
  // `want` is the whole module text. Normally the JSON is pasted in as a literal, without the
  // blanks around it. A "__proto__" key, even a nested one, switches to JSON.parse, because in an
  // object literal that key sets the prototype instead of making a property.
  struct Case {
    std::string json, want;
  } cases[] = {
      {" {\"default\":1,\"a-b\":2,\"ok\":3,\"class\":4} \n",
       "var __json = {\"default\":1,\"a-b\":2,\"ok\":3,\"class\":4};\nexport default __json;\n"
       "export var ok = __json[\"ok\"];\n"},
      {"[1,2]", "var __json = [1,2];\nexport default __json;\n"},
      {"7", "var __json = 7;\nexport default __json;\n"},
      // A repeated key is exported once; a non-ASCII identifier key is one too, "x²" is not.
      {"{\"a\":1,\"a\":2,\"ñ\":3,\"x²\":4,\"__json\":5,\"$_\":6}",
       "var __json = {\"a\":1,\"a\":2,\"ñ\":3,\"x²\":4,\"__json\":5,\"$_\":6};\nexport default __json;\n"
       "export var a = __json[\"a\"];\nexport var ñ = __json[\"ñ\"];\nexport var $_ = __json[\"$_\"];\n"},
      {"{\"o\":{\"__proto__\":{\"x\":1}}}",
       "var __json = JSON.parse(\"{\\\"o\\\":{\\\"__proto__\\\":{\\\"x\\\":1}}}\");\nexport default __json;\n"
       "export var o = __json[\"o\"];\n"},
  };
  for (const auto& c : cases) {
    auto text = detail::json_module_text(c.json, "data.json");
    ASSERT_TRUE(text) << c.json;
    EXPECT_EQ(*text, c.want) << c.json;
  }

  // The stray brace is on the second line after two blanks, the key in quotes, a colon and a
  // blank: 2 + 3 + 1 + 1 = 7 characters, so column 8.
  auto bad = detail::json_module_text("{\n  \"a\": }", "data.json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().path, "data.json");
  EXPECT_EQ(bad.error().line, 2u);
  EXPECT_EQ(bad.error().column, 8u);
  // The words between prefix and position are not pinned down, so the test does not depend on how
  // the JSON error itself is phrased.
  EXPECT_TRUE(bad.error().message.starts_with("invalid JSON: ")) << bad.error().message;
  EXPECT_TRUE(bad.error().message.ends_with(" at line 2 column 8")) << bad.error().message;
}

// main.js queues a.js and sub/b.js, and b.js then asks for a.js twice under different spellings.
// From src/sub, "../../src//a.js" normalises to src/a.js, so no fourth module appears.
TEST(Graph, LoadsEachFileOnceBreadthFirst) {
  Project p;
  p.file("src/main.js", "import a from './a.js';\nimport b from './sub/b.js';\nexport default a + b;\n")
      .file("src/a.js", "export default 1;\n")
      .file("src/sub/b.js", "import a from '../a.js';\nimport again from '../../src//a.js';\nexport default a + again;\n");
  auto g = build_module_graph(p.options());
  ASSERT_TRUE(g) << errors_text(g);
  ASSERT_EQ(g->modules.size(), 3u);
  EXPECT_EQ(g->entry, 0u);
  EXPECT_EQ(g->modules[0].display_path, "src/main.js");
  EXPECT_EQ(g->modules[1].display_path, "src/a.js");
  EXPECT_EQ(g->modules[2].display_path, "src/sub/b.js");
  // `resolutions` runs parallel to `modules`, with one entry for each import record. Both imports
  // of b.js must lead to module 1, the a.js already loaded for main.js.
  ASSERT_EQ(g->resolutions[2].size(), 2u);
  for (const auto& r : g->resolutions[2]) {
    EXPECT_EQ(r.kind, Resolution::Kind::Module);
    EXPECT_EQ(r.module, 1u);
  }
  // Inputs are absolute paths in loading order, whereas display paths are relative to the root.
  EXPECT_EQ(g->inputs, (std::vector<std::string>{(p.root / "src/main.js").string(), (p.root / "src/a.js").string(),
                                                 (p.root / "src/sub/b.js").string()}));
  EXPECT_TRUE(g->warnings.empty());
}

// One import for each kind of built-in loader used here, with some files imported twice to show
// that they still make a single module.
TEST(Graph, LoadersByExtension) {
  Project p;
  p.file("src/main.js",
         "import data from './data.json';\nimport { ok } from './data.json';\nimport note from './note.txt';\n"
         "import logo from './logo.PNG';\nimport again from './sub/../logo.PNG';\nimport empty from './empty.woff2';\n"
         "console.log(data, ok, note, logo, again, empty);\n")
      .file("src/data.json", "{\"default\":1,\"a-b\":2,\"ok\":3,\"class\":4}")
      .file("src/note.txt", "say \"hi\"\n")
      .file("src/logo.PNG", "PNGDATA")
      .file("src/empty.woff2", "");
  // One specifier passes through src/sub, so the folder is created to keep that path valid when
  // the file system walks it too.
  fs::create_directories(p.root / "src/sub");
  auto g = build_module_graph(p.options());
  ASSERT_TRUE(g) << errors_text(g);
  const ModuleAnalysis* json = module_named(*g, "src/data.json");
  ASSERT_TRUE(json);
  // The "default" here is the whole JSON object. The key of that name in the data gets no export
  // of its own.
  EXPECT_EQ(export_names(*json), (std::vector<std::string>{"default", "ok"}));
  EXPECT_EQ(module_named(*g, "src/note.txt")->source, "export default \"say \\\"hi\\\"\\n\";\n");

  // Two assets for three asset imports, because "./sub/../logo.PNG" is the same file as
  // "./logo.PNG".
  ASSERT_EQ(g->assets.size(), 2u);
  const std::uint8_t png[] = {'P', 'N', 'G', 'D', 'A', 'T', 'A'};
  const std::string png_name = fmt::format("assets/logo-{:08x}.png", detail::fnv1a_low32(png));
  EXPECT_EQ(g->assets[0].path, png_name);
  EXPECT_EQ(std::string(g->assets[0].bytes.begin(), g->assets[0].bytes.end()), "PNGDATA");
  EXPECT_EQ(g->assets[1].path, "assets/empty-84222325.woff2");
  // The module of an asset holds just its URL, computed from the place of the running script. The
  // display path keeps the upper-case extension, the output name does not.
  EXPECT_EQ(module_named(*g, "src/logo.PNG")->source,
            "export default new URL(\"" + png_name + "\", import.meta.url).href;\n");
}

// The "#" stays in the name of the written file but is encoded in the URL, where it would
// otherwise start a fragment and cut the path off.
TEST(Graph, AssetUrlIsPercentEncoded) {
  Project p;
  p.file("src/main.js", "import u from './a#1.png';\nconsole.log(u);\n").file("src/a#1.png", "");
  auto g = build_module_graph(p.options());
  ASSERT_TRUE(g) << errors_text(g);
  EXPECT_EQ(g->assets.at(0).path, "assets/a#1-84222325.png");
  EXPECT_EQ(g->modules.at(1).source, "export default new URL(\"assets/a%231-84222325.png\", import.meta.url).href;\n");
}

// effect.css is imported without a binding and so needs no JavaScript. bound.css and re.css give
// their text as a default export, re.css although main.js reaches it only through the re-export in
// mid.js.
TEST(Graph, CssModulesBoundOrEmptied) {
  Project p;
  p.file("src/main.js",
         "import './effect.css';\nimport text from './bound.css';\nimport { css } from './mid.js';\n"
         "console.log(text, css);\n")
      .file("src/mid.js", "export { default as css } from './re.css';\n")
      .file("src/effect.css", "a{color:red}")
      .file("src/bound.css", "b{}")
      .file("src/re.css", "c{}");
  auto g = build_module_graph(p.options());
  ASSERT_TRUE(g) << errors_text(g);
  // The stylesheet map holds the three files alike, whether or not their text is also exported to
  // JavaScript.
  ASSERT_EQ(g->css.size(), 3u);
  const ModuleAnalysis* effect = module_named(*g, "src/effect.css");
  // Emptied in source and in analysis together, so that no statement or binding is left over that
  // refers to text no longer there.
  EXPECT_EQ(effect->source, "");
  EXPECT_TRUE(effect->statements.empty() && effect->exports.empty() && effect->bindings.empty());
  EXPECT_EQ(module_named(*g, "src/bound.css")->source, "export default \"b{}\";\n");
  EXPECT_EQ(module_named(*g, "src/re.css")->source, "export default \"c{}\";\n");
  EXPECT_EQ(export_names(*module_named(*g, "src/re.css")), std::vector<std::string>{"default"});
  // The map is keyed by module index, so the path has to be looked up in `modules`.
  for (const auto& [id, text] : g->css)
    if (g->modules[id].display_path == "src/effect.css") {
      EXPECT_EQ(text, "a{color:red}");
    }
}

// Positions in the messages count from 1 and point at the opening quote of the specifier: in
// "import fs from 'node:fs'" that is column 16.
TEST(Graph, ResolutionRulesAndMessages) {
  struct Case {
    std::string name, source;
    // Tried in list order, and the first matching prefix decides: when its target lacks the file,
    // a later alias with the same prefix is not tried. An empty prefix does not match, and a
    // target may be absolute or relative to the root.
    std::vector<ImportAlias> aliases;
    // Two more markers exist: "OUTSIDE" stands for a message that contains the temporary root, and
    // text after "PREFIX " has to match just the start of the errors.
    std::string want;  // the error display, or "" for success
  } cases[] = {
      {"node static", "import fs from 'node:fs';\n", {},
       "src/main.js:1:16: error: cannot import Node.js built-in \"node:fs\": the browser has no such module\n"},
      {"bare static", "\n  import x from 'some-package';\n", {},
       "src/main.js:2:17: error: cannot resolve \"some-package\": bare specifiers are not supported because Orvane "
       "projects have no node_modules. Vendor the file and import it by path (for example "
       "\"/vendor/some-package/index.js\") or import it from a URL\n"},
      {"missing dynamic", "import('./missing.js');\n", {},
       "src/main.js:1:8: error: cannot find \"./missing.js\" (looked for src/missing.js)\n"},
      {"directory", "import './dir';\n", {},
       "src/main.js:1:8: error: \"./dir\" is a directory (src/dir): Orvane does not resolve index files, import "
       "the file by its full name\n"},
      {"outside", "import '../../x.js';\n", {}, "OUTSIDE"},
      {"root absolute", "import '/src/dir/u.js';\n", {}, ""},
      {"alias", "import '~/u.js';\n", {{"~/", "src/dir"}, {"~/", "nowhere"}}, ""},
      {"earlier alias wins", "import '~/u.js';\n", {{"~/", "nowhere"}, {"~/", "src/dir"}},
       "src/main.js:1:8: error: cannot find \"~/u.js\" (looked for nowhere/u.js)\n"},
      {"empty prefix skipped", "import '~/u.js';\n", {{"", "nowhere"}, {"~/", "/ABS/src/dir"}}, ""},
      {"url", "import 'https://e.x/m.js';\nimport('//cdn/x.js');\n", {}, ""},
      {"no warning under an empty alias prefix", "import('some-package');\n", {{"", "x"}},
       "PREFIX src/main.js:1:8: error: cannot resolve \"some-package\": bare specifiers"},
  };
  for (auto& c : cases) {
    Project p;
    p.file("src/main.js", c.source).file("src/dir/u.js", "export {};\n");
    CompilerOptions o = p.options();
    // The root is not known until the project exists, so "/ABS" marks its place. Dropping those
    // four characters turns "/ABS/src/dir" into the root followed by "/src/dir".
    for (auto& a : c.aliases)
      if (a.target.starts_with("/ABS")) a.target = p.root.string() + a.target.substr(4);
    o.aliases = c.aliases;
    auto g = build_module_graph(o);
    std::string want = c.want;
    if (want == "OUTSIDE")
      want = "src/main.js:1:8: error: \"../../x.js\" resolves outside the project root (" + p.root.string() +
             "): imports may not leave the folder with orvane.json\n";
    if (want.starts_with("PREFIX ")) {
      // Seven characters are the marker "PREFIX " with its blank.
      EXPECT_TRUE(errors_text(g).starts_with(want.substr(7))) << c.name << ": " << errors_text(g);
    } else if (want.empty()) {
      EXPECT_TRUE(g) << c.name << ": " << errors_text(g);
    } else {
      EXPECT_EQ(errors_text(g), want) << c.name;
    }
  }
}

// The same specifiers in static imports are errors. A dynamic import becomes external instead and
// keeps its specifier as written, so the build succeeds with one warning for each.
TEST(Graph, BareDynamicImportsStayExternalWithWarning) {
  Project p;
  p.file("src/main.js", "import('node:fs');\nimport('some-package');\n");
  auto g = build_module_graph(p.options());
  ASSERT_TRUE(g) << errors_text(g);
  ASSERT_EQ(g->resolutions[0].size(), 2u);
  EXPECT_EQ(g->resolutions[0][0].kind, Resolution::Kind::External);
  EXPECT_EQ(g->resolutions[0][0].specifier, "node:fs");
  EXPECT_EQ(g->resolutions[0][1].specifier, "some-package");
  ASSERT_EQ(g->warnings.size(), 2u);
  // Wrapping the warnings in `Diagnostics` lets them be printed by the function that prints
  // errors.
  EXPECT_EQ(compile_error_text(Diagnostics{g->warnings}),
            "src/main.js: warning: dynamic import of \"node:fs\" is left for the runtime to resolve\n"
            "src/main.js: warning: dynamic import of \"some-package\" is left for the runtime to resolve\n");
}

// The refusal of "pkg" comes first although it is the last import of main.js: it belongs to the
// entry, and the other errors arise when the imported files are loaded in turn.
TEST(Graph, ErrorsOfAllModulesTogetherInLoadingOrder) {
  Project p;
  p.file("src/main.js",
         "import './a.cjs';\nimport './b.ts';\nimport './c.yaml';\nimport './d.js';\nimport './e.json';\n"
         "import 'pkg';\n")
      .file("src/a.cjs", "module.exports = 1;")
      .file("src/b.ts", "let x: number = 1;")
      .file("src/c.yaml", "a: 1")
      .file("src/d.js", "let = ;\n")
      .file("src/e.json", "{]");
  auto g = build_module_graph(p.options());
  ASSERT_FALSE(g);
  const std::string text = errors_text(g);
  // Entries that end in a newline are complete messages. The others stop where the wording comes
  // from a parser or is checked in full by another test.
  const std::string lines[] = {
      "src/main.js:6:8: error: cannot resolve \"pkg\"",
      "src/a.cjs: error: CommonJS (.cjs) modules are not supported: Orvane bundles ES modules only\n",
      "src/b.ts: error: TypeScript is not supported by the Orvane compiler\n",
      "src/c.yaml: error: no loader for \".yaml\" files: known types are .ovn, .js, .mjs, .json, .css, .txt, images, "
      "fonts and the types of the enabled build plugins\n",
      "src/d.js:1:",
      "src/e.json:1:2: error: invalid JSON: ",
  };
  // Each search starts at the previous match, so a line that appears too early counts as missing.
  // After a miss `at` stays put, and the remaining lines are still checked.
  size_t at = 0;
  for (const auto& line : lines) {
    auto found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << text;
    if (found != std::string::npos) at = found;
  }
}

TEST(Graph, SetUpRefusals) {
  Project p;
  p.file("src/main.js", "export {};\n").file("outside.js", "");
  CompilerOptions o = p.options();
  // The root exists here but is a file, which is refused like a missing folder would be.
  o.root = (p.root / "src/main.js").string();
  EXPECT_EQ(errors_text(build_module_graph(o)), "error: project root " + o.root + " is not a directory\n");
  o = p.options("../outside.js");
  EXPECT_EQ(errors_text(build_module_graph(o)), "../outside.js: error: the entry module must be inside the project root\n");
  o = p.options("src/none.js");
  EXPECT_EQ(errors_text(build_module_graph(o)), "src/none.js: error: entry module not found\n");
  // A folder exists at this path, yet it gets the same message as a missing file, since an entry
  // has to be a file.
  o = p.options("src");
  EXPECT_EQ(errors_text(build_module_graph(o)), "src: error: entry module not found\n");
  // An absolute entry with a "." segment is accepted as long as it lies inside the root.
  o = p.options((p.root / "src/./main.js").string());
  EXPECT_TRUE(build_module_graph(o));
}

// The two bytes are not valid UTF-8, so the text file cannot be read as text. That is an `Io`
// error, which replaces the list of diagnostics: the unresolved "pkg" in main.js is not reported
// beside it.
TEST(Graph, UnreadableFilesStopAtOnce) {
  Project p;
  p.file("src/main.js", "import './bad.txt';\nimport 'pkg';\n").file("src/bad.txt", "\xff\xfe");
  auto g = build_module_graph(p.options());
  ASSERT_FALSE(g);
  ASSERT_TRUE(std::holds_alternative<Io>(g.error()));
  EXPECT_EQ(std::get<Io>(g.error()).path, (p.root / "src/bad.txt").string());
  EXPECT_EQ(std::get<Io>(g.error()).error, std::errc::illegal_byte_sequence);

  // Root may read a file whatever its mode bits say, so the permission check would prove nothing
  // there.
  if (geteuid() != 0) {
    Project q;
    q.file("src/main.js", "import './x.png';\n").file("src/x.png", "x");
    ::chmod((q.root / "src/x.png").c_str(), 0);
    auto h = build_module_graph(q.options());
    ASSERT_FALSE(h);
    EXPECT_EQ(errors_text(h), (q.root / "src/x.png").string() + ": Permission denied");
  }
}

TEST(Graph, PluginLoaderContextDeclineAndFailure) {
  Project p;
  // Options are filed under the name of the plugin, so the plugin called "fake" must see {"k":1}
  // and not the entry for "other".
  p.file("orvane.json", "{\"pluginOptions\":{\"fake\":{\"k\":1},\"other\":2}}")
      .file("src/main.js", "import post from './post.MDX';\nconsole.log(post);\n")
      .file("src/post.MDX", "# Hi");
  auto plugin = std::make_shared<FakePlugin>();
  plugin->exts = {"mdx"};
  auto loose = std::make_shared<FakePlugin>();
  loose->id = "second";
  // Extensions are compared without regard to case, so both plugins claim post.MDX. The first in
  // the list gets it and the second must never be called.
  loose->exts = {"Mdx"};
  CompilerOptions o = p.options();
  o.plugins = {plugin, loose};
  auto g = build_module_graph(o);
  ASSERT_TRUE(g) << errors_text(g);
  EXPECT_EQ(plugin->seen_path, (p.root / "src/post.MDX").string());
  EXPECT_EQ(plugin->seen_source, "# Hi");
  EXPECT_EQ(plugin->seen.root, p.root.string());
  // Neither the output folder nor the production flag is set in this test, so these are the
  // defaults.
  EXPECT_EQ(plugin->seen.out_dir, (p.root / "dist").string());
  EXPECT_EQ(plugin->seen.options, base::JsonValue::parse("{\"k\":1}"));
  EXPECT_TRUE(plugin->seen.config.is_object());
  EXPECT_TRUE(plugin->seen.production);
  EXPECT_TRUE(loose->seen_path.empty());
  // The additional path a plugin reports follows the file it was reported for.
  EXPECT_EQ(g->inputs, (std::vector<std::string>{(p.root / "src/main.js").string(), (p.root / "src/post.MDX").string(),
                                                 "/extra/one.yml"}));
  EXPECT_EQ(module_named(*g, "src/post.MDX")->source, "export default 42;\n");

  // An upper-case claim still matches; the context's config is null without orvane.json.
  Project q;
  q.file("src/main.js", "import './a.mdx';\n").file("src/a.mdx", "");
  plugin->exts = {"MDX"};
  // Cleared so that the context of the first build cannot satisfy the checks on the second.
  plugin->seen = {};
  o = q.options();
  o.plugins = {plugin};
  ASSERT_TRUE(build_module_graph(o));
  EXPECT_TRUE(plugin->seen.config.is_null());
  EXPECT_TRUE(plugin->seen.options.is_null());

  plugin->mode = FakePlugin::Decline;
  // Declining is reported as a diagnostic against the file, while the failure below comes through
  // as an error of the plugin, without a file path.
  EXPECT_EQ(errors_text(build_module_graph(o)), "src/a.mdx: error: plugin fake declined to load this \".mdx\" file\n");
  plugin->mode = FakePlugin::Fail;
  EXPECT_EQ(errors_text(build_module_graph(o)), "plugin fake: cannot read front matter");

  // A plugin cannot take over a built-in extension.
  plugin->mode = FakePlugin::Load;
  plugin->exts = {"txt"};
  q.file("src/main.js", "import t from './a.txt';\nconsole.log(t);\n").file("src/a.txt", "T");
  // The earlier builds left a path here, and it has to be empty for the last check to show that
  // the plugin was not called.
  plugin->seen_path.clear();
  ASSERT_TRUE(build_module_graph(o));
  EXPECT_TRUE(plugin->seen_path.empty());
}

TEST(Graph, AnalysisWarningsCarryTheirLine) {
  Project p;
  p.file("src/main.js", "export const x = 1;\nmodule.exports = x;\n");
  auto g = build_module_graph(p.options());
  // Using `module` does not stop the build. The analysis reports it as a warning, and the graph
  // passes that on.
  ASSERT_TRUE(g) << errors_text(g);
  ASSERT_EQ(g->warnings.size(), 1u);
  EXPECT_EQ(compile_error_text(Diagnostics{g->warnings}),
            "src/main.js:1:1: warning: `module` is not defined in an ES module: CommonJS is not supported and this "
            "code may fail at run time\n");
}
