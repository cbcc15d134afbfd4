// The bundler against the npm oracles: every test262 pass/ file that is a module bundles, eagerly
// and as a lazily run module, minified or not, to a module that our parser and node read; real
// packages behave bundled as they do unbundled under node.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "compiler/bundle.h"
#include "tests/support/bundle_check.h"
#include "tests/support/oracle.h"
#include "tests/support/run.h"

using namespace compiler;
using testsupport::slurp;
using testsupport::spit;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path& kModules = testsupport::kOracleModules;

std::expected<BundleOutput, CompileError> bundle(const fs::path& root, bool minify) {
  CompilerOptions o;
  o.root = root.string();
  o.entry = "src/main.js";
  o.minify = minify;
  return compile_bundle(o);
}

// The names of the .mjs files under `dir` that node does not read as modules (one process).
std::set<std::string> node_refused(const fs::path& dir) {
  auto r = testsupport::run(
      {"node", "--no-warnings", "--experimental-vm-modules", (testsupport::kOracleScripts / "module_check.mjs").string(),
       dir.string()},
      dir);
  std::set<std::string> names;
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    names.insert(r.out.substr(at, r.out.find(':', at) - at));
  EXPECT_TRUE(r.code == 0 || !names.empty()) << r.err;
  return names;
}

}  // namespace

TEST(OracleBundle, Test262ModulesBundleToModules) {
  const fs::path pass = kModules / "test262-parser-tests/pass";
  REQUIRE_ORACLE(pass);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(pass))
    if (e.path().extension() == ".js") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  TempDir t;
  const fs::path root = fs::canonical(t.path) / "app", out = fs::canonical(t.path) / "out",
                 sources = fs::canonical(t.path) / "sources";
  // The file as a dependency of the entry, and as a module that import() runs lazily.
  const std::pair<const char*, const char*> entries[] = {
      {"eager", "import * as ns from './t.js';\nexport { ns };\n"},
      {"lazy", "export const load = () => import('./t.js');\n"},
  };
  int modules = 0, bundles = 0;
  for (const auto& file : files) {
    const std::string text = slurp(file);
    if (!testsupport::module_parse_failure(text, false).empty()) continue;
    ++modules;
    spit(sources / (file.stem().string() + ".mjs"), text);
    spit(root / "src/t.js", text);
    for (const auto& [how, entry] : entries) {
      spit(root / "src/main.js", entry);
      for (bool minify : {false, true}) {
        const std::string app = file.filename().string() + " " + how + (minify ? " minified" : "");
        auto result = bundle(root, minify);
        if (!result) {
          // A module that imports files of its own corpus cannot be bundled alone.
          const std::string why = compile_error_text(result.error());
          if (why.find("cannot resolve") == std::string::npos && why.find("not exported") == std::string::npos)
            ADD_FAILURE() << app << ": " << why;
          continue;
        }
        EXPECT_EQ(testsupport::module_parse_failure(result->js, false), "") << app << "\n" << result->js;
        spit(out / (file.stem().string() + "-" + how + (minify ? "-min" : "") + ".mjs"), result->js);
        ++bundles;
      }
    }
  }
  EXPECT_GT(modules, 1000);
  // node refuses a few modules that the language allows ("a<!--b" is no comment in a module);
  // their bundles may be refused too, all others must not.
  const auto refused_sources = node_refused(sources);
  for (const auto& name : node_refused(out))
    EXPECT_TRUE(refused_sources.contains(name.substr(0, name.find('-')) + ".mjs")) << "node refuses the bundle " << name;
  std::printf("test262 pass/: %d files read as modules, %d bundles\n", modules, bundles);
}

// Each script under fixtures/compiler/packages calls a package's API and prints the results; the
// bundle, minified or not, must print what the script prints run unbundled.
TEST(OracleBundle, PackagesBehaveLikeTheSources) {
  REQUIRE_ORACLE(kModules / "preact-render-to-string");
  if (testsupport::run({"node", "--version"}, ".").code != 0) GTEST_SKIP() << "node is not installed";
  const fs::path scripts = fs::path(FIXTURES_DIR) / "compiler/packages";
  for (const auto& e : fs::directory_iterator(scripts)) {
    const std::string name = e.path().stem().string();
    TempDir t;
    const fs::path root = fs::canonical(t.path) / "app", dist = fs::canonical(t.path) / "dist";
    fs::create_directories(root);
    fs::create_directory_symlink(kModules, root / "node_modules");
    spit(root / "package.json", "{\"type\":\"module\"}\n");
    spit(root / "main.js", slurp(e.path()));
    const std::vector<std::string> env{"TZ=UTC"};
    auto unbundled = testsupport::run({"node", (root / "main.js").string()}, root, env);
    ASSERT_EQ(unbundled.code, 0) << name << ": " << unbundled.err;
    for (bool minify : {false, true}) {
      const std::string app = name + (minify ? " (minified)" : "");
      CompilerOptions o;
      o.root = root.string();
      o.entry = "main.js";
      o.minify = minify;
      o.aliases = {{"preact", "node_modules/preact/dist/preact.mjs"}};  // the bare import inside preact's add-ons
      auto out = compile_bundle(o);
      ASSERT_TRUE(out) << app << ": " << compile_error_text(out.error());
      testsupport::expect_bundle_parses(app, out->js);
      spit(dist / "bundle.mjs", out->js);
      auto bundled = testsupport::run({"node", (dist / "bundle.mjs").string()}, dist, env);
      EXPECT_EQ(bundled.code, 0) << app << ": " << bundled.err;
      EXPECT_EQ(bundled.out, unbundled.out) << app;
    }
  }
}
