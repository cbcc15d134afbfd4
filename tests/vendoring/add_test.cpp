/*
 * Runs the engine's add command as a child process and checks its exit code, its messages and the
 * files it leaves behind. App builds a registry and a small app directory under one temporary
 * directory, and its add() runs the command inside that app directory. Library files come either
 * from copies beside the registry or from a shell script that takes curl's place, so the tests
 * that need a download install that script before calling add(). Repeated add() calls on one App
 * see the files left by earlier calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/run.h"

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::slurp;
using testsupport::spit;

namespace {

// The entries differ in the one respect a test needs. For example, dayjs is complete but has a
// non-string fallback, noglobal has an empty global, zero has a numeric global and version and no
// primary URL, and fs is marked as a plugin.
const char* kRegistry = R"({"libraries":[
  {"id":"dayjs","version":"1.11.0","name":"Day.js",
   "files":[{"path":"vendor/dayjs/dayjs.min.js","role":"script"},{"path":"vendor/dayjs/dayjs.css","role":"style","integrity":"sha384-x"}],
   "cdn":{"primary":"https://cdn.example/dayjs.js","fallbacks":["https://mirror.example/dayjs.js",3]},
   "orvaneJson":{"global":"dayjs","hooks":{"load":"indexHtml:head","staticBuild":"append-scripts"}}},
  {"id":"noglobal","files":[{"path":"vendor/n/n.js"}],"cdn":{"primary":"u"},"orvaneJson":{"global":""}},
  {"id":"zero","version":2,"files":[{"path":"vendor/z/z.js"}],"cdn":{"fallbacks":["https://f.example/z.js"]},"orvaneJson":{"global":0,"hooks":{"load":"indexHtml:body-start"}}},
  {"id":"nocdn","files":[{"path":"vendor/c/c.js"}],"orvaneJson":{"global":true}},
  {"id":"evil","files":[{"path":"../evil.js"}],"cdn":{"primary":"u"},"orvaneJson":{"global":true}},
  {"id":"a\"><script>x</script>","files":[{"path":"vendor/q/q.js"}],"cdn":{"primary":"u"},"orvaneJson":{"global":true}},
  {"id":"fs","orvaneJson":{"plugin":true},"files":[{"path":"p"}]}
]})";

// The head closes with an upper-case tag and the body tag carries an attribute, so finding either
// insertion point takes more than a search for the literal lower-case tag.
const char* kPage = "<!doctype html>\n<html>\n  <head>\n    <title>x</title>\n  </HEAD>\n  <body class=\"a\">\n  </body>\n</html>\n";

struct App {
  testsupport::TempDir tmp;
  // These initialisers read tmp.path, so tmp has to stay declared before them.
  fs::path app = tmp.path / "app", reg = tmp.path / "reg", bin = tmp.path / "bin";
  // With mirror set, the dayjs files lie beside the registry and are copied from there. Without it
  // nothing is there to copy, and add has to go through curl.
  App(bool mirror = true) {
    spit(reg / "registry.json", kRegistry);
    spit(reg / "plugins-registry.json", R"({"libraries":[{"id":"orvane-style"},{"name":"x"}]})");
    if (mirror) {
      spit(reg / "vendor/dayjs/dayjs.min.js", "/*dayjs*/");
      spit(reg / "vendor/dayjs/dayjs.css", ".d{}");
    }
    // legacyLibraries is written as an object, with b before a, so that a later add has to convert
    // it to a list and put it in order.
    spit(app / "orvane.json", R"({"mode":"static","legacyLibraries":{"b":{"version":"1"},"a":true}})");
    spit(app / "index.html", kPage);
    fs::create_directories(bin);
  }
  testsupport::RunResult add(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {ENGINE_BIN, "add"});
    env.push_back("ORVANE_LEGACY_REGISTRY=" + (reg / "registry.json").string());
    env.push_back("ORVANE_HOME=" + (tmp.path / "home").string());
    env.push_back("PATH=" + bin.string() + ":/usr/bin:/bin");
    return run(args, app, env);
  }
  // A stand-in curl that records its arguments and then behaves as told.
  void fake_curl(const std::string& behaviour) {
    // The loop reads the arguments without shifting them, so the behaviour that follows still sees
    // the full list. One argument per line keeps the boundaries visible, and appending keeps the
    // records of earlier calls.
    spit(bin / "curl", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " + (tmp.path / "curl.log").string() +
                           "\n" + behaviour + "\n");
    // The script needs its execute bit to be run as a command found through PATH.
    chmod((bin / "curl").c_str(), 0755);
  }
};

}  // namespace

TEST(Add, ArgumentsAndRegistryErrors) {
  App a;
  testsupport::TempDir empty;
  // This call bypasses App::add, which would set the registry variable that has to be absent here.
  auto r = run({ENGINE_BIN, "add"}, empty.path, {"-ORVANE_LEGACY_REGISTRY", "ORVANE_HOME=/nonexistent"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "Legacy library registry not found. Set ORVANE_LEGACY_REGISTRY or run orvane install (bundled registry under "
            "$ORVANE_HOME/legacy-libs/).\n");
  EXPECT_EQ(a.add({}).err, "Missing <lib-id>. Try: orvane add --list\n");
  // An unknown option is reported even when help is requested before it.
  EXPECT_EQ(a.add({"--help", "--bogus"}).err, "Unknown option: --bogus\n");
  auto help = a.add({"dayjs", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: orvane add <lib-id> [options]\n\nVendor a third-party")) << help.out;
  EXPECT_TRUE(help.out.ends_with("  orvane add --list\n"));
  // The list leaves out noglobal and fs but keeps nocdn and evil, which fail only when they are
  // added. The numeric version of zero prints as an empty column.
  EXPECT_EQ(a.add({"--list", "dayjs"}).out,
            "dayjs\t1.11.0\tDay.js\nzero\t\t\nnocdn\t\t\nevil\t\t\na\"><script>x</script>\t\t\n");
  EXPECT_EQ(a.add({"DayJS"}).err, "Unknown library id: DayJS. Try: orvane add --list\n");
  // This id is known only from plugins-registry.json, while fs below is marked as a plugin in the
  // main registry. Both lead to the same refusal.
  EXPECT_EQ(a.add({"orvane-style"}).err,
            "orvane-style is a first-party Orvane plugin. Use orvane install and copy from ~/.orvane/plugins/, not orvane add.\n");
  EXPECT_EQ(a.add({"fs"}).err,
            "fs is a first-party Orvane plugin. Use orvane install and copy from ~/.orvane/plugins/, not orvane add.\n");
  EXPECT_EQ(a.add({"noglobal"}).err,
            "Registry entry noglobal is not a UMD/global library (missing files or orvaneJson.global).\n");
  EXPECT_EQ(a.add({"nocdn"}).err, "Registry entry nocdn has no cdn.primary URL.\n");
  EXPECT_EQ(a.add({"evil"}).err, "Registry entry evil has an unsafe file path: ../evil.js.\n");
  // Seen from the app directory, ../evil.js is this path in the temporary root, so its absence
  // shows that the refusal came before any write there.
  EXPECT_FALSE(fs::exists(a.tmp.path / "evil.js"));
}

TEST(Add, FromMirrorRecordsLibraryAndInjectsBlock) {
  App a;
  auto r = a.add({"dayjs"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Updated index.html (indexHtml:head)\nAdded dayjs@1.11.0 (vendor + legacyLibraries + index.html)\n");
  EXPECT_EQ(slurp(a.app / "vendor/dayjs/dayjs.min.js"), "/*dayjs*/");
  // The old object has become a list sorted by id: the bare true for a leaves only an id, and b
  // keeps its version. Only the script enters build.scripts, not the stylesheet.
  EXPECT_EQ(slurp(a.app / "orvane.json"), R"({
  "mode": "static",
  "legacyLibraries": [
    {
      "id": "a"
    },
    {
      "id": "b",
      "version": "1"
    },
    {
      "id": "dayjs",
      "source": "vendor",
      "version": "1.11.0"
    }
  ],
  "build": {
    "scripts": [
      "vendor/dayjs/dayjs.min.js"
    ]
  }
}
)");
  // The block is inserted after the closing tag's own two-space indent, so its first line ends up
  // with six spaces. The two spaces at its end give the tag its indent back.
  const std::string block =
      "    <!-- orvane:legacy-lib:dayjs -->\n"
      "    <script src=\"vendor/dayjs/dayjs.min.js\" defer data-orvane-legacy-lib=\"dayjs\"></script>\n"
      "    <link rel=\"stylesheet\" href=\"vendor/dayjs/dayjs.css\" data-orvane-legacy-lib=\"dayjs\" integrity=\"sha384-x\">\n"
      "    <!-- /orvane:legacy-lib:dayjs -->\n  ";
  std::string want = kPage;
  want.insert(want.find("</HEAD>"), block);
  EXPECT_EQ(slurp(a.app / "index.html"), want);

  // Again: refused without --force; with it the block is replaced, not duplicated, and the
  // scripts list gains no duplicate.
  EXPECT_EQ(a.add({"dayjs"}).err, "Already vendored at vendor/dayjs/dayjs.min.js. Pass --force to overwrite.\n");
  ASSERT_EQ(a.add({"dayjs", "--force"}).code, 0);
  std::string page = slurp(a.app / "index.html");
  // Equal first and last positions mean that there is no second copy of the marker.
  EXPECT_EQ(page.find("<!-- orvane:legacy-lib:dayjs -->"), page.rfind("<!-- orvane:legacy-lib:dayjs -->"));
  std::string conf = slurp(a.app / "orvane.json");
  EXPECT_EQ(conf.find("vendor/dayjs/dayjs.min.js"), conf.rfind("vendor/dayjs/dayjs.min.js"));
}

TEST(Add, DryRunChangesNothing) {
  App a;
  auto before_conf = slurp(a.app / "orvane.json");
  auto r = a.add({"dayjs", "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string m = (a.reg / "vendor/dayjs").string(), d = (a.app / "vendor/dayjs").string();
  // A dry run prints the planned steps and still ends with the usual "Added" line, so only the
  // files can show that nothing was done.
  EXPECT_EQ(r.out, "[dry-run] copy " + m + "/dayjs.min.js -> " + d + "/dayjs.min.js\n[dry-run] copy " + m +
                       "/dayjs.css -> " + d + "/dayjs.css\n[dry-run] update orvane.json legacyLibraries[] (dayjs)\n"
                       "[dry-run] inject legacy scripts into index.html (indexHtml:head)\n"
                       "Added dayjs@1.11.0 (vendor + legacyLibraries + index.html)\n");
  EXPECT_FALSE(fs::exists(a.app / "vendor"));
  EXPECT_EQ(slurp(a.app / "orvane.json"), before_conf);
  EXPECT_EQ(slurp(a.app / "index.html"), kPage);
}

TEST(Add, DownloadsWithCurlArgumentVector) {
  App a(false);
  // The script shifts until -o is its first argument, which makes the second one the output path.
  a.fake_curl("while [ \"$1\" != -o ]; do shift; done; printf js > \"$2\"");
  auto r = a.add({"zero"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(a.app / "vendor/z/z.js"), "js");
  std::string log = slurp(a.tmp.path / "curl.log");
  // The match stops at the final path, so the output name may carry a suffix, as a temporary name
  // would.
  EXPECT_TRUE(log.starts_with("-fsSL\n--retry\n2\n--proto\n=http,https\n-o\n" + (a.app / "vendor/z/z.js").string()));
  // The "--" ends the options, so the URL after it is taken as an operand whatever it begins with.
  // It comes from the fallbacks, as this entry has no primary URL.
  EXPECT_TRUE(log.ends_with("\n--\nhttps://f.example/z.js\n")) << log;
  // body-start placement follows the ">" of the body tag, on a new line.
  EXPECT_NE(slurp(a.app / "index.html").find("<body class=\"a\">\n    <!-- orvane:legacy-lib:zero -->"), std::string::npos);
  EXPECT_NE(slurp(a.app / "orvane.json").find("\"version\": 2"), std::string::npos);
}

TEST(Add, FailedDownloadKeepsTheVendoredFile) {
  App a(false);
  a.fake_curl("exit 22");
  auto r = a.add({"dayjs"});
  EXPECT_EQ(r.code, 1);
  // The error names the mirror, which is the last string among the URLs. The number 3 after it in
  // the registry is not reported as a URL.
  EXPECT_EQ(r.err, "Failed to download dayjs: curl exited with exit status: 22 for https://mirror.example/dayjs.js\n");
  EXPECT_FALSE(fs::exists(a.app / "vendor/dayjs/dayjs.min.js"));
  // With an older copy in place, a failed forced download must leave its content as it was.
  spit(a.app / "vendor/dayjs/dayjs.min.js", "old");
  EXPECT_EQ(a.add({"dayjs", "--force"}).code, 1);
  EXPECT_EQ(slurp(a.app / "vendor/dayjs/dayjs.min.js"), "old");
  for (const auto& e : fs::directory_iterator(a.app / "vendor/dayjs"))
    EXPECT_EQ(e.path().filename(), "dayjs.min.js") << "temporary file left behind";
  // The script kills its own shell, so the parent sees death by a signal and not an exit status.
  a.fake_curl("kill -TERM $$");
  EXPECT_EQ(a.add({"dayjs", "--force"}).err,
            "Failed to download dayjs: curl exited with signal: 15 (SIGTERM) for https://mirror.example/dayjs.js\n");
}

TEST(Add, RegistryValuesAreEscapedInThePage) {
  App a(false);
  a.fake_curl("while [ \"$1\" != -o ]; do shift; done; : > \"$2\"");
  ASSERT_EQ(a.add({"a\"><script>x</script>"}).code, 0);
  std::string page = slurp(a.app / "index.html");
  // Unescaped, the quote and bracket in this id would end the attribute and the tag and let its
  // script element into the page.
  EXPECT_NE(page.find("<!-- orvane:legacy-lib:a&quot;&gt;&lt;script&gt;x&lt;/script&gt; -->"), std::string::npos);
  EXPECT_EQ(page.find("<script>x"), std::string::npos);
}

TEST(Add, MissingOrvaneJsonAfterPlacingFiles) {
  App a;
  fs::remove(a.app / "orvane.json");
  auto r = a.add({"dayjs"});
  EXPECT_EQ(r.err, "orvane.json not found in the current directory.\n");
  // The stylesheet is the second file of the entry, so its presence shows that the files are
  // placed before the missing orvane.json stops the run.
  EXPECT_TRUE(fs::exists(a.app / "vendor/dayjs/dayjs.css"));
}
