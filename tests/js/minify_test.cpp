#include <gtest/gtest.h>

#include <filesystem>

#include "js/minify.h"
#include "js/parse.h"
#include "tests/support/run.h"

namespace {

std::string minify(std::string_view text, js::Goal goal = js::Goal::Module, bool jsx = false,
                   js::TopLevel top = js::TopLevel::Auto) {
  js::SourceType type;
  type.goal = goal;
  type.jsx = jsx;
  js::MinifyOptions o;
  o.top_level = top;
  auto r = js::minify_text(text, type, o);
  EXPECT_TRUE(r.ok) << text;
  return r.code;
}

// The output must parse again under the same goal.
bool reparses(const std::string& code, js::Goal goal, bool jsx = false) {
  js::Arena arena;
  js::ParseOptions po;
  po.type.goal = goal;
  po.type.jsx = jsx;
  return js::parse(arena, code, po).program != nullptr;
}

}  // namespace

TEST(Minify, CompressorPasses) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Script goal without module syntax: top-level names stay, so the outputs are readable.
  const Case cases[] = {
      {"debugger; console.log(1);", "console.log(1)"},
      {"var a = 1; var b = 2; let c = 3; let d = 4;", "var a=1,b=2;let c=3,d=4"},
      {";;;x();;", "x()"},
      {"o[\"key\"] = o['k-1']; ({\"a\": 1, \"b-c\": 2, [\"d\"]: 3})", "o.key=o[\"k-1\"],{a:1,\"b-c\":2,[\"d\"]:3}"},
      {"x = true; y = false;", "x=!0,y=!1"},
      {"function f(){ return 1; g(); var v = 2; function h(){} }", "function f(){return 1;var n;function r(){}}"},
      {"if (a) b();", "a&&b()"},
      {"if (!a) b();", "a||b()"},
      {"if (a) { b(); } else { c(); }", "a?b():c()"},
      {"x = 'a' + 'b'; y = typeof 1;", "x=\"ab\",y=\"number\""},
      {"for (;;) { a(); } while (a) { b(); } do { c(); } while (d);", "for(;;)a();for(;a;)b();do c();while(d)"},
      {"{ var v = 1; f(v) } { let w = h(); f(w) } if (a) { function g(){} }",
       "var v=1;f(v);{let i=h();f(i)}if(a){function g(){}}"},
      {"if (a) { if (b) c(); } else d(); if (a) { l: b() }", "a?b&&c():d();if(a){f:b()}"},
      {"x = typeof a === 's'; y = typeof b !== 'undefined'; z = 'undefined' == typeof c;",
       "x=typeof a==\"s\",y=typeof b<\"u\",z=\"u\"<typeof c"},
      {"function h(a){ if (a) return 1; if (a > 1) return 2; g(); return 3 } function k(){ a(); throw b }",
       "function h(n){return n?1:n>1?2:(g(),3)}function k(){throw a(),b}"},
      {"/*! licence */ /* c */ // d\nx()", "x()"},
      // A const nothing assigns is a let; one that is assigned (a TypeError) or reachable from a
      // direct eval or a with body stays.
      {"const a = 1; let b = a; const {c, d: [e]} = o; for (const k of o) f(k, c, e);",
       "let a=1,b=a,{c,d:[e]}=o;for(let t of o)f(t,c,e)"},
      {"const a = 1; a++; const b = 2; ({b} = o); const c = 3; [c] = o; for (const k in o) k = 1;",
       "const a=1;a++;const b=2;({b}=o);const c=3;[c]=o;for(const n in o)n=1"},
      {"const a = 1; eval(s); f(a)", "const a=1;eval(s),f(a)"},
      {"const a = 1; with (o) f(a)", "const a=1;with(o)f(a)"},
      // The global undefined read is void 0; a declared one, a written one, a shorthand and a
      // delete operand stay, and so does every one in a program with eval or with.
      {"f(undefined, undefined.x, undefined ** 2, new undefined(), undefined`t`); x = typeof undefined;",
       "f(void 0,(void 0).x,(void 0)**2,new(void 0),(void 0)`t`),x=typeof void 0"},
      {"class C extends undefined {} undefined = 1; ({undefined}); delete undefined;",
       "class C extends(void 0){}undefined=1,{undefined},delete undefined"},
      {"function f(undefined) { return undefined }", "function f(n){return n}"},
      {"f(undefined); eval(s)", "f(undefined),eval(s)"},
      // An unused catch binding goes; a used one, a pattern, one a var shares and any under eval stay.
      {"try { a() } catch (e) { b() } try { a() } catch (e) { b(e) } try {} catch ({m}) {}",
       "try{a()}catch{b()}try{a()}catch(c){b(c)}try{}catch({m:c}){}"},
      {"try {} catch (e) { var e = 1 }", "try{}catch(e){var e=1}"},
      {"try {} catch (e) { eval(s) }", "try{}catch(e){eval(s)}"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out = minify(c.in, js::Goal::Script);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_TRUE(reparses(out, js::Goal::Script)) << out;
  }
}

// A string of 40 bytes or more with line feeds is a template when that is shorter; keys,
// directives, module names, attributes and strings a template would change (a carriage return, a
// separator) stay strings. P stands for 40 letters that need no escape.
TEST(Minify, MultiLineStringsBecomeTemplates) {
  auto with_p = [](std::string s) {
    for (std::size_t at; (at = s.find('P')) != std::string::npos;) s.replace(at, 1, std::string(40, 'p'));
    return s;
  };
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"(x = 'P\nb\t"'; y = 'P\n' + 'two'; z = {'P\nq': 1, ['P\nd']: 2, 'P\nn'() {}}; w = 'a\nb\nc';)",
       "x=`P\nb\t\"`,y=`P\ntwo`,z={\"P\\nq\":1,[`P\nd`]:2,\"P\\nn\"(){}},w=\"a\\nb\\nc\""},
      {R"(x = 'P`\n${b}\\'; y = 'P\r\n'; z = 'P\u2028\n\n'; class C { 'P\nq' = 1 })",
       R"(x="P`\n${b}\\",y="P\r\n",z="P\u2028\n\n";class C{"P\nq"=1})"},
      {R"(function f() { 'P\nstrict'; return ['P\n\n`b`', 'P\n\n\n`b`'] })",
       "function f(){\"P\\nstrict\";return[\"P\\n\\n`b`\",`P\n\n\n\\`b\\``]}"},
  };
  for (const auto& c : cases) {
    std::string out = minify(with_p(c.in), js::Goal::Script);
    EXPECT_EQ(out, with_p(c.out)) << c.in;
    EXPECT_TRUE(reparses(out, js::Goal::Script)) << out;
  }
  std::string m = minify(with_p("import x, {'P\\nj' as y} from 'P\\nn' with {type: 'P\\nb'}; export * as 'P\\nf' from "
                                "'P\\nn'; export {y as 'P\\nh'}; f(x, y, <a b='P\\nd'/>, <a>{'P\\nu'}</a>);"),
                         js::Goal::Module, true);
  EXPECT_EQ(m.find('`'), m.rfind('`') - 43) << m;  // only the JSX child's string is a template
  EXPECT_NE(m.find(with_p(R"(from"P\nn"with{type:"P\nb"})")), std::string::npos) << m;
  EXPECT_NE(m.find(with_p(R"(export*as"P\nf"from"P\nn")")), std::string::npos) << m;
  EXPECT_NE(m.find(with_p(R"(b='P\nd')")), std::string::npos) << m;
  EXPECT_TRUE(reparses(m, js::Goal::Module, true)) << m;
}

TEST(Minify, ConstantsInlinedWhereReadsRunAfterThem) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Modules, so that top-level constants may go.
  const Case cases[] = {
      {"export {}; const a = 1, b = 's', c = -2, d = true, e = undefined, n = null; f(a, b, c, d, e, n, typeof a, c ** 2);",
       "export{};f(1,\"s\",-2,!0,void 0,null,\"number\",(-2)**2)"},
      // Reads that could run before the declaration keep the constant: code above it, a function
      // called from above it or from an exported function, a class or arrow made above it.
      {"export {}; f(); const a = 1; function f() { return a }", "export{};t();let n=1;function t(){return n}"},
      {"export {}; const a = 1; g(); function g() { return f() } function f() { return a }",
       "export{};n();function n(){return t()}function t(){return 1}"},
      {"export function api() { return f() } const a = 1; function f() { return a }",
       "export function api(){return t()}let n=1;function t(){return n}"},
      {"export {}; const g = () => a; class C { m() { return a } } const a = 1; h(g, C, a);",
       "export{};let t=()=>s;class c{m(){return s}}let s=1;h(t,c,s)"},
      // Mutual recursion is not followed; a written constant, a shorthand, a long string read often
      // and one beside a direct eval stay.
      {"export {}; const a = 1; function f() { return g() + a } function g() { return f() } f();",
       "export{};let t=1;function n(){return r()+t}function r(){return n()}n()"},
      {"export {}; const a = 1, b = 2, s = 'a long string'; a = 2; f({b}, s, s, s);",
       "export{};const o=1,t=2,n=\"a long string\";o=2,f({b:t},n,n,n)"},
      {"export {}; const a = 1; eval(s); f(a);", "export{};const a=1;eval(s),f(a)"},
      // The initialiser as compressed: a joined string, true as !0 (not yet where a read comes
      // first, inside a function declared above).
      {"export {}; function g() { return b } const a = 'x' + 'y', b = true; f(a, a, b, g);",
       "export{};function t(){return true}f(\"xy\",\"xy\",!0,t)"},
      // In functions and blocks too, also in a script; a script's top level keeps its own.
      {"function f() { const a = 1; { const b = 2; g(a, b) } return () => a }",
       "function f(){return g(1,2),()=>1}"},
      {"switch (x) { case 0: const a = 1; g(a) }", "switch(x){case 0:let c=1;g(c)}"},
      // A let or var nothing writes is one too; a var only in its function's own list, since one
      // in a block may be read where the block did not run.
      {"function f(c) { let a = 1, b = 2; var v = 3, w = 4; b++; w = 5; if (c) { var u = 6 } return [a, b, v, w, u] }",
       "function f(t){let r=2;var n=4;r++,n=5;if(t)var a=6;return[1,r,3,n,a]}"},
      // A name in o[name] stays: the literal would name a property the text did not.
      {"export {}; const k = 'key'; f(o[k], o[k + 1], o[o[k]]);",
       "export{};let e=\"key\";f(o[e],o[\"key\"+1],o[o[e]])"},
      {"function f() { g(); var a = 1; function g() { return a } return g() }",
       "function f(){n();var r=1;function n(){return r}return n()}"},
  };
  for (const auto& c : cases) {
    bool script = std::string_view(c.in).find("export") == std::string_view::npos;
    std::string out = minify(c.in, script ? js::Goal::Script : js::Goal::Module);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_TRUE(reparses(out, script ? js::Goal::Script : js::Goal::Module)) << out;
  }
  EXPECT_EQ(minify("const a = 1; f(a);", js::Goal::Script), "let a=1;f(a)");
}

TEST(Minify, TopLevelPolicy) {
  // A classic script parsed with the module goal keeps its globals...
  EXPECT_EQ(minify("var library = 1; function helper(x){ return x + library }"),
            "var library=1;function helper(r){return r+library}");
  // ...while a module renames them, except what it exports by declaration.
  std::string m = minify("const local = 1; export function api(value){ return value + local }");
  EXPECT_EQ(m.find("local"), std::string::npos) << m;
  EXPECT_NE(m.find("export function api("), std::string::npos) << m;
  EXPECT_EQ(minify("var library = 1;", js::Goal::Module, false, js::TopLevel::Rename).find("library"), std::string::npos);
}

TEST(Minify, NamesThatMustStay) {
  // Property names, unresolved globals, eval and with scopes keep their names.
  EXPECT_EQ(minify("function f(long){ return long.prop + globalThing }", js::Goal::Script),
            "function f(n){return n.prop+globalThing}");
  EXPECT_EQ(minify("function f(keepme){ eval('keepme') }", js::Goal::Script), "function f(keepme){eval(\"keepme\")}");
  EXPECT_EQ(minify("function f(o, inner){ with (o) { inner } }", js::Goal::Script),
            "function f(n,inner){with(n)inner}");
  // A block function of a script's top level is a global.
  EXPECT_EQ(minify("if (a) { function shared(){} } function g(){ return shared }", js::Goal::Script),
            "if(a){function shared(){}}function g(){return shared}");
  // Shorthands expand when their binding is renamed, and import/export names stay.
  std::string s = minify("import { thing } from 'm'; export const out = { thing }; export { thing as other };");
  EXPECT_NE(s.find("{thing:"), std::string::npos) << s;
  EXPECT_NE(s.find(" as other}"), std::string::npos) << s;
  EXPECT_NE(s.find("import{thing as "), std::string::npos) << s;
  EXPECT_TRUE(reparses(s, js::Goal::Module));
}

TEST(Minify, LabelsAreShortenedInTheirOwnNamespace) {
  // Nested labels differ; siblings and the labels of an inner function start again from the
  // shortest name, which may also be a variable's.
  const char* in =
      "outer: for (var i = 0; i < 3; i++) { inner: for (;;) { if (i) continue outer; break inner; } }"
      "function f() { first: { g(function(){ again: for(;;) break again; }); break first; } }"
      "second: { if (x) break second; }";
  std::string out = minify(in, js::Goal::Script);
  EXPECT_EQ(out,
            "i:for(var i=0;i<3;i++){n:for(;;){if(i)continue i;break n}}"
            "function f(){i:{g(function(){i:for(;;)break i});break i}}i:{if(x)break i}");
  EXPECT_TRUE(reparses(out, js::Goal::Script)) << out;
  // A jump names the label it leaves, however deep it stands; static blocks and arrows start again.
  out = minify("a: { b: { c: for (;;) { if (x) break a; if (y) continue c; break b; } } }"
               "class K { static { s: { t: { break s; } } } }"
               "u: { v: { (() => { w: for (;;) break w; })(); break u; } }",
               js::Goal::Script);
  EXPECT_EQ(out, "a:{b:{r:for(;;){if(x)break a;if(y)continue r;break b}}}class K{static{a:{b:{break a}}}}"
                 "a:{b:{(()=>{a:for(;;)break a})();break a}}");
  EXPECT_TRUE(reparses(out, js::Goal::Script)) << out;
}

TEST(Minify, JsxTagNamesStayComponents) {
  std::string s = minify("import Card from './c'; const Local = () => <div/>; export default () => <Card><Local/></Card>;",
                         js::Goal::Module, true);
  EXPECT_TRUE(reparses(s, js::Goal::Module, true)) << s;
  // Every renamed tag starts with a character other than a lower-case letter.
  for (size_t p = s.find('<'); p != std::string::npos; p = s.find('<', p + 1)) {
    char c = s[p + 1] == '/' ? s[p + 2] : s[p + 1];
    if (s.compare(p, 4, "<div") == 0 || s.compare(p, 5, "</div") == 0) continue;
    EXPECT_FALSE(c >= 'a' && c <= 'z') << s;
  }
}

TEST(Minify, ClassicScriptsAndDeepInput) {
  // A classic script parsed with the module goal keeps its top-level function and `this`.
  EXPECT_EQ(minify("function lib(){} (function(r){r.a=1})(this);"), "function lib(){}(function(i){i.a=1})(this)");
  // A sum of 100,000 operands minifies; 100,000 nested brackets are refused, not a crash.
  std::string sum = "export const s = x";
  for (int i = 0; i < 100000; ++i) sum += "+x";
  EXPECT_EQ(minify(sum).size(), std::string("export let s=x").size() + 200000u);
  js::SourceType type;
  auto deep = js::minify_text(std::string(100000, '[') + std::string(100000, ']'), type);
  ASSERT_FALSE(deep.ok);
  EXPECT_EQ(deep.diagnostics.at(0).message, "nesting too deep (more than 512 levels)");
}

namespace {

// Runs of 2 * n statements (or operands) of the shapes the compressor joins or folds.
std::vector<std::pair<std::string, std::string>> long_runs(int n) {
  std::string vars, lets, sets, calls, sum = "var s=\"x\"";
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    vars += "var v" + k + "=" + k + ";";
    lets += "let l" + k + "=" + k + ";";
    sets += "m[\"key" + k + "\"]=\"value " + k + "\";m[\"alt" + k + "\"]=\"other " + k + "\";";
    calls += "f(" + k + ");g" + k + "();";
    sum += "+\"s" + k + "\"+\"t\"";
  }
  return {{"declarations", vars + lets}, {"assignments", "var m={};" + sets}, {"calls", calls}, {"concatenation", sum}};
}

// Arena bytes after parse, analysis and compression.
std::size_t compressed_arena_bytes(const std::string& text) {
  js::Arena arena;
  js::ParseOptions po;
  po.type.goal = js::Goal::Script;
  auto parsed = js::parse(arena, text, po);
  EXPECT_TRUE(parsed.program);
  if (!parsed.program) return 0;
  js::Semantic sem = js::analyze(arena, *parsed.program, {});
  std::size_t before = arena.bytes_used();
  js::compress(arena, *parsed.program, sem);
  return arena.bytes_used() - before;
}

}  // namespace

TEST(Minify, CompressorMemoryIsLinearInTheRunLength) {
  auto small = long_runs(2000), large = long_runs(8000);
  for (std::size_t i = 0; i < small.size(); ++i) {
    std::size_t a = compressed_arena_bytes(small[i].second), b = compressed_arena_bytes(large[i].second);
    EXPECT_GT(a, 0u) << small[i].first;
    EXPECT_LE(b, 5 * a) << small[i].first << ": " << a << " bytes for n, " << b << " for 4n";
  }
}

// Judging constants climbs scopes once per read and once per reference of each function their
// reads stand in: chains of functions each called from the next, closures a few levels deep and
// long runs of constants cost work in proportion to their length.
TEST(Minify, ConstantJudgementIsLinear) {
  auto shapes = [](int n) {
    std::string chain = "export{};const a=1;function f0(){return a}", nested = "export{};const b=2;", run = "export{};";
    for (int i = 1; i < n; ++i) chain += "function f" + std::to_string(i) + "(){return f" + std::to_string(i - 1) + "()}";
    chain += "f" + std::to_string(n - 1) + "();";
    for (int i = 0; i < n; ++i) {
      std::string k = std::to_string(i);
      nested += "g(()=>()=>{{return ()=>b+" + k + "}});";
      run += "const c" + k + "=" + k + ";h(c" + k + ",()=>c" + k + ");";
    }
    return std::vector<std::pair<std::string, std::string>>{{"chain", chain}, {"nested", nested}, {"run", run}};
  };
  auto climbed = [](const std::string& text) {
    js::Arena arena;
    auto parsed = js::parse(arena, text, {});
    EXPECT_TRUE(parsed.program);
    if (!parsed.program) return std::size_t{0};
    js::Semantic sem = js::analyze(arena, *parsed.program, {});
    js::CompressOptions o;
    o.top_level = true;
    return js::compress(arena, *parsed.program, sem, o).scopes_climbed;
  };
  auto small = shapes(2000), large = shapes(4000);
  for (std::size_t i = 0; i < small.size(); ++i) {
    std::size_t a = climbed(small[i].second), b = climbed(large[i].second);
    EXPECT_GT(a, 0u) << small[i].first;
    EXPECT_LE(b, 2 * a + 16) << small[i].first << ": " << a << " scopes for n, " << b << " for 2n";
  }
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(Minify, LongRunsMinifyUnderAnAddressSpaceCap) {
  namespace fs = std::filesystem;
  fs::path jstool = fs::path(ENGINE_BIN).parent_path() / "jstool";
  fs::path dir = fs::temp_directory_path() / ("engine-minify-cap-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const auto& [shape, text] : long_runs(25000)) {
    testsupport::spit(dir / "in.js", text);
    // 512 MiB of address space; before the runs were joined linearly, these took gigabytes.
    auto r = testsupport::run({"sh", "-c", "ulimit -v 524288 && exec \"$0\" minify --goal script in.js -o out.js",
                               jstool.string()},
                              dir);
    EXPECT_EQ(r.code, 0) << shape << ": " << r.err;
    js::Arena arena;
    std::string out = testsupport::slurp(dir / "out.js");
    js::ParseOptions po;
    po.type.goal = js::Goal::Script;
    EXPECT_TRUE(js::parse(arena, out, po).program) << shape;
  }
  fs::remove_all(dir);
}
#endif
