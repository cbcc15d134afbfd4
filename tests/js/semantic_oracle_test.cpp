// Reference resolution against eslint-scope (over espree) on test262's pass/ files and the
// library corpora: for each reference, the declaration it resolves to or none, and the set of
// unresolved names. The two tools model a few constructs differently; those cases are counted
// apart: Annex B block functions (eslint-scope does not hoist them), parameter expressions
// (eslint-scope lets them see the body's var declarations), scopes under a direct eval (eslint-scope
// leaves their references unresolved) and JSX (eslint-scope has no JSX).
#include <gtest/gtest.h>

#include "tests/support/oracle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "base/json.h"
#include "js/parse.h"
#include "js/semantic.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kOracle = fs::path(ENGINE_SOURCE_DIR) / "tests/oracle";

struct Input {
  fs::path file;
  js::Goal goal;
};

// Appends the .js files below `dir`, all with the same goal. A directory that does not exist adds
// nothing.
void add_tree(std::vector<Input>& out, const fs::path& dir, js::Goal goal, size_t limit = SIZE_MAX) {
  if (!fs::exists(dir)) return;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".js") files.push_back(e.path());
  // Directory iteration has no specified order. Sorting before the cut makes `limit` keep the same
  // files on every run.
  std::sort(files.begin(), files.end());
  if (files.size() > limit) files.resize(limit);
  for (auto& f : files) out.push_back({f, goal});
}

std::vector<Input> corpus() {
  std::vector<Input> in;
  fs::path nm = kOracle / "node_modules";
  for (const auto& e : fs::directory_iterator(nm / "test262-parser-tests/pass")) {
    std::string n = e.path().filename().string();
    in.push_back({e.path(), n.ends_with(".module.js") ? js::Goal::Module : js::Goal::Script});
  }
  // Only the pass/ files are in the list so far; each tree added below arrives sorted by itself.
  std::sort(in.begin(), in.end(), [](const Input& a, const Input& b) { return a.file < b.file; });
  add_tree(in, nm / "lodash-es", js::Goal::Module);
  add_tree(in, nm / "d3-array/dist", js::Goal::Module);
  add_tree(in, nm / "rxjs/dist/esm", js::Goal::Module);
  add_tree(in, nm / "rxjs/dist/cjs", js::Goal::Script);
  add_tree(in, nm / "date-fns", js::Goal::Module);
  add_tree(in, nm / "underscore/modules", js::Goal::Module);
  // add_tree takes only the .js extension, so the .mjs bundles have to be named one by one.
  for (const char* f : {"three/build/three.core.js", "three/build/three.module.js", "preact/dist/preact.mjs",
                        "preact/hooks/dist/hooks.mjs", "d3-array/dist/d3-array.mjs", "underscore/underscore-umd.js"})
    if (fs::exists(nm / f)) in.push_back({nm / f, js::Goal::Module});
  return in;
}

const char* goal_name(js::Goal g) { return g == js::Goal::Module ? "module" : g == js::Goal::CommonJS ? "commonjs" : "script"; }

}  // namespace

// Writes one "goal path" line per input, lets scope.mjs answer with one JSON document per line,
// and pairs document and input purely by position. Then it compares in both directions: our
// references against theirs, and theirs against the ones we produced.
TEST(OracleEslintScope, ResolutionAgrees) {
  REQUIRE_ORACLE(kOracle / "node_modules/eslint-scope");
  auto inputs = corpus();
  testsupport::TempDir tmp;
  std::string list;
  for (const auto& i : inputs) list += std::string(goal_name(i.goal)) + " " + i.file.string() + "\n";
  testsupport::spit(tmp.path / "list", list);
  std::string cmd = "node " + (kOracle / "scope.mjs").string() + " < " + (tmp.path / "list").string() + " > " +
                    (tmp.path / "out").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string out = testsupport::slurp(tmp.path / "out");

  size_t files = 0, refs = 0, documented = 0, mismatches = 0, pos = 0;
  std::string report;
  for (const auto& in : inputs) {
    // The cursor moves past this input's document before any `continue`, since skipping a file
    // without consuming its line would pair later inputs with the wrong documents.
    size_t nl = out.find('\n', pos);
    auto doc = base::parse_json(std::string_view(out).substr(pos, nl - pos));
    pos = nl + 1;
    ASSERT_TRUE(doc);
    if (!(*doc)["ok"].get<bool>()) continue;
    std::string text = testsupport::slurp(in.file);
    js::Arena arena;
    js::ParseOptions po;
    po.type.goal = in.goal;
    auto parsed = js::parse(arena, text, po);
    if (!parsed.program) continue;  // the parser's own oracle reports these
    auto sem = js::analyze(arena, *parsed.program, {});
    ++files;

    // The declaration is kept as text in three forms: "-" for unresolved, "implicit" where the
    // document holds a string, otherwise the decimal offset. Our side is spelled the same way
    // below, so agreement is plain string equality.
    std::map<js::u32, std::pair<std::string, std::string>> theirs;  // start -> (name, decl)
    for (const auto& r : (*doc)["refs"]) {
      std::string decl = r[2].is_null() ? "-" : r[2].is_string() ? "implicit" : std::to_string(r[2].get<uint64_t>());
      theirs[r[0].get<js::u32>()] = {r[1].get<std::string>(), decl};
    }
    // Counts each mismatch but describes only the first 15, which keeps the failure message
    // readable.
    auto note = [&](const std::string& what) {
      if (++mismatches <= 15) report += in.file.filename().string() + ": " + what + "\n";
    };
    // eslint-scope treats every scope around a direct eval as dynamic.
    std::vector<bool> eval_below(sem.scopes().size());
    // One downward pass carries a direct eval up to its ancestors. It relies on a parent having a
    // smaller id than its children: with a chain 0, 1, 2 and an eval in 2, scope 2 marks 1 and
    // then 1 marks 0.
    for (size_t i = sem.scopes().size(); i-- > 0;) {
      eval_below[i] = eval_below[i] || sem.scope(i).direct_eval;
      if (eval_below[i] && sem.scope(i).parent != js::kNoId) eval_below[sem.scope(i).parent] = true;
    }
    std::set<js::u32> ours_seen;
    for (const auto& r : sem.references()) {
      if (r.flags & js::reference_flags::JsxTag) continue;
      ++refs;
      ours_seen.insert(r.span.start);
      // The flag is tested before the symbol because an implicit `arguments` has no symbol either
      // and would otherwise come out as "-".
      std::string decl = r.flags & js::reference_flags::ImplicitArguments ? "implicit"
                         : r.symbol == js::kNoId                         ? "-"
                                                 : std::to_string(sem.symbol(r.symbol).decl_span.start);
      auto it = theirs.find(r.span.start);
      if (it == theirs.end()) {
        note("reference " + std::string(r.name) + "@" + std::to_string(r.span.start) + " unknown to eslint-scope");
        continue;
      }
      if (it->second.second == decl) continue;
      bool annex_b = r.symbol != js::kNoId && (sem.symbol(r.symbol).flags & js::symbol_flags::AnnexB);
      bool in_params = false;
      // Climbs all enclosing functions, not just the nearest, so a reference inside an arrow
      // nested in a default value still counts. In `function f(a = x){ var x }` the x at offset 15
      // lies in the parameter span of f.
      for (js::ScopeId s = r.scope; s != js::kNoId; s = sem.scope(s).parent) {
        const auto& sc = sem.scope(s);
        const js::FormalParameters* ps = nullptr;
        if (sc.kind == js::ScopeKind::Function) ps = sc.node->as<js::Function>()->params;
        else if (sc.kind == js::ScopeKind::Arrow) ps = sc.node->as<js::ArrowFunctionExpression>()->params;
        if (ps && r.span.start >= ps->span.start && r.span.end <= ps->span.end) in_params = true;
      }
      bool under_eval = false;
      // The climb ends at the root, which is marked as soon as any scope below it has a direct
      // eval. One eval therefore puts the file's other references under it too, and the test below
      // excuses them only where eslint-scope left the name unresolved.
      for (js::ScopeId s = r.scope; s != js::kNoId; s = sem.scope(s).parent) under_eval |= eval_below[s];
      if (annex_b || in_params || (under_eval && it->second.second == "-")) {
        ++documented;
        continue;
      }
      note(std::string(r.name) + "@" + std::to_string(r.span.start) + ": ours " + decl + ", eslint-scope " +
           it->second.second);
    }
    for (const auto& [start, v] : theirs)
      if (!ours_seen.count(start)) note("eslint-scope reference " + v.first + "@" + std::to_string(start) + " missing");
  }
  std::printf("eslint-scope: %zu files, %zu references, %zu documented differences, %zu mismatches\n", files, refs,
              documented, mismatches);
  EXPECT_EQ(mismatches, 0u) << report;
  // Skipped files and absent trees are not failures in themselves; this floor keeps the test from
  // passing after comparing next to nothing.
  EXPECT_GT(files, 1000u);
}
