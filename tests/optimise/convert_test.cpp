/*
 * Fills a scratch output folder with PNGs that pages, style sheets and other files name in
 * different ways, converts them to WebP or AVIF, and checks which files change, what the log says
 * and how references are rewritten. The fixture class builds a fresh folder for each test, and its
 * convert method collects the files, runs the conversion and returns the log. Whatever a test
 * needs from the original images must therefore be read before that call. The later tests call
 * single parts directly: the size threshold, the WebP container and the reason a reference gives
 * for keeping a PNG.
 */
#include <gtest/gtest.h>

#include "src/optimise/compress.h"
#include "src/optimise/images_convert.h"
#include "src/optimise/references.h"
#include "tests/optimise/support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using optimise_test::captured_log;
using optimise_test::has_line;
using optimise_test::joined;
using optimise_test::quoted;
using optimise_test::read_file;
using optimise_test::run;
using optimise_test::ScratchDir;
using optimise_test::write_file;

// An output folder whose pages name the fixture images in every way that matters.
class ImageConversion : public testing::Test {
 protected:
  void SetUp() override {
    optimise_test::make_png_fixtures(fixtures_.path());
    // Copies a fixture under a new name, making its folder first. Most names share one picture, so
    // differences in the outcome come from the references and settings and not from the pixels.
    auto put = [&](const char* fixture, const std::string& as) {
      fs::create_directories((out_ / as).parent_path());
      fs::copy_file(fixtures_ / fixture, out_ / as);
    };
    put("gradient.png", "img/hero.png");
    put("gradient_alpha.png", "img/alpha.png");
    put("gradient.png", "img/icon.png");
    put("gradient.png", "img/og.png");
    put("gradient.png", "img/abs.png");
    put("gradient.png", "img/ld.png");
    put("gradient_alpha.png", "img/inline.png");
    put("gradient.png", "img/svgonly.png");
    put("gradient.png", "img/sitemap.png");
    put("gradient.png", "img/orphan.png");
    // Two images with colour profiles that must be told apart: img/adobe.png stays because of its
    // profile, while img/srgb.png is converted.
    put("icc_other.png", "img/adobe.png");
    put("icc_srgb_inside.png", "img/srgb.png");
    put("gradient.png", "img/taken.png");
    put("gradient.png", "img/kept.png");
    put("noise.png", "img/noise.png");
    put("interlaced.png", "img/later.png");
    put("gradient.png", "a/logo.png");
    put("gradient.png", "b/logo.png");
    // The target name is already in use, so img/taken.png has to stay and this text must survive
    // unchanged.
    write_file(out_ / "img/taken.webp", "already here");
    write_file(out_ / "index.html",
               R"(<link rel="icon" href="img/icon.png"><meta property="og:image" content="/img/og.png">)"
               R"(<picture><source srcset="img/hero.png 1x, img/alpha.png 2x" type="image/png"></picture>)"
               R"(<img src="https://example.com/img/abs.png"><img src="img/adobe.png"><img src="img/srgb.png">)"
               R"(<img src="img/taken.png"><img src="img/kept.png"><img src="img/noise.png">)"
               R"(<script type="application/ld+json">{"image":"img/ld.png"}</script>)"
               R"(<script>show("img/inline.png")</script><img src="img/later.png">)"
               R"(<img src="a/logo.png"><img src="b/logo.png">)");
    write_file(out_ / "css/site.css", "a{background:url(../img/hero.png)}");
    write_file(out_ / "pic.svg", R"(<svg><image href="img/svgonly.png"/></svg>)");
    write_file(out_ / "sitemap.xml", "<loc>/img/sitemap.png</loc>");
    // These two images are also named by an ordinary page. That reference alone would allow
    // conversion, so the test shows that one reference which cannot follow the rename is enough to
    // keep the PNG.
    write_file(out_ / "more.html", R"(<img src="img/sitemap.png"><img src="img/svgonly.png">)");
  }

  // An empty convert_list puts no limit on which images are considered; a filled one restricts the
  // run to the images it names.
  std::vector<std::string> convert(ImageFormat format, std::vector<std::string> convert_list = {}) {
    CompressionSettings settings = mode_defaults(CompressionMode::Max);
    settings.images.format = format;
    // One entry is a bare file name and matches img/kept.png in its folder. The other has a path
    // and must hold back b/logo.png without touching a/logo.png.
    settings.images.keep = {"kept.png", "b/logo.png"};
    settings.images.convert = std::move(convert_list);
    settings.images.effort = ImageEffort::Low;
    // The file lists are built here, after SetUp has written everything, and the conversion works
    // from them.
    OutputFiles files = collect_output_files(settings, out_.path());
    return captured_log([&] { convert_images(out_.path(), files.all, files.pngs, settings); });
  }

  ScratchDir fixtures_, out_;
};

TEST_F(ImageConversion, WebpDecisionsRewritesAndPixels) {
  // The pixels are taken now because a converted PNG is deleted, leaving nothing to compare with
  // later.
  const std::string hero_pixels = optimise_test::oracle_pixels(out_ / "img/hero.png");
  const std::string alpha_pixels = optimise_test::oracle_pixels(out_ / "img/alpha.png");
  auto log = convert(ImageFormat::Webp);
  const std::vector<std::string> stays = {
      "DEBUG images: img/abs.png stays PNG (referenced by an absolute URL)",
      "DEBUG images: img/adobe.png stays PNG (has an ICC profile)",
      "DEBUG images: img/icon.png stays PNG (referenced from an icon or manifest <link>)",
      "DEBUG images: img/kept.png stays PNG (images.keep)",
      "DEBUG images: img/ld.png stays PNG (referenced from JSON-LD)",
      "DEBUG images: img/og.png stays PNG (referenced from a <meta> tag (Open Graph, Twitter...))",
      "DEBUG images: img/orphan.png stays PNG (no reference found, it may be loaded by a computed name)",
      "DEBUG images: img/sitemap.png stays PNG (referenced from a manifest, sitemap, feed or text file)",
      "DEBUG images: img/svgonly.png stays PNG (referenced from a file that is not rewritten)",
      "DEBUG images: img/taken.png stays PNG (taken.webp already exists)",
  };
  for (const auto& line : stays) EXPECT_TRUE(has_line(log, line)) << line << "\n" << joined(log);
  for (const char* converted : {"hero", "alpha", "inline", "srgb", "later"}) {
    EXPECT_TRUE(fs::exists(out_ / "img" / (std::string(converted) + ".webp"))) << converted;
    EXPECT_FALSE(fs::exists(out_ / "img" / (std::string(converted) + ".png"))) << converted;
  }
  for (const char* stays_png : {"abs", "adobe", "icon", "kept", "ld", "og", "orphan", "sitemap", "svgonly", "taken",
                                "noise"})
    EXPECT_TRUE(fs::exists(out_ / "img" / (std::string(stays_png) + ".png"))) << stays_png;
  EXPECT_EQ(read_file(out_ / "img/taken.webp"), "already here");
  // Same file name, other folder: only the converted file's references change.
  EXPECT_TRUE(fs::exists(out_ / "a/logo.webp"));
  // Both logos have the same file name, and only b/logo.png is on the keep list. A rewrite that
  // looked at the file name alone would change both references in the page.
  EXPECT_TRUE(fs::exists(out_ / "b/logo.png"));
  EXPECT_NE(read_file(out_ / "index.html").find(R"(<img src="a/logo.webp"><img src="b/logo.png">)"), std::string::npos);
  bool noise_line = false;
  // Only the start of this line is compared; what follows .webp in the brackets is left open.
  for (const auto& l : log) noise_line |= l.starts_with("DEBUG images: img/noise.png stays PNG (.webp ");
  EXPECT_TRUE(noise_line) << joined(log);
  // The summary is the last line but one. The six are hero, alpha, inline, srgb and later from
  // img, and a/logo.png.
  EXPECT_TRUE(log[log.size() - 2].starts_with("LOG images: 6 converted to lossless WebP, ")) << joined(log);

  const std::string page = read_file(out_ / "index.html");
  // The type attribute has to change together with the srcset. If it still said image/png, it
  // would misstate the format of both candidates.
  EXPECT_NE(page.find(R"(srcset="img/hero.webp 1x, img/alpha.webp 2x" type="image/webp")"), std::string::npos) << page;
  // A quoted path inside an ordinary script is rewritten too, unlike the one in the JSON-LD block
  // checked next.
  EXPECT_NE(page.find(R"(show("img/inline.webp"))"), std::string::npos);
  EXPECT_NE(page.find(R"({"image":"img/ld.png"})"), std::string::npos);
  EXPECT_EQ(read_file(out_ / "css/site.css"), "a{background:url(../img/hero.webp)}");

  // Lossless: the peer decoder gives back the original pixels, also under transparent ones.
  for (auto [name, pixels] : {std::pair{"hero", hero_pixels}, std::pair{"alpha", alpha_pixels}}) {
    // PAM can carry an alpha channel, so the comparison covers transparency as well as colour.
    const fs::path webp = out_ / "img" / (std::string(name) + ".webp"), pam = out_ / (std::string(name) + ".pam");
    int st = 0;
    run("dwebp " + quoted(webp) + " -pam -o " + quoted(pam) + " 2>/dev/null", &st);
    ASSERT_EQ(st, 0) << name;
    EXPECT_EQ(run("python3 " + quoted(optimise_test::tools_dir() / "png_tool.py") + " pam " + quoted(pam)), pixels);
    // Bytes 4 to 7 hold the RIFF size and are skipped. VP8L straight after WEBP marks the simple
    // lossless form, and the total is even because RIFF pads odd chunks.
    const std::string file = read_file(webp);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 8), "WEBPVP8L");
    EXPECT_EQ(file.size() % 2, 0u);
  }
}

TEST_F(ImageConversion, AvifDecodesAndConvertListLimits) {
  // The list takes a path from the output folder as well as a bare file name, and both entries
  // must match.
  auto log = convert(ImageFormat::Avif, {"img/hero.png", "alpha.png"});
  EXPECT_TRUE(fs::exists(out_ / "img/hero.avif"));
  EXPECT_TRUE(fs::exists(out_ / "img/alpha.avif"));
  // Outside the convert list: no line at all.
  for (const auto& l : log) EXPECT_EQ(l.find("inline.png"), std::string::npos) << l;
  EXPECT_TRUE(fs::exists(out_ / "img/inline.png"));
  EXPECT_TRUE(log[log.size() - 2].starts_with("LOG images: 2 converted to AVIF (quality 85), ")) << joined(log);
  EXPECT_NE(read_file(out_ / "index.html").find(R"(srcset="img/hero.avif 1x, img/alpha.avif 2x" type="image/avif")"),
            std::string::npos);
  // AVIF at quality 85 is lossy, so the pixels cannot be compared. The decoded picture only has to
  // have the right width and height, read from the first five characters, such as 96x64.
  for (const char* name : {"hero", "alpha"}) {
    int st = 0;
    const fs::path decoded = out_ / (std::string(name) + "-decoded.png");
    run("avifdec " + quoted(out_ / "img" / (std::string(name) + ".avif")) + " " + quoted(decoded) + " >/dev/null 2>&1",
        &st);
    ASSERT_EQ(st, 0) << name;
    EXPECT_EQ(optimise_test::oracle_info(decoded).substr(0, 5), name == std::string("hero") ? "96x64" : "80x60");
  }
}

TEST(ImageConversionSize, ThresholdsAreStrict) {
  // WebP has to come out below 95 percent of the PNG and AVIF below 80 percent. A result exactly
  // on the limit, 95 or 80 of 100 bytes, does not pay.
  EXPECT_FALSE(conversion_pays(96, 100, ImageFormat::Webp));
  EXPECT_FALSE(conversion_pays(95, 100, ImageFormat::Webp));
  EXPECT_TRUE(conversion_pays(94, 100, ImageFormat::Webp));
  EXPECT_FALSE(conversion_pays(80, 100, ImageFormat::Avif));
  EXPECT_TRUE(conversion_pays(79, 100, ImageFormat::Avif));
}

TEST(WebpContainer, OddLengthsArePadded) {
  auto c = webp_container("abc");
  // Three bytes of data need one byte of padding. The RIFF size counts it, 4 + 8 + 3 + 1 = 16 or
  // 0x10, while the chunk length stays 3. The explicit 24 is needed because the text contains zero
  // bytes.
  EXPECT_EQ(std::string(c.begin(), c.end()), std::string("RIFF\x10\0\0\0WEBPVP8L\x03\0\0\0abc\0", 24));
  c = webp_container("ab");
  // Even data gets no padding: 4 + 8 + 2 = 14 or 0x0e, and 22 bytes in all.
  EXPECT_EQ(std::string(c.begin(), c.end()), std::string("RIFF\x0e\0\0\0WEBPVP8L\x02\0\0\0ab", 22));
}

// The reason of the last "a.png" of each page, where the context of the reference is easy to get wrong.
TEST(ReferenceContext, ReasonsByPlace) {
  // Attribute values match in any letter case, as LD+JSON and Shortcut Icon show. So do the meta
  // and link tag names, but an upper-case SCRIPT does not count as JSON-LD.
  const std::string ld = "referenced from JSON-LD", meta = "referenced from a <meta> tag (Open Graph, Twitter...)",
                    icon = "referenced from an icon or manifest <link>";
  // An empty reason means the reference does not stop a conversion. Tags and scripts that are
  // never closed still count as the place of the reference, but a closed one must not affect what
  // follows: a later link with rel="icon" says nothing about an earlier one. Nor does the text
  // ld+json in a script body make it JSON-LD, or metadata count as meta.
  struct Case {
    std::string page, reason;
  } cases[] = {
      {R"(<img src="a.png">)", ""},
      {R"(<script type="application/LD+JSON">{"i":"a.png"})", ld},
      {R"(<script type="application/ld+json">{}</script><img src="a.png">)", ""},
      {R"(<script>"a.png"</script><script type=ld+json)" "\n" R"(x="a.png")", ld},
      {R"(<SCRIPT type="application/ld+json">{"i":"a.png"})", ""},
      {R"(<script type="x">ld+json "a.png")", ""},
      {R"(<META content="a.png">)", meta},
      {R"(<meta content="x">"a.png")", ""},
      {R"(<metadata content="a.png">)", ""},
      {R"(<meta content="a.png)", meta},
      {R"(<LINK REL='Shortcut Icon' href="a.png">)", icon},
      {R"(<link rel=icon href="a.png">)", ""},
      {R"(<link rel="stylesheet" href="a.png"><link rel="icon">)", ""},
      {R"(<link <link href="a.png" <link rel="apple-touch-icon">)", icon},
      {R"(<link href="a.png" rel="preload"><link rel="icon" href="b.png">)", ""},
      {R"(<img src="https://x.org/a.png">)", "referenced by an absolute URL"},
  };
  for (const auto& c : cases) {
    ReferenceContext context(c.page, "html");
    // The last occurrence matters where a page names the image twice: in the fourth case the first
    // is in a plain script and the second in the JSON-LD tag.
    const std::size_t pos = c.page.rfind("a.png");
    EXPECT_EQ(context.reason(pos, ReferenceMatcher(c.page, "a.png", "index.html", "a.png").absolute(pos)), c.reason)
        << c.page;
  }
  // For these file types the extension alone decides; the text is just the name, with no markup
  // around it.
  EXPECT_EQ(ReferenceContext("a.png", "svg").reason(0, false), "referenced from a file that is not rewritten");
  EXPECT_EQ(ReferenceContext("a.png", "md").reason(0, false), "referenced from a manifest, sitemap, feed or text file");
}

// The analysis of N and 4N references in one page: also all inside one unclosed tag or script, or
// all in one long URL (a.png/a.png/..., which names a.png only at its start).
TEST(ReferenceContext, AnalysisIsLinearInThePage) {
  // Returns the steps spent on a page made of head and count copies of unit. The counters keep
  // running across calls, so the value before the analysis is subtracted. Counting steps keeps the
  // result independent of the machine's speed.
  auto work = [](const std::string& unit, std::string_view head, std::size_t count) {
    std::string page(head);
    for (std::size_t i = 0; i < count; ++i) page += unit;
    const std::size_t before = detail::reference_context_steps() + detail::reference_match_steps();
    const ReferenceVerdict v = analyse_png_references({{"index.html", "html", page}}, "a.png");
    EXPECT_TRUE(v.referenced);
    EXPECT_EQ(v.reason, "");
    return detail::reference_context_steps() + detail::reference_match_steps() - before;
  };
  for (const auto& [unit, head] : {std::pair<std::string, std::string_view>{"<img src=\"a.png\">\n", ""},
                                   {" a.png", "<link rel=\"preload\""},
                                   {"\"a.png\",", "<script>"},
                                   {"a.png/", ""}}) {
    const std::size_t small = work(unit, head, 2000), large = work(unit, head, 8000);
    // More than one step per unit shows that the counters really saw the page; with counters stuck
    // at zero the next check could prove nothing.
    EXPECT_GT(small, 2000u);
    // The large page has four times the units. Linear work grows about 4 times and quadratic work
    // about 16 times, so a limit of 8 separates them with room for fixed costs.
    EXPECT_LT(large, 8 * small) << unit;
  }
}

}  // namespace
}  // namespace engine
