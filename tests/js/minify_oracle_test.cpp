// The minifier against the npm oracles: minified lodash-es, preact (with hooks) and three behave as
// the originals for a fixed list of calls; underscore's UMD build, minified with the module goal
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
#include "tests/support/oracle.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const fs::path& kModules = testsupport::kOracleModules;
const fs::path& kScripts = testsupport::kOracleScripts;


std::vector<fs::path> files_under(const fs::path& dir, std::string_view ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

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

TEST(OracleMinifyBehaviour, MinifiedPackagesBehaveAsTheOriginals) {
  REQUIRE_ORACLE(kModules / "preact-render-to-string");
  fs::path root = scratch("behaviour") / "node_modules";
  fs::path list = root.parent_path() / "names.jsonl";
  std::ofstream names(list);
  int fixed_point_failures = 0;
  std::string report;
  auto copy_minified = [&](const fs::path& from, const fs::path& to, std::string_view ext) {
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const fs::path& p : files_under(to, ext)) {
      std::string text = testsupport::slurp(p);
      auto r = minify_module(text);
      ASSERT_TRUE(r.ok) << p;
      // Printing the output again gives the same text.
      js::Arena arena;
      js::ParseOptions po;
      auto again = js::parse(arena, r.code, po);
      if (!again.program || js::print(*again.program, r.code) != r.code) {
        ++fixed_point_failures;
        if (report.size() < 2000) report += p.string() + "\n";
      }
      testsupport::spit(p, r.code);
      names << base::JsonValue({{"orig", (from / fs::relative(p, to)).string()}, {"min", p.string()}, {"module", true}})
                   .dump()
            << "\n";
    }
  };
  copy_minified(kModules / "lodash-es", root / "lodash-es", ".js");
  copy_minified(kModules / "preact", root / "preact", ".mjs");
  fs::create_directories(root / "three");
  fs::copy_file(kModules / "three/package.json", root / "three/package.json");
  copy_minified(kModules / "three/build", root / "three/build", ".js");
  fs::copy(kModules / "preact-render-to-string", root / "preact-render-to-string", fs::copy_options::recursive);
  names.close();

  auto r = testsupport::run({"node", (kScripts / "print_behaviour.mjs").string(), kModules.string(), root.string()}, root);
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
  base::JsonValue s = base::JsonValue::parse(r.out);
  std::printf("minified behaviour: %d calls, %zu differ\n", s["total"].get<int>(), s["different"].size());
  EXPECT_GT(s["total"].get<int>(), 40);
  EXPECT_EQ(s["different"].size(), 0u) << s["different"].dump(1);

  auto n = testsupport::run({"node", (kScripts / "minify_names.mjs").string(), list.string()}, root);
  ASSERT_EQ(n.code, 0) << n.err.substr(0, 3000);
  base::JsonValue ns = base::JsonValue::parse(n.out);
  std::printf("property names: %d files, %zu differ\n", ns["files"].get<int>(), ns["different"].size());
  EXPECT_EQ(ns["different"].size(), 0u) << ns["different"].dump(1).substr(0, 3000);
  EXPECT_EQ(fixed_point_failures, 0) << report;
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
