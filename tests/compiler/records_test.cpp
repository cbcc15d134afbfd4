/*
 * Pins the exact text and positions that compile errors turn into, and which sources the minifier
 * accepts. Most tests are tables of input and expected output, so a changed word or colon fails
 * here. Positions begin as byte offsets; a line index built from the same text turns them into
 * line and column, which a diagnostic carries and the error text prints. The later minifier tests
 * check the result of the whole path, from source to a string such as "app.js:3:9: error: ".
 */
#include <gtest/gtest.h>

#include "compiler/minify.h"
#include "compiler/records.h"

using namespace compiler;

namespace {

Diagnostic diag(std::optional<std::string> path, std::optional<std::uint32_t> line, std::optional<std::uint32_t> col,
                Severity s = Severity::Error) {
  return Diagnostic{"boom", std::move(path), line, col, s};
}

}  // namespace

TEST(CompileErrorDisplay, EveryVariant) {
  struct Case {
    CompileError error;
    const char* want;
  } cases[] = {
      {Diagnostics{}, ""},
      {Diagnostics{{diag("app.js", 3, 5), diag("b.js", 1, {}, Severity::Warning), diag({}, 2, 2)}},
       "app.js:3:5: error: boom\nb.js: warning: boom\nerror: boom\n"},
      {Io{"src/a.js", std::make_error_code(std::errc::no_such_file_or_directory)},
       "src/a.js: No such file or directory"},
      {plugins::PluginError{"orvane-mdx", "bad front matter"}, "plugin orvane-mdx: bad front matter"},
      {Unsupported{"with statements"}, "not implemented yet: with statements"},
  };
  for (const auto& c : cases) EXPECT_EQ(compile_error_text(c.error), c.want);

  // A failing sink stops the display at once.
  int calls = 0;
  CompileError two = Diagnostics{{diag("a", 1, 1), diag("b", 1, 1)}};
  // The comma expression counts the call and then returns false, so a display that went on after
  // the first refused piece would push the count past 1.
  EXPECT_FALSE(fmt_compile_error(two, [&](std::string_view) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);
}

// The utf16 pairs count from 0 and the chars pairs from 1, so the same place is {1, 0} in one and
// {2, 1} in the other. The columns differ further above U+FFFF: after the four-byte character at
// the start of its line, utf16 has moved two units and chars one.
TEST(LineIndexPositions, Table) {
  struct Case {
    std::string text;
    std::uint32_t offset;
    std::pair<std::uint32_t, std::uint32_t> utf16, chars;
  } cases[] = {
      {"", 0, {0, 0}, {1, 1}},
      {"", 7, {0, 0}, {1, 1}},
      {"a\nb", 2, {1, 0}, {2, 1}},
      {"a\nb", 1, {0, 1}, {1, 2}},
      {"a\nb", 99, {1, 1}, {2, 2}},            // past the end: the end of the last line
      {"\xc3\xa9", 1, {0, 1}, {1, 2}},         // inside a character: byte distance
      {"\xf0\x9f\x98\x80x", 4, {0, 2}, {1, 2}},  // above U+FFFF: two UTF-16 units, one character
      {"a\r\nb", 2, {0, 2}, {1, 3}},           // "\r" belongs to its line
      {"a\xe2\x80\xa8" "b", 4, {0, 2}, {1, 3}},  // U+2028 does not break lines
      {"x\n", 2, {1, 0}, {2, 1}},
  };
  for (const auto& c : cases) {
    LineIndex index = build_line_index(c.text);
    EXPECT_EQ(line_col_utf16(index, c.offset), c.utf16) << c.text << " @" << c.offset;
    EXPECT_EQ(line_col_chars(index, c.offset), c.chars) << c.text << " @" << c.offset;
  }
  // A final line feed opens an empty last line, so the last start, 4, equals the length of the
  // text.
  EXPECT_EQ(build_line_index("a\nb\n").line_starts(), (std::vector<std::uint32_t>{0, 2, 4}));
}

TEST(ToolchainDiagnostics, MessageHelpPositionSeverity) {
  std::string text = "let a;\nlet let = 3;\n";
  LineIndex index = build_line_index(text);
  js::Diagnostic d{js::Severity::Error, "`let` cannot be used as a lexically bound name", "", {{{11, 14}, ""}}};
  Diagnostic out = diagnostic_from_toolchain(d, index, "src/app.js");
  EXPECT_EQ(out.message, "`let` cannot be used as a lexically bound name");
  EXPECT_EQ(out.path, "src/app.js");
  EXPECT_EQ(out.line, 2u);
  EXPECT_EQ(out.column, 5u);
  EXPECT_EQ(out.severity, Severity::Error);

  // Help text is added in brackets, a diagnostic without labels gets no position, and Info becomes
  // Warning.
  Diagnostic bare = diagnostic_from_toolchain(js::Diagnostic{js::Severity::Info, "m", "try x", {}}, index, "a.js");
  EXPECT_EQ(bare.message, "m (try x)");
  EXPECT_EQ(bare.line, std::nullopt);
  EXPECT_EQ(bare.column, std::nullopt);
  EXPECT_EQ(bare.severity, Severity::Warning);
}

// Works on the text alone, so no such folder has to exist. A ".." removes the name before it; with
// no name left to remove it is kept, even behind the root: "/a/../../x" becomes "/../x".
TEST(NormalizePath, Lexical) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"/a/./b/../c", "/a/c"}, {"/a//b/", "/a/b"}, {"/a/../../x", "/../x"}, {"a/../../x", "../x"},
      {"/", "/"},              {"", ""},           {"./a", "a"},           {"../../a/..", "../.."},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in).string(), c.want) << c.in;
}

TEST(SizeGuard, RefusesFourGiB) {
  // The largest accepted size, 2^32 - 1, is also the largest std::uint32_t, the type used for
  // offsets into the text.
  EXPECT_FALSE(oversize_error((std::uint64_t{1} << 32) - 1, "a.js"));
  auto big = oversize_error(std::uint64_t{1} << 32, "a.js");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->message, "file too large: 4 GiB or more is not supported");
  EXPECT_EQ(big->path, "a.js");
  EXPECT_EQ(big->severity, Severity::Error);
}

TEST(MinifySource, RefusesTypeScriptBeforeParsing) {
  for (const char* name : {"a.ts", "a.mts", "a.cts", "a.tsx", "types.d.ts"}) {
    // The annotation is a syntax error in JavaScript, so a parser that ran first would report a
    // line and column instead of this message.
    auto r = minify_source("let x: number = 1;", name, true);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(compile_error_text(r.error()), std::string(name) + ": error: TypeScript is not supported by the Orvane compiler\n");
  }
  // Endings are compared with case, so "A.TS" is not taken for TypeScript.
  EXPECT_TRUE(minify_source("let x = 1;", "A.TS", true));
  EXPECT_EQ(*minify_source("", "a.js", true), "");
}

// The file name picks the goal and JSX; the output keeps JSX and console calls and drops
// comments of every kind and debugger statements.
TEST(MinifySource, SourceTypeByFileNameAndWhatSurvives) {
  struct Case {
    const char* name;
    // Forces module parsing, which is strict: "with" fails in "a.js" and a top-level "return"
    // fails in "a.cjs". Without it the ending decides, and a name with no known ending is still a
    // module, so "script" refuses "with" and "a.TS" accepts "export".
    bool force_module;
    const char* source;
    bool ok;
    const char* contains;  // in the output, or in the error display
  } cases[] = {
      {"a.ovn", true, "export const A = () => <div className=\"x\">{1}</div>;", true, "<div className=\"x\">{1}</div>"},
      {"a.OVN", true, "export const A = () => <div/>;", false, "a.OVN:1:"},
      {"a.JSX", false, "export const A = () => <div/>;", false, "a.JSX:1:"},
      {"a.TS", false, "export const a = 1;", true, "a=1"},
      {"a.js", false, "with (o) x();", true, "with(o)"},
      {"a.js", true, "with (o) x();", false, "a.js:1:"},
      {"a.cjs", false, "return 1;", true, "return 1"},
      {"a.cjs", true, "return 1;", false, "a.cjs:1:"},
      {"script", false, "with (o) x();", false, "script:1:"},
      {"a.js", true, "/*! licence */\nexport const a = 1; // note\ndebugger;\nconsole.log(a);", true,
       "export let a=1;console.log(a)"},
      {"app.js", true, "let a = 1;\nlet b = 2;\nlet c = ;\n", false, "app.js:3:9: error: "},
  };
  for (const auto& c : cases) {
    auto r = minify_source(c.source, c.name, c.force_module);
    ASSERT_EQ(r.has_value(), c.ok) << c.name << ": " << (r ? *r : compile_error_text(r.error()));
    const std::string text = r ? *r : compile_error_text(r.error());
    EXPECT_NE(text.find(c.contains), std::string::npos) << c.name << ": " << text;
    if (r) {
      EXPECT_EQ(text.find("licence"), std::string::npos) << text;
    }
  }
}
