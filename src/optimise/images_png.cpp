/*
 * Rewrites PNG files in place with a smaller lossless encoding of the same pixels. Each file is
 * split into chunks, decoded to RGBA, given the narrowest pixel form that holds its colours,
 * filtered row by row, compressed and reassembled with a small set of its original chunks. Errors
 * travel up as std::expected, and the batch step at the end treats any failure as a reason to
 * leave the file alone. That step runs the files in parallel under a shared memory budget and
 * replaces a file only when the new bytes are fewer.
 */
#include "src/optimise/images_png.h"

#include <fmt/format.h>
#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/optimise/codecs.h"
#include "src/optimise/parallel.h"

namespace engine {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
// Decoding beyond this many RGBA bytes is refused: the file stays as it is.
constexpr std::size_t kMaxDecodedBytes = std::size_t(1) << 30;


// Indexed counts as one channel because its row bytes are packed palette indices, which the
// filters treat as single bytes.
int channels(ColorForm f) {
  switch (f) {
    case ColorForm::Gray: return 1;
    case ColorForm::GrayAlpha: return 2;
    case ColorForm::Rgb: return 3;
    case ColorForm::Rgba: return 4;
    case ColorForm::Indexed: return 1;
  }
  return 4;
}

bool is_grey_form(ColorForm f) { return f == ColorForm::Gray || f == ColorForm::GrayAlpha; }

// Returns whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. Ties must
// resolve in the order a, b, c, because decoders repeat the same choice. For 50, 60, 50 the
// estimate is 60, so b is returned.
int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Filters one row with filter `type` into out (row_bytes bytes, no type byte).
void filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp, int type,
                std::uint8_t* out) {
  // Differences wrap modulo 256 and the decoder adds them back the same way: 5 - 250 is stored as
  // 11. Neighbours come from the unfiltered row and prev, not from out, and bytes left of the
  // first pixel count as 0. A type outside 0 to 4 writes nothing.
  switch (type) {
    case 0:
      std::memcpy(out, row, n);
      break;
    case 1:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        // The sum is taken in int, so it can pass 255 before it is halved: 200 and 101 give 150.
        out[i] = static_cast<std::uint8_t>(row[i] - ((left + prev[i]) >> 1));
      }
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0, upleft = i >= bpp ? prev[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - paeth(left, prev[i], upleft));
      }
      break;
  }
}

// Reads each filtered byte as a signed difference and adds the magnitudes, so 255 counts as 1 and
// 128 as 128. A low sum means values close to zero, which tend to compress well.
std::uint64_t signed_sum(const std::uint8_t* data, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int v = static_cast<std::int8_t>(data[i]);
    sum += static_cast<std::uint64_t>(v < 0 ? -v : v);
  }
  return sum;
}

// Returns the first match as a pointer into the vector, so it is valid only while the vector is
// neither changed nor destroyed.
const PngChunk* find_chunk(const std::vector<PngChunk>& chunks, std::string_view type) {
  for (const auto& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

// Whether every pixel of an indexed image names an entry of its PLTE. Viewers disagree on the
// colour of the others (the decoder gives black, browsers another), so such an image cannot be
// rewritten without changing what some users see.
bool palette_indices_fit(std::string_view file, const spng_ihdr& ihdr) {
  // Uses a decoder context of its own, since the caller's one has to deliver RGBA while this check
  // needs the raw indices. Any failure here also returns false, which makes the caller refuse the
  // image.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx || spng_set_png_buffer(ctx.get(), file.data(), file.size()) != 0) return false;
  spng_plte plte{};
  if (spng_get_plte(ctx.get(), &plte) != 0) return false;
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size) != 0 || size == 0 || ihdr.height == 0) return false;
  std::vector<std::uint8_t> rows(size);
  if (spng_decode_image(ctx.get(), rows.data(), size, SPNG_FMT_PNG, 0) != 0) return false;
  // Rows are padded to whole bytes, so the stride comes from the decoded size and not from width
  // times depth.
  const std::size_t depth = ihdr.bit_depth, stride = size / ihdr.height;
  for (std::size_t y = 0; y < ihdr.height; ++y) {
    const std::uint8_t* row = rows.data() + y * stride;
    for (std::size_t x = 0; x < ihdr.width; ++x) {
      const std::size_t bit = x * depth;
      // Indices are packed from the high bit down. At depth 2, pixel 5 starts at bit 10, so it is
      // read from byte 1 with a shift of 8 - 2 - 2 = 4 and a mask of 3.
      const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      if (index >= plte.n_entries) return false;
    }
  }
  return true;
}

}  // namespace

// The returned chunks are views into `file`, whose bytes must outlive them. Checksums are not
// verified here.
std::expected<std::vector<PngChunk>, std::string> parse_png_chunks(std::string_view file) {
  if (file.size() < 8 || file.substr(0, 8) != kSignature) return std::unexpected(std::string("not a PNG file"));
  std::vector<PngChunk> chunks;
  std::size_t at = 8;
  // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each. A shorter tail is
  // ignored.
  while (file.size() - at >= 12) {
    // Held in 64 bits so that adding 12 to a huge length cannot wrap and slip past the bounds
    // check.
    const std::uint64_t length = read_be32(file, at);
    if (length + 12 > file.size() - at) return std::unexpected(std::string("chunk runs past the end of the file"));
    chunks.push_back({file.substr(at, length + 12), file.substr(at + 4, 4)});
    at += length + 12;
  }
  return chunks;
}

std::expected<DecodedImage, std::string> decode_png_rgba(std::string_view file, const std::vector<PngChunk>& chunks) {
  // The decoder yields a single image, so rewriting an animation from it would lose the other
  // frames.
  if (find_chunk(chunks, "acTL")) return std::unexpected(std::string("animated PNG"));
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) return std::unexpected(std::string("cannot create the decoder"));
  if (spng_set_png_buffer(ctx.get(), file.data(), file.size()) != 0)
    return std::unexpected(std::string("cannot read the PNG"));
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0) return std::unexpected(std::string(spng_strerror(e)));
  // Decoding to 8 bits per channel would drop the low half of each sample, and the result would no
  // longer be lossless.
  if (ihdr.bit_depth == 16) return std::unexpected(std::string("16-bit PNG"));
  std::size_t size = 0;
  if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); e != 0)
    return std::unexpected(std::string(spng_strerror(e)));
  const std::uint64_t expected = std::uint64_t(ihdr.width) * ihdr.height * 4;
  if (size != expected || size > kMaxDecodedBytes) return std::unexpected(std::string("image too large"));
  // A header may claim far more pixels than its data can hold; deflate never expands more than
  // 1032 to 1, so such a file would only fail after the whole image buffer had been filled.
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  // The table is indexed by PNG colour type. A 1000 x 1000 RGBA image at 8 bits has 4,000,000
  // bytes of pixels, so with the 1032 limit it needs at least 3,875 bytes of IDAT to get through.
  // The size check above keeps this product far from overflow.
  const std::uint64_t pixel_bits = std::uint64_t(ihdr.width) * ihdr.height *
                                   kChannels[ihdr.color_type < 7 ? ihdr.color_type : 0] * ihdr.bit_depth;
  std::uint64_t compressed = 0;
  for (const PngChunk& c : chunks)
    if (c.type == "IDAT") compressed += c.data().size();
  if (pixel_bits / 8 > (compressed + 1) * 1032) return std::unexpected(std::string("image data too short"));
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && !palette_indices_fit(file, ihdr))
    return std::unexpected(std::string("palette index past the end of PLTE"));
  DecodedImage image{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
  // SPNG_DECODE_TRNS turns the tRNS chunk into alpha values; without it that transparency would be
  // lost in the rewritten file.
  if (int e = spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS); e != 0)
    return std::unexpected(std::string(spng_strerror(e)));
  return image;
}

// Up to 256 distinct RGBA values give a palette image. Beyond that, the form drops the colour
// channels if all pixels are grey and the alpha channel if all are opaque, so no information is
// lost.
PngImage choose_png_representation(const DecodedImage& image) {
  const std::size_t pixels = std::size_t(image.width) * image.height;
  const std::uint8_t* px = image.rgba.data();
  bool grey = true, opaque = true;
  std::vector<std::uint32_t> colours;  // distinct, in order of first appearance, at most 257
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  std::uint32_t last = 0;
  bool have_last = false;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = px + 4 * i;
    if (p[0] != p[1] || p[1] != p[2]) grey = false;
    if (p[3] != 255) opaque = false;
    // A 257th colour is still appended, as the sign that a palette is impossible. From then on
    // colours are no longer collected, but the loop goes on because grey and opaque must hold for
    // every pixel.
    if (colours.size() <= 256) {
      std::uint32_t c = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
      if (!have_last || c != last) {
        if (index.find(c) == index.end()) {
          colours.push_back(c);
          // The 0 only marks the colour as seen; its real index is assigned after sorting.
          if (colours.size() <= 256) index.emplace(c, 0);
        }
        last = c;
        have_last = true;
      }
    }
  }
  PngImage out;
  if (colours.size() <= 256) {
    // Alpha sits in the top byte, so ascending order puts translucent colours ahead of opaque
    // ones. This lets recompress_png cut the tRNS chunk short.
    std::sort(colours.begin(), colours.end());
    for (std::size_t k = 0; k < colours.size(); ++k) index[colours[k]] = static_cast<std::uint8_t>(k);
    const std::size_t n = colours.size();
    out.form = ColorForm::Indexed;
    out.palette = colours;
    // Takes the smallest depth PNG allows for the palette: 5 colours need 4 bits. A row of 10
    // pixels at 2 bits is 20 bits, rounded up to 3 bytes.
    out.bit_depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    out.row_bytes = (std::size_t(image.width) * out.bit_depth + 7) / 8;
    // The rows must start at zero because the indices are ORed into them.
    out.rows.assign(out.row_bytes * image.height, 0);
    std::uint32_t cached_colour = colours.empty() ? 0 : colours[0], cached_index = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      std::uint8_t* row = out.rows.data() + y * out.row_bytes;
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint8_t* p = px + 4 * (std::size_t(y) * image.width + x);
        std::uint32_t c = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
        // Neighbouring pixels mostly share a colour: skip the table for runs.
        if (c != cached_colour) cached_colour = c, cached_index = index[c];
        const std::uint32_t v = cached_index;
        const std::size_t bit = std::size_t(x) * out.bit_depth;
        // The first pixel goes into the high bits: at depth 4, pixel 3 starts at bit 12 and lands
        // in the low half of byte 1.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - out.bit_depth - bit % 8));
      }
    }
    return out;
  }
  out.form = grey ? (opaque ? ColorForm::Gray : ColorForm::GrayAlpha) : (opaque ? ColorForm::Rgb : ColorForm::Rgba);
  const int ch = channels(out.form);
  out.row_bytes = std::size_t(image.width) * ch;
  out.rows.resize(out.row_bytes * image.height);
  std::uint8_t* dst = out.rows.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = px + 4 * i;
    switch (out.form) {
      case ColorForm::Gray: *dst++ = p[0]; break;
      case ColorForm::GrayAlpha: *dst++ = p[0]; *dst++ = p[3]; break;
      case ColorForm::Rgb: *dst++ = p[0]; *dst++ = p[1]; *dst++ = p[2]; break;
      default: std::memcpy(dst, p, 4); dst += 4; break;
    }
  }
  return out;
}

// Strategies 0 to 4 use that filter type for all rows, while 5 picks a type for each row. The
// output holds one type byte before each row, hence n + 1 bytes per row.
std::vector<std::uint8_t> filter_png_rows(const PngImage& image, std::uint32_t height, int strategy) {
  const std::size_t n = image.row_bytes;
  const std::size_t bpp = static_cast<std::size_t>(channels(image.form));
  std::vector<std::uint8_t> out((n + 1) * height);
  std::vector<std::uint8_t> zero(n, 0), trial(n), best(n);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.rows.data() + y * n;
    // PNG defines the row above the first one as all zeros. The previous row is taken unfiltered,
    // as the decoder will have restored it by then.
    const std::uint8_t* prev = y == 0 ? zero.data() : image.rows.data() + (y - 1) * n;
    std::uint8_t* dst = out.data() + y * (n + 1);
    if (strategy < 5) {
      dst[0] = static_cast<std::uint8_t>(strategy);
      filter_row(row, prev, n, bpp, strategy, dst + 1);
      continue;
    }
    std::uint64_t best_sum = UINT64_MAX;
    int best_type = 0;
    for (int type = 0; type < 5; ++type) {
      filter_row(row, prev, n, bpp, type, trial.data());
      std::uint64_t sum = signed_sum(trial.data(), n);
      // The strict comparison keeps the lowest type on a tie. Swapping saves a copy, and the old
      // best left in trial is overwritten by the next filter.
      if (sum < best_sum) {
        best_sum = sum;
        best_type = type;
        best.swap(trial);
      }
    }
    dst[0] = static_cast<std::uint8_t>(best_type);
    std::memcpy(dst + 1, best.data(), n);
  }
  return out;
}

// A quick level 6 pass used only to rank filter strategies. A failure counts as the largest size,
// so it cannot beat another result.
std::size_t png_zlib_size(const std::vector<std::uint8_t>& data) {
  auto r = zlib_compress(as_text(data), 6);
  return r ? r->size() : SIZE_MAX;
}

// The length field counts the data alone, while the CRC covers type and data but not the length.
void write_png_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::string_view data) {
  append_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  append_be32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

namespace {

// Only a strictly smaller result replaces the best, so ties keep the earlier strategy.
void try_png_filter_strategy(std::size_t& best_size, std::vector<std::uint8_t>& best, const PngImage& image,
                             std::uint32_t height, int strategy) {
  auto trial = filter_png_rows(image, height, strategy);
  std::size_t size = png_zlib_size(trial);
  if (size < best_size) {
    best_size = size;
    best.swap(trial);
  }
}

std::expected<Bytes, std::string> compress_rows(const PngImage& image, std::uint32_t height, int level,
                                                unsigned threads) {
  // The lowest level skips the comparison of strategies and relies on the choice per row.
  if (level <= 1) return zlib_compress(as_text(filter_png_rows(image, height, 5)), 9);
  std::vector<std::uint8_t> best = filter_png_rows(image, height, 0);
  std::size_t best_size = png_zlib_size(best);
  for (int strategy = 1; strategy <= 5; ++strategy) try_png_filter_strategy(best_size, best, image, height, strategy);
  const std::size_t n = best.size();
  // Zopfli is slow, so its iterations fall as the filtered data grows. For 2,000,000 bytes, level
  // 3 runs 5 iterations, while level 2 gets 0 and falls back to zlib at level 9.
  int iterations = 0;
  if (level >= 3) iterations = n <= 1'000'000 ? 15 : n <= 4'000'000 ? 5 : n <= 12'000'000 ? 2 : 0;
  else iterations = n <= 1'000'000 ? 5 : 0;
  if (iterations == 0) return zlib_compress(as_text(best), 9);
  return zopfli_compress(as_text(best), iterations, DeflateFraming::Zlib, threads);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> recompress_png(std::string_view file, int level,
                                                                      unsigned threads) {
  auto chunks = parse_png_chunks(file);
  if (!chunks) return std::unexpected(chunks.error());
  // The ovOp chunk written below records the level of an earlier run. A file marked 3 is skipped
  // at level 2, but one marked 1 is processed again.
  for (const auto& c : *chunks)
    if (c.type == "ovOp" && !c.data().empty() && std::uint8_t(c.data()[0]) >= level)
      return std::unexpected(std::string("already optimised at this level"));
  auto decoded = decode_png_rgba(file, *chunks);
  if (!decoded) return std::unexpected(decoded.error());
  const PngImage image = choose_png_representation(*decoded);
  auto stream = compress_rows(image, decoded->height, level, threads);
  if (!stream) return std::unexpected(stream.error());

  // Byte 9 of the IHDR data is the colour type. It stays -1 if the chunk is absent or short, which
  // counts as neither grey nor colour and keeps the profile.
  int original_type = -1;
  if (const PngChunk* ihdr = find_chunk(*chunks, "IHDR"); ihdr && ihdr->data().size() >= 10)
    original_type = std::uint8_t(ihdr->data()[9]);
  const bool was_grey = original_type == 0 || original_type == 4;
  const bool was_colour = original_type == 2 || original_type == 3 || original_type == 6;
  // A grey profile on a colour image (or the reverse) makes an invalid PNG.
  const bool drop_profile = is_grey_form(image.form) ? was_colour : was_grey;

  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::string ihdr;
  for (std::uint32_t v : {decoded->width, decoded->height})
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>(v >> s);
  ihdr += static_cast<char>(image.bit_depth);
  ihdr += static_cast<char>(static_cast<int>(image.form));
  // Compression method, filter method and interlace method, all 0, so an interlaced input comes
  // out without interlacing.
  ihdr += std::string(3, '\0');
  write_png_chunk(out, "IHDR", ihdr);
  // Chunks are copied whole, CRC included. They have to come before PLTE and IDAT, and ancillary
  // chunks not listed here are left out of the result.
  for (std::string_view type : {"iCCP", "sRGB", "gAMA", "cHRM", "cICP", "pHYs"}) {
    if (type == "iCCP" && drop_profile) continue;
    for (const auto& c : *chunks)
      if (c.type == type) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  }
  if (image.form == ColorForm::Indexed) {
    std::string plte, trns;
    // PNG treats palette entries beyond the end of tRNS as opaque, so the table can stop at the
    // last translucent one. Alphas 0, 128, 255, 255 need just 2 bytes.
    std::size_t last_translucent = 0;
    bool any_translucent = false;
    for (std::size_t k = 0; k < image.palette.size(); ++k) {
      const std::uint32_t c = image.palette[k];
      plte += static_cast<char>(c & 0xFF);
      plte += static_cast<char>((c >> 8) & 0xFF);
      plte += static_cast<char>((c >> 16) & 0xFF);
      trns += static_cast<char>(c >> 24);
      if ((c >> 24) != 255) last_translucent = k, any_translucent = true;
    }
    write_png_chunk(out, "PLTE", plte);
    if (any_translucent) write_png_chunk(out, "tRNS", std::string_view(trns).substr(0, last_translucent + 1));
  }
  // The lower-case first letter of ovOp makes the chunk ancillary, so decoders that do not know it
  // skip it.
  const char mark = static_cast<char>(level);
  write_png_chunk(out, "ovOp", std::string_view(&mark, 1));
  write_png_chunk(out, "IDAT", as_text(*stream));
  write_png_chunk(out, "IEND", {});
  return out;
}

// Reads width and height at their fixed offsets, without decoding, so that memory can be reserved
// beforehand. Anything that does not start like a PNG gives 0.
std::uint64_t png_pixel_count(std::string_view file) {
  if (file.size() < 24 || file.substr(0, 8) != kSignature || file.substr(12, 4) != "IHDR")
    return 0;
  return std::uint64_t(read_be32(file, 16)) * read_be32(file, 20);
}

void optimize_pngs(const std::vector<PngCandidate>& candidates, ImageEffort effort) {
  const int level = static_cast<int>(effort) + 1;
  struct Outcome {
    bool read = false, replaced = false;
    std::size_t before = 0, after = 0;
  };
  // Each job writes only the slot of its own candidate, so no lock is needed and the log can
  // follow the candidates' order afterwards.
  std::vector<Outcome> outcomes(candidates.size());
  // Cores left over when there are fewer files than cores go to the encoder's master blocks.
  const unsigned threads = threads_per_job(candidates.size());
  // Big files first, so that the last one to finish does not start late and run alone.
  std::vector<std::pair<std::uintmax_t, std::size_t>> order;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(candidates[i].path, ec);
    // A file whose size cannot be read counts as 0 and sorts to the end; it is still tried.
    order.emplace_back(ec ? 0 : size, i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // The RGBA pixels, the packed rows and two filtered copies, and the encoder's state per thread.
  MemoryBudget budget(worker_memory_limit());
  parallel_for(order.size(), [&](std::size_t k) {
    const std::size_t i = order[k].second;
    auto file = read_file_bytes(candidates[i].path);
    if (!file) return;
    Outcome& o = outcomes[i];
    o.read = true;
    // Four buffers of up to 4 bytes per pixel give the 16, and each encoder thread adds 32 MiB. A
    // 1000 x 1000 image with 4 threads reserves 16,000,000 bytes plus 128 MiB, held until the job
    // ends.
    MemoryBudget::Hold hold(budget, 16 * png_pixel_count(*file) + (std::uint64_t(32) << 20) * threads);
    auto result = recompress_png(*file, level, threads);
    // The write is reached only for a strictly smaller result. After any of these failures the
    // outcome stays read but not replaced, and is logged as kept.
    if (!result || result->size() >= file->size() || !write_file_atomic(candidates[i].path, as_text(*result))) return;
    o = {true, true, file->size(), result->size()};
  });
  std::size_t count = 0;
  std::uint64_t before = 0, after = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Outcome& o = outcomes[i];
    if (!o.read) continue;
    if (!o.replaced) {
      log_debug("Build", fmt::format("images: {} kept as is", candidates[i].rel));
      continue;
    }
    log_debug("Build", fmt::format("images: {} {} -> {}", candidates[i].rel, format_kb(o.before), format_kb(o.after)));
    ++count;
    before += o.before;
    after += o.after;
  }
  if (count != 0)
    log_info("Build", fmt::format("images: {} PNG recompressed losslessly, {} -> {}", count, format_kb(before),
                                  format_kb(after)));
}

}  // namespace engine
