// The dynamic build's outside steps on their own: the runtime rebuild and the output archive.
#include <gtest/gtest.h>

#include <csignal>

#include "src/build/build.h"
#include "tests/support/engine.h"

using namespace engine;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

struct Captured {
  bool ok;
  std::string out, err;
};

// Takes any callable that returns bool and collects both streams. They are closed before
// returning, so calls can follow one another but must not be nested.
template <class F>
Captured capture(F&& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bool ok = f();
  std::string out = testing::internal::GetCapturedStdout();
  return {ok, out, testing::internal::GetCapturedStderr()};
}

// ORVANE_HOME with engine-src/build.sh (`script` as its body) and a packaging tool on PATH.
struct Home {
  TempDir dir;
  // Initialised before the constructor body changes PATH, so it holds the value the destructor
  // puts back. An unset PATH is kept as an empty string, since getenv returns null then.
  std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
  explicit Home(const std::string& script) {
    spit(dir.path / "home/engine-src/build.sh", "#!/bin/sh\n" + script);
    fs::permissions(dir.path / "home/engine-src/build.sh", fs::perms::owner_all);
    // An empty file is enough, because the build.sh scripts in these tests do not call the tool.
    // It just has to be found.
    spit(dir.path / "bin/wasm-pack", "");
    setenv("ORVANE_HOME", (dir.path / "home").c_str(), 1);
    // The folder is put in front and the old value kept, as the scripts still need mkdir, grep and
    // the like.
    setenv("PATH", ((dir.path / "bin").string() + ":" + saved_path).c_str(), 1);
  }
  ~Home() { setenv("PATH", saved_path.c_str(), 1); }
};

}  // namespace

TEST(RuntimeRebuild, SwapsInTheFreshRuntimeWithDefaultSigpipe) {
  // grep reads its own signal mask, which it inherits from the script. SIGPIPE is signal 13, so it
  // is bit 12 of the hexadecimal SigIgn value, the lowest bit of the fourth digit from the right.
  // An odd digit there means ignored, which is what the pattern looks for.
  Home home(
      "mkdir -p pkg && echo new > pkg/orvane.js\n"
      "grep -q '^SigIgn:.*[13579bdf]...$' /proc/self/status && echo ignored > pkg/sigpipe || echo default > pkg/sigpipe\n"
      "echo \"$ORVANE_ENGINE_BIN\" > pkg/bin\n");
  TempDir project;
  spit(project.path / "pkg/orvane.js", "old");
  // This file is missing from the fresh runtime. It must be gone afterwards, which shows that the
  // folder is replaced as a whole and not merged.
  spit(project.path / "pkg/stale.txt", "stale");
  // An ignored signal stays ignored across exec, unlike a handler. Without a reset in the child,
  // the script would see SIGPIPE ignored and write the other word.
  std::signal(SIGPIPE, SIG_IGN);
  auto r = capture([&] { return rebuild_runtime(project.path, "pkg"); });
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_NE(r.out.find("Recompiling the engine to WASM (" + (home.dir.path / "home/engine-src").string() + ")..."),
            std::string::npos);
  EXPECT_EQ(slurp(project.path / "pkg/orvane.js"), "new\n");
  EXPECT_EQ(slurp(project.path / "pkg/sigpipe"), "default\n");
  // An unset or empty variable would leave just the line feed from echo.
  EXPECT_NE(slurp(project.path / "pkg/bin"), "\n");
  EXPECT_FALSE(fs::exists(project.path / "pkg/stale.txt"));
  // The swap needs no folder that outlasts it: nothing but pkg may be left in the project.
  for (const auto& e : fs::directory_iterator(project.path)) EXPECT_EQ(e.path().filename(), "pkg");
}

TEST(RuntimeRebuild, TrailingSlashOrDotSwapsTheFolderItself) {
  // For these values the last path component is empty or a dot. A temporary name built from it
  // would end up inside pkg and not beside it, so the loops below check both places.
  for (const char* vendor_dir : {"pkg/", "pkg/."}) {
    Home home("mkdir -p pkg && echo new > pkg/orvane.js\n");
    TempDir project;
    spit(project.path / "pkg/orvane.js", "old");
    auto r = capture([&] { return rebuild_runtime(project.path, vendor_dir); });
    ASSERT_TRUE(r.ok) << vendor_dir << r.err;
    EXPECT_EQ(slurp(project.path / "pkg/orvane.js"), "new\n") << vendor_dir;
    for (const auto& e : fs::directory_iterator(project.path)) EXPECT_EQ(e.path().filename(), "pkg") << vendor_dir;
    for (const auto& e : fs::directory_iterator(project.path / "pkg")) EXPECT_EQ(e.path().filename(), "orvane.js");
  }
}

TEST(RuntimeRebuild, FailedCopyKeepsTheOldRuntime) {
  // The script succeeds, but the link points nowhere, so copying the fresh runtime into the
  // project fails. This is the case where the old runtime must not have been removed yet.
  Home home("mkdir -p pkg && ln -s /no/such/file pkg/dangling\n");
  TempDir project;
  spit(project.path / "pkg/orvane.js", "old");
  auto r = capture([&] { return rebuild_runtime(project.path, "pkg"); });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.err.find("ERROR [Build] " + (project.path / "pkg").string() + ": No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(project.path / "pkg/orvane.js"), "old");
  // The partly copied folder is cleaned up too, not just kept out of the way.
  for (const auto& e : fs::directory_iterator(project.path)) EXPECT_EQ(e.path().filename(), "pkg");
}

TEST(RuntimeRebuild, RefusalsAndFailures) {
  {
    // Any exit status other than 0 counts as a failed rebuild, and its number does not appear in
    // the message.
    Home home("exit 3\n");
    TempDir project;
    auto r = capture([&] { return rebuild_runtime(project.path, "pkg"); });
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find("ERROR [Build] engine WASM rebuild failed\n"), std::string::npos) << r.err;
  }
  {
    // With a relative home the sources would be the project's own folder: never run.
    Home home("touch ran\n");
    TempDir project;
    spit(project.path / "engine-src/build.sh", "#!/bin/sh\ntouch ran\n");
    // This must come after Home, whose constructor sets the variable to an absolute folder. Now
    // the source path is just engine-src.
    setenv("ORVANE_HOME", "", 1);
    fs::path cwd = fs::current_path();
    // From here engine-src would resolve to the project's own folder, where the script that
    // creates ran is waiting.
    fs::current_path(project.path);
    auto r = capture([&] { return rebuild_runtime(project.path, "pkg"); });
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before the project folder is deleted.
    fs::current_path(cwd);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find("Engine source path engine-src is not absolute; set ORVANE_HOME to an absolute folder or "
                         "run 'orvane install'."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(project.path / "ran"));
  }
  {
    Home home("true\n");
    fs::remove(home.dir.path / "bin/wasm-pack");
    // Points at a folder that does not exist, so that a wasm-pack installed under the user's own
    // home folder is not found in place of the removed one.
    setenv("HOME", (home.dir.path / "nohome").c_str(), 1);
    setenv("ORVANE_HOME", (home.dir.path / "home").c_str(), 1);
    TempDir project;
    auto r = capture([&] { return rebuild_runtime(project.path, "pkg"); });
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.err.find("wasm-pack not found (engine.rebuildWasm=true needs the Rust toolchain). Set "
                         "engine.rebuildWasm to false or run 'orvane install'."),
              std::string::npos)
        << r.err;
  }
  {
    Home home("true\n");
    // The packaging tool is still on PATH, so the missing sources are the sole reason for this
    // message.
    fs::remove_all(home.dir.path / "home/engine-src");
    TempDir project;
    auto r = capture([&] { return rebuild_runtime(project.path, "pkg"); });
    EXPECT_NE(r.err.find("Engine source not found at " + (home.dir.path / "home/engine-src").string() +
                         ". Run 'orvane install'."),
              std::string::npos)
        << r.err;
  }
}

TEST(PackageOutput, ZipFromInsideTheOutputFolderWithoutSecrets) {
  if (!fs::exists("/usr/bin/zip") || !fs::exists("/usr/bin/unzip")) GTEST_SKIP() << "zip is not installed";
  TempDir t;
  spit(t.path / "dist/index.html", "<p>x</p>");
  // One such file at the top and one in a subfolder, under two different names, so a rule for just
  // the exact name or the first level would not be enough.
  spit(t.path / "dist/.env", "SECRET");
  spit(t.path / "dist/a/.env.local", "SECRET");
  spit(t.path / "dist/zip", "#!/bin/sh\nexit 0\n");  // a site file named like the archiver is not run
  // zip adds to an archive that already exists and fails if the file is not an archive. Packaging
  // therefore has to get rid of the old file first.
  spit(t.path / "app.zip", "stale, not a zip");
  // The configuration has no name, so the archive is called app.
  AppConfig config{t.path, JsonValue::parse(R"({"zip":true})")};
  auto r = capture([&] { return package_output(config, t.path / "dist", "dist"); });
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_NE(r.out.find("Package ready: " + (t.path / "app.zip").string()), std::string::npos) << r.out;
  // -Z1 lists the entry names one per line. They begin at the output folder's contents, so
  // index.html has no dist/ in front.
  auto list = run({"/usr/bin/unzip", "-Z1", (t.path / "app.zip").string()}, t.path);
  EXPECT_NE(list.out.find("index.html\n"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("dist/"), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find(".env"), std::string::npos) << list.out;
}

TEST(PackageOutput, TarWithoutZipAndNameRules) {
  TempDir t, bin;
  fs::create_symlink("/bin/tar", bin.path / "tar");
  fs::create_symlink("/bin/gzip", bin.path / "gzip");  // tar runs it for -z
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  // PATH now holds just the two links, so zip cannot be found and the archive is made with tar.
  setenv("PATH", bin.path.c_str(), 1);
  spit(t.path / "dist/index.html", "<p>x</p>");
  // There is no zip key here, yet an archive is made: package_output does not look at the setting
  // to decide whether to pack, so its caller has to.
  AppConfig named{t.path, JsonValue::parse(R"({"name":"site"})")};
  auto r = capture([&] { return package_output(named, t.path / "dist", "dist"); });
  // Used as a file name, ../x would put the archive beside the project folder, where the last
  // check looks for it.
  AppConfig bad{t.path, JsonValue::parse(R"({"name":"../x"})")};
  auto refused = capture([&] { return package_output(bad, t.path / "dist", "dist"); });
  // Restored before the first ASSERT, because a failing one leaves the test at once and later
  // tests would run with the reduced PATH.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(r.ok) << r.err;
  auto list = run({"/bin/tar", "-tzf", (t.path / "site.tar.gz").string()}, t.path);
  EXPECT_NE(list.out.find("./index.html"), std::string::npos) << list.out;
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.err.find("orvane.json name must be a plain file name (got '../x')"), std::string::npos);
  EXPECT_FALSE(fs::exists(t.path.parent_path() / "x.tar.gz"));
}
