/*
 * Checks how the build.compression value of a configuration turns into settings and warnings, and
 * how output files are listed and named. Each JSON text goes through read, which hands the parsed
 * tree to read_compression_settings; the settings come back as the result and the warnings through
 * the reference argument. One test compares exact warning texts, the next the resulting values,
 * including the fallback when a value is refused. The last test covers the file helpers, partly on
 * a real folder with symbolic links.
 */
#include <gtest/gtest.h>

#include "src/optimise/compress.h"
#include "src/optimise/output_files.h"
#include "tests/optimise/support.h"

namespace engine {
namespace {

using optimise_test::ScratchDir;

CompressionSettings read(const std::string& build_json, ConfigWarnings& warnings) {
  AppConfig config{"/", base::parse_json(build_json).value()};
  return read_compression_settings(config, warnings);
}

struct WarningCase {
  const char* config;
  std::vector<std::string> warnings;
};

TEST(CompressionSettings, WarningTexts) {
  // A missing or null compression value is silent, but null for enabled or gzip warns. Warnings
  // follow the reader's own order, not the JSON's: with format, effort and quality given in that
  // order, the quality warning still comes before the effort one. Quality must be written as an
  // integer, so 50.5 and even 5e1 are refused. Each bad entry of a list gets its own warning,
  // hence two for the empty string and the 3. An unknown key passes without one.
  const std::vector<WarningCase> cases = {
      {R"({})", {}},
      {R"({"build":{"compression":null}})", {}},
      {R"({"build":{"compression":"fast"}})",
       {"build.compression: unknown mode 'fast' (use basic, balanced or max), using balanced"}},
      {R"({"build":{"compression":7}})",
       {"build.compression must be a boolean, a mode name or an object, using balanced"}},
      {R"({"build":{"compression":[]}})",
       {"build.compression must be a boolean, a mode name or an object, using balanced"}},
      {R"({"build":{"compression":{"mode":"Fastest"}}})",
       {"build.compression.mode: unknown mode 'Fastest' (use basic, balanced or max), using balanced"}},
      {R"({"build":{"compression":{"mode":3}}})", {"build.compression.mode must be a string, using balanced"}},
      {R"({"build":{"compression":{"enabled":"yes"}}})", {"build.compression.enabled must be true or false"}},
      {R"({"build":{"compression":{"enabled":null}}})", {"build.compression.enabled must be true or false"}},
      {R"({"build":{"compression":{"images":1}}})", {"build.compression.images must be true or false"}},
      {R"({"build":{"compression":{"images":{"enabled":0,"format":"gif","quality":0,"effort":"extreme"}}}})",
       {"build.compression.images.enabled must be true or false",
        "build.compression.images.format: unknown value 'gif' (use keep, webp or avif)",
        "build.compression.images.quality must be an integer from 1 to 100",
        "build.compression.images.effort: unknown value 'extreme' (use low, medium or high)"}},
      {R"({"build":{"compression":{"images":{"format":1,"effort":false,"quality":"50"}}}})",
       {"build.compression.images.format must be a string",
        "build.compression.images.quality must be an integer from 1 to 100",
        "build.compression.images.effort must be a string"}},
      {R"({"build":{"compression":{"images":{"quality":101}}}})",
       {"build.compression.images.quality must be an integer from 1 to 100"}},
      {R"({"build":{"compression":{"images":{"quality":50.5}}}})",
       {"build.compression.images.quality must be an integer from 1 to 100"}},
      {R"({"build":{"compression":{"images":{"quality":5e1}}}})",
       {"build.compression.images.quality must be an integer from 1 to 100"}},
      {R"({"build":{"compression":{"images":{"keep":["a.png","",3],"convert":{},"exclude":7}}}})",
       {"build.compression.images.keep: every entry must be a non-empty string",
        "build.compression.images.keep: every entry must be a non-empty string",
        "build.compression.images.convert must be a string or a list of strings",
        "build.compression.images.exclude must be a string or a list of strings"}},
      {R"({"build":{"compression":{"fonts":"no","plugins":1}}})",
       {"build.compression.fonts must be true or false", "build.compression.plugins must be true or false"}},
      {R"({"build":{"compression":{"fonts":{"enabled":"no"},"plugins":{"minify":[]}}}})",
       {"build.compression.fonts.enabled must be true or false",
        "build.compression.plugins.minify must be true or false"}},
      {R"({"build":{"compression":{"precompress":"on"}}})", {"build.compression.precompress must be true or false"}},
      {R"({"build":{"compression":{"precompress":{"enabled":1,"brotli":"x","gzip":null}}}})",
       {"build.compression.precompress.enabled must be true or false",
        "build.compression.precompress.brotli must be true or false",
        "build.compression.precompress.gzip must be true or false"}},
      {R"({"build":{"compression":{"unknown":1,"mode":"max"}}})", {}},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, since the comparison covers the whole list and its order.
    ConfigWarnings warnings;
    read(c.config, warnings);
    EXPECT_EQ(warnings, c.warnings) << c.config;
  }
}

TEST(CompressionSettings, ModesAndOverrides) {
  ConfigWarnings w;
  auto s = read(R"({"build":{"compression":"MAX"}})", w);
  EXPECT_EQ(s.mode, CompressionMode::Max);
  EXPECT_EQ(s.images.format, ImageFormat::Webp);
  EXPECT_EQ(s.images.effort, ImageEffort::High);
  EXPECT_TRUE(s.precompress && s.plugins && s.enabled);

  // Basico selects the same mode as basic, which leaves plugins and precompress off.
  s = read(R"({"build":{"compression":"Basico"}})", w);
  EXPECT_EQ(s.mode, CompressionMode::Basic);
  EXPECT_FALSE(s.plugins || s.precompress);
  EXPECT_EQ(s.images.effort, ImageEffort::Low);

  // A plain false clears enabled but leaves the mode at its default, balanced.
  s = read(R"({"build":{"compression":false}})", w);
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.mode, CompressionMode::Balanced);

  s = read(R"({"build":{"compression":"fast"}})", w);
  EXPECT_EQ(s.mode, CompressionMode::Balanced);

  // An object precompress turns the step on in any mode; only gzip off leaves Brotli.
  s = read(R"({"build":{"compression":{"precompress":{"gzip":false}}}})", w);
  EXPECT_TRUE(s.precompress);
  EXPECT_TRUE(s.brotli);
  EXPECT_FALSE(s.gzip);
  s = read(R"({"build":{"compression":{"precompress":{"enabled":false}}}})", w);
  EXPECT_FALSE(s.precompress);

  // Single keys override what the mode sets: basic alone leaves plugins off, and minify turns them
  // on here. The effort max is read as high, and the format name is accepted in capitals.
  s = read(R"({"build":{"compression":{"mode":"basic","images":{"format":"AVIF","quality":40,"effort":"max",
           "keep":"","convert":["x/*.png"]},"fonts":{"enabled":false},"plugins":{"minify":true}}}})", w);
  EXPECT_EQ(s.mode, CompressionMode::Basic);
  EXPECT_EQ(s.images.format, ImageFormat::Avif);
  EXPECT_EQ(s.images.quality, 40);
  EXPECT_EQ(s.images.effort, ImageEffort::High);
  // A lone string becomes a one-entry list even when it is empty; inside a list an empty entry
  // draws a warning instead.
  EXPECT_EQ(s.images.keep, std::vector<std::string>{""});
  EXPECT_EQ(s.images.convert, std::vector<std::string>{"x/*.png"});
  EXPECT_FALSE(s.fonts);
  EXPECT_TRUE(s.plugins);

  // A bad value leaves the earlier one.
  s = read(R"({"build":{"compression":{"images":{"quality":0,"format":"gif"}}}})", w);
  // With no mode given, the earlier values are those of balanced: quality 85 and the format keep.
  EXPECT_EQ(s.images.quality, 85);
  EXPECT_EQ(s.images.format, ImageFormat::Keep);
  // The key is a plain member of the top-level build object, not found deeper.
  s = read(R"({"other":{"build":{"compression":false}}})", w);
  EXPECT_TRUE(s.enabled);
}

TEST(OutputFiles, WalkOrderNamesAndSizes) {
  ScratchDir dir;
  for (const char* f : {"b.txt", "a/z.txt", "a/b/c.txt", "B.txt", "c.txt", "a.txt"})
    optimise_test::write_file(dir / f, "x");
  // The links to a folder and to a file are absent from the expected list: neither is followed or
  // reported.
  std::filesystem::create_symlink(dir / "a", dir / "link");
  std::filesystem::create_symlink(dir / "a.txt", dir / "link.txt");
  std::vector<std::filesystem::path> files;
  walk_files_sorted(dir.path(), files);
  std::vector<std::string> rels;
  for (const auto& f : files) rels.push_back(relative_output_path(dir.path(), f));
  // Names compare byte by byte, so B.txt leads. The entries of a folder are sorted by their own
  // names, which puts folder a before a.txt; sorting full paths would put a.txt first, as '.'
  // comes before '/'.
  EXPECT_EQ(rels, (std::vector<std::string>{"B.txt", "a/b/c.txt", "a/z.txt", "a.txt", "b.txt", "c.txt"}));
  // A path outside the folder comes back unchanged instead of in a ../ form.
  EXPECT_EQ(relative_output_path("/out", "/elsewhere/x.png"), "/elsewhere/x.png");

  EXPECT_EQ(lowercase_extension("a/Logo.PNG"), "png");
  // A leading dot starts the name, not an extension, as with std::filesystem::path.
  EXPECT_EQ(lowercase_extension(".htaccess"), "");
  EXPECT_EQ(lowercase_extension("archive.tar.GZ"), "gz");
  EXPECT_EQ(lowercase_extension("noext"), "");
  EXPECT_EQ(format_kb(1536), "1.5 KB");
  EXPECT_EQ(format_kb(0), "0.0 KB");
}

}  // namespace
}  // namespace engine
