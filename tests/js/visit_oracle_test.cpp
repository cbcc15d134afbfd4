// The visitor over test262's pass/ files and the library corpora: every identifier reference that
// semantic analysis records is reached, children come in non-decreasing start order, and the
// coverage table of node kinds reached is printed.
#include <gtest/gtest.h>

#include "tests/support/oracle.h"

#include <array>
#include <cstdlib>
#include <filesystem>

#include "js/parse.h"
#include "js/semantic.h"
#include "js/visit.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

// One Coverage object walks all the files, so its counts are totals over the corpus and a fault in
// one file shows up only in the sum.
struct Coverage : js::Visit {
  std::array<size_t, js::kNodeKindCount> kinds{};
  size_t references = 0, order_faults = 0;
  std::vector<js::Node**> kids;
  bool enter(const js::Node& n) override {
    ++kinds[static_cast<size_t>(n.kind)];
    if (n.kind == js::NodeKind::IdentifierReference) ++references;
    // The buffer is filled and read within this one call, before the walk goes on, so a single
    // vector serves nodes at every depth. Clearing it keeps slots of an earlier node out of the
    // comparison.
    kids.clear();
    js::child_slots(const_cast<js::Node*>(&n), kids);
    // Starting at 1 means a node with no child or one child compares nothing. Equal starts are
    // accepted: starts 4, 4, 9 give no fault, 4, 9, 7 give one.
    for (size_t i = 1; i < kids.size(); ++i)
      if ((*kids[i])->span.start < (*kids[i - 1])->span.start) ++order_faults;
    return true;
  }
};

}  // namespace

TEST(OracleVisitCoverage, CorporaAndTest262) {
  fs::path nm = fs::path(ENGINE_SOURCE_DIR) / "tests/oracle/node_modules";
  REQUIRE_ORACLE(nm / "test262-parser-tests");
  std::vector<std::pair<fs::path, js::Goal>> files;
  for (const auto& e : fs::directory_iterator(nm / "test262-parser-tests/pass"))
    files.push_back({e.path(), e.path().filename().string().ends_with(".module.js") ? js::Goal::Module : js::Goal::Script});
  for (const char* f : {"three/build/three.module.js", "preact/dist/preact.mjs"})
    if (fs::exists(nm / f)) files.push_back({nm / f, js::Goal::Module});
  files.push_back({fs::path(FIXTURES_DIR) / "js/modern.mjs", js::Goal::Module});
  if (fs::path jsx = fs::path(FIXTURES_DIR) / "js/jsx"; fs::exists(jsx))
    for (const auto& e : fs::directory_iterator(jsx))
      if (e.path().extension() == ".jsx") files.push_back({e.path(), js::Goal::Module});

  Coverage cov;
  size_t semantic_refs = 0;
  for (const auto& [file, goal] : files) {
    std::string text = testsupport::slurp(file);
    js::Arena arena;
    js::ParseOptions po;
    po.type.goal = goal;
    po.type.jsx = file.extension() == ".jsx";
    auto parsed = js::parse(arena, text, po);
    // A file without a program adds to neither reference count, so the equality checked at the end
    // still holds.
    if (!parsed.program) continue;
    // Both counts come from the same tree, and both are taken before the arena goes out of scope
    // with this iteration.
    semantic_refs += js::analyze(arena, *parsed.program, {}).references().size();
    cov.walk(parsed.program);
  }
  std::string table, missing;
  for (size_t k = 0; k < js::kNodeKindCount; ++k) {
    auto name = js::to_string(static_cast<js::NodeKind>(k));
    table += std::string(name) + " " + std::to_string(cov.kinds[k]) + "\n";
    // Names are collected instead of a count, so that a failure prints exactly which kinds had no
    // node.
    if (!cov.kinds[k]) missing += std::string(name) + " ";
  }
  std::printf("visitor coverage over %zu files:\n%s", files.size(), table.c_str());
  EXPECT_EQ(cov.references, semantic_refs);
  EXPECT_EQ(cov.order_faults, 0u);
  EXPECT_EQ(missing, "") << "node kinds never reached";
}
