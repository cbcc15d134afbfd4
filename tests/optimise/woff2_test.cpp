/*
 * Checks the conversion of TrueType and OpenType files to WOFF2 by reading the result back. sfnt
 * assembles small fonts from tag and data pairs, ttf_to_woff2 converts them, and parse_woff2 takes
 * the output apart again without using the converter's code. Broken and overlapping inputs are
 * checked by their exact error texts. The last test converts a generated font, compares its tables
 * one by one and, where fc-scan is installed, has FreeType read the file too.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "src/optimise/woff2.h"
#include "tests/optimise/support.h"

namespace engine {
namespace {

using optimise_test::read_file;
using optimise_test::ScratchDir;

// Each byte passes through uint8_t first, because a signed char of 0x80 or more would fill the
// higher bits with ones. The caller must keep at + 3 inside the string.
std::uint32_t be32(const std::string& b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// Writes the 12-byte header, one 16-byte record per table and then the data without padding.
// Checksums stay zero, and a tag must have exactly four characters or the records shift.
std::string sfnt(std::uint32_t flavor, const std::vector<std::pair<std::string, std::string>>& tables) {
  std::string out;
  auto put32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(v >> s);
  };
  put32(flavor);
  out += static_cast<char>(tables.size() >> 8);
  out += static_cast<char>(tables.size());
  out += std::string(6, '\0');
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    out += tag;
    put32(0);
    put32(static_cast<std::uint32_t>(offset));
    put32(static_cast<std::uint32_t>(data.size()));
    offset += data.size();
  }
  for (const auto& t : tables) out += t.second;
  return out;
}

struct ParsedWoff2 {
  std::vector<std::string> tags;
  std::vector<std::uint8_t> flags;
  std::map<std::string, std::string> tables;
  std::string header;
};

// An independent reader: directory, then one Brotli stream cut into the tables in order.
ParsedWoff2 parse_woff2(const std::vector<std::uint8_t>& file) {
  const std::string f(file.begin(), file.end());
  ParsedWoff2 out;
  out.header = f.substr(0, 48);
  const std::size_t n = (std::uint8_t(f[12]) << 8) | std::uint8_t(f[13]);
  // The low six bits of the flag byte index this list; 63 means that the four-character tag
  // follows in the file. The list covers 0 to 13, so a font with a table of another known index
  // needs more entries here.
  static const char* known[] = {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf",
                                "loca", "prep", "CFF "};
  std::size_t at = 48;
  std::vector<std::uint32_t> lengths;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t flag = f[at++];
    out.flags.push_back(flag);
    std::string tag = (flag & 63) == 63 ? f.substr(at, 4) : std::string(known[flag & 63]);
    if ((flag & 63) == 63) at += 4;
    std::uint32_t len = 0;
    std::uint8_t b;
    // Seven bits per byte, high bits first, with the top bit set while more follow: 0x81 0x48
    // gives 1 * 128 + 72 = 200. One length per table is read, which fits glyf and loca only while
    // they carry version 3, the untransformed form.
    do {
      b = f[at++];
      len = (len << 7) | (b & 0x7F);
    } while (b & 0x80);
    out.tags.push_back(tag);
    lengths.push_back(len);
  }
  const std::uint32_t compressed = be32(f, 20);
  std::size_t total = 0;
  for (auto l : lengths) total += l;
  std::string data(total, '\0');
  size_t decoded = total;
  EXPECT_EQ(BrotliDecoderDecompress(compressed, reinterpret_cast<const uint8_t*>(f.data() + at), &decoded,
                                    reinterpret_cast<uint8_t*>(data.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(decoded, total);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    out.tables[out.tags[i]] = data.substr(pos, lengths[i]);
    pos += lengths[i];
  }
  return out;
}

TEST(Woff2, ErrorTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\0\1\0", "file too short for an sfnt header"},
      {std::string("\0\1\0\0\0", 5), "truncated sfnt header"},
      {"ttcf0000", "font collections (.ttc) are not supported"},
      {"wOF2xxxx", "already a WOFF/WOFF2 file"},
      {"wOFFxxxx", "already a WOFF/WOFF2 file"},
      {"GIF89a..", "not a TrueType/OpenType font"},
      {sfnt(0x00010000, {}), "font has no tables"},
      // The first record names the file's first bytes, so only the missing second record fails.
      {std::string("\0\1\0\0\0\2\0\0\0\0\0\0" "cmap\0\0\0\0\0\0\0\0\0\0\0\4" "pad!", 32),
       "truncated table directory"},
  };
  for (const auto& [input, message] : cases) {
    auto r = ttf_to_woff2(input);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error(), message);
  }
  std::string outside = sfnt(0x00010000, {{"name", "abcd"}});
  // The font is 28 + 4 = 32 bytes long; cutting one byte leaves the table's end past the file.
  outside.resize(outside.size() - 1);
  EXPECT_EQ(ttf_to_woff2(outside).error(), "table 'name' is outside the file");
}

TEST(Woff2, OverlappingTablesAreRefusedEarly) {
  // 1,000 records that each span the whole file.
  std::string font = sfnt(0x00010000, {});
  font[4] = static_cast<char>(1000 >> 8);
  font[5] = static_cast<char>(1000 & 0xFF);
  const std::uint32_t size = 12 + 16 * 1000;
  for (int i = 0; i < 1000; ++i) {
    std::string rec = "tab0";
    rec[3] = static_cast<char>('0' + i % 10);
    rec += std::string("\0\0\0\0\0\0\0\0", 8);
    for (int s = 24; s >= 0; s -= 8) rec += static_cast<char>(size >> s);
    font += rec;
  }
  auto r = ttf_to_woff2(font);
  ASSERT_FALSE(r);
  // Each record adds 16,012 bytes, so 80,060 is the sum at the fifth record: the conversion stops
  // there rather than adding up all 1,000.
  EXPECT_EQ(r.error(), "tables overlap: 80060 bytes of table data in a 16012-byte file");
}

TEST(Woff2, DirectoryOrderFlagsAndLengths) {
  const std::string glyf(200, 'g'), loca(127, 'l');
  std::string head(54, '\0');
  const std::string font = sfnt(0x00010000, {{"cmap", "cmapdata"}, {"glyf", glyf}, {"head", head}, {"loca", loca},
                                             {"name", ""}, {"DSIG", "sig!"}});
  auto out = ttf_to_woff2(font).value();
  EXPECT_EQ(out.size() % 4, 0u);
  const std::string f(out.begin(), out.end());
  EXPECT_EQ(f.substr(0, 8), std::string("wOF2\0\1\0\0", 8));
  EXPECT_EQ(be32(f, 8), out.size());
  // The size of the unpacked font: header and records take 108 bytes, and table sizes are rounded
  // up to a multiple of four, so head's 54 count as 56 and loca's 127 as 128, which makes 504 in
  // all.
  EXPECT_EQ(be32(f, 16), 12u + 16 * 6 + 8 + 200 + 56 + 128 + 0 + 4);
  EXPECT_EQ(f.substr(24, 4), std::string("\0\1\0\0", 4));
  // cmap, head, name, DSIG keep their order; glyf and loca come last with transform version 3.
  std::string dir = f.substr(48, 20);
  // The literal is split before DSIG because its D would otherwise be read as another digit of the
  // hex escape.
  EXPECT_EQ(dir, std::string("\x00\x08\x01\x36\x05\x00\x3F" "DSIG\x04\xCA\x81\x48\xCB\x7F", 16) + dir.substr(16));
  auto parsed = parse_woff2(out);
  EXPECT_EQ(parsed.tags, (std::vector<std::string>{"cmap", "head", "name", "DSIG", "glyf", "loca"}));
  EXPECT_EQ(parsed.tables["glyf"], glyf);
  EXPECT_EQ(parsed.tables["loca"], loca);
  EXPECT_EQ(parsed.tables["name"], "");
  // Bit 11 of head's flags marks the lossless transformation; the rest is unchanged.
  head[16] = 0x08;
  EXPECT_EQ(parsed.tables["head"], head);
}

TEST(Woff2, GeneratedFontRoundTrips) {
  ScratchDir dir;
  optimise_test::make_font(dir / "t.ttf", true);
  const std::string font = read_file(dir / "t.ttf");
  auto out = ttf_to_woff2(font).value();
  EXPECT_LT(out.size(), font.size());
  auto parsed = parse_woff2(out);
  const std::size_t n = (std::uint8_t(font[4]) << 8) | std::uint8_t(font[5]);
  ASSERT_EQ(parsed.tables.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string tag = font.substr(12 + 16 * i, 4);
    std::string data = font.substr(be32(font, 12 + 16 * i + 8), be32(font, 12 + 16 * i + 12));
    // The converter sets this bit in head, so the expected data needs it before the comparison.
    if (tag == "head") data[16] |= 0x08;
    EXPECT_EQ(parsed.tables[tag], data) << tag;
  }
  EXPECT_EQ(parsed.tags.back(), "loca");

  // A second, independent reader: FreeType (through fontconfig) opens the WOFF2 as the same font.
  if (optimise_test::run("command -v fc-scan").empty()) GTEST_SKIP() << "fc-scan not installed";
  optimise_test::write_file(dir / "t.woff2", std::string(out.begin(), out.end()));
  const std::string format = "--format '%{family}|%{style}|%{fontformat}'";
  // The format has no line break, so the output can be compared without trimming.
  EXPECT_EQ(optimise_test::run("fc-scan " + format + " " + optimise_test::quoted(dir / "t.woff2")),
            "Optimise Test|Regular|TrueType");
}

}  // namespace
}  // namespace engine
