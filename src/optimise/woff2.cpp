/*
 * Turns an sfnt font held in memory into the bytes of a WOFF2 file. ttf_to_woff2 checks the
 * signature and the table directory, copies the tables out and sorts them with woff2_table_order.
 * It then fills two buffers in step, one with directory entries and one with table bytes, so both
 * follow the same table order. The header goes out after the compression because it carries the
 * final sizes. Bad input comes back as an error text.
 */
#include "src/optimise/woff2.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "src/core/text.h"
#include "src/optimise/codecs.h"

namespace engine {

namespace {

// The known-tag table of WOFF 2.0, in its order: a table's index here is its flags value.
constexpr std::array<std::string_view, 63> kKnownTags = {
    "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf", "loca", "prep",
    "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT", "VDMX", "vhea", "vmtx", "BASE",
    "GDEF", "GPOS", "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt",
    "avar", "bdat", "bloc", "bsln", "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar",
    "mort", "morx", "opbd", "prop", "trak", "Zapf", "Silf", "Glat", "Gloc", "Feat", "Sill"};

// Sort rank of a tag: glyf and loca get the two highest ranks, so they end up last and next to
// each other, with loca after glyf. A nonzero rank also marks the two tables whose directory flags
// differ.
int order_key(const std::array<char, 4>& tag) {
  if (std::memcmp(tag.data(), "glyf", 4) == 0) return 1;
  if (std::memcmp(tag.data(), "loca", 4) == 0) return 2;
  return 0;
}


// Big-endian, as sfnt and WOFF2 store their numbers.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Writes UIntBase128: 7 bits per byte, highest group first, with the top bit set on all but the
// last byte. The groups are collected lowest first and written backwards, so 300 (2 * 128 + 44)
// becomes 0x82 0x2C. Five groups are enough for 32 bits, and zero still gives one byte.
void put_base128(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// The tag as text for messages; bytes that are not UTF-8 show as U+FFFD.
std::string tag_text(const std::array<char, 4>& tag) { return utf8_lossy(std::string_view(tag.data(), 4)); }

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::uint64_t pad4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }

}  // namespace

bool woff2_table_order(const FontTable& a, const FontTable& b) { return order_key(a.tag) < order_key(b.tag); }

std::expected<std::vector<std::uint8_t>, std::string> ttf_to_woff2(std::string_view font) {
  if (font.size() < 4) return std::unexpected(std::string("file too short for an sfnt header"));
  const std::string_view sig = font.substr(0, 4);
  if (sig == "ttcf") return std::unexpected(std::string("font collections (.ttc) are not supported"));
  if (sig == "wOF2" || sig == "wOFF") return std::unexpected(std::string("already a WOFF/WOFF2 file"));
  if (read_be32(font, 0) != 0x00010000 && sig != "OTTO" && sig != "true")
    return std::unexpected(std::string("not a TrueType/OpenType font"));
  // The table count sits in bytes 4 and 5, so both must exist before they are read.
  if (font.size() < 6) return std::unexpected(std::string("truncated sfnt header"));
  const std::size_t num_tables = (std::size_t(std::uint8_t(font[4])) << 8) | std::uint8_t(font[5]);
  if (num_tables == 0) return std::unexpected(std::string("font has no tables"));

  std::vector<FontTable> tables;
  tables.reserve(num_tables);
  // Records may overlap; a directory whose tables add up to far more than the file is refused
  // before it can make thousands of copies of the same bytes.
  std::uint64_t copied = 0;
  for (std::size_t i = 0; i < num_tables; ++i) {
    // Record i ends at 12 + 16 * (i + 1): a 12-byte header, then 16 bytes per record. Checking
    // before the reads keeps them inside the file.
    if (font.size() < 12 + 16 * (i + 1)) return std::unexpected(std::string("truncated table directory"));
    const std::size_t rec = 12 + 16 * i;
    FontTable t;
    std::memcpy(t.tag.data(), font.data() + rec, 4);
    const std::uint64_t offset = read_be32(font, rec + 8), length = read_be32(font, rec + 12);
    // Both values come from 32-bit fields and are added in 64 bits, so the sum can't wrap round
    // and slip past this test.
    if (offset + length > font.size())
      return std::unexpected(fmt::format("table '{}' is outside the file", tag_text(t.tag)));
    copied += length;
    if (copied > 4 * std::uint64_t(font.size()))
      return std::unexpected(
          fmt::format("tables overlap: {} bytes of table data in a {}-byte file", copied, font.size()));
    t.data.assign(font.begin() + offset, font.begin() + offset + length);
    tables.push_back(std::move(t));
  }
  // The stable sort keeps the file's order among tables of equal rank: cmap, loca, glyf, head
  // becomes cmap, head, glyf, loca.
  std::stable_sort(tables.begin(), tables.end(), woff2_table_order);

  std::vector<std::uint8_t> directory, data;
  data.reserve(copied);
  // Size of the unpacked font: the header and directory, then each table padded to 4 bytes. Ten
  // tables start it at 12 + 160 = 172.
  std::uint64_t total_sfnt = 12 + 16 * std::uint64_t(num_tables);
  for (auto& t : tables) {
    // Sets bit 11 of the big-endian flags field at offset 16 of head, which marks the font as
    // losslessly converted. The bit lies in the field's high byte, hence 0x08, and the change is
    // made in the copy.
    if (std::memcmp(t.tag.data(), "head", 4) == 0 && t.data.size() >= 18) t.data[16] |= 0x08;
    // 63 means "not in the known-tag table"; such a table has its four tag bytes written after the
    // flags byte.
    int index = 63;
    for (std::size_t k = 0; k < kKnownTags.size(); ++k)
      if (std::memcmp(kKnownTags[k].data(), t.tag.data(), 4) == 0) {
        index = static_cast<int>(k);
        break;
      }
    const bool glyf_or_loca = order_key(t.tag) != 0;
    // The top two bits give the transform version. The null transform is version 3 for glyf and
    // loca but 0 for the others, so glyf (index 10) gets 0xCA and cmap (index 0) gets 0x00.
    directory.push_back(static_cast<std::uint8_t>((glyf_or_loca ? 0xC0 : 0x00) | index));
    if (index == 63) directory.insert(directory.end(), t.tag.begin(), t.tag.end());
    put_base128(directory, static_cast<std::uint32_t>(t.data.size()));
    // Tables are joined without padding; the padding counts towards total_sfnt alone.
    data.insert(data.end(), t.data.begin(), t.data.end());
    total_sfnt += pad4(t.data.size());
  }
  auto stream = brotli_compress(as_text(data), 11, 22, BrotliMode::Font);
  if (!stream) return std::unexpected(fmt::format("brotli: {}", stream.error()));

  // 48 is the fixed header size. The length field includes the zero bytes that resize adds at the
  // end, while the compressed size written below leaves them out.
  const std::uint64_t length = pad4(48 + directory.size() + stream->size());
  if (length > 0xFFFFFFFFu || total_sfnt > 0xFFFFFFFFu) return std::unexpected(std::string("font too large for WOFF2"));
  std::vector<std::uint8_t> out;
  out.reserve(length);
  out.insert(out.end(), {'w', 'O', 'F', '2'});
  out.insert(out.end(), font.begin(), font.begin() + 4);
  append_be32(out, static_cast<std::uint32_t>(length));
  put16(out, static_cast<std::uint16_t>(num_tables));
  put16(out, 0);
  append_be32(out, static_cast<std::uint32_t>(total_sfnt));
  append_be32(out, static_cast<std::uint32_t>(stream->size()));
  put16(out, 1);
  put16(out, 0);
  for (int k = 0; k < 5; ++k) append_be32(out, 0);  // metadata and private block: none
  out.insert(out.end(), directory.begin(), directory.end());
  out.insert(out.end(), stream->begin(), stream->end());
  out.resize(length, 0);
  return out;
}

}  // namespace engine
