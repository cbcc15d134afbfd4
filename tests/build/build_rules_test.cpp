// Rules of the build checked one by one: the outDir rule, the CSS bundler's url() and @import
// handling, the runtime's URL expression, module-syntax detection, and the build's refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "src/build/build.h"
#include "src/build/css.h"
#include "src/commands.h"
#include "src/minify/script_minify.h"
#include "tests/support/engine.h"

using namespace std::literals;

using namespace engine;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A static app with nothing but the runtime and a page, configured by `json`.
fs::path make_app(const fs::path& root, const std::string& json) {
  spit(root / "orvane.json", json);
  spit(root / "index.html", "<p>x</p>\n");
  // This is the expression form that inline_wasm_url recognises, as the first row of the
  // RuntimeUrl table shows.
  spit(root / "pkg/orvane.js", "new URL('orvane_bg.wasm', import.meta.url)\n");
  spit(root / "pkg/orvane_bg.wasm", "");
  return root;
}

}  // namespace

TEST(OutDirRule, AcceptedAndRefusedValues) {
  // Empty parts and inner dots are dropped, so out//x becomes out/x and dist/./site becomes
  // dist/site. A leading dot or any .. is refused even where the path would stay inside the
  // project, as in a/../b. An empty value falls back to dist.
  struct Case {
    const char* value;
    const char* folder;  // where the output lands, or nullptr when refused
  } cases[] = {
      {"dist/", "dist"},   {"dist/./site", "dist/site"}, {"", "dist"},      {"out//x", "out/x"},
      {"./dist", nullptr}, {".", nullptr},               {"../out", nullptr}, {"a/../b", nullptr},
      {"/tmp/out", nullptr},
  };
  for (const auto& c : cases) {
    TempDir t;
    make_app(t.path, std::string(R"({"mode":"static","outDir":")") + c.value + "\"}");
    auto r = run_engine({"build"}, t.path);
    if (c.folder) {
      EXPECT_EQ(r.code, 0) << c.value << r.err;
      EXPECT_TRUE(fs::exists(t.path / c.folder / "index.html")) << c.value;
    } else {
      EXPECT_EQ(r.code, 1) << c.value;
      EXPECT_NE(r.err.find(std::string("orvane.json outDir must be a folder inside the project (got '") + c.value + "')"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(fs::exists(t.path / "jsconfig.json")) << "refused before anything is written: " << c.value;
    }
  }
  // The same reduction seen directly: of the parts a, empty, b, dot, c and dot, three remain.
  EXPECT_EQ(plain_folder_components("a//b/./c/."), (std::vector<std::string>{"a", "b", "c"}));
  // The sv suffix keeps the zero byte in the argument. As a plain C string it would end after a/b
  // and be accepted.
  EXPECT_EQ(plain_folder_components("a/b\0c"sv), std::nullopt);
}

TEST(OutDirRule, OverlapAndLinksOutOfTheProjectAreRefused) {
  // In order: a folder below public/, the folder assets/ itself, an output folder that contains
  // the runtime folder, one that contains the configured blog content, and one below content/blog,
  // which counts as a source folder with no plugin option set.
  for (const char* json : {R"({"mode":"static","outDir":"public/dist"})", R"({"mode":"static","outDir":"assets"})",
                           R"({"mode":"static","outDir":"out","vendorDir":"out/pkg"})",
                           R"({"mode":"static","outDir":"content","pluginOptions":{"orvane-blog":{"contentDir":"content/posts"}}})",
                           R"({"mode":"static","outDir":"content/blog/x"})"}) {
    TempDir t;
    make_app(t.path, json);
    spit(t.path / "public/keep.txt", "keep");
    auto r = run_engine({"build"}, t.path);
    EXPECT_EQ(r.code, 1) << json;
    EXPECT_NE(r.err.find("orvane.json outDir must not overlap the project's source folders (got '"), std::string::npos)
        << json << r.err;
    EXPECT_EQ(slurp(t.path / "public/keep.txt"), "keep");
  }
  TempDir t, elsewhere;
  // As text, out/site lies inside the project. The link makes it elsewhere/site, so deleting old
  // output there would remove precious.txt. The rule therefore has to look at the resolved path.
  make_app(t.path, R"({"mode":"static","outDir":"out/site"})");
  spit(elsewhere.path / "site/precious.txt", "precious");
  fs::create_directory_symlink(elsewhere.path, t.path / "out");
  auto r = run_engine({"build"}, t.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("orvane.json outDir must be a folder inside the project (got 'out/site')"), std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(elsewhere.path / "site/precious.txt"), "precious");
}

// Each value is built again and again in the same project; after each build every file outside the
// output folder is as it was, and no file appeared there.
TEST(OutDirRule, OnlyAFolderForBuildOutputIsEverDeleted) {
  const std::string tail = ": choose a folder used only for build output";
  // An empty setup means the project is used as it stands, and want stays empty for accepted rows.
  // The rows with links show that the refusal names what the path resolves to: a/dist with a
  // pointing at public is reported as public/.
  struct Case {
    const char* value;
    std::function<void(const fs::path&)> setup;
    const char* out;   // the output folder, or nullptr when refused
    std::string want;  // the refusal
  } cases[] = {
      {".git", {}, nullptr, "outDir '.git' would overwrite the Git repository .git" + tail},
      {".github/x", {}, ".github/x", ""},
      {"orvane.json", {}, nullptr, "outDir 'orvane.json' would overwrite the configuration file orvane.json" + tail},
      {"index.html", {}, nullptr, "outDir 'index.html' would overwrite the entry page index.html" + tail},
      {"src", {}, nullptr, "outDir 'src' would overwrite the source folder src/" + tail},
      {"css", {}, nullptr, "outDir 'css' would overwrite the stylesheet css/site.css" + tail},
      {".", {}, nullptr, "orvane.json outDir must be a folder inside the project (got '.')"},
      {"./", {}, nullptr, "orvane.json outDir must be a folder inside the project (got './')"},
      {"site", [](const fs::path& r) { fs::create_directory_symlink("public", r / "site"); }, nullptr,
       "outDir 'site' would overwrite the source folder public/" + tail},
      {"a/dist", [](const fs::path& r) { fs::create_directory_symlink("public", r / "a"); }, nullptr,
       "outDir 'a/dist' would overwrite the source folder public/" + tail},
      {"up", [](const fs::path& r) { fs::create_directory_symlink(".", r / "up"); }, nullptr,
       "outDir 'up' would overwrite the project folder" + tail},
      {"g/hooks", [](const fs::path& r) { fs::create_directory_symlink(".git", r / "g"); }, nullptr,
       "outDir 'g/hooks' would overwrite the Git repository .git" + tail},
      {"notes.txt/x", [](const fs::path& r) { spit(r / "notes.txt", "notes"); }, nullptr,
       "outDir 'notes.txt/x' would overwrite the existing file notes.txt" + tail},
      {"pipe", [](const fs::path& r) { ASSERT_EQ(mkfifo((r / "pipe").c_str(), 0644), 0); }, nullptr,
       "outDir 'pipe' would overwrite the existing file pipe" + tail},
      {"dist/.", {}, "dist", ""},
      {"dist//", {}, "dist", ""},
  };
  for (const auto& c : cases) {
    TempDir t;
    // The row src is built in dynamic mode, where the configured jsEntry src/main.ovn sits in that
    // folder. The other rows are static.
    const bool dynamic = std::string_view(c.value) == "src";
    make_app(t.path, std::string(R"({"mode":")") + (dynamic ? "dynamic" : "static") + R"(","outDir":")" + c.value +
                         R"(","build":{"jsEntry":"src/main.ovn","styles":["css/site.css"]}})");
    // Each file holds its own name, so an overwritten or swapped file shows up in the comparison
    // as clearly as a deleted one. Having jsconfig.json in place beforehand keeps one written by
    // the build from counting as a new file.
    for (const char* file : {"public/keep.txt", "assets/a.txt", "plugins/p.js", "content/blog/post.md", "src/main.ovn",
                             ".git/HEAD", ".github/workflows/ci.yml", "jsconfig.json"})
      spit(t.path / file, std::string("kept ") + file);
    spit(t.path / "css/site.css", "a { color: red }\n");
    // Setup runs after the files exist, since its links point at public/ and .git, and before the
    // snapshot, so that the links and extra files belong to the expected state.
    if (c.setup) c.setup(t.path);
    const auto before = read_tree(t.path);
    // Accepted rows need repeated builds because the second and third find output of an earlier
    // one to delete. A refused row is tried twice to show that the first refusal left nothing
    // behind that changes the answer.
    for (int round = 1; round <= (c.out ? 3 : 2); ++round) {
      auto r = run_engine({"build"}, t.path);
      auto after = read_tree(t.path);
      if (c.out) {
        EXPECT_EQ(r.code, 0) << c.value << " build " << round << r.err;
        EXPECT_TRUE(fs::is_regular_file(t.path / c.out / "index.html")) << c.value;
        // keep.txt comes from public/, whose contents are copied to the top of the output folder.
        EXPECT_TRUE(fs::is_regular_file(t.path / c.out / "keep.txt")) << c.value;
        // Only entries below the output folder are left out of the comparison. The added slash
        // matters: with dist as the folder, a stray dist-old/x would stay in the list and fail the
        // test.
        std::erase_if(after, [&](const auto& f) { return f.first.starts_with(std::string(c.out) + "/"); });
      } else {
        EXPECT_EQ(r.code, 1) << c.value;
        EXPECT_NE(r.err.find("ERROR [Build] " + c.want + "\n"), std::string::npos) << c.value << r.err;
      }
      EXPECT_EQ(after, before) << c.value << " build " << round;
    }
  }
}

// Configuration values quoted by a refusal keep the log text: control bytes appear as escapes.
TEST(BuildMessages, QuotedValuesCarryNoControlBytes) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"mode":"static","outDir":"a\u0000b"})", "orvane.json outDir must be a folder inside the project (got 'a\\u0000b')"},
      {R"({"mode":"static","outDir":"index.html\n[Orvane] forged"})",
       "outDir 'index.html\\u000a[Orvane] forged' would overwrite the existing file index.html\\u000a[Orvane] forged: "
       "choose a folder used only for build output"},
      {R"({"mode":"\u001b[2J"})", "Unknown mode in orvane.json: '\\u001b[2J'"},
      {R"({"mode":"static","entry":"../\r\t.html"})",
       "orvane.json entry must be a relative path inside the project (got '../\\u000d\t.html')"},
  };
  for (const auto& c : cases) {
    TempDir t;
    make_app(t.path, c.json);
    // The second row's outDir names this file, which makes the build quote the line feed in its
    // message about an existing file.
    spit(t.path / "index.html\n[Orvane] forged", "a file with a line feed in its name");
    auto r = run_engine({"build"}, t.path);
    EXPECT_EQ(r.code, 1) << c.json;
    EXPECT_NE(r.err.find(std::string("ERROR [Build] ") + c.want + "\n"), std::string::npos) << r.err;
    // A single line feed proves that the quoted one did not start a second log line, here one
    // beginning with [Orvane].
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Where char is signed, bytes from 0x80 up are negative. The test ch >= 0 keeps the bytes of
    // UTF-8 text from being taken for control bytes.
    EXPECT_FALSE(std::any_of(r.err.begin(), r.err.end(), [](char ch) { return ch != '\n' && ch != '\t' && ch >= 0 && ch < 0x20; }))
        << r.err;
  }
}

TEST(StaticFolders, LinkCycleAndFifoFailAtOnce) {
  {
    TempDir t;
    make_app(t.path, R"({"mode":"static"})");
    spit(t.path / "public/a.txt", "a");
    // The target is resolved from public/, so .. is the project root, which contains public/loop
    // again. A copy that followed links without a check would go round without end.
    fs::create_directory_symlink("..", t.path / "public/loop");
    auto r = run_engine({"build"}, t.path);
    EXPECT_EQ(r.code, 1);
    // The build reports the canonical path, which can differ from t.path when the temporary folder
    // is reached through a link.
    EXPECT_NE(r.err.find("ERROR [Build] public/: " + (fs::canonical(t.path) / "public/loop").string() +
                         ": Too many levels of symbolic links\n"),
              std::string::npos)
        << r.err;
  }
  {
    TempDir t;
    make_app(t.path, R"({"mode":"static"})");
    fs::create_directories(t.path / "public");
    // Opening a FIFO for reading blocks until something writes to it, so a copy that skipped the
    // check of the file type would hang and not fail.
    ASSERT_EQ(mkfifo((t.path / "public/p").c_str(), 0644), 0);
    auto r = run_engine({"build"}, t.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR [Build] public/: " + (fs::canonical(t.path) / "public/p").string() +
                         ": not a regular file or folder\n"),
              std::string::npos)
        << r.err;
  }
}

TEST(StaticFolders, CopyPluginsOnlyWhenNotExactlyFalse) {
  // Only the JSON value false turns the copy off. The string "no" and null both leave it on, so
  // the setting is not judged by truthiness.
  for (auto [value, copied] : {std::pair{"false", false}, {"\"no\"", true}, {"null", true}}) {
    TempDir t;
    make_app(t.path, std::string(R"({"mode":"static","build":{"copyPlugins":)") + value + "}}");
    spit(t.path / "plugins/p.js", "export {};\n");
    auto r = run_engine({"build"}, t.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(fs::exists(t.path / "dist/plugins/p.js"), copied) << value;
  }
}

TEST(OldOutput, FailedDeletionStopsTheBuild) {
  TempDir t;
  make_app(t.path, R"({"mode":"static"})");
  spit(t.path / "public/a.txt", "a");
  BuildSeams seams;
  // The seam replaces the deletion with one that reports a busy device, a failure that is hard to
  // cause with real files.
  seams.remove_tree = [](const fs::path&) { return std::make_error_code(std::errc::device_or_resource_busy); };
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  int code = run_build_with(t.path.string(), {}, seams);
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  // The project starts without dist/, yet the error names it: the removal step is reached even
  // when there is no earlier output.
  EXPECT_NE(err.find("ERROR [Build] " + (fs::canonical(t.path) / "dist").string() + ": Device or resource busy\n"),
            std::string::npos)
      << err;
  // a.txt would come from public/, so its absence shows that copying does not go on over a folder
  // that could not be cleared.
  EXPECT_FALSE(fs::exists(t.path / "dist/a.txt"));
}

TEST(CssUrls, RewriteTable) {
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  spit(root / "src/img/a.png", "a");
  spit(root / "img/b.png", "b");
  const fs::path top = root / "src/css", nested = root / "src/other";
  // base is the folder of the stylesheet that contains the URL, and top is the folder the result
  // must be relative to. For example a.png with base src/img is src/img/a.png, which from src/css
  // reads ../img/a.png. The count covers URLs whose file exists: none.png and x.png are rewritten
  // but add no asset. Query and fragment are kept in the text and ignored when the file is looked
  // up.
  struct Case {
    const char* in;
    fs::path base;
    const char* want;
    size_t assets;
  } cases[] = {
      {"url('../img/a.png?v=2#x')", top, "url('../img/a.png?v=2#x')", 1},
      {"url(../img/a.png)", nested, "url(../img/a.png)", 1},
      {"url(a.png)", root / "src/img", "url(../img/a.png)", 1},
      {"url(\"\"../img/a.png\"\")", top, "url(\"../img/a.png\")", 1},
      {"url(/img/b.png)", top, "url(/img/b.png)", 1},
      {"url( /img/b.png?x )", top, "url(/img/b.png?x)", 1},
      {"url(#frag)", top, "url(#frag)", 0},
      {"url()", top, "url()", 0},
      {"url(  )", top, "url(  )", 0},
      {"url(data:image/png;base64,AA)", top, "url(data:image/png;base64,AA)", 0},
      {"url(HTTPS://x/y.png)", top, "url(HTTPS://x/y.png)", 0},
      {"url(//cdn/x.png)", top, "url(//cdn/x.png)", 0},
      {"my-url(../img/a.png)", top, "my-url(../img/a.png)", 0},
      {"\xc3\xa9url(../img/a.png)", top, "\xc3\xa9url(../img/a.png)", 0},
      {"URL(../img/a.png)", top, "URL(../img/a.png)", 0},
      {"url(../img/none.png)", nested, "url(../img/none.png)", 0},
      {"url('../img/a).png')", top, "url('../img/a').png')", 0},  // a quoted URL is cut at ")"
      {"url(../img/a.png", top, "url(../img/a.png", 0},
      {"url(../.././x.png)", top, "url(../../x.png)", 0},
  };
  for (const auto& c : cases) {
    // A new list for each row, because rewrite_css_urls reports through it and the count must
    // belong to this row alone.
    std::vector<fs::path> assets;
    std::string got = rewrite_css_urls(c.in, root, c.base, top, assets);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_EQ(assets.size(), c.assets) << c.in;
  }
  // A leading slash means the project root, not the root of the file system. The query is cut off
  // and img/../img folds to img.
  EXPECT_EQ(resolve_css_path(root, top, "/img/../img/b.png?q"), root / "img/b.png");
  // Going up stops at the root: from /r/a the three steps reach /r, then /, then stay at /, which
  // leaves /x.
  EXPECT_EQ(resolve_css_path("/r", "/r/a", "../../../x"), fs::path("/x"));
  // The scheme is compared without regard to case, as the HTTPS row above also shows.
  EXPECT_FALSE(is_local_css_url("Data:x"));
  EXPECT_TRUE(is_local_css_url("ftp://x"));
}

TEST(CssImports, TextOfImportsAndErrors) {
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  // The same file is imported three times and its text appears three times, so repeated imports
  // are not merged. The space between the second and third import survives, and screen becomes an
  // @media block around the third copy.
  spit(root / "a.css", "@import \"t.css\";@import \"t.css\"; @import url( \"t.css\" )  screen ;.a{}");
  spit(root / "t.css", ".t{}");
  // The two files import each other, once with a quoted string and once with url(), so both forms
  // take part in the check for loops.
  spit(root / "loop1.css", "@import 'loop2.css';");
  spit(root / "loop2.css", "@import url(loop1.css);");
  spit(root / "bad.css", "@import \"broken.css\";");
  // The byte 0xff cannot occur in UTF-8, so reading this file as text fails.
  spit(root / "broken.css", "\xff");
  // The stack holds the chain of files being bundled, which is how a loop is recognised. Both
  // lists belong to the caller and are passed on from call to call.
  std::vector<fs::path> stack, assets;
  EXPECT_EQ(bundle_css(root, root / "a.css", root, stack, assets), ".t{}.t{} @media screen{.t{}}.a{}");
  // A finished bundle has taken each of its files off the stack again, so the next call can use it
  // as it is.
  EXPECT_TRUE(stack.empty());
  auto loop = bundle_css(root, root / "loop1.css", root, stack, assets);
  // The error names the file that closes the loop: loop1 imports loop2, which imports loop1 again.
  EXPECT_EQ(loop.error(), (root / "loop1.css").string() + ": circular @import");
  // An error can leave entries of the broken chain behind. They are cleared so that the next
  // bundle starts with an empty chain.
  stack.clear();
  auto bad = bundle_css(root, root / "bad.css", root, stack, assets);
  // The path is that of the file that cannot be read as text, not that of bad.css, which imports
  // it.
  EXPECT_EQ(bad.error(), (root / "broken.css").string() + ": Invalid or incomplete multibyte or wide character");
}

TEST(RuntimeUrl, ExpressionForms) {
  using engine::inline_wasm_url;
  const std::string wasm = "\x01\x02\x03\x04";  // "AQIDBA=="
  const std::string with = "Uint8Array.from(atob('AQIDBA=='), c => c.charCodeAt(0))";
  // In want, @ stands for the inlined expression. The rows fix what counts as a match: any of the
  // three quote characters as long as both ends agree, the bare file name without ./, and
  // import.meta.url as the base. With two matches in one script the first is replaced and the
  // second stays.
  struct Case {
    const char* script;
    const char* want;  // nullptr: no match
  } cases[] = {
      {"new URL('orvane_bg.wasm', import.meta.url)", "@"},
      {"new URL(\"orvane_bg.wasm\",import.meta.url)", "@"},
      {"new URL(`orvane_bg.wasm`, import.meta.url)", "@"},
      {"new URL( 'orvane_bg.wasm' \n,\t import.meta.url \xc2\xa0)", "@"},  // any Unicode white space
      {"new URL('./orvane_bg.wasm', import.meta.url)", nullptr},
      {"new URL('orvane_bg.wasm\", import.meta.url)", nullptr},
      {"new URL('orvane_bg.wasm', location.href)", nullptr},
      {"new URL('x', import.meta.url); new URL('orvane_bg.wasm', import.meta.url);", "new URL('x', import.meta.url); @;"},
      {"a(new URL('orvane_bg.wasm', import.meta.url), new URL('orvane_bg.wasm', import.meta.url))",
       "a(@, new URL('orvane_bg.wasm', import.meta.url))"},
      {"new URL(", nullptr},
  };
  for (const auto& c : cases) {
    auto got = inline_wasm_url(c.script, wasm);
    if (!c.want) {
      // A script without a match gives nullopt and not the unchanged text, so the caller can tell
      // that nothing was inlined.
      EXPECT_EQ(got, std::nullopt) << c.script;
      continue;
    }
    std::string want = c.want;
    // The loop ends because the inserted expression contains no @ itself.
    for (size_t at; (at = want.find('@')) != std::string::npos;) want.replace(at, 1, with);
    EXPECT_EQ(got, want) << c.script;
  }
  // Empty bytes are no error: they still give a valid expression, with an empty base64 string.
  EXPECT_EQ(inline_wasm_url("new URL('orvane_bg.wasm', import.meta.url)", ""),
            "Uint8Array.from(atob(''), c => c.charCodeAt(0))");
}

TEST(ModuleSyntax, LinePrefixes) {
  // The check looks at how each line starts and does not parse the script. So import inside a
  // block comment counts when it begins a line, while one after // does not. The word alone is not
  // enough: a bare export, exports.a and the call import('x') all give false.
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"   export default x", true}, {"\timport{a} from 'b'", true}, {"x;\r\nexport * from 'y'", true},
      {"\xe2\x80\x83import x from 'y'", true},  // an em space is white space
      {"export", false},           {"exports.a = 1", false},       {"import('x')", false},
      {"// import a from 'b'", false}, {"/*\nimport a from 'b'\n*/", true}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_module_syntax(c.text), c.want) << c.text;
}
