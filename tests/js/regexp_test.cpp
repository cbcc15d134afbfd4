// RegExp literal validation: the committed table of patterns, flags and the one error each gets
// (its position and message), and the nesting bound. The oracle test checks the table's verdicts
// against V8.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "js/line_index.h"
#include "js/parse.h"

namespace js {
namespace {

// "ok", or "LINE:COL: MESSAGE" of the one error
std::string outcome(const std::string& text) {
  Arena arena;
  ParseOptions options;
  options.type.goal = Goal::Module;
  ParseResult r = parse(arena, text, options);
  if (!r.stopped_early) return "ok";
  const Diagnostic& d = r.diagnostics.at(0);
  if (d.labels.empty()) return d.message;
  LineCol lc = LineIndex(text).line_col_chars(d.labels[0].span.start);
  return std::to_string(lc.line) + ":" + std::to_string(lc.column) + ": " + d.message;
}

TEST(RegExp, TableOfCases) {
  std::ifstream table(std::string(FIXTURES_DIR) + "/js/regexp_cases.tsv");
  ASSERT_TRUE(table) << "missing tests/fixtures/js/regexp_cases.tsv";
  std::string line;
  int cases = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos) << line;
    std::string flags = line.substr(0, t1), pattern = line.substr(t1 + 1, t2 - t1 - 1), want = line.substr(t2 + 1);
    std::string text = "/" + pattern + "/" + flags;
    EXPECT_EQ(outcome(text), want) << text;
    ++cases;
  }
  EXPECT_GT(cases, 100);
}

TEST(RegExp, NestingIsBoundedNotRecursedWithoutLimit) {
  const int limit = static_cast<int>(kDefaultMaxDepth);
  const std::string too_deep =
      "invalid regular expression: nesting too deep (more than " + std::to_string(limit) + " levels)";
  for (std::string open : {"(", "(?:", "(?=", "(?<!", "["}) {
    std::string close = open == "[" ? "]" : ")", flags = open == "[" ? "v" : "";
    auto nested = [&](int n) {
      std::string s = "/";
      for (int k = 0; k < n; ++k) s += open;
      for (int k = 0; k < n; ++k) s += close;
      return s + "/" + flags;
    };
    EXPECT_EQ(outcome(nested(limit)), "ok") << open;
    // the error sits on the bracket that passed the limit
    EXPECT_EQ(outcome(nested(limit + 1)), "1:" + std::to_string(2 + limit * open.size()) + ": " + too_deep) << open;
    EXPECT_NE(outcome(nested(200000)), "ok") << open;  // an error, not a stack overflow
  }
}

}  // namespace
}  // namespace js
