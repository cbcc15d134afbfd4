// `engine build` of a small static application with the SEO and icons plugins configured.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/icons/icons.h"
#include "tests/support/engine.h"

namespace {

namespace fs = std::filesystem;
using testsupport::run_engine;
using testsupport::slurp;
using testsupport::spit;

// Gives each test its own copy of the fixture application, because the tests edit its files and
// the build writes into the source tree.
class SeoIconsBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    app = fs::temp_directory_path() / ("seo_icons_build_" + std::to_string(::getpid()));
    // Clears a folder left by an earlier process with the same id; the copy below does not
    // overwrite, so existing files would make it fail.
    fs::remove_all(app);
    fs::copy(fs::path(FIXTURES_DIR) / "plugins/app", app, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(app); }

  testsupport::RunResult build() {
    auto r = run_engine({"build"}, app);
    // GTEST_SKIP returns from a void function, so this helper raises a flag instead and the test
    // checks it after its first build.
    if (r.err.find("is not available in this build") != std::string::npos ||
        r.out.find("is not available in this build") != std::string::npos)
      skipped = true;
    return r;
  }
  fs::path app;
  bool skipped = false;
};

TEST_F(SeoIconsBuild, FillsTheEntryPageAndWritesTheIconsModule) {
  auto r = build();
  if (skipped) GTEST_SKIP() << "the build command has not landed";
  ASSERT_EQ(r.code, 0) << r.out << r.err;

  const std::string page = slurp(app / "dist/index.html");
  EXPECT_NE(page.find(R"({"@context":"https://schema.org","@type":"WebSite","name":"Acme","url":"https://acme.example"})"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("application/ld+json"), std::string::npos) << page;
  EXPECT_NE(page.find("<header><h1>Acme</h1></header>"), std::string::npos) << page;

  // The module lands in the project, where the application imports it; not in the output folder.
  ASSERT_TRUE(fs::exists(app / "src/lib/icons.ovn"));
  const std::string module = slurp(app / "src/lib/icons.ovn");
  // Cuts out the JSON between the declaration and the semicolon. 14 is the length of "const ICONS
  // = ".
  size_t from = module.find("const ICONS = ") + 14, to = module.find(";\n\nconst esc");
  auto icons = base::parse_json(module.substr(from, to - from));
  ASSERT_TRUE(icons) << module;
  std::vector<std::string> keys;
  for (auto it = icons->begin(); it != icons->end(); ++it) keys.push_back(it.key());
  // The comparison includes order, so the keys must come out sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"arrow-right", "logo", "x"}));
  EXPECT_EQ((*icons)["x"], *plugins::lookup_icon("x"));
  // An icon is a list of pairs, each a tag name with its attributes.
  EXPECT_EQ(base::json_compact((*icons)["logo"]), R"([["circle",{"cx":"12","cy":"12","r":"10"}]])");
}

TEST_F(SeoIconsBuild, AMissingIconOrMarkerFailsTheBuild) {
  std::string config = slurp(app / "orvane.json");
  // Replaces the five characters of the quoted x, its comma and the space, which keeps the list
  // valid JSON.
  spit(app / "orvane.json", config.replace(config.find("\"x\", "), 5, "\"nope-icon\", "));
  auto r = build();
  if (skipped) GTEST_SKIP() << "the build command has not landed";
  EXPECT_EQ(r.code, 1);
  EXPECT_NE((r.out + r.err).find("plugin orvane-icons: icono desconocido en lucide: nope-icon"), std::string::npos)
      << r.out << r.err;
  // The failed build must not leave a module behind for the application to import.
  EXPECT_FALSE(fs::exists(app / "src/lib/icons.ovn"));

  // Restores the configuration first, so the missing markers are the one fault left for the second
  // build.
  spit(app / "orvane.json", slurp(fs::path(FIXTURES_DIR) / "plugins/app/orvane.json"));
  spit(app / "index.html", "<!doctype html><title>x</title>");
  r = build();
  EXPECT_EQ(r.code, 1);
  EXPECT_NE((r.out + r.err).find("plugin orvane-seo: index.html: faltan los marcadores seo:head"), std::string::npos)
      << r.out << r.err;
}

}  // namespace
