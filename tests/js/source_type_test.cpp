/*
 * Checks how a file name determines language, goal and JSX, and how a byte offset becomes a line
 * and column in two counting conventions.
 */
#include "js/source_type.h"

#include <gtest/gtest.h>

#include "js/line_index.h"

namespace js {
namespace {

TEST(SourceType, FromFileNameTable) {
  struct Case {
    const char* name;
    std::optional<SourceType> want;
  };
  const SourceType js{Language::JavaScript, Goal::Unambiguous, false};
  const SourceType ts{Language::TypeScript, Goal::Unambiguous, false};
  // Only the final extension counts, so `types.d.ts` is plain TypeScript. Matching is
  // case-sensitive and needs a name before the dot: `.js` and the directory-like `dir.js/` give
  // nothing.
  const Case cases[] = {
      {"a.js", js},
      {"dir.x/a.mjs", SourceType{Language::JavaScript, Goal::Module, false}},
      {"a.cjs", SourceType{Language::JavaScript, Goal::CommonJS, false}},
      {"a.jsx", SourceType{Language::JavaScript, Goal::Unambiguous, true}},
      {"a.ts", ts},
      {"types.d.ts", ts},
      {"a.mts", SourceType{Language::TypeScript, Goal::Module, false}},
      {"a.cts", SourceType{Language::TypeScript, Goal::CommonJS, false}},
      {"a.tsx", SourceType{Language::TypeScript, Goal::Unambiguous, true}},
      {"a.JSX", std::nullopt},
      {"a.TS", std::nullopt},
      {"a.ovn", std::nullopt},
      {"Makefile", std::nullopt},
      {".js", std::nullopt},
      {"dir.js/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(source_type_from_file_name(c.name), c.want) << c.name;
}

TEST(LineIndex, Positions) {
  LineIndex empty("");
  EXPECT_EQ(empty.line_col_chars(0).line, 1u);
  EXPECT_EQ(empty.line_col_chars(0).column, 1u);
  LineIndex abc("a\nb");
  EXPECT_EQ(abc.line_col_utf16(2).line, 1u);
  EXPECT_EQ(abc.line_col_utf16(2).column, 0u);
  EXPECT_EQ(abc.line_col_chars(1).column, 2u);
  LineIndex e("\xC3\xA9");
  EXPECT_EQ(e.line_col_utf16(1).column, 1u);  // inside a character: byte distance
  EXPECT_EQ(e.line_col_chars(1).column, 2u);
  // One character of four bytes, then x at offset 4. The UTF-16 column counts from 0 and the
  // character takes two units, giving 2; the character column counts from 1 with one character
  // before x, also giving 2.
  LineIndex astral("\xF0\x9F\x98\x80x");
  EXPECT_EQ(astral.line_col_utf16(4).column, 2u);
  EXPECT_EQ(astral.line_col_chars(4).column, 2u);
}

}  // namespace
}  // namespace js
