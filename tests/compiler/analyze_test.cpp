/*
 * Runs short JavaScript sources through the module analysis and checks what it records: statements
 * with their edits and uses, bindings, imports, exports, warnings and purity. Positions are
 * offsets into the module's own source text, and edits and star exports refer to bindings and
 * imports by index. Sources that must parse go through one helper, while the failing case calls
 * the analysis directly to read its errors. A second helper replays a statement's edits, so that
 * tests can compare finished text instead of offsets.
 */
#include <gtest/gtest.h>

#include "compiler/analyze.h"
#include "compiler/purity.h"
#include "js/parse.h"

using namespace compiler;

namespace {

// `file` is passed for both path arguments. ASSERT cannot be used in a function that returns a
// value, so a failure is recorded and an empty analysis returned; callers should check sizes
// before they index into it.
ModuleAnalysis analyze(const std::string& src, const char* file = "src/mod.js", bool jsx = false) {
  auto r = analyze_module(file, file, src, jsx);
  EXPECT_TRUE(r.has_value()) << src;
  return r ? std::move(*r) : ModuleAnalysis{};
}

std::string edits_applied(const ModuleAnalysis& m, size_t stmt) {
  // Apply the statement's edits with every name spelt as the binding's own name.
  const auto& st = m.statements[stmt];
  // Edits count from the start of the module, the copied text from the start of the statement,
  // hence the subtraction of st.start below.
  std::string text = m.source.substr(st.start, st.end - st.start);
  auto edits = st.edits;
  // The last edit is applied first, because a replacement shifts everything behind it and would
  // spoil the offsets of later edits.
  std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.start > b.start; });
  for (const auto& e : edits)
    text.replace(e.start - st.start, e.end - e.start, e.before + (e.with_name ? m.bindings[e.binding].name : "") + e.after);
  return text;
}

}  // namespace

TEST(Analyze, EmptyModuleAndPrologue) {
  auto e = analyze("");
  EXPECT_TRUE(e.statements.empty() && e.bindings.empty() && e.imports.empty() && e.warnings.empty());
  EXPECT_EQ(e.prologue_end, 0u);
  auto p = analyze("#!/usr/bin/env node\n'use strict';\nrun();\n");
  // The "#!" line takes 20 bytes with its newline and the directive 13 with its ";", which makes
  // 33. The newline after the directive already belongs to the text of the next statement, and the
  // directive is not counted as a statement.
  EXPECT_EQ(p.prologue_end, 33u);
  ASSERT_EQ(p.statements.size(), 1u);
  EXPECT_EQ(p.statements[0].text_start, 33u);
  EXPECT_TRUE(p.statements[0].needs_semicolon == false);
}

// A default export without a name gets one from the file, here "chart" plus "_default". The value
// becomes a `var`, which is why the statement now needs a ";".
TEST(Analyze, DefaultExports) {
  auto a = analyze("export default 42", "src/chart.js");
  ASSERT_EQ(a.bindings.size(), 1u);
  EXPECT_EQ(a.bindings[0].name, "chart_default");
  EXPECT_EQ(a.bindings[0].origin.kind, BindingOrigin::Kind::DefaultExport);
  EXPECT_TRUE(a.statements[0].needs_semicolon);
  EXPECT_TRUE(a.statements[0].pure);
  EXPECT_EQ(edits_applied(a, 0), "var chart_default = 42");
  ASSERT_EQ(a.exports.size(), 1u);
  EXPECT_EQ(a.exports[0].exported, "default");

  // "2d" cannot start an identifier, so "_" goes in front. One edit removes the export words and
  // the other inserts the name.
  auto f = analyze("export default function () {}", "lib/2d.js");
  EXPECT_EQ(f.bindings[0].name, "_2d_default");
  EXPECT_TRUE(f.bindings[0].is_function);
  EXPECT_EQ(f.statements[0].edits.size(), 2u);
  EXPECT_EQ(edits_applied(f, 0), "function  _2d_default() {}");  // the blank of the source stays
  // Only the last extension is cut off; the blank and the inner dot of "my page.old" each turn
  // into "_".
  auto c = analyze("export default class {}", "x/my page.old.js");
  EXPECT_EQ(edits_applied(c, 0), "class my_page_old_default {}");
  // A declaration with a name of its own keeps it and loses only the export words.
  auto n = analyze("export default function named() {}\nexport class K {}\nexport const a = 1, {b} = o;");
  EXPECT_EQ(edits_applied(n, 0), "function named() {}");
  EXPECT_EQ(edits_applied(n, 2), "const a = 1, {b} = o;");
  // Taking {b} out of `o` may run a getter, so the whole statement counts as impure, even though
  // `a = 1` alone would not.
  EXPECT_FALSE(n.statements[2].pure);
  std::vector<std::string> exported;
  for (const auto& e : n.exports) exported.push_back(e.exported);
  EXPECT_EQ(exported, (std::vector<std::string>{"default", "K", "a", "b"}));
}

TEST(Analyze, NamespaceMembersAndShorthands) {
  auto m = analyze("import * as ns from './ns.js';\nf(ns.x, ns['y'], ns);\nconst {a} = o;\nexport const q = {a};");
  ASSERT_EQ(m.statements.size(), 4u);
  // Statement 0 is the import, so the call is statement 1. The use of the whole namespace comes
  // first in the list although it is the last argument, so the order is not that of the source.
  // `f` is not declared in the module and is no use.
  const auto& uses = m.statements[1].uses;
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[0].member, std::nullopt);
  EXPECT_EQ(uses[1].member, std::optional<std::string>("x"));
  EXPECT_EQ(uses[2].member, std::optional<std::string>("y"));
  int member_sites = 0, shorthand_sites = 0;
  for (const auto& s : m.rename_sites) {
    member_sites += s.member.has_value();
    shorthand_sites += s.shorthand;
  }
  EXPECT_EQ(member_sites, 2);
  EXPECT_EQ(shorthand_sites, 2);  // the declaration {a} and the use {a}
  EXPECT_EQ(m.imports.size(), 1u);
  EXPECT_TRUE(m.imports[0].has_bindings);
  // Neighbours are compared, which proves the whole list is sorted by position; equal starts are
  // allowed.
  for (size_t i = 1; i < m.rename_sites.size(); ++i) EXPECT_LE(m.rename_sites[i - 1].start, m.rename_sites[i].start);
}

TEST(Analyze, ImportsExportsAndDynamicImports) {
  auto m = analyze(
      "import d, {x as y, default as z} from 'a';\nimport 'side';\nexport * from 'b';\nexport * as ns from 'c';\n"
      "export {k as default, m} from 'e';\nconst l = 1; export {l as \"a-b\"};\nimport('./lazy.js'); import(name);");
  // Re-exports count as imports too, in source order: a, side, b, c, e and ./lazy.js. The call
  // import(name) is left out because its target is not a literal.
  ASSERT_EQ(m.imports.size(), 6u);
  EXPECT_FALSE(m.imports[1].has_bindings);
  EXPECT_TRUE(m.imports[5].dynamic);
  EXPECT_EQ(m.imports[5].specifier, "./lazy.js");
  ASSERT_EQ(m.dynamic_imports.size(), 1u);
  EXPECT_EQ(m.source.substr(m.dynamic_imports[0].start, m.dynamic_imports[0].end - m.dynamic_imports[0].start),
            "import('./lazy.js')");
  // The 2 is the index of 'b' among the imports. `export * as ns` makes one named export, so it
  // appears in the exports below instead.
  EXPECT_EQ(m.star_exports, std::vector<uint32_t>{2});
  EXPECT_EQ(m.bindings[0].origin.name.kind, ImportName::Kind::Default);
  EXPECT_EQ(m.bindings[1].origin.name.name, "x");
  // `default as z` is the same import as the plain `d`, so both are recorded as Default and not as
  // a name.
  EXPECT_EQ(m.bindings[2].origin.name.kind, ImportName::Kind::Default);
  std::vector<std::string> exported;
  for (const auto& e : m.exports) exported.push_back(e.exported);
  EXPECT_EQ(exported, (std::vector<std::string>{"ns", "default", "m", "a-b"}));
}

TEST(Analyze, WarningsAwaitAndFailures) {
  EXPECT_EQ(analyze("module.exports = exports.x = 1;").warnings.at(0).message,
            "`module` is not defined in an ES module: CommonJS is not supported and this code may fail at run time");
  // Declaring `module` silences its warning, so the first one left is about `exports`.
  EXPECT_NE(analyze("const module = 1; module.exports = exports.x;").warnings.at(0).message.find("`exports`"),
            std::string::npos);
  // An await counts only when it runs as part of the module itself, including `for await`; one
  // inside an async function or arrow does not.
  EXPECT_TRUE(analyze("await x;").top_level_await);
  EXPECT_TRUE(analyze("for await (const a of b);").top_level_await);
  EXPECT_FALSE(analyze("async function f(){ await x }").top_level_await);
  EXPECT_FALSE(analyze("const f = async () => { await x };").top_level_await);
  auto bad = analyze_module("a.js", "src/a.js", "export {missing}", false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error()[0].message, "`missing` is exported but not declared");
  EXPECT_EQ(bad.error()[0].line, 1u);
  // Names are built from what may stand in an identifier (ID_Start, ID_Continue, "$", "_").
  struct NameCase {
    const char* path;
    const char* want;
  } names[] = {
      {"class.js", "class"},         {"$x.y.js", "$x_y"},        {"lib/2d-chart.js", "_2d_chart"},
      {"my page.old.js", "my_page_old"}, {".env", "_env"},       {"x².js", "x_"},
      {"٣d.js", "_٣d"},               {"ñandú.js", "ñandú"},       {"/", "module"},
  };
  // A character that cannot stand in an identifier becomes "_", like the "²" of "x²". One that may
  // continue but not start a name, like "٣", is kept behind an added "_". The dot of ".env" starts
  // no extension, and "/" leaves nothing, so "module" is used. "class" comes back as it is, so the
  // result may be a reserved word.
  for (const auto& c : names) EXPECT_EQ(module_name_for(c.path), c.want) << c.path;
  // Names declared in inner scopes are collected because a top-level binding renamed to `p` or `q`
  // would be shadowed inside `f`.
  auto nested = analyze("function f(p){ let q; } const top = 1;");
  EXPECT_TRUE(nested.nested_names.count("p") && nested.nested_names.count("q") && !nested.nested_names.count("top"));
}

// Every statement that may run into the next copied one without its ";" says so; declarations and
// statements that end in a brace of their own do not.
TEST(Analyze, NeedsSemicolon) {
  struct Case {
    const char* src;
    bool needs;
  } cases[] = {
      {"f()", true},          {"f();", false},           {"if (x) f()", true},       {"if (x) { f() }", true},
      {"while (x) f()", true}, {"do f(); while (x)", true}, {"let a = 1", true},       {"export const a = 1", true},
      {"export default 1", true}, {"function f() {}", false}, {"class K {}", false},   {"export class K {}", false},
      {"export function f() {}", false}, {"export default function () {}", false},
      {"export default class {}", false}, {"{ f() }", false}, {"try { f() } catch {}", false},
      {"switch (x) {}", false}, {";", false},
  };
  // A wrong false does the harm: `f()` followed by `(g)()` would read as one chain of calls, while
  // a spare ";" is only an empty statement. That fits `if (x) { f() }` answering true despite its
  // closing brace.
  for (const auto& c : cases) {
    auto m = analyze(c.src);
    ASSERT_EQ(m.statements.size(), 1u) << c.src;
    EXPECT_EQ(m.statements[0].needs_semicolon, c.needs) << c.src;
  }
}

// Anything that may run unknown code is impure: calls, property reads, which may hit a getter, and
// static class members, which run when the class is defined. The field `x = f()` is fine because
// it waits for an instance. A PURE mark excuses the call but not a spread argument, which runs an
// iterator. The bare `1;` counts as impure although it does nothing.
TEST(Purity, SideEffectRules) {
  struct Case {
    const char* src;
    bool pure;
  };
  const Case cases[] = {
      {"const a = () => 1, b = {x: 1, y: 'z'}, C = class { m(){} x = f(); };", true},
      {"const {a} = o;", false},
      {"const a = f();", false},
      {"const a = /*#__PURE__*/ f(1, 2);", true},
      {"const a = /*#__PURE__*/ f(...x);", false},
      {"const a = delete o.x;", false},
      {"const a = o.x;", false},
      {"const a = o?.x;", false},
      {"class K { static s = f(); }", false},
      {"class K { static {} }", false},
      {"const a = {[k]: 1, 'q': 2};", true},
      {"const a = {[f()]: 1};", false},
      {"1;", false},
      {"export default 1;", true},
  };
  for (const auto& c : cases) {
    auto m = analyze(c.src);
    ASSERT_EQ(m.statements.size(), 1u) << c.src;
    EXPECT_EQ(m.statements[0].pure, c.pure) << c.src;
  }
  // The list goes beyond the keywords of the grammar with "async" and "eval", and it is
  // case-sensitive.
  EXPECT_TRUE(is_reserved_word("async") && is_reserved_word("eval") && !is_reserved_word("Class") &&
              !is_reserved_word("") && !is_reserved_word("undefined"));
}
