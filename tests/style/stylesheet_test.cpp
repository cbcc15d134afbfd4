// Whole stylesheets against expected files, and the plugin's options and outputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plugins/registry.h"
#include "plugins/style/documents.h"
#include "plugins/style/generate.h"
#include "plugins/style/style_plugin.h"
#include "style_test_util.h"

namespace {

using namespace plugins::style;
namespace fs = std::filesystem;

// Checks generated CSS at two levels. generate() calls the generator directly with a safelist as
// the only candidates it sets, and the first two tests compare its text with fixture files or with
// fragments. The StylePluginTest cases go through style_emit or read_style_settings instead, with
// JSON options and source files written under a folder of their own. A failed generation is
// recorded as a test failure and yields empty text, so the comparisons after it still run.
std::string generate(std::vector<std::string> safelist, bool minify, bool tokens = false, bool base = false) {
  StyleOptions options;
  options.safelist = std::move(safelist);
  options.minify = minify;
  options.tokens = tokens;
  options.base = base;
  auto sheet = generate_stylesheet(default_theme(), options, "/nonexistent");
  EXPECT_TRUE(sheet.has_value());
  return sheet.value_or("");
}

const std::vector<std::string> UTILITIES = {"md:hover:bg-red-500/50", "w-[calc(100%-2rem)]", "-mt-4",
                                            "p-4!",  "group-hover:text-primary", "peer-checked:opacity-50",
                                            "@md:flex", "flex", "not-a-class", "foo:p-4"};

// Fixtures are compared byte for byte, line endings included. A fixture that can't be opened reads
// as empty text, so a wrong path shows up as a mismatch here.
TEST(StyleSheet, MatchesExpectedFiles) {
  EXPECT_EQ(generate({}, false), style_test::fixture("empty.pretty.css"));
  EXPECT_EQ(generate({}, true), style_test::fixture("empty.min.css"));
  EXPECT_EQ(generate(UTILITIES, false), style_test::fixture("utilities.pretty.css"));
  EXPECT_EQ(generate(UTILITIES, true), style_test::fixture("utilities.min.css"));
  EXPECT_EQ(generate({"ring", "animate-in", "translate-x-4"}, false), style_test::fixture("registrations.pretty.css"));
}

TEST(StyleSheet, DefaultLayersAndSelectedBlocks) {
  auto sheet = generate({}, false, true, true);
  // The dash is spelled as its three UTF-8 bytes, and the space after \x94 ends the hex escape.
  // With no candidates the utilities block is still written, empty, while no components block
  // appears.
  std::string expected = "/* Generado por orvane-style (plugin nativo de Orvane) \xE2\x80\x94 no editar a mano. */\n"
                         "@layer tokens, base, components, utilities;\n\n" +
                         std::string(TOKENS_CSS) + "\n\n" + std::string(BASE_CSS) + "\n\n@layer utilities {\n}\n";
  EXPECT_EQ(sheet, expected);
  auto spin = generate({"animate-spin", "os-card", "prose"}, false);
  auto components = spin.find("@layer components {\n.os-card {");
  auto prose = spin.find("@layer components {\n.prose :where(p)");
  auto utilities = spin.find("@layer utilities {");
  auto keyframes = spin.find("@keyframes spin {");
  // A missing block gives npos, the largest value, so it breaks the chain at its own "<". Only the
  // last position has no successor to catch it and needs the explicit npos check.
  EXPECT_TRUE(components < prose && prose < utilities && utilities < keyframes && keyframes != std::string::npos);
  EXPECT_EQ(spin.find("@keyframes ping"), std::string::npos);
  // A hostile candidate adds nothing and takes nothing away.
  auto hostile = generate({"[color:red}*{display:none]", "flex"}, false);
  EXPECT_EQ(hostile.find("display:none"), std::string::npos);
  // The closing brace is indented by two spaces because the rule sits inside the utilities layer.
  EXPECT_NE(hostile.find(".flex {\n    display: flex;\n  }"), std::string::npos);
}

// Gives each test a folder named after the process id and the test, so test processes running at
// the same time don't share files.
class StylePluginTest : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    root = fs::temp_directory_path() / ("style-plugin-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that never reached TearDown may have left under the same name.
    fs::remove_all(root);
    fs::create_directories(root / "src");
  }
  void TearDown() override { fs::remove_all(root); }
  // `p` must be relative, since joining an absolute path would replace root. The temporary stream
  // closes at the end of its statement, so the bytes are written before the plugin reads them.
  void write(const fs::path& p, std::string_view text) {
    fs::create_directories((root / p).parent_path());
    std::ofstream(root / p, std::ios::binary) << text;
  }
  plugins::PluginContext context(const char* options_json, bool production) {
    plugins::PluginContext c;
    c.root = root.string();
    c.out_dir = (root / "dist").string();
    c.options = base::parse_json(options_json).value();
    c.production = production;
    return c;
  }
  // Returns the text of the sole output; any other number of outputs gives empty text.
  std::string emit_text(const plugins::PluginContext& c) {
    auto outputs = style_emit(c, {});
    EXPECT_TRUE(outputs.has_value());
    if (!outputs || outputs->size() != 1) return "";
    EXPECT_TRUE((*outputs)[0].in_out_dir);
    return std::string((*outputs)[0].contents.begin(), (*outputs)[0].contents.end());
  }
};

// Null options turn the plugin off: the result is a success with an empty list, not an error.
TEST_F(StylePluginTest, NoOptionsNoFile) {
  auto outputs = style_emit(context("null", true), {});
  ASSERT_TRUE(outputs.has_value());
  EXPECT_TRUE(outputs->empty());
  auto plugin = plugins::make_style_plugin();
  EXPECT_EQ(plugin->name(), "orvane-style");
  EXPECT_EQ(plugin->watch_patterns(),
            (std::vector<std::string>{"src/**/*.ovn", "src/**/*.js", "src/**/*.css", "index.html", "orvane.json"}));
  EXPECT_EQ(plugin->transform_html(context("{}", true), "<p>").value(), "<p>");
}

TEST_F(StylePluginTest, DefaultsScanSrcAndIndex) {
  write("src/app.ovn", "<div class=\"p-2 md:flex\">");
  write("index.html", "<body class='bg-red-500'>");
  // Lies outside src, so its candidate must not reach the sheet.
  write("other/x.ovn", "mt-8");
  auto outputs = style_emit(context("true", false), {});
  ASSERT_TRUE(outputs.has_value());
  ASSERT_EQ(outputs->size(), 1u);
  EXPECT_EQ((*outputs)[0].path, "assets/css/app.css");
  std::string pretty((*outputs)[0].contents.begin(), (*outputs)[0].contents.end());
  EXPECT_TRUE(pretty.starts_with("/* Generado por orvane-style"));
  EXPECT_NE(pretty.find(".p-2 {"), std::string::npos);
  EXPECT_NE(pretty.find(".md\\:flex {"), std::string::npos);
  EXPECT_NE(pretty.find("--color-red-500: oklch(63.7% 0.237 25.331);"), std::string::npos);
  EXPECT_EQ(pretty.find(".mt-8"), std::string::npos);
  // With no minify option the production flag decides: the earlier call gave commented, multi-line
  // text, this one a single line without the banner.
  auto minified = emit_text(context("{}", true));
  EXPECT_TRUE(minified.starts_with("@layer tokens,base,components,utilities;"));
  EXPECT_EQ(minified.find('\n'), std::string::npos);
}

TEST_F(StylePluginTest, OptionsShapeTheThemeAndTheOutput) {
  write("lib/a.ovn", "brand:p-1 text-brand md:p-2 3xl:p-3");
  // Mixes usable values with ones of the wrong type. The latter fall back to defaults: "yes"
  // leaves minify off, "no" leaves tokens on and the empty output keeps the standard path.
  auto settings = read_style_settings(context(R"json({
      "src": ["lib"], "colors": ["primary", "brand", "brand"], "minify": "yes", "tokens": "no", "base": false,
      "breakpoints": {"md": "50rem", "3xl": "120rem", "xs": 20},
      "variants": {"brand": {"sels": ["&:is(.brand *)"], "rank": "hover"}, "plain": 3},
      "output": "", "safelist": ["x,"]})json", false));
  // The exact count would expose the repeated "brand" being added twice.
  EXPECT_EQ(settings.theme.colour_names.size(), 33u);
  EXPECT_EQ(settings.theme.colour_names.back(), "brand");
  std::vector<std::string> names;
  for (const auto& b : settings.theme.breakpoints) names.push_back(b.name + " " + b.width);
  // md keeps its place and takes the new width, 3xl goes to the end, and xs is dropped because its
  // width is a number.
  EXPECT_EQ(names, (std::vector<std::string>{"sm 40rem", "md 50rem", "lg 64rem", "xl 80rem", "2xl 96rem",
                                             "3xl 120rem"}));
  EXPECT_FALSE(settings.options.minify);
  EXPECT_TRUE(settings.options.tokens);
  EXPECT_FALSE(settings.options.base);
  EXPECT_EQ(settings.output, "assets/css/app.css");
  EXPECT_EQ(settings.options.safelist, std::vector<std::string>{"x,"});
  ASSERT_EQ(settings.options.files.size(), 1u);
  EXPECT_EQ(settings.theme.custom_variants.size(), 2u);
  EXPECT_FALSE(settings.theme.custom_variants["plain"].sels);
  auto sheet = generate_stylesheet(settings.theme, settings.options, root.string()).value();
  EXPECT_NE(sheet.find(".brand\\:p-1:is(.brand *) {"), std::string::npos);
  EXPECT_NE(sheet.find("color: var(--brand);"), std::string::npos);
  EXPECT_NE(sheet.find("@media (width >= 50rem) {"), std::string::npos);
  EXPECT_NE(sheet.find("@media (width >= 120rem) {"), std::string::npos);
  auto text = emit_text(context(R"({"src": [], "safelist": ["p-1"], "output": "css/site.css"})", true));
  EXPECT_NE(text.find(".p-1{padding:var(--spacing)}"), std::string::npos);
  EXPECT_EQ(style_emit(context(R"({"output": "css/site.css"})", true), {}).value()[0].path, "css/site.css");
  // A single text instead of a list falls back to the default sources.
  EXPECT_EQ(read_style_settings(context(R"({"src": "lib"})", true)).options.files.size(), 0u);
}

TEST_F(StylePluginTest, IncludesAreAppendedAndAMissingOneFails) {
  write("extra.css", ".x { color: var(--color-blue-500); }\n");
  auto text = emit_text(context(R"({"src": [], "tokens": false, "base": false, "include": ["extra.css"]})", false));
  EXPECT_TRUE(text.ends_with("@layer utilities {\n}\n\n.x { color: var(--color-blue-500); }\n\n"));
  // The colon makes this match a declaration only, not the var() use in the included file.
  EXPECT_EQ(text.find("--color-blue-500:"), std::string::npos);
  auto failed = style_emit(context(R"({"src": [], "include": ["extra.css", "missing.css"]})", false), {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().name, "orvane-style");
  EXPECT_EQ(failed.error().message, (root / "missing.css").string() + ": No such file or directory");
  // Built in pieces because a NUL inside a literal would cut the string short, and "\0" followed
  // directly by "0" would read as one octal escape.
  std::string nul = std::string(".n{a:b}") + '\0' + "0" + '\0';
  write("nul.css", nul);
  auto minified = emit_text(context(R"({"src": [], "include": ["nul.css"]})", true));
  EXPECT_TRUE(minified.ends_with(nul));
}

TEST_F(StylePluginTest, LinkCyclesAndNonUtf8Names) {
  write("src/\xff.ovn", "p-2");
  // p-3 stands before the invalid byte, yet must not come out.
  write("src/bad.ovn", "p-3 \xff");
  // The target is relative to the link's own folder, so loop leads back to root and a scan that
  // followed it would meet src again and again.
  fs::create_directory_symlink("..", root / "src" / "loop");
  auto text = emit_text(context(R"({"tokens": false, "base": false})", false));
  EXPECT_NE(text.find(".p-2 {"), std::string::npos);
  EXPECT_EQ(text.find(".p-3 {"), std::string::npos);
}

}  // namespace
