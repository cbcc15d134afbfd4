/*
 * Checks the icon plugin from its data up to its generated module. The first tests look at the
 * built-in catalogue, then icons_generate is run with options given as JSON text, and the ICONS
 * object is cut out of the module and compared as data. Together they pin the order in which an
 * icon is looked up: custom entries first, then the project's catalogue files, then the built-in
 * set. Tests that need files work in a temporary directory; the others use a root that is not
 * expected to exist.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plugins/icons/icons.h"
#include "plugins/registry.h"
#include "tests/support/run.h"

namespace plugins {
namespace {

namespace fs = std::filesystem;
using base::JsonValue;

// A text that does not parse makes value() throw, which fails the test at once.
JsonValue json(std::string_view text) { return base::parse_json(text).value(); }

// The ICONS object of a generated module.
JsonValue icons_of(const PluginOutput& out) {
  std::string text(out.contents.begin(), out.contents.end());
  // 14 is the length of "const ICONS = ", so the cut starts at the object's opening brace. It ends
  // before the semicolon, because the rest of the module is JavaScript and would not parse as
  // JSON.
  size_t from = text.find("const ICONS = ") + 14, to = text.find(";\n\nconst esc");
  return json(text.substr(from, to - from));
}

PluginContext context_with(std::string_view options, std::string root = "/nonexistent") {
  PluginContext ctx;
  ctx.root = std::move(root);
  ctx.options = json(options);
  return ctx;
}

// The size, first and last key and exact file length are fixed numbers, so replacing the icon data
// means updating them here.
TEST(IconsCatalogue, HoldsTheWholeLucideSetInByteOrder) {
  const JsonValue& catalogue = icon_catalogue();
  ASSERT_EQ(catalogue.size(), 1767u);
  EXPECT_EQ(catalogue.begin().key(), "a-arrow-down");
  EXPECT_EQ((--catalogue.end()).key(), "zoom-out");
  std::string previous;
  for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
    // Strictly smaller also rules out repeated names, and starting from an empty string rules out
    // an empty first name.
    EXPECT_LT(previous, it.key());
    previous = it.key();
    ASSERT_TRUE(it->is_array());
    EXPECT_GE(it->size(), 1u);
    EXPECT_LE(it->size(), 15u);
  }
  EXPECT_EQ(lookup_icon("a-arrow-down"),
            json(R"([["path", {"d": "m14 12 4 4 4-4"}], ["path", {"d": "M18 16V7"}],
                     ["path", {"d": "m2 16 4.039-9.69a.5.5 0 0 1 .923 0L11 16"}], ["path", {"d": "M3.304 13h6.392"}]])"));
  EXPECT_FALSE(lookup_icon("no-such-icon"));
  EXPECT_EQ(fs::file_size(fs::path(ENGINE_SOURCE_DIR) / "plugins/icons/data/lucide-icons.json"), 394663u);
}

// Without options the module is still generated, with its helper code and no icons, and must equal
// the fixture byte for byte.
TEST(IconsGenerate, NoOptionsGivesTheEmptyModule) {
  auto out = icons_generate(PluginContext{});
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0].path, "src/lib/icons.ovn");
  EXPECT_FALSE((*out)[0].in_out_dir);
  std::string text((*out)[0].contents.begin(), (*out)[0].contents.end());
  const fs::path expected = fs::path(FIXTURES_DIR) / "plugins/icons_no_options.ovn";
  EXPECT_EQ(text, testsupport::slurp(expected));

  // The skip comes after the byte comparison, so a machine without node still checks the content.
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const fs::path copy = fs::temp_directory_path() / "icons_no_options_check.mjs";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // node reads it.
  std::ofstream(copy, std::ios::binary) << text;
  EXPECT_EQ(std::system(("node --check " + copy.string()).c_str()), 0);
  fs::remove(copy);
}

// The repeated zoom-in is stored once and the number 3 is passed over. An output that is not a
// string falls back to the default path, while a string is used as it is.
TEST(IconsGenerate, NamesAreSortedAndDeduplicated) {
  auto out = icons_generate(context_with(R"({"icons": ["zoom-in", "activity", 3, "zoom-in"], "output": 7})"));
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ((*out)[0].path, "src/lib/icons.ovn");
  JsonValue icons = icons_of((*out)[0]);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons.begin().key(), "activity");
  EXPECT_EQ(icons["zoom-in"], *lookup_icon("zoom-in"));
  auto x = icons_generate(context_with(R"({"icons": ["x"], "output": "a/b.js"})"));
  ASSERT_TRUE(x);
  EXPECT_EQ((*x)[0].path, "a/b.js");
}

// The message names the option to correct and, when similar names are found, appends them. "arow"
// gets none; "arrow-rigth" gets five, in catalogue order.
TEST(IconsGenerate, MissingIconMessages) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"arow", "icono desconocido en lucide: arow (revisa pluginOptions.orvane-icons.icons)"},
      {"arrow-rigth",
       "icono desconocido en lucide: arrow-rigth (revisa pluginOptions.orvane-icons.icons; parecidos: arrow-big-down, "
       "arrow-big-down-dash, arrow-big-left, arrow-big-left-dash, arrow-big-right)"},
  };
  for (const auto& c : cases) {
    auto out = icons_generate(context_with(std::string(R"({"icons": [")") + c.name + "\"]}"));
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().name, "orvane-icons");
    EXPECT_EQ(out.error().message, c.message);
  }
  auto zz = icons_generate(context_with(R"({"icons": ["zz"]})"));
  ASSERT_FALSE(zz);
  EXPECT_TRUE(zz.error().message.starts_with("icono desconocido en lucide: zz (revisa pluginOptions.orvane-icons.icons; "
                                             "parecidos: "))
      << zz.error().message;
  // A similar name may hold the requested text anywhere, as pizza does for zz.
  EXPECT_NE(zz.error().message.find("pizza"), std::string::npos);
  // Extra catalogues and custom icons are not offered as similar names.
  auto custom = icons_generate(context_with(R"({"icons": ["logo-x"], "custom": {"logo": []}})"));
  ASSERT_FALSE(custom);
  // The comma is needed because the requested name logo-x itself contains "logo" and appears in
  // the message.
  EXPECT_EQ(custom.error().message.find("logo,"), std::string::npos);
}

// Custom entries are added without being listed under icons, and they may be SVG markup or ready
// node lists. The XML declaration, the g wrapper and the p after the svg leave no node, and a
// circle with its own closing tag gives one. The custom x replaces the built-in icon of that name.
TEST(IconsGenerate, CustomMarkupAndDrawingData) {
  auto out = icons_generate(context_with(R"({
    "icons": ["x"],
    "custom": {
      "logo": "<?xml version=\"1.0\"?><svg viewBox=\"0 0 24 24\"><g><path d=\"M1 1\"/><circle cx=\"1\" cy=\"2\" r=\"3\"></circle></g></svg><p a=\"1\"/>",
      "data": [["rect", {"width": "2"}]],
      "x": [["line", {"x1": "0"}]]
    },
    "custom-ignored": 1})"));
  ASSERT_TRUE(out) << out.error().message;
  JsonValue icons = icons_of((*out)[0]);
  EXPECT_EQ(base::json_compact(icons),
            R"({"data":[["rect",{"width":"2"}]],"logo":[["path",{"d":"M1 1"}],["circle",{"cx":"1","cy":"2","r":"3"}]],)"
            R"("x":[["line",{"x1":"0"}]]})");
}

// A repeated attribute keeps its last value, so d="a" d="b" gives b. Element names are
// case-sensitive, which is why Path is dropped, and attributes without quotes are ignored. Markup
// with no svg tag is searched as a whole.
TEST(IconsSvg, MarkupRules) {
  struct Case {
    const char* markup;
    const char* nodes;
  } cases[] = {
      {R"(<svg><path d="a" d="b" e="c"/></svg>)", R"([["path",{"d":"b","e":"c"}]])"},
      {R"(<svg><rect  />text<Path d="x"/><ellipse	rx="1"
          ry="2"/></svg>)", R"([["rect",{}],["ellipse",{"rx":"1","ry":"2"}]])"},
      {R"(<path d="no svg tag"/>)", R"([["path",{"d":"no svg tag"}]])"},
      {R"(<svg><path data-x_1="1" ñ="2" bad attr=x/></svg>)", R"([["path",{"data-x_1":"1","ñ":"2"}]])"},
      {"", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::json_compact(parse_svg_markup(c.markup)), c.nodes) << c.markup;
}

// Gives each test a directory of catalogue files, named after the process id so that parallel runs
// do not share it.
class IconsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("icons_test_" + std::to_string(::getpid()));
    fs::create_directories(root / "icons");
    // a.json and b.json both define brand, to show which file wins, and a.json also redefines the
    // built-in activity. list.json is valid JSON but not an object, and bad.json breaks off in the
    // middle.
    std::ofstream(root / "icons/a.json") << R"({"brand": [["path", {"d": "A"}]], "activity": [["path", {"d": "mine"}]]})";
    std::ofstream(root / "icons/b.json") << R"({"brand": [["path", {"d": "B"}]]})";
    std::ofstream(root / "icons/list.json") << R"([["brand"]])";
    std::ofstream(root / "icons/bad.json") << R"({"brand": )";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

// When two files define the same icon the later one wins, so brand comes from b.json. The number 5
// and the file holding a list are passed over without an error.
TEST_F(IconsFiles, ExtraCataloguesComeAfterCustomAndBeforeTheBuiltIn) {
  auto out = icons_generate(context_with(
      R"({"icons": ["brand", "activity"], "catalog": ["icons/a.json", 5, "icons/list.json", "icons/b.json"]})",
      root.string()));
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(base::json_compact(icons_of((*out)[0])),
            R"({"activity":[["path",{"d":"mine"}]],"brand":[["path",{"d":"B"}]]})");

  // Listed files are read even when no icon is requested, so a missing file is reported although
  // nothing would have come from it.
  auto missing = icons_generate(context_with(R"({"catalog": ["icons/none.json"]})", root.string()));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, (root / "icons/none.json").string() + ": No such file or directory");
  // Broken JSON stops generation, unlike valid JSON of the wrong shape.
  auto bad = icons_generate(context_with(R"({"catalog": ["icons/bad.json"]})", root.string()));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with((root / "icons/bad.json").string() + ": ")) << bad.error().message;
}

TEST(IconsPlugin, Operations) {
  PluginHandle plugin = make_icons_plugin();
  EXPECT_EQ(plugin->name(), "orvane-icons");
  EXPECT_EQ(plugin->watch_patterns(), std::vector<std::string>{"orvane.json"});
  EXPECT_TRUE(plugin->extensions().empty());
  EXPECT_EQ(plugin->transform_html(PluginContext{}, "<p>x</p>").value(), "<p>x</p>");
  auto generated = plugin->generate(context_with(R"({"icons": ["nope"]})"));
  ASSERT_FALSE(generated);
  // The first 39 characters end just before the icon's name: "plugin orvane-icons: " takes 21 and
  // "icono desconocido " takes 18. display() puts the plugin's name in front of the bare message.
  EXPECT_EQ(generated.error().display().substr(0, 39), "plugin orvane-icons: icono desconocido ");
}

}  // namespace
}  // namespace plugins
