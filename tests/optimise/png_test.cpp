/*
 * Recompresses generated PNG fixtures in place and checks with separate oracle tools that the
 * pixels stay the same, and with the parser which chunks are left. Each fixture test starts with a
 * fresh folder, because optimize_pngs overwrites its input. A marker chunk in the output records
 * the effort level already spent, which decides whether a later run touches the file again. Other
 * tests cover the row filters, files that must be refused or kept, and a write that fails part of
 * the way.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "src/optimise/images_png.h"
#include "tests/optimise/support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using optimise_test::captured_log;
using optimise_test::has_line;
using optimise_test::joined;
using optimise_test::oracle_info;
using optimise_test::oracle_pixels;
using optimise_test::read_file;
using optimise_test::ScratchDir;

// Pairs the path used to open each file with the short name that appears in the log. The order of
// names is kept, and the log order is checked against it.
std::vector<PngCandidate> candidates_in(const fs::path& dir, const std::vector<std::string>& names) {
  std::vector<PngCandidate> out;
  for (const auto& n : names) out.push_back({dir / n, n});
  return out;
}

class PngRecompression : public testing::Test {
 protected:
  void SetUp() override { optimise_test::make_png_fixtures(dir_.path()); }
  ScratchDir dir_;
};

TEST_F(PngRecompression, SamePixelsSmallerFilesAtEveryEffort) {
  const std::vector<std::string> names = {"gradient.png", "gradient_alpha.png", "noise.png", "grey.png",
                                          "grey_alpha.png", "grey_few_levels.png", "palette.png", "two_colours.png",
                                          "interlaced.png", "grey2bit_trns.png", "with_text_phys.png", "icc_srgb.png",
                                          "icc_grey.png", "trailing.png"};
  std::map<std::string, std::string> pixels;
  // The pixels are read once, before both rounds. The High round works on what Low wrote, so
  // comparing with the originals also catches a loss that builds up.
  for (const auto& n : names) pixels[n] = oracle_pixels(dir_ / n);
  for (ImageEffort effort : {ImageEffort::Low, ImageEffort::High}) {
    std::map<std::string, std::uintmax_t> sizes;
    // Sizes are measured again in each round, so High may not make a file larger than Low left it.
    for (const auto& n : names) sizes[n] = fs::file_size(dir_ / n);
    auto log = captured_log([&] { optimize_pngs(candidates_in(dir_.path(), names), effort); });
    for (const auto& n : names) {
      EXPECT_EQ(oracle_pixels(dir_ / n), pixels[n]) << n;
      EXPECT_LE(fs::file_size(dir_ / n), sizes[n]) << n;
    }
    // One line per file, in candidate order, whichever worker finished first.
    std::vector<std::string> logged;
    // The prefix is 14 characters long, and the name runs from there to the next space: "DEBUG
    // images: grey.png kept as is" gives grey.png.
    for (const auto& line : log)
      if (line.starts_with("DEBUG images: ")) logged.push_back(line.substr(14, line.find(' ', 14) - 14));
    EXPECT_EQ(logged, names) << joined(log);
    EXPECT_TRUE(log.back().starts_with("LOG images: ")) << joined(log);
    EXPECT_NE(log.back().find(" PNG recompressed losslessly, "), std::string::npos) << log.back();
  }
  // The fixtures written with weak compression shrank and carry the marker.
  for (const auto& n : {"gradient.png", "gradient_alpha.png", "palette.png", "interlaced.png", "with_text_phys.png"})
    EXPECT_NE(oracle_info(dir_ / n).find("ovOp"), std::string::npos) << n;
}

TEST_F(PngRecompression, ColourFormsAndChunks) {
  const std::vector<std::string> names = {"two_colours.png", "with_text_phys.png", "grey_alpha.png", "icc_grey.png",
                                          "icc_srgb.png", "gradient.png", "palette.png"};
  optimize_pngs(candidates_in(dir_.path(), names), ImageEffort::Medium);
  // Two colours, one transparent: 1-bit palette, transparent entry first, one tRNS byte.
  auto file = read_file(dir_ / "two_colours.png");
  auto chunks = parse_png_chunks(file).value();
  // In IHDR the width and height take bytes 0 to 7, then come the bit depth and the colour type,
  // where 3 means indexed.
  EXPECT_EQ(std::uint8_t(chunks[0].data()[8]), 1);
  EXPECT_EQ(std::uint8_t(chunks[0].data()[9]), 3);
  ASSERT_EQ(chunks[1].type, "PLTE");
  // Two entries of three bytes, black and then red. The length is given because the text starts
  // with a zero byte.
  EXPECT_EQ(chunks[1].data(), std::string("\0\0\0\xff\0\0", 6));
  ASSERT_EQ(chunks[2].type, "tRNS");
  // A tRNS chunk may be shorter than the palette, and entries beyond its end are opaque. Putting
  // the transparent entry first therefore makes one byte enough.
  EXPECT_EQ(chunks[2].data(), std::string("\0", 1));
  EXPECT_EQ(chunks[3].type, "ovOp");
  // The marker holds the effort level, 2 for Medium; the High run in the next test leaves 3.
  EXPECT_EQ(chunks[3].data(), "\x02");

  // The physical size chunk is kept, while no text chunk remains in the list.
  EXPECT_EQ(oracle_info(dir_ / "with_text_phys.png"), "50x50 depth=8 type=2 interlace=0 chunks=IHDR,pHYs,ovOp,IDAT,IEND\n");
  EXPECT_EQ(oracle_info(dir_ / "grey_alpha.png"), "128x40 depth=8 type=4 interlace=0 chunks=IHDR,ovOp,IDAT,IEND\n");
  // A grey image with few levels becomes indexed colour, so its grey profile would be invalid.
  EXPECT_EQ(oracle_info(dir_ / "icc_grey.png"),
            "60x30 depth=4 type=3 interlace=0 chunks=IHDR,PLTE,ovOp,IDAT,IEND\n");
  EXPECT_EQ(oracle_info(dir_ / "icc_srgb.png").substr(0, 41), "48x48 depth=8 type=2 interlace=0 chunks=I");
  // This image stays in a colour form, so its profile remains valid and is kept, ahead of the
  // marker and the pixel data.
  EXPECT_NE(oracle_info(dir_ / "icc_srgb.png").find("IHDR,iCCP,ovOp"), std::string::npos);
}

TEST_F(PngRecompression, MarkerLevelsAndKeptFiles) {
  // A weakly compressed file that claims level 2 already.
  std::string marked = read_file(dir_ / "gradient.png");
  std::vector<std::uint8_t> mark;
  write_png_chunk(mark, "ovOp", "\x02");
  // Offset 33 is just behind IHDR: 8 bytes of signature plus 25 for the chunk, made of length 4,
  // type 4, data 13 and checksum 4.
  marked.insert(33, std::string(mark.begin(), mark.end()));
  optimise_test::write_file(dir_ / "gradient.png", marked);
  const std::string after_medium = marked;
  // Level 2 covers Low and Medium, so the file is skipped although it could shrink. The High run
  // below asks for more and replaces the marker.
  for (ImageEffort e : {ImageEffort::Low, ImageEffort::Medium}) {
    auto log = captured_log([&] { optimize_pngs(candidates_in(dir_.path(), {"gradient.png"}), e); });
    EXPECT_EQ(log, std::vector<std::string>{"DEBUG images: gradient.png kept as is"});
    EXPECT_EQ(read_file(dir_ / "gradient.png"), after_medium);
  }
  auto log = captured_log([&] { optimize_pngs(candidates_in(dir_.path(), {"gradient.png"}), ImageEffort::High); });
  EXPECT_EQ(parse_png_chunks(read_file(dir_ / "gradient.png")).value()[1].data(), "\x03");

  // Animated, 16-bit and truncated files are kept byte for byte.
  std::string broken = read_file(dir_ / "noise.png");
  // The closing IEND chunk takes 12 bytes, so cutting 20 also damages the chunk before it.
  broken.resize(broken.size() - 20);
  optimise_test::write_file(dir_ / "broken.png", broken);
  const std::vector<std::string> kept = {"animated.png", "deep16.png", "broken.png", "palette_oob.png"};
  std::map<std::string, std::string> before;
  for (const auto& n : kept) before[n] = read_file(dir_ / n);
  log = captured_log([&] { optimize_pngs(candidates_in(dir_.path(), kept), ImageEffort::High); });
  // The whole log is compared, so a run that changes nothing must not print a summary line either.
  EXPECT_EQ(log, (std::vector<std::string>{"DEBUG images: animated.png kept as is",
                                           "DEBUG images: deep16.png kept as is",
                                           "DEBUG images: broken.png kept as is",
                                           "DEBUG images: palette_oob.png kept as is"}));
  for (const auto& n : kept) EXPECT_EQ(read_file(dir_ / n), before[n]) << n;
  EXPECT_FALSE(parse_png_chunks(broken));
  // Palette indices past the end of PLTE have no colour every viewer agrees on: not decodable.
  const std::string oob = read_file(dir_ / "palette_oob.png");
  EXPECT_FALSE(decode_png_rgba(oob, parse_png_chunks(oob).value()));
  for (const auto& n : {"palette.png", "palette_interlaced.png"}) {
    const std::string fine = read_file(dir_ / n);
    EXPECT_TRUE(decode_png_rgba(fine, parse_png_chunks(fine).value())) << n;
  }
  // Extra bytes behind the end of the image do not make the file unreadable, unlike missing ones.
  EXPECT_TRUE(parse_png_chunks(read_file(dir_ / "trailing.png")));
}

TEST(PngFilters, RowsAndHeuristic) {
  PngImage image;
  image.form = ColorForm::Rgb;
  image.row_bytes = 6;
  // Two rows of two RGB pixels. Each filtered row gets a leading byte for its filter type, so the
  // output has 14 bytes and the second row starts at index 7.
  image.rows = {10, 20, 30, 12, 24, 36, 11, 21, 31, 13, 25, 37};
  // Sub subtracts the pixel to the left, three bytes back: 12 - 10 = 2, 24 - 20 = 4, 36 - 30 = 6.
  // The first pixel has no left neighbour and stays as it is.
  EXPECT_EQ(filter_png_rows(image, 2, 1),
            (std::vector<std::uint8_t>{1, 10, 20, 30, 2, 4, 6, 1, 11, 21, 31, 2, 4, 6}));
  // Up subtracts the row above, which counts as zeros for the first row, so that row is unchanged.
  EXPECT_EQ(filter_png_rows(image, 2, 2),
            (std::vector<std::uint8_t>{2, 10, 20, 30, 12, 24, 36, 2, 1, 1, 1, 1, 1, 1}));
  // Average subtracts half the sum of left and above, rounded down: in the second row 13 - (11 +
  // 12) / 2 = 13 - 11 = 2.
  EXPECT_EQ(filter_png_rows(image, 2, 3),
            (std::vector<std::uint8_t>{3, 10, 20, 30, 7, 14, 21, 3, 6, 11, 16, 2, 3, 4}));
  // Per row: Sub wins the first row (small deltas), Up the second.
  auto h = filter_png_rows(image, 2, 5);
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[7], 2);
}

// A write that fails half-way (file size limit) leaves the original and no temporary file.
TEST_F(PngRecompression, HeaderClaimingMorePixelsThanItsDataIsRefusedBeforeDecoding) {
  // The fixture's header rewritten to claim 64 x 4,000,000 pixels (a 1 GB image) over its few
  // hundred bytes of data: refused from the sizes alone, without filling an image buffer first.
  const std::string file = read_file(dir_ / "gradient.png");
  auto chunks = parse_png_chunks(file).value();
  std::string ihdr(chunks[0].data());
  // Only the width and height are replaced; the depth and colour type behind them stay valid, so
  // the header is wrong in its size alone.
  for (int i = 0; i < 8; ++i) ihdr[i] = "\0\0\0\x40\0\x3d\x09\0"[i];
  std::vector<std::uint8_t> out(file.begin(), file.begin() + 8);
  // The chunk is written anew because a PNG chunk ends in a checksum over its type and data, which
  // would no longer match after a change in place.
  write_png_chunk(out, "IHDR", ihdr);
  out.insert(out.end(), file.begin() + 8 + chunks[0].bytes.size(), file.end());
  const std::string forged(out.begin(), out.end());
  auto decoded = decode_png_rgba(forged, parse_png_chunks(forged).value());
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "image data too short");
  // The untouched file decodes, so the refusal above comes from the changed header and not from
  // the fixture.
  EXPECT_TRUE(decode_png_rgba(file, chunks));
}

TEST_F(PngRecompression, FailedWriteLeavesOriginal) {
  const std::string before = read_file(dir_ / "gradient.png");
  auto new_size = recompress_png(before, 2).value().size();
  // If the new file were not smaller, the original would be kept anyway and the test would prove
  // nothing about failed writes.
  ASSERT_LT(new_size, before.size());
  std::vector<std::string> log;
  // The file size limit applies to a whole process, so it is set in a child and the test runner
  // keeps its own.
  pid_t pid = fork();
  if (pid == 0) {
    // Going over the limit normally kills the process. With the signal ignored the write returns
    // an error instead, and the code under test gets to handle it.
    signal(SIGXFSZ, SIG_IGN);
    // Half the expected size lets the write begin and then fail part of the way.
    rlimit lim{new_size / 2, new_size / 2};
    setrlimit(RLIMIT_FSIZE, &lim);
    optimize_pngs(candidates_in(dir_.path(), {"gradient.png"}), ImageEffort::Medium);
    // Leaves at once, without running the exit handlers and test reporting inherited from the
    // parent.
    _exit(0);
  }
  int status = 0;
  // The folder may be checked only after the child has finished with it.
  waitpid(pid, &status, 0);
  EXPECT_EQ(read_file(dir_ / "gradient.png"), before);
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace engine
