// The build never destroys, swallows or runs away with project files: links into the output folder,
// FIFOs where files are read, trees deeper than the descriptor limit, and a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "src/core/fsutil.h"
#include "tests/support/engine.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A static app with a file kept in every source folder, configured by `json`.
void make_app(const fs::path& root, const std::string& json) {
  spit(root / "orvane.json", json);
  spit(root / "index.html", "<p>x</p>\n");
  spit(root / "jsconfig.json", "{}\n");
  spit(root / "pkg/orvane.js", "new URL('orvane_bg.wasm', import.meta.url)\n");
  spit(root / "pkg/orvane_bg.wasm", "");
  spit(root / "public/kept.txt", "public");
  spit(root / "assets/kept.txt", "assets");
  spit(root / "plugins/kept.json", "{\"kept\": true}\n");
  spit(root / "content/blog/kept.md", "# kept\n");
}

// Every regular file of the project outside the output folder (links to folders not followed).
std::map<std::string, std::string> sources(const fs::path& root, const std::string& out_dir) {
  auto files = read_tree(root);
  std::erase_if(files, [&](const auto& f) { return f.first.starts_with(out_dir + "/"); });
  return files;
}

}  // namespace

// A link back into the project or into the output folder is refused at the link, whatever order
// the folder is listed in; the copy never writes a second level of itself.
TEST(OutDirLinks, LinksIntoTheOutputOrAboveTheSourceAreRefused) {
  struct Case {
    const char* out_dir;
    const char* link;    // below public/
    const char* target;  // the link's text
  } cases[] = {
      {"_site", "loop", ".."},
      {"dist", "out", "../dist"},
      {"dist", "below", "../dist/assets"},
  };
  for (const auto& c : cases) {
    TempDir t;
    make_app(t.path, std::string(R"({"mode":"static","outDir":")") + c.out_dir + "\"}");
    fs::create_directory_symlink(c.target, t.path / "public" / c.link);
    const auto before = sources(t.path, c.out_dir);
    for (int round = 1; round <= 2; ++round) {
      auto r = run_engine({"build"}, t.path);
      EXPECT_EQ(r.code, 1) << c.link << " build " << round;
      EXPECT_NE(r.err.find("ERROR [Build] public/: " + (fs::canonical(t.path) / "public" / c.link).string() +
                           ": Too many levels of symbolic links\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(sources(t.path, c.out_dir), before) << c.link << " build " << round;
      EXPECT_FALSE(fs::exists(fs::symlink_status(t.path / c.out_dir / c.link))) << c.link;
    }
  }
}

// Each ends at once with "{path}: not a regular file"; `timeout` turns a blocked open into 124.
TEST(SpecialFiles, FifoWhereAFileIsReadFailsAtOnce) {
  struct Case {
    const char* fifo;
    const char* json;
    std::vector<std::string> args;
  } cases[] = {
      {"orvane.json", nullptr, {"build"}},
      {"index.html", R"({"mode":"static"})", {"build"}},
      {"app.js", R"({"mode":"static","build":{"scripts":["app.js"]}})", {"build"}},
      {"site.css", R"({"mode":"static","build":{"styles":["site.css"]}})", {"build"}},
      {"part.css", R"({"mode":"static","build":{"styles":["main.css"]}})", {"build"}},
      {"pkg/orvane.js", R"({"mode":"static"})", {"build"}},
      {"in.js", R"({"mode":"static"})", {"minify", "in.js"}},
  };
  for (const auto& c : cases) {
    TempDir t;
    make_app(t.path, c.json ? c.json : "{}");
    spit(t.path / "main.css", "@import \"part.css\";\n");
    fs::remove(t.path / c.fifo);
    ASSERT_EQ(mkfifo((t.path / c.fifo).c_str(), 0644), 0);
    std::vector<std::string> argv{"timeout", "5", ENGINE_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run(argv, t.path);
    EXPECT_EQ(r.code, 1) << c.fifo << r.err;
    EXPECT_NE(r.err.find(std::string(c.fifo) + ": not a regular file\n"), std::string::npos) << c.fifo << r.err;
  }
}

// The walks keep no folder open above the one they read, so depth is not bounded by descriptors;
// the second build also removes the deep output.
TEST(DeepTree, BuildsTwiceUnderALowDescriptorLimit) {
  TempDir t;
  make_app(t.path, R"({"mode":"static"})");
  // Made level by level: a path this long is near PATH_MAX for the library's own helpers.
  // Side folders along the way are listed beside the deep one, so the walks come back up to
  // levels whose descriptors were closed.
  const std::set<int> side_levels = {0, 1, 30, 100, 1000, 1999};
  auto put = [](int dir, const char* name, const std::string& text) {
    int file = openat(dir, name, O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(file);
  };
  int fd = open((t.path / "public").c_str(), O_RDONLY | O_DIRECTORY);
  fs::path deep;
  for (int i = 0; i < 2000; ++i, deep /= "d") {
    if (side_levels.contains(i)) {
      ASSERT_EQ(mkdirat(fd, "e", 0755), 0);
      int side = openat(fd, "e", O_RDONLY | O_DIRECTORY);
      put(side, "s.txt", std::to_string(i));
      put(side, ".env", "SECRET=1");
      close(side);
    }
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  put(fd, "f.txt", "deep");
  close(fd);
  for (int round = 1; round <= 2; ++round) {
    auto r = run({"sh", "-c", std::string("ulimit -n 256 && exec ") + ENGINE_BIN + " build"}, t.path);
    ASSERT_EQ(r.code, 0) << "build " << round << r.err;
    EXPECT_EQ(slurp(t.path / "dist" / deep / "f.txt"), "deep");
    fs::path level;
    for (int i = 0; i < 2000; ++i, level /= "d") {
      if (!side_levels.contains(i)) continue;
      EXPECT_EQ(slurp(t.path / "dist" / level / "e/s.txt"), std::to_string(i)) << "level " << i;
      EXPECT_FALSE(fs::exists(t.path / "dist" / level / "e/.env")) << "level " << i;
    }
  }
  EXPECT_FALSE(engine::remove_tree(t.path / "dist"));
  EXPECT_FALSE(engine::remove_tree(t.path / "public"));
}

// In a private mount namespace, a 1 MB tmpfs holds the project: copying a 700 KB file into the
// output fills it, and so does a new 400 KB file written whole.
TEST(FullDisk, ShortCopyIsReportedAsNoSpaceAndRemoved) {
  TempDir mount_point, report;
  pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount("tmpfs", mount_point.path.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
    const fs::path root = mount_point.path / "app";
    make_app(root, R"({"mode":"static"})");
    const std::string big(700 * 1024, 'x');
    spit(root / "public/big.bin", big);
    auto r = run_engine({"build"}, root);
    std::string problems;
    if (r.code != 1) problems += "exit code " + std::to_string(r.code) + "\n";
    if (r.err.find("ERROR [Build] public/: No space left on device\n") == std::string::npos)
      problems += "no ENOSPC line\n";
    if (fs::exists(root / "dist/big.bin")) problems += "the partial copy stayed\n";
    if (slurp(root / "public/big.bin") != big) problems += "the source changed\n";
    // A short write of a new file: the minifier's output does not fit in what is left.
    spit(report.path / "big.js", "export const s = \"" + std::string(400 * 1024, 'y') + "\";\n");
    auto m = run_engine({"minify", (report.path / "big.js").string(), "--out", "out.js"}, root);
    if (m.code != 1 || m.err.find("ERROR [Minify] out.js: No space left on device\n") == std::string::npos)
      problems += "minify --out: " + m.err + "\n";
    if (fs::exists(root / "out.js")) problems += "the partial minify output stayed\n";
    spit(report.path / "result", problems + r.err);
    _exit(problems.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "mounting a private tmpfs is not permitted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(report.path / "result");
}
