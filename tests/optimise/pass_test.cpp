#include <gtest/gtest.h>

#include "src/optimise/compress.h"
#include "src/optimise/compress_plugins.h"
#include "tests/optimise/support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using optimise_test::captured_log;
using optimise_test::has_line;
using optimise_test::joined;
using optimise_test::read_file;
using optimise_test::ScratchDir;
using optimise_test::write_file;

AppConfig config_of(const std::string& json) { return AppConfig{"/", base::parse_json(json).value()}; }

TEST(OptimisationPass, OffLogsOnlyWarningsAndTheOffLine) {
  ScratchDir out;
  write_file(out / "plugins/a.json", "{ \"a\" : 1 }");
  auto log = captured_log([&] {
    // The bad format value sits under a switched-off section, and it must still be reported. The
    // log is compared as a whole, so any further line fails the test.
    run_compression(config_of(R"({"build":{"compression":{"enabled":false,"images":{"format":"gif"}}}})"),
                    out.path());
  });
  EXPECT_EQ(log, (std::vector<std::string>{
                     "WARN build.compression.images.format: unknown value 'gif' (use keep, webp or avif)",
                     "LOG compression: off (build.compression)"}));
  EXPECT_EQ(read_file(out / "plugins/a.json"), "{ \"a\" : 1 }");
}

TEST(OptimisationPass, MaxModeEndToEnd) {
  ScratchDir fixtures, out;
  optimise_test::make_png_fixtures(fixtures.path());
  fs::create_directories(out / "fonts");
  // The space in the file name is written as %20 in the style sheet, so finding the reference
  // requires matching the encoded form with the name on disk.
  optimise_test::make_font(out / "fonts/Body Text.ttf");
  fs::copy_file(fixtures / "gradient.png", out / "hero.png");
  // The extension says font but the content does not, so the file has to be judged by its bytes.
  write_file(out / "fonts/broken.ttf", "GIF89a not a font");
  std::string css = "@font-face{font-family:B;src:url(\"fonts/Body%20Text.ttf\") format(\"truetype\")}\n";
  for (int i = 0; i < 40; ++i) css += ".c" + std::to_string(i) + "{background:url(hero.png);color:red}\n";
  write_file(out / "site.css", css);
  write_file(out / "index.html", "<link rel=stylesheet href=site.css><img src=\"hero.png\">");
  // The integer is too large for a double to hold exactly, 1.10 would lose its zero and the escape
  // could turn into a plain letter if values were parsed and printed again.
  write_file(out / "plugins/data.json", R"({ "id": 12345678901234567890, "v": 1.10, "s": "\u00e9" })");
  write_file(out / "plugins/dup.json", "{ \"a\": 1, \"a\": 2 }");
  write_file(out / "plugins/bad.json", "{ \"a\": ");
  // This text has no spare byte, so it must not be counted as minified.
  write_file(out / "plugins/tight.json", "[1,2]");
  write_file(out / "plugins/style.css", "a  {  color:red ;  }\n");
  auto log = captured_log([&] { run_compression(config_of(R"({"build":{"compression":"max"}})"), out.path()); });
  const std::string all = joined(log);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "LOG compression: Max mode");
  // M6-2: numbers and strings exactly as written, duplicates kept.
  EXPECT_EQ(read_file(out / "plugins/data.json"), R"({"id":12345678901234567890,"v":1.10,"s":"\u00e9"})");
  EXPECT_EQ(read_file(out / "plugins/dup.json"), R"({"a":1,"a":2})");
  // Text that ends in the middle of an object cannot be parsed and is left as it was.
  EXPECT_EQ(read_file(out / "plugins/bad.json"), "{ \"a\": ");
  EXPECT_EQ(read_file(out / "plugins/style.css"), "a{color:red}");
  // The three are data.json, dup.json and style.css. Together they go from 95 to 74 bytes, and
  // both round to 0.1 KB.
  EXPECT_TRUE(has_line(log, "LOG plugins: 3 file(s) minified, 0.1 KB -> 0.1 KB")) << all;

  EXPECT_TRUE(fs::exists(out / "fonts/Body Text.woff2"));
  EXPECT_FALSE(fs::exists(out / "fonts/Body Text.ttf"));
  EXPECT_TRUE(has_line(log, "WARN fonts: fonts/broken.ttf: not a TrueType/OpenType font, kept as is")) << all;
  EXPECT_TRUE(fs::exists(out / "fonts/broken.ttf"));
  const std::string new_css = read_file(out / "site.css");
  // The quotes and the %20 stay as written; only the extension and the format hint change.
  EXPECT_NE(new_css.find("url(\"fonts/Body%20Text.woff2\") format(\"woff2\")"), std::string::npos) << new_css;
  EXPECT_NE(new_css.find("url(hero.webp)"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "hero.webp"));

  // Order: images, plugins, fonts, precompression.
  auto index_of = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i].starts_with(prefix)) return i;
    return log.size();
  };
  EXPECT_LT(index_of("LOG images: 1 converted"), index_of("LOG plugins:"));
  EXPECT_LT(index_of("LOG plugins:"), index_of("LOG fonts: 1 converted"));
  EXPECT_LT(index_of("LOG fonts: 1 converted"), index_of("LOG precompress:"));
  // This closes the chain: if the precompress line exists, the strict comparisons above prove that
  // each earlier line exists too. Without it, a missing last line would count as coming last.
  EXPECT_LT(index_of("LOG precompress:"), log.size()) << all;
  // The precompressed copies must be made after the style sheet is rewritten, or they would still
  // name the old image and font.
  EXPECT_TRUE(fs::exists(out / "site.css.br"));
  EXPECT_TRUE(fs::exists(out / "site.css.gz"));
}

TEST(OptimisationPass, AvifConvertsFirstThenRecompressesTheRest) {
  ScratchDir fixtures, out;
  optimise_test::make_png_fixtures(fixtures.path());
  fs::copy_file(fixtures / "gradient.png", out / "hero.png");
  // Nothing refers to this image, so it is not converted and is left for the PNG recompression
  // that follows.
  fs::copy_file(fixtures / "gradient.png", out / "orphan.png");
  write_file(out / "index.html", "<img src=\"hero.png\">");
  // A font too small to gain from WOFF2 stays, with a debug line only.
  write_file(out / "tiny.ttf", std::string("\0\1\0\0\0\1\0\0\0\0\0\0" "name\0\0\0\0\0\0\0\x1c\0\0\0\4" "abcd", 32));
  auto log = captured_log([&] {
    run_compression(config_of(R"({"build":{"compression":{"images":{"format":"avif","effort":"low"}}}})"), out.path());
  });
  EXPECT_TRUE(fs::exists(out / "hero.avif"));
  EXPECT_FALSE(fs::exists(out / "hero.png"));
  // The ovOp chunk is the marker that recompression leaves in a PNG, which shows the second step
  // reached this file.
  EXPECT_NE(read_file(out / "orphan.png").find("ovOp"), std::string::npos);
  EXPECT_NE(read_file(out / "index.html").find("hero.avif"), std::string::npos);
  EXPECT_TRUE(has_line(log, "DEBUG fonts: tiny.ttf does not shrink, kept as is")) << joined(log);
  EXPECT_TRUE(fs::exists(out / "tiny.ttf"));
  EXPECT_FALSE(fs::exists(out / "tiny.woff2"));
}

TEST(OptimisationPass, MinifyFalseAndPluginSwitch) {
  // Three separate settings each have to leave plugin files alone: minify at the top level, the
  // plugins switch, and the basic mode.
  for (const char* config : {R"({"minify":false})", R"({"build":{"compression":{"plugins":false}}})",
                             R"({"build":{"compression":"basic"}})"}) {
    ScratchDir out;
    write_file(out / "plugins/a.json", "{ \"a\" : 1 }");
    run_compression(config_of(config), out.path());
    EXPECT_EQ(read_file(out / "plugins/a.json"), "{ \"a\" : 1 }") << config;
  }
}

TEST(OptimisationPass, PluginScriptsNeedModuleSyntax) {
  ScratchDir out;
  write_file(out / "plugins/mod.js", "import x from './x.js';\nexport   const y = x;\n");
  write_file(out / "plugins/classic.js", "var y    = 1;\n");
  write_file(out / "plugins/s.css", "a  {  color : red ; }");
  PluginMinifiers m;
  std::vector<std::string> seen;
  m.is_module = [](std::string_view t) { return t.starts_with("import "); };
  m.script = [&](std::string_view t, const std::string& name) -> std::optional<std::string> {
    // Recording each call proves that classic.js never reached the script minifier; its unchanged
    // text alone could also mean that a result was thrown away.
    seen.push_back(name);
    return std::string("import x from'./x.js';export const y=x;");
  };
  m.css = [](std::string_view) { return std::string("a{color:red}"); };
  minify_plugins_dir(out / "plugins", m);
  // The minifier is given the full path of the script, not just its file name.
  EXPECT_EQ(seen, std::vector<std::string>{(out / "plugins/mod.js").string()});
  EXPECT_EQ(read_file(out / "plugins/mod.js"), "import x from'./x.js';export const y=x;");
  EXPECT_EQ(read_file(out / "plugins/classic.js"), "var y    = 1;\n");
  EXPECT_EQ(read_file(out / "plugins/s.css"), "a{color:red}");
}

}  // namespace
}  // namespace engine
