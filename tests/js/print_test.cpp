/*
 * Checks the exact text the JavaScript printer gives for parsed source, along with its source map
 * tokens, its handling of renames and its stack use. The table tests go through check_cases, which
 * sends each input through print_text and then sends the output through again. The rename and map
 * tests call parse and print themselves, because they need the tree, the options and the map
 * builder in hand between the two steps. The depth tests build long or deeply nested sources and
 * run the stages on threads of a chosen stack size through on_stack, passing results out in locals
 * of the test.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

#include "js/line_index.h"
#include "js/minify.h"
#include "js/parse.h"
#include "js/print.h"
#include "js/sourcemap.h"

namespace {

// On failure `ok` stays false, `code` is empty and `error` holds a message; on success `error` is
// empty. An empty `code` alone is no sign of failure, since an input of comments prints to
// nothing.
struct Printed {
  bool ok = false;
  std::string code;
  std::string error;
};

// The arena and the tree live only for this call, so only strings leave it. A null program is the
// one thing counted as failure, reported with the first diagnostic; diagnostics that come along
// with a program are ignored.
Printed print_text(std::string_view text, js::Goal goal = js::Goal::Module, bool jsx = false,
                   js::PrintOptions options = {}) {
  js::Arena arena;
  js::ParseOptions po;
  po.type.goal = goal;
  po.type.jsx = jsx;
  js::ParseResult r = js::parse(arena, text, po);
  if (!r.program) return {false, "", r.diagnostics.empty() ? "no program" : r.diagnostics[0].message};
  return {true, js::print(*r.program, text, options), ""};
}

// `expected` is the exact minified text, compared byte for byte. Rows that need sloppy mode
// syntax, such as `with`, must set the goal to Script, as module code is strict.
struct Case {
  const char* input;
  const char* expected;
  js::Goal goal = js::Goal::Module;
  bool jsx = false;
};

// Each expected text must also print to itself: printing is a fixed point.
void check_cases(const std::vector<Case>& cases) {
  // The ASSERT lines return from this helper, so an input that doesn't parse skips the rest of its
  // table, while a mere text mismatch lets the later rows run. The second trip uses the same goal
  // and jsx setting, because the output may be valid only under them.
  for (const Case& c : cases) {
    Printed p = print_text(c.input, c.goal, c.jsx);
    ASSERT_TRUE(p.ok) << c.input << ": " << p.error;
    EXPECT_EQ(p.code, c.expected) << "input: " << c.input;
    Printed again = print_text(p.code, c.goal, c.jsx);
    ASSERT_TRUE(again.ok) << "reprint of " << p.code << ": " << again.error;
    EXPECT_EQ(again.code, p.code) << "input: " << c.input;
  }
}

// Semicolons separate statements and vanish before `}` and at the end, but one that is itself an
// empty statement must stay: `for await(const y of z);}` would lose its loop body without it.
// Braces stay in `if(a){if(b)c}else d`, since without them the `else` would bind to the inner
// `if`.
TEST(Print, LayoutAndSemicolons) {
  check_cases({
      {"", ""},
      {"// only a comment\n/* and another */", ""},
      {"#!/usr/bin/env node\n", "#!/usr/bin/env node"},
      {"#!/usr/bin/env node\nfoo()", "#!/usr/bin/env node\nfoo()"},
      {"a ; b ;\n c", "a;b;c"},
      {"{ a; b; }", "{a;b}"},
      {";;", ";;"},
      {"if (a) b; else c;", "if(a)b;else c"},
      {"if (a) { b } else if (c) d; else { e }", "if(a){b}else if(c)d;else{e}"},
      {"if (a) { if (b) c; } else d;", "if(a){if(b)c}else d"},
      {"if (a) for (;;) if (b) c; else d; else e", "if(a)for(;;)if(b)c;else d;else e"},
      {"do x(); while (y) z()", "do x();while(y);z()"},
      {"do ; while (0)", "do;while(0)"},
      {"for (;;) {}", "for(;;){}"},
      {"for (var i = 0, n = a.length; i < n; i++) f(i)", "for(var i=0,n=a.length;i<n;i++)f(i)"},
      {"label: for (x of y) { continue label; break label }", "label:for(x of y){continue label;break label}"},
      {"switch (a) { case 1: b(); case 2: default: c() }", "switch(a){case 1:b();case 2:default:c()}"},
      {"try { a() } catch { b() } finally { c() }", "try{a()}catch{b()}finally{c()}"},
      {"try { a() } catch ({ message }) { b(message) }", "try{a()}catch({message}){b(message)}"},
      {"function f(a, b = 1, ...c) { return a + b }", "function f(a,b=1,...c){return a+b}"},
      {"function f() { return }\nclass A {}\nlet x", "function f(){return}class A{}let x"},
      {"async function* g() { yield* h(); await x; for await (const y of z); }",
       "async function*g(){yield*h();await x;for await(const y of z);}"},
      {"with (o) x", "with(o)x", js::Goal::Script},
      {"debugger", "debugger"},
      {"throw new Error('x')", "throw new Error(\"x\")"},
  });
}

// A directive is known by its raw text, so its escapes are kept: `"it\'s"` keeps the backslash
// here, though the same string as a value prints as `"it's"`. Quotes turn into double ones unless
// the text holds a double quote, as in `'say "hi"'`. An expression that is only a string needs
// parentheses where it could be read as a directive; after `a;` it can't, so `"late"` stands bare.
TEST(Print, DirectivesStayAsWrittenAndStringsStayExpressions) {
  check_cases({
      {"'use strict'; a", "\"use strict\";a", js::Goal::Script},
      {"'say \"hi\"'; \"it\\'s\"", "'say \"hi\"';\"it\\'s\""},
      {"function f() { 'use strict'; \"x\"; return 1 }", "function f(){\"use strict\";\"x\";return 1}"},
      {"('not a directive'); a", "(\"not a directive\");a"},
      {"function f() { ('x'); 'y' }", "function f(){(\"x\");(\"y\")}"},
      {"a; 'late'", "a;\"late\""},
  });
}

TEST(Print, Parentheses) {
  check_cases({
      {"(a + b) * c", "(a+b)*c"},
      {"a + (b + c)", "a+(b+c)"},
      {"a - (b - c)", "a-(b-c)"},
      {"(a * b) + c", "a*b+c"},
      {"(a ** b) ** c", "(a**b)**c"},
      {"a ** (b ** c)", "a**b**c"},
      {"(-a) ** b", "(-a)**b"},
      {"(await a) ** b", "(await a)**b"},
      {"(a || b) ?? c", "(a||b)??c"},
      {"a ?? (b && c)", "a?\?(b&&c)"},
      {"(a ?? b) || c", "(a??b)||c"},
      {"a || (b && c)", "a||b&&c"},
      {"(a || b) && c", "(a||b)&&c"},
      {"(a, b)", "a,b"},
      {"((a, b), c), (d, e)", "a,b,c,d,e"},
      {"f((a, b))", "f((a,b))"},
      {"[(a, b)]", "[(a,b)]"},
      {"x = (a, b)", "x=(a,b)"},
      {"(a = b).c", "(a=b).c"},
      {"(a ? b : c) ? d : e", "(a?b:c)?d:e"},
      {"a ? (b, c) : d", "a?(b,c):d"},
      {"(a ? b : c).d", "(a?b:c).d"},
      {"(() => a)()", "(()=>a)()"},
      {"(() => a) || b", "(()=>a)||b"},
      {"x = () => ({})", "x=()=>({})"},
      {"x = () => ({}).a", "x=()=>({}).a"},
      {"x = () => ({ a } = b)", "x=()=>({a}=b)"},
      {"x = () => (a, b)", "x=()=>(a,b)"},
      {"new (a())()", "new(a())"},
      {"new (a().b)()", "new(a().b)"},
      {"new (a.b().c)", "new(a.b().c)"},
      {"new (a?.b)()", "new(a?.b)"},
      {"new a.b.c()", "new a.b.c"},
      {"new a.b.c(1)", "new a.b.c(1)"},
      {"(new A).b", "new A().b"},
      {"(new A)()", "new A()()"},
      {"new (new A)(1)", "new new A()(1)"},
      {"new new A()", "new new A"},
      {"new new A", "new new A"},
      {"(a?.b).c", "(a?.b).c"},
      {"(a?.b)()", "(a?.b)()"},
      {"a?.b.c()", "a?.b.c()"},
      {"a?.[0]?.(1)", "a?.[0]?.(1)"},
      {"(a + b)`t`", "(a+b)`t`"},
      {"-(-a)", "- -a"},
      {"+(+a)", "+ +a"},
      {"-(--a)", "- --a"},
      {"a - -b", "a- -b"},
      {"a + ++b", "a+ ++b"},
      {"a++ + b", "a++ +b"},
      {"a-- > b", "a-- >b"},
      {"a < !--b", "a< !--b"},
      {"typeof (a + b)", "typeof(a+b)"},
      {"!(a instanceof B)", "!(a instanceof B)"},
      {"(a++).b", "(a++).b"},
      {"(function () {})()", "(function(){})()"},
      {"(function () {}).call(this)", "(function(){}).call(this)"},
      {"(async function () {})", "(async function(){})"},
      {"(class {}).name", "(class{}).name"},
      {"({}).toString()", "({}).toString()"},
      {"({ a } = b)", "({a}=b)"},
      {"[a] = b", "[a]=b"},
      {"(let)[0] = 1", "(let)[0]=1", js::Goal::Script},
      {"for ((let) of x);", "for((let)of x);", js::Goal::Script},
      {"for ((async) of x);", "for((async)of x);", js::Goal::Script},
      {"for ((a in b);;);", "for((a in b);;);"},
      {"for (var x = (a in b);;);", "for(var x=(a in b);;);"},
      {"for (x = () => (a in b);;);", "for(x=()=>(a in b);;);"},
      {"for (x = [a in b];;);", "for(x=[a in b];;);"},
      {"for (var x = 1 in o);", "for(var x=1 in o);", js::Goal::Script},
      {"for (a of (b, c));", "for(a of(b,c));"},
      {"for (a in b, c);", "for(a in b,c);"},
      {"export default (function () {})", "export default(function(){})"},
      {"export default (class {})", "export default(class{})"},
      {"export default (a, b)", "export default(a,b)"},
      {"export default function () {}", "export default function(){}"},
      {"export default class {}", "export default class{}"},
      {"export default {}", "export default{}"},
      {"x = a ? b : c", "x=a?b:c"},
      {"function* g() { x = (yield) }", "function*g(){x=yield}"},
      {"async () => { (await a)(); }", "async()=>{(await a)()}"},
      {"class A extends (B, C) {}", "class A extends(B,C){}"},
      {"class A extends (a ? b : c) {}", "class A extends(a?b:c){}"},
      {"(1).toString(); 1.5.a; (1e21).a", "1..toString();1.5.a;1e21.a"},
      {"(-1).a", "(-1).a"},
      {"a / /re/g.exec(b)", "a/ /re/g.exec(b)"},
      {"/re/ in x", "/re/ in x"},
      {"x = /[/]/ / 2", "x=/[/]/ /2"},
  });
}

// Numbers take a shorter spelling of the same value: 1000 becomes `1e3`, and `1e400`, which
// overflows to Infinity, becomes `1e999`, which does too. BigInts only lose their separators. A
// NUL before a digit is written `\x00`, because `\01` would read as an octal escape, and a lone
// surrogate stays an escape since UTF-8 can't encode it. In arrays each hole needs its comma, so
// `[, a, , b, ,]` ends in `b,,]`.
TEST(Print, LiteralsAndNames) {
  check_cases({
      {"x = 'it\\'s'", "x=\"it's\""},
      {"x = \"a\\\"b\\\\c\\n\\u2028\\0\\x001\"", "x=\"a\\\"b\\\\c\\n\\u2028\\0\\x001\""},
      {"x = '\\ud800'", "x=\"\\uD800\""},
      {"x = 'é😀'", "x=\"é😀\""},
      {"x = [1000, 0.5, 1e-7, 0x10, 1_000_000, 1e21, 0.1]", "x=[1e3,.5,1e-7,16,1e6,1e21,.1]"},
      {"x = [1_000n, 0xFFn]", "x=[1000n,0xFFn]"},
      {"x = 1e400", "x=1e999"},
      {"x = `a${b}c${`d${e}`}`", "x=`a${b}c${`d${e}`}`"},
      {"x = `line\nbreak`", "x=`line\nbreak`"},
      {"tag`\\unicode`", "tag`\\unicode`"},
      {"x = /a\\/b[/]/giu", "x=/a\\/b[/]/giu"},
      {"x = { 'a': 1, \"b-c\": 2, 3: 4, [d]: 5, e, f() {}, get g() {}, set g(v) {}, async *h() {}, ...i }",
       "x={\"a\":1,\"b-c\":2,3:4,[d]:5,e,f(){},get g(){},set g(v){},async*h(){},...i}"},
      {"x = [, a, , b, ,]", "x=[,a,,b,,]"},
      {"var { a, b: c, d = 1, ...e } = f, [g, , h = 2, ...i] = j", "var{a,b:c,d=1,...e}=f,[g,,h=2,...i]=j"},
      {"({ a, b: c.d, e = 1, ...f } = g); [h, , i.j = 2, ...k] = l", "({a,b:c.d,e=1,...f}=g);[h,,i.j=2,...k]=l"},
      {"var \\u{61} = 1", "var a=1"},
      {"var l\\u0065t = 1", "var l\\u0065t=1", js::Goal::Script},
      {"a.if = a.class", "a.if=a.class"},
      {"x = this; y = import.meta; function f() { new.target }", "x=this;y=import.meta;function f(){new.target}"},
      {"class A { #x = 1; static y; static { this.z = 2 } get [k]() {} static async *m() {} #p() { return #x in this } }",
       "class A{#x=1;static y;static{this.z=2}get[k](){}static async*m(){}#p(){return #x in this}}"},
      {"class A { a\n b = 1; ['c'] }", "class A{a;b=1;[\"c\"]}"},
      {"class A extends B { constructor() { super(); super.x() } }", "class A extends B{constructor(){super();super.x()}}"},
  });
}

// A string's quote ends the word before it, so `from"m"` and `"e-f"as g` need no space. `import {}
// from 'm'` shrinks to `import"m"`, which still loads the module and binds nothing.
TEST(Print, Modules) {
  check_cases({
      {"import 'm'", "import\"m\""},
      {"import a from 'm'", "import a from\"m\""},
      {"import a, { b, c as d, 'e-f' as g } from 'm'", "import a,{b,c as d,\"e-f\"as g}from\"m\""},
      {"import * as ns from 'm'", "import*as ns from\"m\""},
      {"import a, * as ns from 'm'", "import a,*as ns from\"m\""},
      {"import {} from 'm'", "import\"m\""},
      {"import j from './a.json' with { type: 'json' }", "import j from\"./a.json\"with{type:\"json\"}"},
      {"export { a, b as c, d as 'e-f' }; let a, b, d", "export{a,b as c,d as\"e-f\"};let a,b,d"},
      {"export { a as default } from 'm'", "export{a as default}from\"m\""},
      {"export { 'x-y' as z } from 'm'", "export{\"x-y\"as z}from\"m\""},
      {"export * from 'm'; export * as ns from 'n'", "export*from\"m\";export*as ns from\"n\""},
      {"export const a = 1; export function f() {} export class C {}",
       "export const a=1;export function f(){}export class C{}"},
      {"x = import('m'); y = import('n', { with: { type: 'json' } })",
       "x=import(\"m\");y=import(\"n\",{with:{type:\"json\"}})"},
  });
}

// Text between tags is content, so its spaces and line breaks are copied, and attribute strings
// keep their own quotes. A container with only a comment prints as `{}`. The space in `a< <b/>`
// keeps the two signs from reading as a shift operator.
TEST(Print, JsxIsPrintedNotTransformed) {
  check_cases({
      {"x = <div className='a' id=\"b\" {...p} hidden>  text {a}{/* c */}{...c}<br/></div>",
       "x=<div className='a' id=\"b\" {...p} hidden>  text {a}{}{...c}<br/></div>", js::Goal::Module, true},
      {"x = <><A.B.C x={<y/>} /></>", "x=<><A.B.C x={<y/>}/></>", js::Goal::Module, true},
      {"x = <a:b c:d=\"e\">{(a, b)}</a:b>", "x=<a:b c:d=\"e\">{(a,b)}</a:b>", js::Goal::Module, true},
      {"x = a < <b/>", "x=a< <b/>", js::Goal::Module, true},
      {"x = <p>\n  multi\n  line\n</p>", "x=<p>\n  multi\n  line\n</p>", js::Goal::Module, true},
  });
}

TEST(Print, ReadableLayoutReparsesToTheSameText) {
  // The sample mixes blocks, a class, a switch and unbraced bodies, and it leaves several
  // semicolons to automatic insertion.
  const char* text =
      "function f(a) { if (a) { return 1 } else return 2; }\nclass A { x = 1; m() { for (;;) break } }\n"
      "switch (a) { case 1: b(); default: c() }\ndo x(); while (y)\nlabel: while (1) continue label";
  js::PrintOptions readable;
  readable.minified = false;
  Printed r = print_text(text, js::Goal::Module, false, readable);
  ASSERT_TRUE(r.ok) << r.error;
  // Without this check the next one would pass even if the `minified` option had no effect.
  EXPECT_NE(r.code.find("\n  "), std::string::npos) << r.code;
  // The readable layout isn't spelled out here; it is enough that printing it again in minified
  // form gives the same text as minifying the source directly.
  EXPECT_EQ(print_text(r.code).code, print_text(text).code) << r.code;
}

// A shorthand `{a}` is both a property name and a variable, and only the variable may change, so
// it must open up to `{a:Q}`; import and export names split the same way. `{__proto__}` defines an
// own property, whereas `{__proto__:P}` would set the prototype, so the renamed form needs the
// computed key `["__proto__"]`.
TEST(Print, RenamesExpandShorthandsAndSpecifiers) {
  // Without the mangler here, every identifier named `a` takes the new name `Q`.
  const char* text =
      "import { a } from 'm'; export { a }; x = { a }; ({ a } = o); ({ a = 1 } = o); var { a } = o;"
      "var { a = 2 } = o; y = { __proto__ };";
  js::Arena arena;
  js::ParseOptions po;
  js::ParseResult r = js::parse(arena, text, po);
  ASSERT_TRUE(r.program);
  // Number every identifier by hand, as the semantic pass would.
  struct Numberer {
    // The two tables are indexed by the ids stored in the nodes: uses go through `by_reference`,
    // declarations through `by_symbol`. An empty entry keeps the source name, as `o`, `x` and `y`
    // show in the output.
    js::Renames renames;
    void ref(const js::IdentifierReference* id) {
      // The id is the table's size before the push, so it equals the index of the entry added
      // next. Swapping the two lines would make every id point one past its name.
      id->reference_id = static_cast<js::u32>(renames.by_reference.size());
      renames.by_reference.push_back(id->name == "a" ? "Q" : id->name == "__proto__" ? "P" : "");
    }
    void bind(const js::BindingIdentifier* id) {
      // Symbol ids count separately from reference ids; the first binding and the first reference
      // both get 0.
      id->symbol_id = static_cast<js::u32>(renames.by_symbol.size());
      renames.by_symbol.push_back(id->name == "a" ? "Q" : "");
    }
  } n;
  // A tiny walk over the shapes used above.
  std::function<void(const js::Node*)> walk = [&](const js::Node* node) {
    if (!node) return;
    using K = js::NodeKind;
    switch (node->kind) {
      case K::IdentifierReference: n.ref(node->as<js::IdentifierReference>()); break;
      case K::BindingIdentifier: n.bind(node->as<js::BindingIdentifier>()); break;
      case K::ImportDeclaration:
        // The cast fits because the sample has only a named import; a default or namespace import
        // would need a case of its own.
        for (auto* s : node->as<js::ImportDeclaration>()->specifiers)
          n.bind(s->as<js::ImportSpecifier>()->local);
        break;
      case K::ExportNamedDeclaration:
        for (auto* s : node->as<js::ExportNamedDeclaration>()->specifiers) walk(s->local);
        break;
      case K::ExpressionStatement: walk(node->as<js::ExpressionStatement>()->expression); break;
      case K::ParenthesizedExpression: walk(node->as<js::ParenthesizedExpression>()->expression); break;
      case K::AssignmentExpression:
        walk(node->as<js::AssignmentExpression>()->target);
        walk(node->as<js::AssignmentExpression>()->value);
        break;
      case K::ObjectExpression:
        for (auto* p : node->as<js::ObjectExpression>()->properties) walk(p->as<js::ObjectProperty>()->value);
        break;
      case K::ObjectAssignmentTarget:
        // Both assignment patterns in the sample use shorthands, which is what this cast relies
        // on. The default `1` isn't visited, as it holds no identifier.
        for (auto* p : node->as<js::ObjectAssignmentTarget>()->properties)
          walk(p->as<js::AssignmentTargetPropertyIdentifier>()->binding);
        break;
      case K::VariableDeclaration:
        for (auto* d : node->as<js::VariableDeclaration>()->declarations) {
          walk(d->id);
          walk(d->init);
        }
        break;
      case K::ObjectPattern:
        for (auto* p : node->as<js::ObjectPattern>()->properties) walk(p->value);
        break;
      // Only the bound name is walked; a default that contained identifiers would also need a
      // visit to the right side.
      case K::AssignmentPattern: walk(node->as<js::AssignmentPattern>()->left); break;
      default: break;
    }
  };
  // Numbering has to finish before print runs, because the printer finds each new name through the
  // ids set here.
  for (const js::Node* s : r.program->body) walk(s);
  js::PrintOptions options;
  options.renames = &n.renames;
  js::SourceMapBuilder b;
  // The options hold bare pointers to `n.renames` and `b`, so both must outlive the call to print.
  options.map = &b;
  std::string code = js::print(*r.program, text, options);
  EXPECT_EQ(code,
            "import{a as Q}from\"m\";export{Q as a};x={a:Q};({a:Q}=o);({a:Q=1}=o);var{a:Q}=o;var{a:Q=2}=o;"
            "y={[\"__proto__\"]:P}");
  // Every renamed identifier's token carries its source name.
  js::SourceMap m = b.finish();
  int named = 0;
  for (const js::MapToken& t : m.tokens) {
    if (!t.has_name) continue;
    ++named;
    // A map column can serve as a byte offset here because the output is a single line of ASCII.
    // One character is enough, as both new names are one letter long.
    std::string_view at = std::string_view(code).substr(t.gen_col, 1);
    EXPECT_EQ(at, m.names[t.name] == "a" ? "Q" : "P") << t.gen_col;
  }
  // Seven tokens for `a` (import, export, object literal, two assignment targets, two
  // declarations) and one for `__proto__`. The exact count catches a missing name, which the loop
  // would just skip.
  EXPECT_EQ(named, 8);
}

// Source map columns count UTF-16 units, while the text is UTF-8, where the emoji takes four bytes
// but only two units.
TEST(Print, MapTokensUseUtf16ColumnsAndInnermostNodes) {
  std::string text = "const s = '😀';\nfoo(bar)";
  js::Arena arena;
  js::ParseResult r = js::parse(arena, text, js::ParseOptions{});
  ASSERT_TRUE(r.program);
  js::SourceMapBuilder b;
  js::PrintOptions options;
  options.map = &b;
  options.map_source = b.add_source("in.js", text);
  std::string code = js::print(*r.program, text, options);
  ASSERT_EQ(code, "const s=\"😀\";foo(bar)");
  js::SourceMap m = b.finish();
  // Returns a pointer into `m.tokens`, or null when no token starts at that column, which the
  // ASSERT after each call turns into a failure.
  auto find = [&](js::u32 col) -> const js::MapToken* {
    for (const auto& t : m.tokens)
      if (t.gen_line == 0 && t.gen_col == col) return &t;
    return nullptr;
  };
  const js::MapToken* s = find(6);  // `s`
  ASSERT_TRUE(s);
  EXPECT_EQ(s->src_line, 0u);
  EXPECT_EQ(s->src_col, 6u);
  // `const s="` fills columns 0 to 8, the emoji 9 and 10, the closing quote 11 and the semicolon
  // 12, so `foo` starts at 13. Counting bytes would give 15.
  const js::MapToken* foo = find(13);  // after the emoji's two UTF-16 units
  ASSERT_TRUE(foo);
  EXPECT_EQ(foo->src_line, 1u);
  EXPECT_EQ(foo->src_col, 0u);
  const js::MapToken* bar = find(17);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->src_line, 1u);
  EXPECT_EQ(bar->src_col, 4u);
  // Strict order also means that no position has two tokens, although the statement, the call and
  // its callee `foo` all begin at column 13.
  for (std::size_t i = 1; i < m.tokens.size(); ++i)
    EXPECT_TRUE(m.tokens[i - 1].gen_col < m.tokens[i].gen_col || m.tokens[i - 1].gen_line < m.tokens[i].gen_line);

  // Generated lines advance at the line breaks a template or the hashbang carries.
  std::string text2 = "#!/bin/node\nx = `a\nb`;\n\ny";
  js::Arena arena2;
  js::ParseResult r2 = js::parse(arena2, text2, js::ParseOptions{});
  ASSERT_TRUE(r2.program);
  js::SourceMapBuilder b2;
  options.map = &b2;
  ASSERT_EQ(js::print(*r2.program, text2, options), "#!/bin/node\nx=`a\nb`;y");
  js::SourceMap m2 = b2.finish();
  ASSERT_FALSE(m2.tokens.empty());
  const js::MapToken& y = m2.tokens.back();
  EXPECT_EQ(y.gen_line, 2u);
  EXPECT_EQ(y.gen_col, 3u);
  EXPECT_EQ(y.src_line, 4u);
  EXPECT_EQ(y.src_col, 0u);
}

// Sums and member calls group to the left, so these trees are 100,000 levels deep on their left
// side. A parser or printer that recursed once per operator would risk running out of stack.
TEST(Print, LongChainsNeedNoStack) {
  std::string sum = "x = a";
  for (int i = 0; i < 100000; ++i) sum += " + a";
  Printed p = print_text(sum);
  ASSERT_TRUE(p.ok) << p.error;
  // `x=a` is 3 characters and each `+a` adds 2.
  EXPECT_EQ(p.code.size(), 3u + 2 * 100000);
  std::string members = "x = a";
  for (int i = 0; i < 100000; ++i) members += ".b()";
  p = print_text(members);
  ASSERT_TRUE(p.ok) << p.error;
  // Only the two spaces around `=` go away; `.b()` is already minimal.
  EXPECT_EQ(p.code.size(), members.size() - 2);
}

}  // namespace

namespace {

// Runs `f` on a thread with a stack of `size` bytes.
void on_stack(std::size_t size, const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size has to be in the attributes before the thread is created, as it can't change
  // afterwards.
  pthread_attr_setstacksize(&attr, size);
  pthread_t t;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  // The thread gets only the address of `f`. That holds because the join below waits for it, so
  // `f` and the locals it captured by reference outlive the thread, and their results can be read
  // once on_stack returns.
  ASSERT_EQ(pthread_create(&t, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer makes stack frames larger, so the bound is looser in such builds.
constexpr std::size_t kSmall = 4u << 20;
#else
constexpr std::size_t kSmall = 1u << 20;
#endif
constexpr std::size_t kRoomy = 256u << 20;

// `nest("[", "1", "]", 2)` gives `x = [[1]]`. The leading assignment puts the shape in expression
// position, where `{`, `function` and `class` start a value and not a block or declaration.
std::string nest(std::string_view open, std::string_view middle, std::string_view close, int n) {
  std::string s = "x = ";
  for (int i = 0; i < n; ++i) s += open;
  s += middle;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

}  // namespace

// The deepest nesting the parser accepts prints on a thread stack of 1 MiB, to text that prints
// to itself.
TEST(Print, DeepestAcceptedNestingFitsASmallStack) {
  // An empty `close` marks shapes that nest without a closing token, such as prefix operators and
  // right-grouping ones: `a ** ` twice gives `x = a ** a ** b`.
  struct Shape {
    const char *open, *middle, *close;
  } shapes[] = {
      {"[", "1", "]"},
      {"(", "a", ")"},
      {"{a:", "1", "}"},
      {"!", "a", ""},
      {"a ? b : ", "c", ""},
      {"a = ", "b", ""},
      {"a ** ", "b", ""},
      {"f(", "1", ")"},
      {"() => ", "1", ""},
      {"function () { return ", "1", "}"},
      {"class { m() { return ", "1", "} }"},
      {"`${", "1", "}`"},
      {"{ a: [", "1", "] }"},
      {"<a>", "", "</a>"},
      {"a[", "0", "]"},
      {"new ", "A", ""},
      {"async () => { await ", "1", "}"},
      {"function () { if (a) { while (b) { ", "1", "} } }"},
  };
  for (const Shape& sh : shapes) {
    // The largest accepted depth, by bisection between a depth that parses and one that does not.
    int lo = 1, hi = 4000;
    // Parsing runs on a roomy stack: only the printer's use is measured here.
    auto parses = [&](int n) {
      // Each probe uses a fresh arena on its own thread, and the flag is read only after that
      // thread has been joined.
      bool ok = false;
      on_stack(kRoomy, [&] {
        js::Arena arena;
        js::ParseOptions po;
        po.type.jsx = true;
        ok = js::parse(arena, nest(sh.open, sh.middle, sh.close, n), po).program != nullptr;
      });
      return ok;
    };
    // The search keeps `lo` at a depth that parses and `hi` at one that doesn't. If even 4000
    // parses, `lo` is set to `hi`, the loop is skipped and 4000 is the depth tested. Otherwise the
    // gap of 3999 halves to 1 in about twelve probes.
    ASSERT_TRUE(parses(lo)) << sh.open;
    if (parses(hi)) lo = hi;
    while (hi - lo > 1) {
      int mid = (lo + hi) / 2;
      (parses(mid) ? lo : hi) = mid;
    }
    std::string text = nest(sh.open, sh.middle, sh.close, lo);
    // The arena and the result sit outside the lambda because the tree is built on one thread and
    // printed on another.
    js::Arena arena;
    js::ParseOptions po;
    // JSX stays on for every shape, as in the probes, so that the depth found also holds for this
    // parse.
    po.type.jsx = true;
    js::ParseResult r;
    on_stack(kRoomy, [&] { r = js::parse(arena, text, po); });
    ASSERT_TRUE(r.program);
    std::string code;
    // The one step on the small stack: an overflow here would crash the test program instead of
    // failing an expectation.
    on_stack(kSmall, [&] { code = js::print(*r.program, text); });
    Printed again;
    on_stack(kRoomy, [&] { again = print_text(code, js::Goal::Module, true); });
    EXPECT_EQ(again.code, code) << sh.open << " x" << lo;
  }
}

// An else-if chain is a list, not nesting: 10,000 branches parse, print and minify on a small
// stack, and both outputs parse again (the print to the same text).
TEST(Print, LongElseIfChainsFitASmallStack) {
  // The first `if` and the 9,999 that follow make the 10,000 branches. In the tree each `else if`
  // is the alternate of the one before it, so code that recursed into alternates would go that
  // deep.
  std::string text = "if (x === 0) f(0);";
  for (int i = 1; i < 10000; ++i) text += " else if (x === " + std::to_string(i) + ") { f(" + std::to_string(i) + "); }";
  text += " else g();";
  Printed printed;
  js::MinifyResult minified;
  // Parsing shares the small stack this time, unlike in the nesting test, since all three stages
  // must handle the chain without deep recursion.
  on_stack(kSmall, [&] {
    printed = print_text(text, js::Goal::Script);
    minified = js::minify_text(text, js::SourceType{});
  });
  ASSERT_TRUE(printed.ok) << printed.error;
  EXPECT_EQ(print_text(printed.code, js::Goal::Script).code, printed.code);
  ASSERT_TRUE(minified.ok);
  // The minifier may reshape the code, so its output is only required to parse, not to match a
  // given text.
  EXPECT_TRUE(print_text(minified.code).ok) << minified.code.substr(0, 200);
}
