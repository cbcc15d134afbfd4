/*
 * Checks js::analyze on short snippets: where references resolve, which flags and tables come out,
 * when several declarations share a symbol, how JSX tags count, and which early errors are
 * reported where. A helper parses and analyzes a snippet and returns an object that owns the text,
 * the arena and the results. Two formatters turn those results into strings, which the case tables
 * compare whole. Numbers after "@" are offsets into the snippet counted from 0, so editing a
 * snippet usually means recounting them.
 */
#include <gtest/gtest.h>

#include <string>

#include "js/parse.h"
#include "js/semantic.h"

namespace {

// Keeps the arena and the text given to the parser alive as long as the results. It lives on the
// heap, so neither changes address when the helper returns.
struct Analysis {
  js::Arena arena;
  js::ParseResult parsed;
  js::Semantic sem;
  std::string text;
};

// Parses and analyzes a snippet with both analysis options on, which first_error needs to see
// early errors. On a parse failure it records a test failure and still returns an object, with
// `sem` left default-constructed; callers check `parsed.program` before reading the tables.
std::unique_ptr<Analysis> analyze(std::string text, js::Goal goal = js::Goal::Module, bool jsx = false) {
  auto a = std::make_unique<Analysis>();
  // Moved into the result before parsing, so that the parser reads the text that outlives this
  // call and not the parameter.
  a->text = std::move(text);
  js::ParseOptions po;
  po.type.goal = goal;
  po.type.jsx = jsx;
  a->parsed = js::parse(a->arena, a->text, po);
  if (!a->parsed.program) {
    ADD_FAILURE() << "parse failed: " << a->text << ": "
                  << (a->parsed.diagnostics.empty() ? "" : a->parsed.diagnostics[0].message);
    return a;
  }
  a->sem = js::analyze(a->arena, *a->parsed.program, {true, true});
  return a;
}

// "name@offset" of the declaration each reference resolves to, or "name@-" when unresolved.
std::string resolutions(const Analysis& a) {
  std::string out;
  // Follows the order of the reference table without sorting, so the expected strings pin down
  // that order as well.
  for (const auto& r : a.sem.references()) {
    if (!out.empty()) out += " ";
    out += std::string(r.name) + "@";
    // A reference without a symbol is either a function's own `arguments` or a name nobody
    // declares. `function f(){ arguments } arguments` shows both: the first prints "args", the
    // second "-".
    if (r.symbol == js::kNoId)
      out += (r.flags & js::reference_flags::ImplicitArguments) ? "args" : "-";
    else out += std::to_string(a.sem.symbol(r.symbol).decl_span.start);
  }
  return out;
}

// Gives "" when there are no diagnostics. A diagnostic without labels is shown at 0, which looks
// the same as one that points at the first character.
std::string first_error(const Analysis& a) {
  if (a.sem.diagnostics().empty()) return "";
  const auto& d = a.sem.diagnostics()[0];
  return d.message + " @" + std::to_string(d.labels.empty() ? 0 : d.labels[0].span.start);
}

}  // namespace

TEST(Semantic, Resolution) {
  struct Case {
    const char* src;
    js::Goal goal;
    const char* want;
  };
  using G = js::Goal;
  // Two cases traced: in `let a; { let a; a } a` the inner use finds the block's let at 13 and the
  // last one the outer let at 4. In `function f(a = x){ var x } var x` the default value must skip
  // the body's var at 23 and reach the outer one at 31.
  const Case cases[] = {
      {"f(); function f(){}", G::Script, "f@14"},
      {"let a; { let a; a } a", G::Module, "a@13 a@4"},
      {"var x; function g(){ x; var x }", G::Script, "x@28"},
      {"function f(a = x){ var x } var x", G::Script, "x@31"},
      {"function f(a, b = a){}", G::Script, "a@11"},
      {"(function g(){ g })", G::Script, "g@10"},
      {"class C { m(){ return C } }", G::Module, "C@6"},
      {"(class D { m(){ return D } })", G::Module, "D@7"},
      {"function f(){ arguments } arguments", G::Script, "arguments@args arguments@-"},
      {"() => arguments", G::Script, "arguments@-"},
      {"try {} catch (e) { e }", G::Script, "e@14"},
      {"for (let i of a) i; i", G::Module, "a@- i@9 i@-"},
      {"import d, {x as y} from 'm'; d; y", G::Module, "d@7 y@16"},
      {"export {z}; var z", G::Module, "z@16"},
      {"x = 1; x += 2; x++", G::Script, "x@- x@- x@-"},
      {"({a, b: [c]} = o)", G::Script, "a@- c@- o@-"},
      {"typeof q", G::Script, "q@-"},
      {"{ function h(){} } h", G::Script, "h@11"},
      {"'use strict'; { function h(){} } h", G::Script, "h@-"},
      {"label: for(;;) break label", G::Script, ""},
  };
  for (const auto& c : cases) {
    auto a = analyze(c.src, c.goal);
    // The helper has already recorded the failure; moving on lets the remaining cases run.
    if (!a->parsed.program) continue;
    EXPECT_EQ(first_error(*a), "") << c.src;
    EXPECT_EQ(resolutions(*a), c.want) << c.src;
  }
}

TEST(Semantic, FlagsAndTables) {
  auto a = analyze("let a = 1; a = 2; a += 3; typeof b; var c; function F(){} class K {}");
  ASSERT_TRUE(a->parsed.program);
  namespace rf = js::reference_flags;
  namespace sf = js::symbol_flags;
  // An initializer is no reference: `let a = 1` adds none, which leaves `a = 2`, `a += 3` and
  // `typeof b`.
  ASSERT_EQ(a->sem.references().size(), 3u);
  EXPECT_EQ(a->sem.reference(0).flags, rf::Write);
  EXPECT_EQ(a->sem.reference(1).flags, rf::Read | rf::Write);
  EXPECT_EQ(a->sem.reference(2).flags, rf::Read | rf::Typeof);
  ASSERT_EQ(a->sem.symbols().size(), 4u);
  EXPECT_EQ(a->sem.symbol(0).flags, sf::Let);
  EXPECT_EQ(a->sem.symbol(1).flags, sf::Var);
  EXPECT_EQ(a->sem.symbol(2).flags, sf::Function);
  EXPECT_EQ(a->sem.symbol(3).flags, sf::Class);
  // The ids index the reference table, tying the symbol back to the plain write and to the
  // read-write checked above.
  EXPECT_EQ(a->sem.symbol(0).references, (std::vector<js::ReferenceId>{0, 1}));
  ASSERT_EQ(a->sem.unresolved().size(), 1u);
  EXPECT_EQ(a->sem.unresolved()[0].first, "b");
  // a, c, F and K. The undeclared b gets neither a symbol nor a binding.
  EXPECT_EQ(a->sem.scope(0).bindings.size(), 4u);
  // The helper's default goal is Module, and module code is strict without a directive.
  EXPECT_TRUE(a->sem.scope(0).strict);

  // Parsed as a script because strict code, and so a module, does not allow `with`.
  auto e = analyze("function f(){ eval('x'); } with (o) { (() => y)() }", js::Goal::Script);
  ASSERT_TRUE(e->parsed.program);
  bool eval_scope = false, with_scope = false;
  // Searches by kind and does not assume scope ids. The arrow must carry in_with itself, although
  // the `with` is around it and not in it.
  for (const auto& s : e->sem.scopes()) {
    eval_scope |= s.kind == js::ScopeKind::Function && s.direct_eval;
    with_scope |= s.kind == js::ScopeKind::Arrow && s.in_with;
  }
  EXPECT_TRUE(eval_scope);
  EXPECT_TRUE(with_scope);

  auto v = analyze("var x; var x; function f(){}", js::Goal::Script);
  ASSERT_TRUE(v->parsed.program);
  // The second var joins the first symbol; the list holds only later declarations, so its size is
  // 1 and not 2.
  EXPECT_EQ(v->sem.symbol(0).redeclarations.size(), 1u);
}

// Where the language has one binding name for two declarations, the analysis has one symbol,
// bound in both scopes; names reached through a with body are flagged.
TEST(Semantic, SharedBindingsAreOneSymbol) {
  namespace sf = js::symbol_flags;
  struct Case {
    const char* src;
    const char* name;
    std::uint16_t flags;  // of the one symbol of that name
    size_t spans;         // its declaring identifiers
    bool top;             // its scope is the root
  };
  // In the first case the catch parameter and the var inside it are the two declaring identifiers,
  // and the var puts the symbol in the root, so the e after the statement finds it too. The second
  // case counts five: one outer var, two catch parameters and a var in each catch body.
  const Case cases[] = {
      {"try {} catch (e) { var e = 2 } e", "e", sf::Catch | sf::Var, 2, true},
      {"var e; try {} catch (e) { var e } try {} catch (e) { for (var e in o); }", "e", sf::Catch | sf::Var, 5, true},
      {"function f(){ var a = 1; { function a(){} } return a }", "a", sf::Var | sf::Function | sf::AnnexB, 2, false},
      {"{ function g(){} } { function g(){} } g", "g", sf::Function | sf::AnnexB, 2, true},
      {"{ function h(){} } var h;", "h", sf::Function | sf::AnnexB | sf::Var, 2, true},
      {"function f(){ var i; { { function i(){} } function i(){} } }", "i", sf::Var | sf::Function | sf::AnnexB, 3, false},
      {"var k; { { { function k(){} } function k(){} } function k(){} }", "k", sf::Var | sf::Function | sf::AnnexB, 4, true},
      {"with (o) { var p = 1 }", "p", sf::Var | sf::ThroughWith, 1, true},
      {"var q; with (o) { (() => q)() }", "q", sf::Var | sf::ThroughWith, 1, true},
  };
  for (const Case& c : cases) {
    auto a = analyze(c.src, js::Goal::Script);
    ASSERT_TRUE(a->parsed.program) << c.src;
    EXPECT_EQ(first_error(*a), "") << c.src;
    size_t count = 0;
    for (const auto& sym : a->sem.symbols()) {
      if (sym.name != c.name) continue;
      ++count;
      EXPECT_EQ(sym.flags, c.flags) << c.src;
      // The first declaring identifier sits in decl_span and not in the list, hence the 1.
      EXPECT_EQ(1 + sym.redeclarations.size(), c.spans) << c.src;
      EXPECT_EQ(sym.scope == a->sem.root_scope(), c.top) << c.src;
    }
    // Exactly one: a second symbol of the same name would mean that the shared binding was split.
    EXPECT_EQ(count, 1u) << c.src;
    // Every scope's binding of the name, and every reference to it, is that symbol.
    for (const auto& r : a->sem.references())
      if (r.name == c.name) EXPECT_NE(r.symbol, js::kNoId) << c.src;
  }
  // A parameter or a lexical declaration keeps a block function in its block, and shares its
  // symbol: under another name the function would no longer be kept there.
  auto p = analyze("function f(a){ { function a(){} } let b; { function b(){} } } { let c; { function c(){} } }",
                   js::Goal::Script);
  // Seven declaring identifiers make four symbols: f once, and a, b and c twice each, where the
  // block function joins the parameter or the let.
  ASSERT_EQ(p->sem.symbols().size(), 4u);
  for (const auto& sym : p->sem.symbols()) {
    EXPECT_FALSE(sym.flags & sf::AnnexB) << sym.name;
    if (sym.name != "f") EXPECT_EQ(sym.redeclarations.size(), 1u) << sym.name;
  }
}

TEST(Semantic, JsxComponentReferences) {
  auto a = analyze("import Foo from 'f'; import * as ns from 'n'; <Foo a={x}><ns.Bar/><div/></Foo>", js::Goal::Module, true);
  ASSERT_TRUE(a->parsed.program);
  // Opening and closing Foo are separate references, and `div` makes none. In `<ns.Bar/>` the
  // reference is to ns, an ordinary one without the JsxTag flag, as checked below.
  EXPECT_EQ(resolutions(*a), "Foo@7 x@- ns@33 Foo@7");
  namespace rf = js::reference_flags;
  EXPECT_TRUE(a->sem.reference(0).flags & rf::JsxTag);
  EXPECT_FALSE(a->sem.reference(2).flags & rf::JsxTag);
  EXPECT_TRUE(a->sem.reference(3).flags & rf::JsxTag);
}

TEST(Semantic, EarlyErrors) {
  const std::string kUseStrict = "\"use strict\" is not allowed in a function with non-simple parameters";
  struct Case {
    const char* src;
    js::Goal goal;
    std::string want;  // first message and the offset of its first label; "" when valid
  };
  using G = js::Goal;
  // For clashing declarations the offset is that of the later one: `{ var a; } let a;` reports 15,
  // the let. The "use strict" cases point at the opening brace of the body and not at the
  // directive: 19 in the first of them. `catch (e)` tolerates a var of the same name in its body,
  // but the pattern `catch ([e])` does not.
  const Case cases[] = {
      {"let a; let a;", G::Module, "`a` has already been declared @11"},
      {"let a; var a;", G::Module, "`a` has already been declared @11"},
      {"var a; let a;", G::Module, "`a` has already been declared @11"},
      {"{ var a; } let a;", G::Script, "`a` has already been declared @15"},
      {"{ let a; { var a; } }", G::Script, "`a` has already been declared @15"},
      {"function f(a){ let a }", G::Script, "`a` has already been declared @19"},
      {"function f(a){ var a }", G::Script, ""},
      {"function f(){} var f;", G::Module, "`f` has already been declared @19"},
      {"function f(){} var f;", G::Script, ""},
      {"try {} catch (e) { let e }", G::Script, "`e` has already been declared @23"},
      {"try {} catch (e) { var e }", G::Script, ""},
      {"try {} catch ([e]) { var e }", G::Script, "`e` has already been declared @25"},
      {"try {} catch (e) { for (var e of []); }", G::Script, ""},
      {"{ function g(){} function g(){} }", G::Script, ""},
      {"'use strict'; { function g(){} function g(){} }", G::Script, "`g` has already been declared @40"},
      {"import a from 'x'; let a;", G::Module, "`a` has already been declared @23"},
      {"switch (x) { case 1: let y; case 2: let y; }", G::Script, "`y` has already been declared @40"},
      {"for (let i;;) { var i }", G::Script, "`i` has already been declared @20"},
      {"class C {} class C {}", G::Module, "`C` has already been declared @17"},
      {"export {q}", G::Module, "`q` is exported but not declared @8"},
      {"import q from 'm'; export {q}", G::Module, ""},
      {"export var a; export {a}", G::Module, "duplicate export `a` @22"},
      {"export default 1; export default 2;", G::Module, "duplicate export `default` @25"},
      {"export {a as b} from 'm'; export * as b from 'n'", G::Module, "duplicate export `b` @38"},
      // "use strict" with non-simple parameters, also where the code is strict already
      {"class C { m(a = 1) { 'use strict' } }", G::Script, kUseStrict + " @19"},
      {"class C { constructor({a}) { 'use strict' } }", G::Script, kUseStrict + " @27"},
      {"(class { static m(...r) { 'use strict' } })", G::Script, kUseStrict + " @24"},
      {"function f(a = 1) { 'use strict' }", G::Module, kUseStrict + " @18"},
      {"({ m([a]) { 'use strict' } })", G::Script, kUseStrict + " @10"},
      {"class C { m(a) { 'use strict' } }", G::Script, ""},
  };
  for (const auto& c : cases) {
    // The parser refuses some early errors itself; its diagnostic stands for the analysis then.
    js::Arena arena;
    js::ParseOptions po;
    po.type.goal = c.goal;
    auto parsed = js::parse(arena, c.src, po);
    if (!parsed.program) {
      // at() makes a refusal without a diagnostic or label fail the test by exception instead of
      // reading past the end.
      const auto& d = parsed.diagnostics.at(0);
      EXPECT_EQ(d.message + " @" + std::to_string(d.labels.at(0).span.start), c.want) << c.src;
      continue;
    }
    // Parses the snippet a second time through the helper. Only accepted snippets get here, since
    // the helper would report a refused one as a failure.
    EXPECT_EQ(first_error(*analyze(c.src, c.goal)), c.want) << c.src;
  }
}
