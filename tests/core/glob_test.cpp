/*
 * Pins the glob rules: glob_match compares one pattern with a whole path, byte by byte, and
 * matches_any_glob tries a list after tidying its patterns. The last test guards the running time.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "src/core/config.h"

using namespace engine;

TEST(Glob, MatchTable) {
  struct Case {
    const char* pattern;
    const char* path;
    bool want;
  } cases[] = {
      {"*.png", "img/logo.png", false},  // a single star stops at "/"
      {"assets/*.png", "assets/a.png", true},
      {"assets/*.png", "assets/x/a.png", false},
      {"assets/**/*.png", "assets/a.png", true},  // zero folders
      {"assets/**/*.png", "assets/x/y/a.png", true},
      {"**", "any/thing/at/all", true},
      {"**", "", true},
      {"a**b", "a/x/b", true},
      {"?.png", "a.png", true},
      {"?.png", "/.png", false},
      {"?.png", "\xc3\xa9.png", false},  // "?" is one byte, not one character
      {"IMG/*.PNG", "img/a.png", false},
      {"[ab].png", "[ab].png", true},
      {"[ab].png", "a.png", false},
      {"", "", true},
      {"", "a", false},
      {"a*", "a", true},
      {"*/b", "a/b", true},
      {"**/", "a/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.path), c.want) << c.pattern << " vs " << c.path;
}

TEST(Glob, ListSemantics) {
  using L = std::vector<std::string>;
  EXPECT_TRUE(matches_any_glob(L{"*.png"}, "img/logo.png"));  // no slash: file name only
  EXPECT_TRUE(matches_any_glob(L{"./assets/*.png"}, "assets/a.png"));
  EXPECT_TRUE(matches_any_glob(L{"././/assets/*.png"}, "assets/a.png"));
  EXPECT_TRUE(matches_any_glob(L{"/assets/*.png"}, "/assets/a.png"));
  EXPECT_TRUE(matches_any_glob(L{"x", "*.webp", "*.png"}, "a/b.png"));
  EXPECT_FALSE(matches_any_glob(L{}, "a.png"));
  EXPECT_FALSE(matches_any_glob(L{"assets/*.png"}, "img/assets/a.png"));
}

TEST(Glob, PathologicalPatternFinishesAtOnce) {
  std::string path(4000, 'a');
  std::string deep;
  // Makes 50 folders of 61 bytes, 3050 in total. Neither text contains a "b", so a plain
  // backtracking matcher would try every way to share the letters among the stars before giving
  // up.
  for (int i = 0; i < 50; ++i) deep += std::string(60, 'a') + "/";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*b", path));
  EXPECT_FALSE(glob_match("**a**a**a**a**a**a**b", deep));
  EXPECT_FALSE(glob_match("**/**/**/**/**/**/b", deep));
  EXPECT_FALSE(matches_any_glob({"*a*a*a*a*a*a*b"}, path));
  // Generous bound: the memoised matcher takes milliseconds; plain backtracking takes hours.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
