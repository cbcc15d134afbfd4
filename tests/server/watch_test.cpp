// What the watcher walks and reports (without a published dev state).
#include <gtest/gtest.h>

#include <set>

#include "src/serve/server_watch.h"
#include "tests/server/harness.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using servertest::TempDir;

// Collects paths relative to the root with forward slashes. The set makes comparisons independent
// of the order in which the walk meets the files.
std::set<std::string> watched(const TempDir& dir, const SkipNames& skip = {}) {
  std::set<std::string> out;
  walk_watched_files(dir.path, dir.path, skip, [&](const fs::path& full) {
    out.insert(full.lexically_relative(dir.path).generic_string());
  });
  return out;
}

// What is reported depends on folder as well as extension: "plugins/p.mjs" counts,
// "plugins/readme.txt" and "lib/x.js" do not. "src/b.JSON" shows that extensions ignore case. Dot
// names are left out, as are folders such as node_modules and dist.
TEST(Watch, WalkRules) {
  TempDir d;
  for (std::string f : {"orvane.json", "deep/x/orvane-fs.json", "assets/font.woff2", "lib/comp.ovn", "src/a.ts",
                        "src/b.JSON", "src/deep/c.png", "plugins/p.mjs", "plugins/readme.txt", "index.html",
                        "pages/about.html", "README.md", "lib/x.js", ".env", ".cache/a.html", "node_modules/m/a.html",
                        "dist/index.html", "target/a.html", "pkg/orvane.js", "build/a.html", "coverage/a.html",
                        "site/out/a.html", "out/a.html", "src/.hidden.js"})
    d.write(f, "x");
  fs::create_symlink(d.path, d.path / "loop");  // a cycle through a link: entered once, not for ever
  // The extra skip name applies at every depth tried here, removing both "out" and "site/out".
  auto got = watched(d, {"out"});
  std::set<std::string> want{"orvane.json",    "deep/x/orvane-fs.json", "assets/font.woff2", "lib/comp.ovn",
                             "src/b.JSON",     "src/deep/c.png",        "plugins/p.mjs",     "index.html",
                             "pages/about.html"};
  // The link leads back to the root, whose folder is already on the walk's path.
  EXPECT_EQ(got, want);
}

// The setting is found by scanning text, so a file that is not valid JSON still gives a name, even
// with a no-break space after the colon. The result is the last real path component:
// "./site/out/." gives "out", while ".", ".." and "" give none.
TEST(Watch, OutputFolderNameFromPlainText) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  } cases[] = {
      {R"({"outDir": "site/www"})", "www"},
      {R"({"outDir": "out/"})", "out"},
      {R"({"outDir": "./site/out/."})", "out"},
      {R"({"outDir": "."})", std::nullopt},
      {"{\"build\":{\"outDir\":\u00a0\"public_html\"}, broken", "public_html"},
      {R"({"outDir": ".."})", std::nullopt},
      {R"({"outDir": ""})", std::nullopt},
      {R"({"outDir": 3})", std::nullopt},
      {R"({"outdir": "x"})", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir d;
    d.write("orvane.json", c.text);
    EXPECT_EQ(output_folder_name(d.path), c.name) << c.text;
  }
  TempDir none;
  EXPECT_EQ(output_folder_name(none.path), std::nullopt);
}

// The first call fills the snapshot and sets first_done. Later calls compare against that snapshot
// without updating it, so the same three changes come back until take_snapshot accepts them.
TEST(Watch, RescanReportsChangesUntilTheNextSnapshot) {
  TempDir d;
  d.write("index.html", "1");
  d.write("src/a.js", "1");
  WatchSnapshot snap;
  bool first_done = false;
  EXPECT_TRUE(rescan_changes(d.path, {}, snap, first_done).empty());  // the first poll only records
  EXPECT_EQ(snap.size(), 2u);
  EXPECT_TRUE(rescan_changes(d.path, {}, snap, first_done).empty());
  d.write("src/new.css", "n");
  fs::remove(d.path / "index.html");
  auto t = fs::last_write_time(d.path / "src/a.js");
  // Moving the time by two whole seconds makes the change visible even where file times are
  // coarse.
  fs::last_write_time(d.path / "src/a.js", t + std::chrono::seconds(2));
  auto changed = rescan_changes(d.path, {}, snap, first_done);
  auto rel = relative_change_list(d.path, changed);
  EXPECT_EQ(rel, (std::vector<std::string>{"index.html", "src/a.js", "src/new.css"}));
  EXPECT_EQ(relative_change_list(d.path, rescan_changes(d.path, {}, snap, first_done)).size(), 3u);
  take_snapshot(d.path, {}, snap);
  EXPECT_TRUE(rescan_changes(d.path, {}, snap, first_done).empty());
}

// Three names are shown and the rest counted, so five give "+2 more". A newline in a name is
// escaped to keep the description on one line; a tab stays. The list itself is sorted, loses
// duplicates and keeps paths outside the root absolute.
TEST(Watch, ChangeDescriptions) {
  EXPECT_EQ(describe_changes({"a"}), "a");
  EXPECT_EQ(describe_changes({"a", "b", "c"}), "a, b, c");
  EXPECT_EQ(describe_changes({"a", "b", "c", "d", "e"}), "a, b, c (+2 more)");
  EXPECT_EQ(describe_changes({"a\n[Orvane] x", "b\tc"}), "a\\u000a[Orvane] x, b\tc");
  EXPECT_EQ(relative_change_list("/p", {"/p/b", "/p/a", "/p/b", "/elsewhere/x"}),
            (std::vector<std::string>{"/elsewhere/x", "a", "b"}));
}

}  // namespace
}  // namespace engine
