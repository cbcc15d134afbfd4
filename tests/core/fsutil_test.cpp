/*
 * Runs the file and process helpers against real temporary folders, environment variables and
 * child processes. A failed copy returns a text that starts with the offending path, while a
 * failed removal prints a warning and lets the work go on. Several tests change state that belongs
 * to the whole process, such as PATH, HOME and the current folder, so they cannot run side by side
 * in one process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include "src/core/fsutil.h"
#include "tests/support/engine.h"

using namespace engine;
using testsupport::slurp;
using testsupport::spit;
using testsupport::TempDir;
namespace fs = std::filesystem;

TEST(CopyDirRecursive, CopiesFilesModesAndEmptyFoldersFollowingLinks) {
  TempDir t;
  spit(t.path / "src/a.txt", "a");
  spit(t.path / "src/sub/b.sh", "#!/bin/sh\n");
  fs::permissions(t.path / "src/sub/b.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directories(t.path / "src/empty/deeper");
  spit(t.path / "elsewhere/linked.txt", "l");
  // One link leads to a folder outside the source, the other to a file inside it. Both must arrive
  // as real copies, so that the result still works when the source is gone.
  fs::create_directory_symlink(t.path / "elsewhere", t.path / "src/link");
  fs::create_symlink(t.path / "src/a.txt", t.path / "src/a-link.txt");
  // The target already exists with an older file, so the copy has to merge into it and overwrite.
  spit(t.path / "dst/a.txt", "old");

  ASSERT_TRUE(copy_dir_recursive(t.path / "src", t.path / "dst"));
  EXPECT_EQ(slurp(t.path / "dst/a.txt"), "a");
  EXPECT_EQ(slurp(t.path / "dst/link/linked.txt"), "l");
  EXPECT_FALSE(fs::is_symlink(t.path / "dst/link"));
  EXPECT_FALSE(fs::is_symlink(t.path / "dst/a-link.txt"));
  EXPECT_EQ(slurp(t.path / "dst/a-link.txt"), "a");
  EXPECT_TRUE(fs::is_directory(t.path / "dst/empty/deeper"));
  EXPECT_NE(fs::status(t.path / "dst/sub/b.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(CopyDirRecursive, LinkCycleFailsWithEloop) {
  TempDir t;
  spit(t.path / "public/a.txt", "a");
  // The target ".." is resolved from "public", so "loop" leads to the folder that holds "public"
  // itself, and following it would come back to "loop" again and again.
  fs::create_directory_symlink("..", t.path / "public/loop");
  auto r = copy_dir_recursive(t.path / "public", t.path / "out");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (t.path / "public/loop").string() + ": Too many levels of symbolic links");
  EXPECT_FALSE(fs::exists(t.path / "out/loop")) << "refused at the link, before any of it is copied";
}

TEST(CopyDirRecursive, FifoIsNeverOpened) {
  TempDir t;
  fs::create_directories(t.path / "public");
  // The pipe has no writer, so its kind must be learnt from its status and not by opening it.
  ASSERT_EQ(mkfifo((t.path / "public/p").c_str(), 0644), 0);
  auto r = copy_dir_recursive(t.path / "public", t.path / "out");  // would block for ever if opened
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (t.path / "public/p").string() + ": not a regular file or folder");
}

TEST(CopyDirRecursive, MissingSourceFails) {
  TempDir t;
  EXPECT_FALSE(copy_dir_recursive(t.path / "none", t.path / "out"));
}

TEST(StripVcsFiles, RemovesSecretsAtAnyDepthKeepsLookAlikes) {
  TempDir t;
  // Name and kind both count. ".env.production" is a file and goes; ".env.d" is a folder and stays
  // with its content; ".envrc" stays because no dot follows ".env". A ".git" folder goes whole,
  // whatever it holds.
  for (const char* f : {".env", ".env.production", ".gitignore", "a/.env", "a/b/.env.local", ".git/config",
                        "a/.git/HEAD", ".envrc", "env", "a/.env.d/keep.txt", "keep.txt"})
    spit(t.path / f, "x");
  strip_vcs_files(t.path);
  auto left = testsupport::read_tree(t.path);
  std::vector<std::string> names;
  for (const auto& [k, v] : left) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{".envrc", "a/.env.d/keep.txt", "env", "keep.txt"}));
}

TEST(StripVcsFiles, FailedRemovalIsAWarningNotAFailure) {
  TempDir t;
  spit(t.path / "sub/.env", "SECRET=1");
  spit(t.path / ".gitignore", "x");
  testing::internal::CaptureStdout();
  // The replaced remover refuses ".env" by itself, because real permissions would not stop a test
  // that runs as root. Other paths are really deleted.
  strip_vcs_files(t.path, [](const fs::path& p, bool) -> std::error_code {
    if (p.filename() == ".env") return std::make_error_code(std::errc::permission_denied);
    std::error_code ec;
    fs::remove(p, ec);
    return ec;
  });
  std::string out = testing::internal::GetCapturedStdout();
  // One line feed means one warning: the removal that worked prints nothing.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("   WARN [Build] " + (t.path / "sub/.env").string() + ": Permission denied\n"), std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(t.path / ".gitignore"));
}

TEST(FindInPath, EmptyEntryIsTheCurrentFolderAfterEarlierEntries) {
  TempDir t;
  spit(t.path / "bin1/tool", "");
  spit(t.path / "tool", "");
  fs::create_directories(t.path / "bin2");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string old = getenv("PATH") ? getenv("PATH") : "";
  fs::path cwd = fs::current_path();
  fs::current_path(t.path);
  // The two colons enclose an empty entry. The search finds nothing in bin2, then takes the
  // current folder and returns plain "tool" before bin1 is reached. The next PATH lacks that
  // entry, so bin1 wins.
  setenv("PATH", ((t.path / "bin2").string() + "::" + (t.path / "bin1").string()).c_str(), 1);
  auto hit = find_in_path("tool");
  setenv("PATH", ((t.path / "bin2").string() + ":" + (t.path / "bin1").string()).c_str(), 1);
  auto second = find_in_path("tool");
  auto none = find_in_path("bin1");  // folders do not count
  unsetenv("PATH");
  auto unset = find_in_path("tool");
  // Restored before the assertions, since a failing ASSERT_TRUE leaves the test at once and would
  // pass the changed state on to later tests.
  setenv("PATH", old.c_str(), 1);
  fs::current_path(cwd);
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, fs::path("tool"));
  EXPECT_EQ(second, t.path / "bin1/tool");
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(unset, std::nullopt);
}

// ORVANE_HOME is used as it stands, HOME gets ".orvane" added, and with neither the result is
// relative to the current folder.
TEST(OrvaneHome, EnvironmentOrder) {
  auto saved = [](const char* k) { const char* v = getenv(k); return v ? std::optional<std::string>(v) : std::nullopt; };
  auto home = saved("HOME"), oh = saved("ORVANE_HOME");
  setenv("ORVANE_HOME", "/x/y", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(orvane_home(), fs::path("/x/y"));
  unsetenv("ORVANE_HOME");
  EXPECT_EQ(orvane_home(), fs::path("/h/.orvane"));
  unsetenv("HOME");
  EXPECT_EQ(orvane_home(), fs::path(".orvane"));
  if (home) setenv("HOME", home->c_str(), 1);
  if (oh) setenv("ORVANE_HOME", oh->c_str(), 1);
}

TEST(RunProcess, ChildGetsDefaultSigpipe) {
  TempDir t;
  // An ignored signal stays ignored across exec, so the child would inherit this unless
  // run_process resets it.
  std::signal(SIGPIPE, SIG_IGN);
  // The mask is hexadecimal with signal 1 in the lowest bit. The three dots skip signals 1 to 12;
  // an odd digit before them, as in 1000, means 13 is ignored and gives exit code 3.
  auto code = run_process("/bin/sh", {"-c", "grep -q '^SigIgn:.*[13579bdf]...$' /proc/self/status && exit 3; exit 0"});
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);  // bit 13 (SIGPIPE) is the low bit of the fourth hex digit from the right
  auto missing = run_process(t.path / "nope", {});
  EXPECT_FALSE(missing);
}
