// Minified programs run under node and log what the originals log: a table of sloppy-mode scoping
// cases (catch parameters and their vars, block functions, with bodies, direct eval) through
// `jstool minify` and `engine minify`, and deterministic random programs through minify_text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "js/minify.h"
#include "js/parse.h"
#include "js/semantic.h"
#include "tests/support/engine.h"
#include "tests/support/oracle.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

// Three tests send their sources down one path: a source is minified, the original and the result
// go into a Pairs object as numbered files with a JSON line describing them, and a single node
// process then runs the whole list. A test passes when the runner's "different" list is empty.
// Pairs::run closes the list, so it has to come after the last add. The random test takes its
// sources from ProgramGenerator and drops those that valid rejects before minifying.
fs::path jstool() { return fs::path(ENGINE_BIN).parent_path() / "jstool"; }

// The process id keeps simultaneous runs apart. Ids are reused, so whatever an earlier process
// left under the same name is removed first.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("engine-minify-run-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Pairs of files to run, written as the runner's input.
class Pairs {
 public:
  explicit Pairs(fs::path dir) : dir_(std::move(dir)), list_(dir_ / "pairs.jsonl") {}
  // File names come from the counter, not from name, so names may repeat or hold characters a path
  // can't: the first pair becomes 0.orig.js and 0.min.js. One module flag covers both files.
  void add(const std::string& name, bool module, const std::string& orig, const std::string& min) {
    fs::path o = dir_ / (std::to_string(n_) + ".orig.js"), m = dir_ / (std::to_string(n_) + ".min.js");
    ++n_;
    testsupport::spit(o, orig);
    testsupport::spit(m, min);
    list_ << base::JsonValue({{"name", name}, {"module", module}, {"orig", o.string()}, {"min", m.string()}}).dump()
          << "\n";
  }
  // Runs every pair; returns the differences as JSON text, or a failure note.
  base::JsonValue run() {
    // Closing flushes the buffered lines to disk before node opens the file; a later add would no
    // longer reach the list.
    list_.close();
    auto r = testsupport::run({"node", (testsupport::kOracleScripts / "minify_run.mjs").string(),
                               (dir_ / "pairs.jsonl").string()},
                              dir_);
    EXPECT_EQ(r.code, 0) << r.err.substr(0, 3000);
    return base::JsonValue::parse(r.out);
  }

 private:
  // Has to stay declared before list_, because members are initialised in declaration order and
  // list_ builds its path from this one.
  fs::path dir_;
  std::ofstream list_;
  int n_ = 0;
};

}  // namespace

TEST(OracleMinifyRun, SloppyScopingCasesBehaveTheSame) {
  REQUIRE_ORACLE(testsupport::kOracleModules);
  ASSERT_TRUE(fs::exists(jstool())) << "build the jstool target";
  struct Case {
    const char* name;
    const char* src;
    bool module;  // valid as a module too: also through `engine minify`
  };
  // In "catch var" the initialiser writes to the catch parameter while the function's hoisted var
  // stays undefined, so it logs 2 and then "undefined"; separating the two names wrongly would
  // change that. In "with var" the assignment lands on o.p and the function's own p stays
  // undefined, so the log is "4,".
  const Case cases[] = {
      {"catch var", "function f(){try{throw 1}catch(e){var e=2;log(e)}log(typeof e)}f()", true},
      {"catch var after a var", "function f(){var e=0;try{throw 1}catch(e){var e=2;log(e)}log(e)}f()", true},
      {"two catches", "function f(){try{throw 1}catch(e){var e=2}try{throw 3}catch(e){var e=4;log(e)}log(e)}f()", true},
      {"catch for-in", "function f(){try{throw 1}catch(e){for(var e in {k:1,m:2})log(e)}log(e)}f()", true},
      {"catch var in a block", "function f(){try{throw 1}catch(e){{var e=5}log(e)}log(e)}f()", true},
      {"catch var strict", "function f(){'use strict';try{throw 1}catch(e){var e=2;log(e)}log(typeof e)}f()", true},
      {"nested catches", "function f(){try{throw 1}catch(e){try{throw 2}catch(e){var e=3}log(e)}log(e)}f()", true},
      {"catch var top level", "try{throw 1}catch(e){var e=2;log(e)}log(typeof e)", true},
      {"catch and block function", "function f(){try{throw 1}catch(a){{function a(){}}log(typeof a)}return typeof a}log(f())",
       true},
      {"block function beside var", "function f(){var a=1;{function a(){}}return typeof a}log(f())", true},
      {"block function beside function", "function f(){function a(){return 1}{function a(){return 2}}return a()}log(f())",
       true},
      {"sibling block functions", "function f(){{function g(){return 1}}{function g(){return 2}}return g()}log(f())", true},
      {"block function then var", "function f(){{function a(){return 1}}var a;return typeof a}log(f())", true},
      {"block function under let", "function f(){let a=1;{function a(){}}return typeof a}log(f())", true},
      {"block function and parameter", "function f(a){{function a(){}}return typeof a}log(f(1))", true},
      {"block function under an outer let", "var o=1;{let p=1;{function p(){}}}log(Object.keys(this).join())", false},
      {"nested block functions", "function f(){{function k(){return 1}{function k(){return 0}}}return k()}log(f())", true},
      {"block function inside a later one", "function f(){{{function k(){return 2}}function k(){return 1}}return k()}log(f())", true},
      {"block function inside a later one not reached",
       "function f(){var b=0;for(var i=0;i<1;i++){{function b(){return 5}}if(i<5)continue;function b(){return 6}}return typeof b}log(f())",
       true},
      {"block function in a switch", "function f(){var g=4;switch(2){case 1:function g(){return 1}default:if(1){function g(){return 0}}}return typeof g}log(f())",
       true},
      {"block function in if", "function f(){var b=1;if(b)function b(){}return typeof b}log(f())", false},
      {"block functions top level", "var t=1;{function t(){}}log(typeof t);{function u(){return 1}}{function u(){return 2}}log(u())",
       true},
      {"with var", "function h(){var o={p:1};with(o){var p=4}return [o.p,p].join()}log(h())", false},
      {"with for-in var", "function h(){var o={p:1};with(o){for(var p in {z:1});}return o.p}log(h())", false},
      {"with closure", "function h(){var p=1,o={p:2};with(o){(function(){p=3})()}return [o.p,p].join()}log(h())", false},
      {"nested with", "function h(){var o={},q={p:5};with(o){(function(){var p=1;with(q){p=7}log(p,q.p)})()}}h()", false},
      {"direct eval", "function f(){var a=1;eval('a=2');return a}log(f())", true},
      {"eval below", "function f(){var a=1;function g(){return eval('a')}return g()}log(f())", true},
  };
  fs::path dir = scratch("table");
  Pairs pairs(dir);
  for (const Case& c : cases) {
    testsupport::spit(dir / "in.js", c.src);
    auto j = testsupport::run({jstool().string(), "minify", "--goal", "script", "in.js", "-o", "out.js"}, dir);
    ASSERT_EQ(j.code, 0) << c.name << ": " << j.err;
    // The output is read at once because the engine run below writes to the same out.js.
    pairs.add(std::string(c.name) + " (jstool)", false, c.src, testsupport::slurp(dir / "out.js"));
    // A with statement, or a function as the bare body of an if, is a syntax error in module code.
    if (!c.module) continue;
    auto e = testsupport::run_engine({"minify", "in.js", "--out", "out.js"}, dir);
    ASSERT_EQ(e.code, 0) << c.name << ": " << e.err;
    pairs.add(std::string(c.name) + " (engine)", true, c.src, testsupport::slurp(dir / "out.js"));
  }
  base::JsonValue r = pairs.run();
  EXPECT_EQ(r["different"].size(), 0u) << r["different"].dump(1);
  fs::remove_all(dir);
}

namespace {

// Deterministic programs over a few shared names, so that shadowing, catch parameters, block
// functions and with bodies meet often. Sloppy programs also use with and block functions.
class ProgramGenerator {
 public:
  // The shifts in next() map zero to zero, so the added 1 keeps the state non-zero: seed 1 starts
  // at 2654435762.
  ProgramGenerator(std::uint64_t seed, bool sloppy) : state_(seed * 2654435761u + 1), sloppy_(sloppy) {}

  std::string program() {
    std::string s = sloppy_ ? "" : "'use strict';";
    s += "var a=1,b=2,c=3,e=4,o={p:5,q:6};";
    for (int i = 0, n = 4 + pick(5); i < n; ++i) s += statement(0);
    // f and g may never be declared, and typeof reads such a name without throwing. o.p and o.q
    // show writes made through a with body.
    s += "log(a,b,c,e,o.p,o.q,typeof f,typeof g);";
    return s;
  }

 private:
  // A 64-bit xorshift step: the sequence depends on the seed alone, and the result is bits 16 to
  // 47 of the state.
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  // Gives 0 to n-1; n is the divisor, so it must be above zero.
  int pick(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  std::string name() {
    // p and q are also the properties of o, so inside with(o) they can mean o.p and o.q, while
    // outside it they may be undeclared.
    static const char* names[] = {"a", "b", "c", "e", "f", "g", "p", "q"};
    return names[pick(8)];
  }
  std::string num() { return std::to_string(pick(10)); }

  std::string expression(int d) {
    // Beyond depth 2 only the four leaf forms are left, which ends the recursion: whatever nests
    // here passes d + 1, so a statement that calls back with its own d is already one level
    // deeper.
    switch (pick(d > 2 ? 4 : 13)) {
      case 0: return num();
      case 1: return name();
      case 2: return "typeof " + name();
      case 3: return "'s" + num() + "'";
      case 4: return "(" + name() + "=" + expression(d + 1) + ")";
      case 5: return "(" + expression(d + 1) + "+" + expression(d + 1) + ")";
      case 6: return "(function(" + name() + "){" + statement(d + 1) + "return " + expression(d + 1) + "})(" +
                     expression(d + 1) + ")";
      case 7: return "((" + name() + ")=>" + expression(d + 1) + ")(" + expression(d + 1) + ")";
      case 8: return "(" + expression(d + 1) + "?" + expression(d + 1) + ":" + expression(d + 1) + ")";
      case 9: return "new (class " + name() + "{constructor(" + name() + "){this.v=" + expression(d + 1) + "}m(){return " +
                     expression(d + 1) + "}})(" + num() + ").m()";
      case 10: return "[" + expression(d + 1) + "," + expression(d + 1) + "][" + std::to_string(pick(2)) + "]";
      case 11: return "({" + name() + ":" + expression(d + 1) + "})." + name();
      default: return "(" + expression(d + 1) + "," + name() + ")";
    }
  }

  std::string block(int d) {
    std::string s = "{";
    for (int i = 0, n = 1 + pick(3); i < n; ++i) s += statement(d + 1);
    return s + "}";
  }

  std::string statement(int d) {
    if (d > 3) return "log(" + expression(d) + ");";
    const std::string x = name(), y = name();
    // The last three forms are for sloppy programs only, since strict code rejects with and keeps
    // a block function inside its block.
    switch (pick(sloppy_ ? 20 : 17)) {
      case 0: return "var " + x + "=" + expression(d) + ";";
      case 1: {
        // A lexical binding read through a function declared above it, at times before its
        // declaration (a dead-zone error either way) and after.
        std::string h = "h" + std::to_string(loops_++);
        // One time in three h is called while x is still uninitialised. Only the error's name is
        // logged, because its message can contain the variable's name, which minifying may change.
        std::string early = pick(3) == 0 ? "try{log(" + h + "())}catch(z){log(z.name)}" : "";
        return "{function " + h + "(){return " + x + "}" + early + (pick(2) ? "let " : "const ") + x + "=" +
               expression(d) + ";" + statement(d + 1) + "log(" + x + "," + h + "());}";
      }
      case 2: return x + "=" + expression(d) + ";";
      case 3: return "log(" + expression(d) + ");";
      case 4: return "if(" + expression(d) + ")" + block(d) + "else " + block(d);
      case 5: {
        // Numbered counters such as i0 are not among the names that name() gives, so no generated
        // statement assigns them and the loop makes at most two passes.
        std::string i = "i" + std::to_string(loops_++);
        return "for(var " + i + "=0;" + i + "<2;" + i + "++)" + block(d);
      }
      case 6: return "try{" + statement(d + 1) + "throw " + expression(d) + "}catch(" + x + "){var " + x + "=" +
                     expression(d) + ";" + statement(d + 1) + "log(" + x + ")}";
      case 7: return "try{throw " + num() + "}catch(" + x + "){for(var " + x + " in {k:1,m:2})log(" + x + ");}";
      case 8: return "try{" + statement(d + 1) + "}catch(" + x + "){log(" + x + ")}finally{" + statement(d + 1) + "}";
      case 9: {
        std::string l = "l" + std::to_string(loops_++);
        // continue still runs the increment, so the loop makes at most three passes; label l0 goes
        // with counter l0i.
        return l + ":for(var " + l + "i=0;" + l + "i<3;" + l + "i++){" + statement(d + 1) + "if(" + expression(d) +
               ")continue " + l + ";if(" + expression(d) + ")break " + l + ";" + statement(d + 1) + "}";
      }
      // 's1' is a string that expression can produce, and its block has no break, so control falls
      // through into default.
      case 10: return "switch(" + expression(d) + "){case 1:" + statement(d + 1) + "break;case 's1':{let " + x + "=" +
                      num() + ";log(" + x + ")}default:" + statement(d + 1) + "}";
      // With x = a and y = b this can give var {a:b,r=1}={a:2}, which logs 2 and 1: the variable b
      // may be renamed, but the key a must still match the object. The object has no r, so the
      // default is used.
      case 11: return "var {" + x + ":" + y + ",r=" + expression(d) + "}={" + x + ":" + expression(d) + "};log(" + y +
                      ",r);";
      case 12: return "var [" + x + ",," + y + "=" + num() + "]=[" + expression(d) + ",0];log(" + x + "," + y + ");";
      case 13: return "function " + x + "(" + y + "){" + statement(d + 1) + "return " + expression(d) + "}log(" + x +
                      "(" + num() + "));";
      case 14: return "{class " + x + "{static s(){return " + expression(d) + "}m(" + y + "){return " + y + "}}log(" +
                      x + ".s(),new " + x + "().m(" + num() + "))}";
      case 15: return "(function(){" + statement(d + 1) + statement(d + 1) + "log(typeof " + x + ");})();";
      case 16: return "log((()=>{var " + x + "=" + num() + ";return ()=>" + x + "})()());";
      // sloppy only
      case 17: return "with(o){var " + x + "=" + expression(d) + ";" + statement(d + 1) + "log(" + x + ")}";
      // A sloppy block function can also set a var of the enclosing function when its declaration
      // is reached, so typeof after the block may see it.
      case 18: return "{function " + x + "(){return " + num() + "}}log(typeof " + x + ");";
      default: return "if(" + expression(d) + "){function " + x + "(){return " + num() + "}}" + block(d);
    }
  }

  std::uint64_t state_;
  bool sloppy_;
  // Shared by the h, i and l names, so no two helpers in a program get the same number.
  int loops_ = 0;
};

// Accepted by the parser and by the checked analysis.
bool valid(const std::string& text, js::Goal goal) {
  js::Arena arena;
  js::ParseOptions po;
  po.type.goal = goal;
  auto parsed = js::parse(arena, text, po);
  // Some templates clash, such as let a followed by a nested var a in the same block, which is a
  // syntax error. The list has to be empty, so a diagnostic of whatever severity drops the
  // program.
  return parsed.program && js::analyze(arena, *parsed.program, {true, true}).diagnostics().empty();
}

}  // namespace

TEST(OracleMinifyRun, RandomProgramsBehaveTheSame) {
  REQUIRE_ORACLE(testsupport::kOracleModules);
  fs::path dir = scratch("random");
  Pairs pairs(dir);
  int programs = 0;
  for (std::uint64_t seed = 1; seed <= 500; ++seed) {
    bool sloppy = seed % 2;
    std::string text = ProgramGenerator(seed, sloppy).program();
    js::Goal goal = sloppy ? js::Goal::Script : js::Goal::Module;
    if (!valid(text, goal)) continue;
    js::SourceType type;
    type.goal = goal;
    js::MinifyOptions options;
    options.top_level = js::TopLevel::Rename;
    for (bool module : {false, true}) {
      // A strict program is run as a script and as a module, since its directive makes it strict
      // both ways; a sloppy one runs as a script only. If no seed were dropped, that would be 250
      // + 500 = 750 pairs.
      if (module && sloppy) continue;
      auto r = js::minify_text(text, type, options);
      ASSERT_TRUE(r.ok) << text;
      pairs.add("seed " + std::to_string(seed), module, text, r.code);
    }
    ++programs;
  }
  // Guards against valid rejecting so many programs that the comparison would prove little.
  EXPECT_GT(programs, 300);
  base::JsonValue r = pairs.run();
  std::printf("random programs: %d, runs: %d, different: %zu\n", programs, r["total"].get<int>(), r["different"].size());
  EXPECT_EQ(r["different"].size(), 0u) << r["different"].dump(1).substr(0, 6000);
  fs::remove_all(dir);
}

// Constants are inlined only at reads that cannot run before their declaration: every read that
// throws for the temporal dead zone throws minified too, and the rest log the value.
TEST(OracleMinifyRun, ConstantReadsBehaveTheSame) {
  REQUIRE_ORACLE(testsupport::kOracleModules);
  // In the first case f() throws before a is initialised, so the log is ReferenceError and then 1;
  // with a inlined into f it would be just 1. In the switch case control jumps past the
  // initialiser although it stands earlier in the text, so the read throws. Logging 1/e shows the
  // sign of -0, which a constant turned into 0 would lose.
  const char* cases[] = {
      "try{f()}catch(e){log(e.name)}const a=1;function f(){return a}log(f())",
      "function g(){return f()}try{g()}catch(e){log(e.name)}const a=3;function f(){return a}log(g())",
      "class C{m(){return a}}try{new C().m()}catch(e){log(e.name)}const a=4;log(new C().m())",
      "const g=()=>a;try{g()}catch(e){log(e.name)}const a=5;log(g())",
      "function f(){return h()}function h(){return f&&a}try{f()}catch(e){log(e.name)}const a=9;log(f())",
      "{try{u()}catch(e){log(e.name)}const a=11;function u(){return a}log(u())}",
      "switch(1){case 0:const a=8;case 1:try{log(a)}catch(e){log(e.name)}}",
      "export function api(){return a}const a=1;log(api())",
      "const a=2;function f(){return a}log(f(),typeof a,a+1,-a,a**2,(-a).toFixed?.(1))",
      "for(let i=0;i<2;i++){const a=6,b=(()=>a+i)();log(a,b)}",
      "const a='x\\ny',b=null,c=void 0,d=!0,e=-0,n=1e21;log(a,b,c,d,1/e,n,`${a}`)",
      "const o={get v(){return a}};const a=12;log(o.v)",
      "function f(){log(typeof a);const a=1}try{f()}catch(e){log(e.name)}",
      "const a=1;const o={a};log(o.a,[a].length)",
      "function f(c){if(c){var a=1}return a}log(f(0),f(1))",
      "function f(){log(g());var a=1;function g(){return a}log(g())}f()",
      "function f(){let a=1,b=2;var v=3;b++;return [a,b,v]}log(f())",
      "var a=1;function f(){return a}log(f(),typeof a)",
      "log(typeof v);var v='s';log(v)",
  };
  fs::path dir = scratch("constants");
  Pairs pairs(dir);
  js::SourceType type;  // module goal
  for (const char* src : cases) {
    auto r = js::minify_text(src, type);
    ASSERT_TRUE(r.ok) << src;
    // The source doubles as the pair's name, so an entry can be traced to its program.
    pairs.add(src, true, src, r.code);
  }
  base::JsonValue r = pairs.run();
  EXPECT_EQ(r["different"].size(), 0u) << r["different"].dump(1);
  fs::remove_all(dir);
}
