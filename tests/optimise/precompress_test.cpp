/*
 * Runs precompress_dir on small folders in a scratch directory and checks the .br and .gz files it
 * leaves beside the originals. The copies are unpacked with the Brotli and libdeflate decoders, so
 * a match shows that a standard reader gets the original bytes back. Captured log lines show which
 * files were counted and at what sizes. The last test calls zopfli_compress directly and compares
 * its output for different values of the last argument.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>

#include "src/optimise/codecs.h"
#include "src/optimise/precompress.h"
#include "tests/optimise/support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using optimise_test::captured_log;
using optimise_test::read_file;
using optimise_test::ScratchDir;
using optimise_test::write_file;

// Appends whole lines until there are at least n bytes, then cuts to exactly n, so a test can sit
// right on a size limit. The repetition makes the text shrink well.
std::string text_of(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "body { color: red; margin: 0 auto; } /* repeated rule */\n";
  s.resize(n);
  return s;
}

std::string brotli_decode(const std::string& in) {
  std::string out(1 << 22, '\0');
  size_t n = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t*>(in.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(n);
  return out;
}

std::string gzip_decode(const std::string& in) {
  auto* d = libdeflate_alloc_decompressor();
  std::string out(1 << 22, '\0');
  size_t n = 0;
  // Passing &n lets the output be shorter than the buffer; with a null pointer libdeflate would
  // demand that all 4 MiB be filled.
  EXPECT_EQ(libdeflate_gzip_decompress(d, in.data(), in.size(), out.data(), out.size(), &n), LIBDEFLATE_SUCCESS);
  libdeflate_free_decompressor(d);
  out.resize(n);
  return out;
}

TEST(Precompress, CopiesDecompressToTheOriginal) {
  ScratchDir dir;
  write_file(dir / "index.html", text_of(5000));
  // 511 and 512 bytes sit on either side of the size limit: of these two files only the second
  // gets copies.
  write_file(dir / "css/small.css", text_of(511));
  write_file(dir / "css/edge.css", text_of(512));
  write_file(dir / "app.js.MAP", text_of(2000));
  write_file(dir / "img/logo.png", text_of(4000));
  write_file(dir / "font.woff2", text_of(4000));
  std::string noise;
  std::mt19937 rng(3);
  for (int i = 0; i < 4000; ++i) noise += static_cast<char>(rng());
  write_file(dir / "noise.txt", noise);
  const std::string noise_before = read_file(dir / "noise.txt");
  auto log = captured_log([&] { precompress_dir(dir.path(), true, true); });
  for (const char* f : {"index.html", "css/edge.css", "app.js.MAP"}) {
    const std::string original = read_file(dir / f);
    EXPECT_EQ(brotli_decode(read_file(dir / (std::string(f) + ".br"))), original) << f;
    EXPECT_EQ(gzip_decode(read_file(dir / (std::string(f) + ".gz"))), original) << f;
  }
  for (const char* f : {"css/small.css.br", "css/small.css.gz", "img/logo.png.br", "font.woff2.gz"})
    EXPECT_FALSE(fs::exists(dir / f)) << f;
  // Neither encoder shrinks noise: no copy, equal sizes, still counted.
  EXPECT_EQ(read_file(dir / "noise.txt"), noise_before);
  EXPECT_FALSE(fs::exists(dir / "noise.txt.br") || fs::exists(dir / "noise.txt.gz"));
  // 4000 / 1024 is 3.906, printed as 3.9. Both sides agree because the original counts as the
  // smallest variant when no copy is kept.
  EXPECT_TRUE(optimise_test::has_line(log, "DEBUG precompress: noise.txt 3.9 KB -> 3.9 KB"));
  EXPECT_TRUE(optimise_test::has_line(log, "DEBUG precompress: css/edge.css 0.5 KB -> 0.1 KB") ||
              optimise_test::has_line(log, "DEBUG precompress: css/edge.css 0.5 KB -> 0.2 KB"))
      << optimise_test::joined(log);
  // The 46 characters stop before the totals, which depend on the encoders. The four files are
  // index.html, css/edge.css, app.js.MAP and noise.txt.
  EXPECT_EQ(log.back().substr(0, 46), "LOG precompress: 4 file(s) with .br/.gz varian");
  EXPECT_TRUE(log.back().ends_with(" (smallest variant)"));
  // The source-map copies were never compressed again.
  EXPECT_FALSE(fs::exists(dir / "index.html.br.br"));
}

TEST(Precompress, FlagsChooseTheCopies) {
  ScratchDir dir;
  write_file(dir / "a.css", text_of(3000));
  // The first flag switches Brotli, the second gzip.
  precompress_dir(dir.path(), false, true);
  EXPECT_FALSE(fs::exists(dir / "a.css.br"));
  EXPECT_TRUE(fs::exists(dir / "a.css.gz"));
  fs::remove(dir / "a.css.gz");
  // With both flags off the file is still logged and counted, at its own size: 3000 / 1024 gives
  // 2.9 KB on both sides.
  auto log = captured_log([&] { precompress_dir(dir.path(), false, false); });
  EXPECT_EQ(log, (std::vector<std::string>{"DEBUG precompress: a.css 2.9 KB -> 2.9 KB",
                                           "LOG precompress: 1 file(s) with .br/.gz variants, 2.9 KB -> 2.9 KB "
                                           "(smallest variant)"}));
  // 4,000,000 bytes is the last size that gets 15 iterations; one byte more drops to 3.
  EXPECT_EQ(gzip_iterations(4'000'000), 15);
  EXPECT_EQ(gzip_iterations(4'000'001), 3);
}

TEST(Precompress, CopiesTakeTheOriginalsPermissionBits) {
  ScratchDir dir;
  const std::pair<const char*, fs::perms> cases[] = {
      {"private.json", fs::perms::owner_read | fs::perms::owner_write},
      {"shared.css", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
      {"group.html", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write},
  };
  for (const auto& [name, perms] : cases) {
    write_file(dir / name, text_of(3000));
    // Set after writing, because a new file takes its mode from the umask. The three modes differ,
    // so copies made with one default mode could not pass all cases.
    fs::permissions(dir / name, perms);
  }
  precompress_dir(dir.path(), true, true);
  for (const auto& [name, perms] : cases)
    for (const char* ext : {".br", ".gz"}) {
      const fs::path copy = dir / (std::string(name) + ext);
      ASSERT_TRUE(fs::exists(copy)) << copy;
      EXPECT_EQ(fs::status(copy).permissions(), perms) << copy;
    }
}

TEST(ExhaustiveDeflate, MasterBlocksSideBySideGiveTheSameBytes) {
  // Mostly noise, which the encoder gets through quickly, with runs of words that give matches
  // across the 1,000,000-byte block boundary; the first block ends at an arbitrary bit.
  std::mt19937 rng(7);
  const std::vector<std::string> words = {"margin", "padding", "color", ": ", "; ", "{\n", "}\n", "0", "auto", "px"};
  std::string data;
  // Just over one block, so a short second block follows and the join between the two is
  // exercised.
  while (data.size() < 1'050'000) {
    if (rng() % 8 == 0)
      for (int k = 0; k < 40; ++k) data += words[rng() % words.size()];
    for (int k = 0; k < 200; ++k) data += static_cast<char>(rng());
  }
  for (DeflateFraming framing : {DeflateFraming::Zlib, DeflateFraming::Gzip}) {
    auto alone = zopfli_compress(data, 1, framing, 1);
    auto shared = zopfli_compress(data, 1, framing, 4);
    ASSERT_TRUE(alone && shared);
    EXPECT_EQ(*shared, *alone);
  }
  auto gz = zopfli_compress(data, 1, DeflateFraming::Gzip, 3);
  ASSERT_TRUE(gz);
  // Equal outputs could still share one mistake, so the result is also decoded.
  EXPECT_EQ(gzip_decode(std::string(gz->begin(), gz->end())), data);
}

}  // namespace
}  // namespace engine
