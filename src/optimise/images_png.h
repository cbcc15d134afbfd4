// Lossless PNG recompression: decode to RGBA, pick the smallest exact colour form, choose row
// filters, compress, and keep the new file only when it is smaller. The private ovOp chunk records
// the effort level so later builds skip what is already done.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/optimise/compress.h"
#include "src/optimise/output_files.h"

namespace engine {

struct PngChunk {
  std::string_view bytes;  // length, type, data and CRC as in the file
  std::string_view type;
  std::string_view data() const { return bytes.substr(8, bytes.size() - 12); }
};
// Chunks from offset 8 while 12 bytes remain; a chunk running past the end fails the parse.
std::expected<std::vector<PngChunk>, std::string> parse_png_chunks(std::string_view file);

// Width x height from the header, read without decoding (0 when the file is no PNG); sizes the
// memory a worker needs for the image.
std::uint64_t png_pixel_count(std::string_view file);

struct DecodedImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4
};
// 8-bit RGBA of the first image; animated and 16-bit images are refused.
std::expected<DecodedImage, std::string> decode_png_rgba(std::string_view file, const std::vector<PngChunk>& chunks);

enum class ColorForm { Gray = 0, Rgb = 2, Indexed = 3, GrayAlpha = 4, Rgba = 6 };

struct PngImage {
  std::vector<std::uint8_t> rows;     // packed rows, no filter bytes
  std::vector<std::uint32_t> palette;  // RGBA as R | G<<8 | B<<16 | A<<24, Indexed only
  std::size_t row_bytes = 0;
  ColorForm form = ColorForm::Rgba;
  int bit_depth = 8;
};

// The smallest exact representation of the pixels.
PngImage choose_png_representation(const DecodedImage& image);

// Strategy 0..4: one filter for every row; 5: per row, smallest sum of absolute signed bytes.
std::vector<std::uint8_t> filter_png_rows(const PngImage& image, std::uint32_t height, int strategy);

std::size_t png_zlib_size(const std::vector<std::uint8_t>& data);

void write_png_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::string_view data);

// The recompressed file, or an error when the input cannot be recompressed (it is then kept).
// Does not compare sizes. `threads` may share out the exhaustive encoder's work on big images.
std::expected<std::vector<std::uint8_t>, std::string> recompress_png(std::string_view file, int level,
                                                                      unsigned threads = 1);

void optimize_pngs(const std::vector<PngCandidate>& candidates, ImageEffort effort);

}  // namespace engine
