// The minifier against the npm oracles: minified copies of the real packages behave as the
// originals for a fixed list of calls; underscore's UMD build, minified with the module goal
// forced and run as a classic script, keeps its globals and results; property names survive; and
// printing the minified output again is a fixed point.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "js/minify.h"
#include "js/parse.h"
#include "js/print.h"
#include "tests/js/package_copies.h"
#include "tests/support/oracle.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const fs::path& kModules = testsupport::kOracleModules;
const fs::path& kScripts = testsupport::kOracleScripts;


js::MinifyResult minify_module(const std::string& text) {
  js::SourceType type;
  type.goal = js::Goal::Module;
  return js::minify_text(text, type);
}

fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("engine-minify-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

// Copies of the packages minified by `jstool minify` (the same files and calls as the printer's
// behaviour oracle) behave as the originals; their property names survive and printing them again
// is a fixed point.
TEST(OracleMinifyBehaviour, MinifiedPackagesBehaveAsTheOriginals) {
  REQUIRE_ORACLE(kModules / "preact-render-to-string");
  fs::path root = scratch("behaviour") / "node_modules";
  fs::path list = root.parent_path() / "names.jsonl";
  std::ofstream names(list);
  int fixed_point_failures = 0;
  std::string report;
  testsupport::PackageCopies copies = testsupport::make_package_copies(root, "minify");
  for (const testsupport::PackageFile& f : copies.files) {
    // Printing the output again gives the same text.
    std::string code = testsupport::slurp(f.copy);
    {
      js::Arena arena;
      js::ParseOptions po;
      po.type.goal = f.goal;
      auto again = js::parse(arena, code, po);
      if (!again.program || js::print(*again.program, code) != code) {
        ++fixed_point_failures;
        if (report.size() < 2000) report += "not a fixed point: " + f.original.string() + "\n";
      }
    }
    // The names oracle reads both texts with acorn, which knows only the two goals.
    bool module = f.goal == js::Goal::Module;
    if (f.goal == js::Goal::Unambiguous) {
      js::Arena arena;
      js::ParseOptions po;
      po.type.goal = f.goal;
      module = js::parse(arena, testsupport::slurp(f.original), po).goal == js::Goal::Module;
    }
    names << base::JsonValue({{"orig", f.original.string()}, {"min", f.copy.string()}, {"module", module}}).dump()
          << "\n";
  }
  names.close();
  std::printf("minified %zu package files, %zu failed\n", copies.files.size(), copies.failures.size());
  ASSERT_TRUE(copies.failures.empty()) << copies.failures.size() << " files fail, first: " << copies.failures[0];
  EXPECT_GT(copies.files.size(), 2700u);
  EXPECT_EQ(fixed_point_failures, 0) << report;

  auto r = testsupport::run({"node", (kScripts / "print_behaviour.mjs").string(), kModules.string(), root.string()}, root);
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
  base::JsonValue s = base::JsonValue::parse(r.out);
  std::printf("minified behaviour: %d calls, %zu differ; per package: %s\n", s["total"].get<int>(),
              s["different"].size(), s["packages"].dump().c_str());
  EXPECT_GT(s["total"].get<int>(), 300);
  EXPECT_EQ(s["different"].size(), 0u) << s["different"].dump(1).substr(0, 6000);

  auto n = testsupport::run({"node", (kScripts / "minify_names.mjs").string(), list.string()}, root);
  ASSERT_EQ(n.code, 0) << n.err.substr(0, 3000);
  base::JsonValue ns = base::JsonValue::parse(n.out);
  std::printf("property names: %d files, %zu differ\n", ns["files"].get<int>(), ns["different"].size());
  EXPECT_EQ(ns["different"].size(), 0u) << ns["different"].dump(1).substr(0, 3000);
  fs::remove_all(root.parent_path());
}

TEST(OracleMinifyUmd, ClassicScriptKeepsItsGlobals) {
  REQUIRE_ORACLE(kModules / "underscore");
  fs::path dir = scratch("umd");
  fs::path original = kModules / "underscore/underscore-umd.js";
  auto r = minify_module(testsupport::slurp(original));
  ASSERT_TRUE(r.ok);
  testsupport::spit(dir / "min.js", r.code);
  auto run = testsupport::run({"node", (kScripts / "minify_umd.mjs").string(), original.string(), (dir / "min.js").string()}, dir);
  ASSERT_EQ(run.code, 0) << run.err.substr(0, 3000);
  base::JsonValue s = base::JsonValue::parse(run.out);
  EXPECT_TRUE(s["same"].get<bool>()) << s["original"].get<std::string>() << "\n" << s["minified"].get<std::string>();
  EXPECT_LT(r.code.size(), testsupport::slurp(original).size() / 2);
  fs::remove_all(dir);
}
