/*
 * Exercises the step that points references at renamed files. Most cases pass a text, the path of
 * the file that holds it and the renames to rewrite_text and compare the whole result, so an
 * unwanted change shows as clearly as a missed one. The last argument is a function that adjusts
 * what goes with a rewritten reference, such as a MIME type or a font format. The final test works
 * on real files through rewrite_references.
 */
#include <gtest/gtest.h>

#include "src/optimise/references.h"
#include "tests/optimise/support.h"

namespace engine {
namespace {

// The holder is given relative to the output folder, like both sides of a rename, because relative
// references are resolved from the holder's own folder.
struct RewriteCase {
  const char* holder;
  const char* text;
  std::vector<Rename> renames;
  const char* expected;
};

TEST(References, RewriteByPathAndBoundary) {
  const std::vector<Rename> logo = {{"img/logo.png", "img/logo.webp"}};
  // From css/site.css, ../img/logo.png resolves to img/logo.png and changes, while img/logo.png
  // would mean css/img/logo.png and stays. ../../img/logo.png climbs above the output folder and
  // stays too. In index.html, ./img/../img/logo.png matches after its dots are resolved, yet the
  // written path keeps its form and its ?v=2.
  const std::vector<RewriteCase> cases = {
      {"index.html", R"(<img src="img/logo.png">)", logo, R"(<img src="img/logo.webp">)"},
      {"index.html", R"(<img src="/img/logo.png">)", logo, R"(<img src="/img/logo.webp">)"},
      {"index.html", R"(<img src="./img/../img/logo.png?v=2">)", logo, R"(<img src="./img/../img/logo.webp?v=2">)"},
      // Every srcset candidate, also those after a blank.
      {"index.html", R"(<img srcset="a.png 1x, b.png 2x">)", {{"a.png", "a.webp"}, {"b.png", "b.webp"}},
       R"(<img srcset="a.webp 1x, b.webp 2x">)"},
      // A longer name ending in the same text, and a same-named file elsewhere, stay.
      {"index.html", R"(<img src="img/mylogo.png"><img src="b/logo.png"><img src="logo.png">)", logo,
       R"(<img src="img/mylogo.png"><img src="b/logo.png"><img src="logo.png">)"},
      {"index.html", R"(<a href="img/logo.png.bak">)", logo, R"(<a href="img/logo.webp.bak">)"},
      {"css/site.css", "a{background:url(../img/logo.png)}b{background:url(img/logo.png)}", logo,
       "a{background:url(../img/logo.webp)}b{background:url(img/logo.png)}"},
      {"css/site.css", "a{background:url(../../img/logo.png)}", logo, "a{background:url(../../img/logo.png)}"},
      // Scripts and JSON also name files from the output folder, where their page lies.
      {"js/app.js", R"(load("img/logo.png"); load('/img/logo.png'))", logo,
       R"(load("img/logo.webp"); load('/img/logo.webp'))"},
      {"data/list.json", R"({"src":"img\/logo.png"})", logo, R"({"src":"img\/logo.webp"})"},
      {"index.html", R"(<img src="https://cdn.example/img/logo.png">)", logo,
       R"(<img src="https://cdn.example/img/logo.png">)"},
      {"index.html", R"(<img src="my%20pic.png"><img src="my pic.png">)", {{"my pic.png", "my pic.webp"}},
       R"(<img src="my%20pic.webp"><img src="my pic.webp">)"},
      // The MIME type after the reference, up to the next delimiter, follows.
      {"index.html", R"(<source srcset="a.png" type="image/png"><link type="image/png">)", {{"a.png", "a.webp"}},
       R"(<source srcset="a.webp" type="image/webp"><link type="image/png">)"},
      // Two references inside one tag are both rewritten and nothing is repeated.
      {"index.html", R"(<img src="a.png" data-full="a.png" type="image/png">)", {{"a.png", "a.webp"}},
       R"(<img src="a.webp" data-full="a.webp" type="image/webp">)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rewrite_text(c.text, c.holder, c.renames, rewrite_png_mime_webp), c.expected) << c.text;
}

TEST(References, FontFormatsAndPositions) {
  EXPECT_EQ(rewrite_text(R"(@font-face{src:url(f/a.ttf) format("truetype"),url(f/b.otf) format("opentype")})",
                         "site.css", {{"f/a.ttf", "f/a.woff2"}, {"f/b.otf", "f/b.woff2"}}, rewrite_font_formats),
            R"(@font-face{src:url(f/a.woff2) format("woff2"),url(f/b.woff2) format("woff2")})");
  // The table runs in order, so "opentype" has already changed inside the longer MIME name.
  EXPECT_EQ(rewrite_font_formats("x truetype-variations font/ttf application/x-font-ttf application/x-font-opentype"),
            "x woff2-variations font/woff2 font/woff2 application/x-font-woff2");
  // The match at 7 is dropped because the x before it makes it part of a longer name; the slash
  // before 14 is an accepted boundary.
  EXPECT_EQ(find_reference_positions("a.png xa.png /a.png", "a.png"), (std::vector<std::size_t>{0, 14}));
  // A name with a blank yields a second pair in its %20 form, and that pair holds the bare file
  // name without the folder.
  EXPECT_EQ(reference_pairs({"x/my pic.png", "x/my pic.webp"}).size(), 2u);
  EXPECT_EQ(reference_pairs({"x/my pic.png", "x/my pic.webp"})[1].first, "my%20pic.png");
}

TEST(References, UnchangedFilesAreNotWritten) {
  optimise_test::ScratchDir dir;
  optimise_test::write_file(dir / "a.html", R"(<img src="x.png">)");
  optimise_test::write_file(dir / "b.html", R"(<img src="y.png">)");
  optimise_test::write_file(dir / "c.svg", R"(<image href="x.png"/>)");
  const auto before = std::filesystem::last_write_time(dir / "b.html");
  // c.svg names x.png but must stay as it is, and gone.html does not exist; neither adds a log
  // line.
  std::vector<std::filesystem::path> files = {dir / "a.html", dir / "b.html", dir / "c.svg", dir / "gone.html"};
  auto log = optimise_test::captured_log(
      [&] { rewrite_references(dir.path(), files, {{"x.png", "x.webp"}}, rewrite_png_mime_webp); });
  EXPECT_EQ(optimise_test::read_file(dir / "a.html"), R"(<img src="x.webp">)");
  EXPECT_EQ(optimise_test::read_file(dir / "c.svg"), R"(<image href="x.png"/>)");
  // An equal timestamp shows that a file without a match is left alone rather than saved again
  // with the same bytes.
  EXPECT_EQ(std::filesystem::last_write_time(dir / "b.html"), before);
  EXPECT_EQ(log, std::vector<std::string>{"DEBUG references rewritten in 1 file(s) of " + dir.path().string()});
}

}  // namespace
}  // namespace engine
