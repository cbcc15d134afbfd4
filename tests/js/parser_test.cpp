/*
 * Feeds short texts to `parse` and checks the three things it gives back: the outcome and its
 * position, the shape and byte spans of the tree, and the memory and stack it uses. Most tests go
 * through `run`, which parses into a heap-held `Parsed`, and the accept-or-reject tables go one
 * step further through `outcome`, which turns a result into one comparable string. Tests that need
 * other options or their own thread call `parse` directly with a local arena. The tree hangs on
 * the arena, so a test must keep the arena alive while it looks at nodes.
 */
#include "js/parse.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "js/line_index.h"
#include "js/src/ast/json.h"

namespace js {
namespace {

// Keeps a parse result together with the arena its tree lives in. Members are destroyed in reverse
// order, so `result` goes before the arena that `result.program` points into.
struct Parsed {
  Arena arena;
  ParseResult result;
};

// Returned by pointer so that the arena keeps the address it had when `parse` filled it. The
// caller holds the pointer for as long as it uses any node.
std::unique_ptr<Parsed> run(std::string_view text, Goal goal = Goal::Module, bool jsx = false) {
  auto p = std::make_unique<Parsed>();
  ParseOptions options;
  options.type.goal = goal;
  options.type.jsx = jsx;
  p->result = parse(p->arena, text, options);
  return p;
}

// "LINE:COL: MESSAGE" of the one error, or "ok".
std::string outcome(std::string_view text, Goal goal = Goal::Module, bool jsx = false) {
  // Keeps the arena alive to the end of the function, since `r` below is only a reference into it.
  auto p = run(text, goal, jsx);
  const ParseResult& r = p->result;
  // These two checks tie three signals together for every text that comes through here: stopping
  // early, having a diagnostic and having no program must all agree. A parser that returned a tree
  // along with a diagnostic would fail here even if the message were the wanted one.
  EXPECT_EQ(r.stopped_early, !r.diagnostics.empty()) << text;
  EXPECT_EQ(r.stopped_early, r.program == nullptr) << text;
  if (!r.stopped_early) return "ok";
  // The parser gives up at its first error, so a second diagnostic is a failure as well.
  EXPECT_EQ(r.diagnostics.size(), 1u) << text;
  const Diagnostic& d = r.diagnostics[0];
  // Some refusals concern the whole input and carry no label; they have no position to print, so
  // the bare message is returned.
  if (d.labels.empty()) return d.message;
  LineIndex index(text);
  // The label holds an offset, which becomes a line and column that both count from 1. In "\n\nlet
  // let = 3;" the second `let` starts at offset 6, two line feeds and four characters in, and so
  // prints as 3:5.
  LineCol lc = index.line_col_chars(d.labels[0].span.start);
  return std::to_string(lc.line) + ":" + std::to_string(lc.column) + ": " + d.message;
}

// Each row is one text under one goal. Many texts appear twice with different goals, because a
// module is strict from the start while a script becomes strict only through a directive.
TEST(Parser, AcceptsAndRejects) {
  struct Case {
    const char* text;
    Goal goal;
    const char* want;  // "ok" or "LINE:COL: message"
  };
  const Goal M = Goal::Module, S = Goal::Script, C = Goal::CommonJS;
  // Some errors are found late but reported early. In `'\01'; 'use strict';` the octal escape is
  // legal until the directive after it is read, yet the error points back to column 2. In
  // `function f(a, a) { 'use strict' }` the body makes the repeated name an error, and the
  // position is that of the second `a`, column 15. A change to when strictness is decided should
  // keep both positions.
  const Case cases[] = {
      {"\n\nlet let = 3;", S, "3:5: `let` cannot be used as a lexically bound name"},
      {"a = (1", M, "1:7: unexpected end of input"},
      {"f(a))", M, "1:5: unexpected token `)`"},
      {"var yield = 1;", S, "ok"},
      {"var yield = 1;", M, "1:5: `yield` is a reserved word in strict mode"},
      {"function* g() { var yield; }", S, "1:21: `yield` cannot be used as a name inside a generator"},
      {"var await = 1;", S, "ok"},
      {"var await = 1;", M, "1:5: `await` is a reserved word in modules"},
      {"async function f() { await x; for await (a of b); }", S, "ok"},
      {"function f() { await x; }", S, "1:22: unexpected token `x`"},
      {"await x;", M, "ok"},
      {"return 1", S, "1:1: `return` is only valid inside functions"},
      {"return 1", C, "ok"},
      {"with (a) b;", S, "ok"},
      {"with (a) b;", M, "1:1: `with` is not allowed in strict mode"},
      {"'use strict'; with (a) b;", S, "1:15: `with` is not allowed in strict mode"},
      {"010", S, "ok"},
      {"010", M, "1:1: legacy octal literals are not allowed in strict mode"},
      {"'\\01'; 'use strict';", S, "1:2: octal escape sequences are not allowed in strict mode"},
      {"'\\8'", S, "ok"},
      {"function f(a = 1) { 'use strict' }", S,
       "1:19: \"use strict\" is not allowed in a function with non-simple parameters"},
      {"function f(a, a) {}", S, "ok"},
      {"function f(a, a) { 'use strict' }", S, "1:15: duplicate parameter name `a`"},
      {"(a, a) => 1", S, "1:5: duplicate parameter name `a`"},
      {"1 = 2", M, "1:1: invalid assignment target"},
      {"a?.b = 1", M, "1:1: an optional chain cannot be assigned to"},
      {"({a}) = 1", M, "1:1: invalid assignment target"},
      {"(a) = 1; [(a)] = 1; ({x: (a.b)} = 1);", M, "ok"},
      {"({a = 1});", M, "1:5: invalid shorthand property initializer"},
      {"({a = 1} = {}); [{b = 2}] = []; ({c = 3}) => 0;", M, "ok"},
      {"({__proto__: 1, __proto__: 2})", M, "1:17: duplicate `__proto__` fields are not allowed in object literals"},
      {"({__proto__: a, __proto__: b} = c)", M, "ok"},
      {"({__proto__: 1, __proto__})", M, "ok"},
      {"a: a: ;", M, "1:4: label `a` has already been declared"},
      {"a: { break a; }", M, "ok"},
      {"a: { continue a; }", M, "1:15: `continue` must refer to a label of a loop"},
      {"a: b: while (1) continue a;", M, "ok"},
      {"break;", M, "1:1: `break` must be inside a loop or a switch"},
      {"while (1) { function f() { continue; } }", M, "1:28: `continue` must be inside a loop"},
      {"new.target", M, "1:1: `new.target` is only allowed in functions and class bodies"},
      {"function f() { new.target; () => new.target; }", M, "ok"},
      {"class A { constructor() { super(); } }", M, "1:27: `super()` is only allowed in the constructor of a derived class"},
      {"class A extends B { constructor() { super(); } m() { super.x; } }", M, "ok"},
      {"function f() { super.x; }", M, "1:16: `super` property access is only allowed in methods"},
      {"({ m() { super.x; } })", M, "ok"},
      {"class A { #x; m() { return #x in this; } }", M, "ok"},
      {"class A { m() { this.#y; } }", M, "1:22: private name `#y` must be declared in an enclosing class"},
      {"class A { #x; #x; }", M, "1:15: private name `#x` has already been declared"},
      {"class A { get #x() {} set #x(v) {} }", M, "ok"},
      {"class A { constructor() {} constructor() {} }", M, "1:28: a class may have only one constructor"},
      {"/a/gg", M, "1:5: duplicate regular expression flag"},
      {"/a/x", M, "1:4: invalid regular expression flag"},
      {"/(?<n>a)(?<n>b)/", M, "1:12: invalid regular expression: duplicate capture group name"},
      {"/(?<n>a)|(?<n>b)/", M, "ok"},
      {"/\\p{Lu}/u; /\\p{Script=Greek}/u; /(?i:a)/; /(?<=a)b/; /[\\p{L}--[a-z]]/v", M, "ok"},
      {"/\\p{Nope}/u", M, "1:2: invalid regular expression: invalid property name"},
      {"/a{2,1}/", M, "1:3: invalid regular expression: numbers out of order in quantifier"},
      {"/{/; /]/; /\\1(a)/; /\\c/", S, "ok"},
      {"/{/u", M, "1:2: invalid regular expression: nothing to repeat"},
      {"/[a-]/v", M, "1:4: invalid regular expression: invalid set operation in character class"},
      {"/[[a--b]&&[\\q{ab|c}]]/v", M, "ok"},
      {"/2[@[[[----]i<-/v", S, "1:8: invalid regular expression: invalid character in character class"},
      {"@dec class A {}", M, "1:1: decorators are not supported"},
      {"class A { accessor x = 1 }", M, "1:11: `accessor` members are not supported"},
      {"class A { accessor = 1; static accessor }", M, "ok"},
      {"using x = f();", M, "1:1: `using` declarations are not supported"},
      {"import x from 'm' assert { type: 'json' }", M, "1:19: import assertions are not supported: use `with`"},
      {"import x from 'm' with { type: 'json' }; export { x as 'a-b' }; export * as ns from 'n';", M, "ok"},
      {"import x from 'm'", S, "1:1: `import` declarations are only valid in modules"},
      {"export { x as default }; var x;", M, "ok"},
      {"export { default };", M, "1:10: `default` is a reserved word"},
      {"export { 'a' };", M, "1:10: a string export name needs `from`"},
      {"{ export var x; }", M, "1:3: `export` declarations may only appear at the top level"},
      {"import('a', { with: {} }); import.meta.url;", M, "ok"},
      {"import.meta", S, "1:1: `import.meta` is only valid in modules"},
      {"a ?? b || c", M, "1:3: `??` cannot be mixed with `||` or `&&` without parentheses"},
      {"(a ?? b) || c; a ?? (b && c)", M, "ok"},
      {"-a ** 2", M, "1:4: a unary expression cannot stand left of `**` without parentheses"},
      {"(-a) ** 2; a ** -b; 2 ** 3 ** 2", M, "ok"},
      {"delete x", S, "ok"},
      {"delete x", M, "1:8: deleting a plain identifier is not allowed in strict mode"},
      {"for (var x = 1 in o);", S, "ok"},
      {"for (let x = 1 in o);", S, "1:10: a for-in loop variable cannot have an initializer"},
      {"for (let of x);", S, "1:13: unexpected token `x`"},
      {"for (async of x);", M, "1:15: unexpected token `x`"},
      {"for (async of => {};;); for ((async) of x);", M, "ok"},
      {"for ([a, b] of c); for ({a} in b); for (x.y of z);", M, "ok"},
      {"if (a) function f() {}", S, "ok"},
      {"if (a) function f() {}", M, "1:8: functions can only be declared at the top level or inside a block"},
      {"`\\unicode`", M, "1:2: invalid escape sequence in template"},
      {"tag`\\unicode`", M, "ok"},
      {"a\n++b", M, "ok"},
      {"throw\nx", M, "2:1: no line break is allowed after `throw`"},
      {"x\n=>1", M, "2:1: line terminator not permitted before arrow"},
      {"async x => await x; async (a, b) => a; async(a, b); async\nfunction f() {}", S, "ok"},
      {"async in b; async instanceof B; async\nin => 1", S, "2:4: unexpected token `=>`"},
      {"async (a = await 1) => a", M, "1:12: `await` and `yield` expressions are not allowed in parameters"},
      {"3in[]", M, "1:2: an identifier cannot start right after a number"},
      {"1__0", M, "1:3: numeric separators are only allowed between digits"},
      {"1_000n + 0x1_F + 0b1_0 + 0o7_7 + .5e-1_0", M, "ok"},
      {"'\\u{110000}'", M, "1:2: invalid Unicode escape"},
      {"\\u0061wait: 1", S, "ok"},
      {"var \\u{69}f = 1", M, "1:5: `if` is a reserved word"},
      {"<!-- html comment\nx --> y\n--> also a comment", S, "ok"},
      {"x = 1 <!--y", M, "ok"},  // no HTML comments in modules: 1 < !--y
      {"-->x", M, "1:3: unexpected token `>`"},
      {"#!/usr/bin/env node\nlet a", M, "ok"},
      {"a #!x", M, "1:3: unexpected character `#`"},
      {"class A { static { await; } }", S, "1:20: `await` cannot be used as a name here"},
      {"class A { x = arguments; }", M, "1:15: `arguments` is not allowed in class field initializers or static blocks"},
      {"'\\u2028\xe2\x80\xa8'; ({ get a() {}, set a(v) {}, async *g() {}, [k]: 1 })", M, "ok"},
      {"let x = <div/>", M, "1:9: JSX syntax is not enabled"},
      {"x = /*#__PURE__*/ f()", M, "ok"},
      {"a \xc3(", M, "1:3: invalid UTF-8 sequence"},
  };
  // JSX stays off for the whole table, which is what makes the `<div/>` row an error.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text, c.goal), c.want) << c.text;
}

TEST(Parser, InvalidUtf8IsAnErrorAtItsFirstByte) {
  auto p = run("ab\xed\xa0\x80");  // an encoded surrogate
  // Has to be an ASSERT, because the next lines index into the diagnostics.
  ASSERT_TRUE(p->result.stopped_early);
  EXPECT_EQ(p->result.diagnostics[0].message, "invalid UTF-8 sequence");
  // A byte offset: `a` and `b` take 0 and 1, so the bad sequence begins at 2.
  EXPECT_EQ(p->result.diagnostics[0].labels[0].span.start, 2u);
}

// Builds its options by hand because `run` has no parameter for the language. The refusal comes
// from the option and not from a place in the text, hence the check that it has no label.
TEST(Parser, TypeScriptIsRefused) {
  Arena arena;
  ParseOptions options;
  options.type.language = Language::TypeScript;
  ParseResult r = parse(arena, "let x: number = 1", options);
  ASSERT_TRUE(r.stopped_early);
  EXPECT_EQ(r.diagnostics[0].message, "TypeScript is not supported");
  EXPECT_TRUE(r.diagnostics[0].labels.empty());
}

// The goal is settled by what the text contains: `import`, `export` or `import.meta` makes it a
// module, and anything else ends as a script.
TEST(Parser, UnambiguousGoal) {
  struct Case {
    const char* text;
    Goal want;
    bool ok;
  };
  // The last two rows show which error the user sees when parsing fails. `await x;` is valid as a
  // module but has no module syntax, so it is judged as a script and fails there. With an `import`
  // present the text counts as a module, and the `with` error is not hidden by a second try as a
  // script.
  const Case cases[] = {
      {"import x from 'y'; let a = 1;", Goal::Module, true},
      {"export const a = 1;", Goal::Module, true},
      {"console.log(import.meta.url)", Goal::Module, true},
      {"var a = 010;", Goal::Script, true},           // module parse fails before any module syntax
      {"let await = 1; with (a) {}", Goal::Script, true},
      {"a = 1;", Goal::Script, true},                 // parses as module but has no module syntax
      {"await x;", Goal::Script, false},              // top-level await alone is no module syntax
      {"import x from 'y'; with (a) {}", Goal::Module, false},  // the module error stands
  };
  for (const Case& c : cases) {
    auto p = run(c.text, Goal::Unambiguous);
    // The goal is reported for failed parses too, so this is checked before asking whether there
    // is a tree.
    EXPECT_EQ(p->result.goal, c.want) << c.text;
    EXPECT_EQ(!p->result.stopped_early, c.ok) << c.text;
    // Rows with `ok` false have no program to look into.
    if (p->result.program) {
      EXPECT_EQ(p->result.program->goal, c.want) << c.text;
    }
  }
}

// A script under the unambiguous goal is read once when the module reading already gives the
// script's tree, and a discarded module reading leaves no memory behind: the arena holds one
// tree, the same as under the script goal, at every size. The HTML-like comments and top-level
// await are where the readings part.
TEST(Parser, UnambiguousScriptsAreReadOnce) {
  // Each unit is valid as a script but differs in what a module makes of it. `x = y <!--z` parses
  // in both, as `y < !(--z)` in a module and as `x = y` with a comment in a script. `await\n(x)`
  // is an await in one and a call in the other. `-->` and `with` are module errors, and the plain
  // unit gives the same tree both ways.
  const std::pair<const char*, const char*> shapes[] = {
      {"plain", "var a = b(1, 'x') + c.d;\n"},
      {"html open", "x = y <!--z\n"},
      {"html close", "x = y\n--> z\n"},
      {"await", "await\n(x);\n"},
      {"sloppy", "with (a) b = 010;\n"},
  };
  for (const auto& [shape, unit] : shapes) {
    // Bytes used for 400 and then 800 repeats of the unit.
    std::size_t bytes[2] = {0, 0};
    for (int doubling = 0; doubling < 2; ++doubling) {
      std::string text;
      for (int i = 0; i < (doubling ? 800 : 400); ++i) text += unit;
      // The direct script parse is the yardstick for both the memory and the tree.
      auto once = run(text, Goal::Script);
      auto either = run(text, Goal::Unambiguous);
      ASSERT_TRUE(once->result.program && either->result.program) << shape;
      EXPECT_EQ(either->result.goal, Goal::Script) << shape;
      // Exact equality is what shows that an abandoned module reading was released; any node left
      // over would raise the first number.
      EXPECT_EQ(either->arena.bytes_used(), once->arena.bytes_used()) << shape;
      // Equal sizes alone would not prove equal trees, so the dumps are compared as well.
      EXPECT_EQ(detail::dump_json(either->result, text), detail::dump_json(once->result, text)) << shape;
      bytes[doubling] = either->arena.bytes_used();
    }
    // Twice the text may use twice the memory, plus 4096 bytes of slack for costs that do not grow
    // with it. Quadratic use would come out near four times.
    EXPECT_LE(bytes[1], 2 * bytes[0] + 4096) << shape << ": " << bytes[0] << " then " << bytes[1];
  }
}

// Depth is bounded by a diagnostic; left-associative chains cost no recursion per operand.
TEST(Parser, NestingLimit) {
  // None of these openers is ever closed, so the limit has to trigger on the way down; a parser
  // that reached the end would report an unexpected end of input instead. `a=` and `x?x:` nest to
  // the right without any bracket. A run of `-` is read as `--` tokens, which still leaves 50,000
  // levels.
  for (const char* open : {"[", "(", "({a:", "!", "a=", "x?x:", "`${", "-"}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    auto p = run(text);
    ASSERT_TRUE(p->result.stopped_early) << open;
    EXPECT_EQ(p->result.diagnostics[0].message, "nesting too deep (more than 512 levels)") << open;
  }
  // Statements must count towards the same limit as expressions.
  std::string blocks;
  for (int i = 0; i < 100000; ++i) blocks += "{";
  EXPECT_EQ(run(blocks)->result.diagnostics[0].message, "nesting too deep (more than 512 levels)");
  std::string chain = "a";
  // Builds `a+a.b(c)+a.b(c)...`, a sum that leans to the left. Its tree is tens of thousands of
  // nodes deep, yet it must not count as nesting, because such a chain can be read in a loop.
  for (int i = 0; i < 100000; ++i) chain += (i % 3 == 0) ? "+a" : (i % 3 == 1) ? ".b" : "(c)";
  chain += ", b";
  for (int i = 0; i < 100000; ++i) chain += ", b";
  EXPECT_EQ(outcome(chain), "ok");
  // An else-if chain is a list: 10,000 branches parse.
  std::string branches = "if (a) b;";
  for (int i = 0; i < 10000; ++i) branches += " else if (a) { b }";
  EXPECT_EQ(outcome(branches + " else c"), "ok");
  // The accepting side of the limit: 200 nested arrays are under 512 and must parse.
  std::string at_limit;
  for (int i = 0; i < 200; ++i) at_limit += "[";
  for (int i = 0; i < 200; ++i) at_limit += "]";
  EXPECT_EQ(outcome(at_limit), "ok");
}

// The checks here do not stop the test, and the first statement is read regardless, so call it
// only with text that parses to at least one statement. The returned node belongs to the arena in
// `p`.
Statement* only_statement(Parsed& p) {
  EXPECT_FALSE(p.result.stopped_early);
  EXPECT_EQ(p.result.program->body.size(), 1u);
  return p.result.program->body[0];
}

// Spans are half-open byte ranges: the end is the offset just after the last byte.
TEST(Parser, SpansFollowTheSourceBytes) {
  {
    auto p = run("export default class {}");
    auto* d = only_statement(*p)->as<ExportDefaultDeclaration>();
    // 23 is the length of the whole text. `export default ` takes 15 bytes, which is where the
    // class begins.
    EXPECT_EQ(d->span, (Span{0, 23}));
    EXPECT_EQ(d->declaration->span.start, 15u);  // at `class`
  }
  {
    auto p = run("export default async function () {}");
    auto* f = only_statement(*p)->as<ExportDefaultDeclaration>()->declaration->as<Function>();
    // An async function starts at `async`, not at `function`.
    EXPECT_EQ(f->span.start, 15u);
    // The parameter list includes its parentheses, so even an empty one has a width: `(` is at 30
    // and `)` at 31.
    EXPECT_EQ(f->params->span, (Span{30, 32}));
    EXPECT_EQ(f->id, nullptr);
  }
  {
    auto p = run("export default (a, b);");
    auto* d = only_statement(*p)->as<ExportDefaultDeclaration>();
    // Parentheses stay in the tree as a node of their own. The node ends at 21, after `)`, while
    // the statement also takes in the semicolon and ends at 22.
    EXPECT_TRUE(d->declaration->is<ParenthesizedExpression>());
    EXPECT_EQ(d->declaration->span, (Span{15, 21}));
    EXPECT_EQ(d->span.end, 22u);
  }
  {
    auto p = run("let a = 1, {b} = c\nx");
    auto* v = p->result.program->body[0]->as<VariableDeclaration>();
    // Where the semicolon is implied by the line break, the statement ends with its last token,
    // `c` at 17, and the line feed is left out.
    EXPECT_EQ(v->span, (Span{0, 18}));  // no semicolon written
    EXPECT_EQ(v->declarations[1]->span, (Span{11, 18}));
  }
  {
    auto p = run("for (var i = 0, j; ;);");
    auto* f = only_statement(*p)->as<ForStatement>();
    // The first `;` belongs to the loop header, so the declaration inside it ends after `j`.
    EXPECT_EQ(f->init->span, (Span{5, 17}));
  }
  {
    auto p = run("new A; new B(1).c");
    auto* n = p->result.program->body[0]->as<ExpressionStatement>()->expression->as<NewExpression>();
    EXPECT_EQ(n->span, (Span{0, 5}));
    // `new` takes the first argument list and the member access applies to the result. The
    // outermost node is therefore the `.c` access, with `new B(1)` as its object.
    auto* m = p->result.program->body[1]->as<ExpressionStatement>()->expression->as<StaticMemberExpression>();
    EXPECT_EQ(m->object->span, (Span{7, 15}));
  }
  {
    auto p = run("`a${b}c\\n`");
    auto* t = only_statement(*p)->as<ExpressionStatement>()->expression->as<TemplateLiteral>();
    // The text pieces leave out the backticks, `${` and `}`.
    EXPECT_EQ(t->quasis[0]->span, (Span{1, 2}));
    EXPECT_EQ(t->quasis[1]->span, (Span{6, 9}));
    // The cooked form has the escape turned into one line feed, and the raw form below keeps the
    // backslash and the `n` as written.
    EXPECT_EQ(*t->quasis[1]->cooked, "c\n");
    EXPECT_EQ(t->quasis[1]->raw, "c\\n");
  }
  {
    auto p = run("#!/bin/x\n'use strict';\nf()");
    Program* prog = p->result.program;
    ASSERT_NE(prog->hashbang, nullptr);
    EXPECT_EQ(prog->hashbang->span, (Span{0, 8}));
    ASSERT_EQ(prog->directives.size(), 1u);
    EXPECT_EQ(prog->directives[0]->span, (Span{9, 22}));
    // The raw text is without its quotes, although the span above covers them and the semicolon.
    // Directives are kept apart from the body, which is why the body holds just `f()`.
    EXPECT_EQ(prog->directives[0]->raw, "use strict");
    EXPECT_EQ(prog->body.size(), 1u);
  }
  {
    auto p = run("({a, b: c} = d); x => x; a?.b.c();");
    auto* a = p->result.program->body[0]->as<ExpressionStatement>()->expression->as<ParenthesizedExpression>()
                  ->expression->as<AssignmentExpression>();
    // The braces are first met as what could be an object literal and turn out to be a target at
    // the `=`. The tree must hold target nodes, with the shorthand `a` and the pair `b: c` as
    // different kinds.
    auto* t = a->target->as<ObjectAssignmentTarget>();
    EXPECT_TRUE(t->properties[0]->is<AssignmentTargetPropertyIdentifier>());
    EXPECT_TRUE(t->properties[1]->is<AssignmentTargetPropertyProperty>());
    auto* arrow = p->result.program->body[1]->as<ExpressionStatement>()->expression->as<ArrowFunctionExpression>();
    EXPECT_TRUE(arrow->concise);
    EXPECT_EQ(arrow->params->span, (Span{17, 18}));
    auto* chain = p->result.program->body[2]->as<ExpressionStatement>()->expression->as<ChainExpression>();
    // One chain node covers everything after the `?.`, including the later `.c` and the call,
    // since all of it is skipped when `a` is nullish.
    EXPECT_EQ(chain->span, (Span{25, 33}));
  }
  {
    auto p = run("class A { #x = 1; static m() {} }");
    auto* c = only_statement(*p)->as<Class>();
    auto* field = c->body->elements[0]->as<PropertyDefinition>();
    // A field includes its semicolon, which is at 16.
    EXPECT_EQ(field->span, (Span{10, 17}));
    EXPECT_EQ(field->key->span, (Span{10, 12}));
    // The name drops the `#`, though the key's span includes it.
    EXPECT_EQ(field->key->as<PrivateIdentifier>()->name, "x");
    auto* m = c->body->elements[1]->as<MethodDefinition>();
    EXPECT_EQ(m->value->span.start, 26u);  // a method's function starts at `(`
  }
}

TEST(Parser, LiteralValues) {
  // The seventh number has more significant bits than a double can hold and must be rounded
  // correctly; the eighth is beyond the range of a double and becomes infinity.
  auto p = run("0x1F; 0b101; 0o17; 1_000; 1e3; .5; 0x1fffffffffffff1; 1e400; 'a\\x41\\u{1F600}\\uD800'; 12n", Goal::Module);
  ASSERT_FALSE(p->result.stopped_early);
  auto value = [&](int i) {
    return p->result.program->body[i]->as<ExpressionStatement>()->expression->as<NumericLiteral>()->value;
  };
  EXPECT_EQ(value(0), 31);
  EXPECT_EQ(value(1), 5);
  EXPECT_EQ(value(2), 15);
  EXPECT_EQ(value(3), 1000);
  EXPECT_EQ(value(4), 1000);
  EXPECT_EQ(value(5), 0.5);
  EXPECT_EQ(value(6), 0x1fffffffffffff1p0);
  EXPECT_TRUE(std::isinf(value(7)));
  auto* s = p->result.program->body[8]->as<ExpressionStatement>()->expression->as<StringLiteral>();
  EXPECT_EQ(s->value, "aA\xF0\x9F\x98\x80\xED\xA0\x80");  // the lone surrogate survives as WTF-8
  auto* b = p->result.program->body[9]->as<ExpressionStatement>()->expression->as<BigIntLiteral>();
  // A BigInt keeps its source spelling, suffix included, as it may not fit any machine number.
  EXPECT_EQ(b->raw, "12n");
  // Needs the script goal, since strict code forbids both forms. `017` is octal, 8 + 7 = 15, but
  // the 9 in `019` makes that one decimal.
  auto legacy = run("017; 019", Goal::Script);
  ASSERT_FALSE(legacy->result.stopped_early);
  EXPECT_EQ(legacy->result.program->body[0]->as<ExpressionStatement>()->expression->as<NumericLiteral>()->value, 15);
  EXPECT_EQ(legacy->result.program->body[1]->as<ExpressionStatement>()->expression->as<NumericLiteral>()->value, 19);
}

TEST(Parser, CommentsAndPureAnnotations) {
  auto p = run("/*! legal */ a = /*#__PURE__*/ f(); // line\nb = /* @__PURE__ */ new C(); c = /*#__PURE__*/ (g());\n"
               "d = /*#__PURE__*/ h()();");
  ASSERT_FALSE(p->result.stopped_early);
  const auto& comments = p->result.comments;
  ASSERT_EQ(comments.size(), 6u);
  EXPECT_TRUE(comments[0].legal);
  EXPECT_TRUE(comments[1].pure);
  EXPECT_EQ(comments[2].kind, CommentKind::Line);
  // A line comment ends before its line feed.
  EXPECT_EQ(comments[2].span, (Span{36, 43}));
  auto value = [&](int i) { return p->result.program->body[i]->as<ExpressionStatement>()->expression->as<AssignmentExpression>()->value; };
  EXPECT_TRUE(value(0)->as<CallExpression>()->pure);
  EXPECT_TRUE(value(1)->as<NewExpression>()->pure);
  // An annotation in front of a parenthesis does not reach the call inside it.
  EXPECT_FALSE(value(2)->as<ParenthesizedExpression>()->expression->as<CallExpression>()->pure);
  auto* outer = value(3)->as<CallExpression>();
  // In `h()()` the annotation belongs to the whole expression, so the outer call is pure and the
  // inner `h()` is not. Marking the inner one too would let a tool drop a call nobody vouched for.
  EXPECT_TRUE(outer->pure);
  EXPECT_FALSE(outer->callee->as<CallExpression>()->pure);

  auto html = run("x = 1 <!-- a\n--> b\n", Goal::Script);
  ASSERT_FALSE(html->result.stopped_early);
  ASSERT_EQ(html->result.comments.size(), 2u);
  EXPECT_EQ(html->result.comments[0].kind, CommentKind::HtmlOpen);
  EXPECT_EQ(html->result.comments[1].kind, CommentKind::HtmlClose);
}

TEST(Parser, JsxNames) {
  auto p = run("<A.b.c x:y='1' {...z}><div-x/><Foo></Foo>text</A.b.c>", Goal::Module, true);
  ASSERT_FALSE(p->result.stopped_early);
  auto* el = only_statement(*p)->as<ExpressionStatement>()->expression->as<JSXElement>();
  auto* name = el->opening->name->as<JSXMemberExpression>();
  // `A.b.c` nests to the left as `(A.b).c`, and its first name is a reference to a variable.
  // `div-x` below is a plain tag name, while `Foo` is a reference again.
  EXPECT_TRUE(name->object->as<JSXMemberExpression>()->object->is<IdentifierReference>());
  EXPECT_TRUE(el->opening->attributes[0]->as<JSXAttribute>()->name->is<JSXNamespacedName>());
  EXPECT_EQ(el->opening->attributes[0]->as<JSXAttribute>()->value->as<StringLiteral>()->value, "1");
  EXPECT_TRUE(el->opening->attributes[1]->is<JSXSpreadAttribute>());
  ASSERT_EQ(el->children.size(), 3u);
  EXPECT_TRUE(el->children[0]->as<JSXElement>()->opening->name->is<JSXIdentifier>());
  auto* foo = el->children[1]->as<JSXElement>();
  EXPECT_TRUE(foo->opening->name->is<IdentifierReference>());
  // The closing tag has a reference of its own, so renaming `Foo` has to change both ends.
  EXPECT_TRUE(foo->closing->name->is<IdentifierReference>());
  EXPECT_EQ(el->children[2]->as<JSXText>()->raw, "text");

  EXPECT_EQ(outcome("<a></b>", Goal::Module, true), "1:6: expected closing tag `</a>`");
  EXPECT_EQ(outcome("<a>}</a>", Goal::Module, true), "1:4: unexpected token `}` in JSX text");
  EXPECT_EQ(outcome("<a>{/* c */}</a>; <></>", Goal::Module, true), "ok");
}

TEST(Parser, JsxFixturesNeedTheSwitch) {
  namespace fs = std::filesystem;
  int n = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(FIXTURES_DIR) / "js" / "jsx")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_EQ(outcome(text, Goal::Module, true), "ok") << entry.path();
    // Searches for the message only, because its position differs from fixture to fixture.
    EXPECT_NE(outcome(text, Goal::Module, false).find("JSX syntax is not enabled"), std::string::npos) << entry.path();
    ++n;
  }
  // Keeps the test from passing on an empty folder.
  EXPECT_GE(n, 3);
}

}  // namespace
}  // namespace js

namespace js {
namespace {

// Runs fn on a thread with the given stack size (bytes).
void on_small_stack(std::size_t stack, void (*fn)(void*), void* arg) {
  // POSIX threads are used directly because `std::thread` offers no way to set the stack size.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  // The two values travel through the single pointer a thread start accepts. This object is on the
  // caller's stack, so the join below must come before the function returns.
  struct Call {
    void (*fn)(void*);
    void* arg;
  } call{fn, arg};
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr, [](void* c) -> void* {
                  auto* call = static_cast<Call*>(c);
                  call->fn(call->arg);
                  return nullptr;
                },
                &call),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// Nesting right up to the limit and past it fits a small thread stack.
TEST(Parser, DeepNestingFitsASmallStack) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer makes stack frames larger, so the limit is 8 MiB there and 1 MiB
  // otherwise.
  const std::size_t stack = 8u << 20;
#else
  const std::size_t stack = 1u << 20;
#endif
  struct Shape {
    const char* open;
    const char* middle;
    const char* close;
  };
  // Each text is `open` repeated, then `middle` once, then `close` repeated. The middle supplies
  // what the innermost level needs to be valid, such as the operand of `!`. The space in `- `
  // keeps two signs from joining into `--`.
  static const Shape shapes[] = {
      {"[", "", "]"}, {"(", "x", ")"}, {"({a:", "1", "})"}, {"!", "x", ""}, {"a=", "a", ""},
      {"x?x:", "x", ""}, {"`${", "x", "}`"}, {"{", "", "}"}, {"function f(){", "", "}"}, {"()=>", "0", ""},
      {"<a>", "", "</a>"}, {"class A{m(){", "", "}}"}, {"if(a)", ";", ""}, {"new ", "A", ""}, {"a[", "0", "]"},
      {"f(", "", ")"}, {"[...", "a", "]"}, {"[a]=", "c", ""}, {"async()=>{", "", "}"}, {"- ", "a", ""},
      {"a**", "a", ""}, {"(a,", "b", ")"},
  };
  for (const Shape& shape : shapes) {
    // 200 levels must parse and 2000 must be refused. 505 sits just under the limit, where the
    // stack is used most, and there the only demand is that the thread survives.
    for (int levels : {200, 505, 2000}) {
      struct Job {
        std::string text;
        bool ok;
        std::string message;
      } job;
      for (int i = 0; i < levels; ++i) job.text += shape.open;
      job.text += shape.middle;
      for (int i = 0; i < levels; ++i) job.text += shape.close;
      on_small_stack(
          stack,
          [](void* p) {
            auto* j = static_cast<Job*>(p);
            // The arena ends with this function, so the outcome and message are copied into the
            // job and no node is passed out.
            Arena arena;
            ParseOptions options;
            options.type.jsx = true;
            ParseResult r = parse(arena, j->text, options);
            j->ok = !r.stopped_early;
            if (!r.diagnostics.empty()) j->message = r.diagnostics[0].message;
          },
          &job);
      if (levels == 2000) {
        EXPECT_EQ(job.message, "nesting too deep (more than 512 levels)") << shape.open;
      } else if (levels == 200) {
        EXPECT_TRUE(job.ok) << shape.open << " " << job.message;
      }
    }
  }
}

}  // namespace
}  // namespace js

namespace js {
namespace {

TEST(Parser, RefusesTextsOf4GiB) {
  // Only the length is read: the parser refuses before touching the bytes.
  static const char byte = 0;
  // The view claims 4,294,967,295 bytes, the largest 32-bit value, over a single real byte.
  // Reading past the first byte would leave the object, so the length check has to come first.
  std::string_view huge(&byte, 0xFFFFFFFFull);
  Arena arena;
  ParseResult r = parse(arena, huge, ParseOptions{});
  ASSERT_TRUE(r.stopped_early);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].message, "source text is too large (4 GiB or more)");
  EXPECT_TRUE(r.diagnostics[0].labels.empty());
}

}  // namespace
}  // namespace js

namespace js {
namespace {

// Wide lists (parameters, private names, pattern defaults, attributes) are checked in linear
// time; quadratic checks would make these inputs crawl.
TEST(Parser, WideListsParse) {
  // 20,000 entries per list: comparing each with all before it would take about 200 million steps
  // per list.
  const int n = 20000;
  std::string params = "function f(", privates = "class A {", pattern = "({", attrs = "import x from 'm' with {";
  for (int i = 0; i < n; ++i) {
    std::string id = "a" + std::to_string(i);
    params += id + ",";
    privates += "#" + id + ";";
    // `a0 = 1` inside braces is legal only if the braces turn out to be a pattern, so all 20,000
    // possible errors stay open until the final `= o` clears them.
    pattern += id + " = 1,";
    attrs += id + ": 'v',";
  }
  params += "b) {}";
  privates += "}";
  pattern += "} = o);";
  attrs += "}";
  for (const std::string& text : {params, privates, pattern, attrs}) EXPECT_EQ(outcome(text), "ok") << text.substr(0, 20);
  // Cuts off the last five characters, `b) {}`, and ends the list with `a0` again, so the clash is
  // between the first and the last of 20,001 names. The directive is needed because a sloppy
  // function may repeat simple parameters.
  std::string duplicated = params.substr(0, params.size() - 5) + "a0) { 'use strict' }";
  EXPECT_NE(outcome(duplicated, Goal::Script).find("duplicate parameter name `a0`"), std::string::npos);
}

}  // namespace
}  // namespace js
