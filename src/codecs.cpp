/*
 * Wraps the Brotli, libdeflate and Zopfli libraries behind functions that take a view of the input
 * and return either a byte buffer or a short error text. Each call creates its own encoder or
 * decoder state and keeps nothing between calls. The buffers start from a size bound or an
 * estimate and are cut to the bytes really produced; where the first size may be too small, a loop
 * enlarges them.
 */
#include "src/codecs.h"

#include <brotli/encode.h>
#include <libdeflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace engine {

std::expected<Bytes, std::string> brotli_compress(std::string_view data, int quality, int window, BrotliMode mode) {
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> enc(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
  if (!enc) return std::unexpected(std::string("cannot create the encoder"));
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_QUALITY, static_cast<uint32_t>(quality));
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_LGWIN, static_cast<uint32_t>(window));
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_MODE,
                            mode == BrotliMode::Font ? BROTLI_MODE_FONT : BROTLI_MODE_GENERIC);
  // The size hint is a 32-bit parameter, so larger inputs are capped at 1 GiB; it only guides the
  // encoder and does not limit the input.
  const uint32_t hint = data.size() > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(data.size());
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_SIZE_HINT, hint);
  // The extra 1024 bytes keep the buffer non-empty even when the bound comes back as 0, which
  // doubling could never enlarge.
  Bytes out(BrotliEncoderMaxCompressedSize(data.size()) + 1024);
  size_t avail_in = data.size(), avail_out = out.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(data.data());
  uint8_t* next_out = out.data();
  // All input is offered at once with FINISH, and the call is repeated until the encoder has
  // flushed everything.
  while (true) {
    if (!BrotliEncoderCompressStream(enc.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out, &next_out,
                                     nullptr))
      return std::unexpected(std::string("compression failed"));
    if (BrotliEncoderIsFinished(enc.get())) break;
    if (avail_out == 0) {
      size_t used = out.size();
      out.resize(out.size() * 2);
      // Resizing may move the buffer, so the write position is rebuilt from its offset.
      next_out = out.data() + used;
      avail_out = out.size() - used;
    }
  }
  // What is left in avail_out is the unused tail.
  out.resize(out.size() - avail_out);
  return out;
}

std::expected<Bytes, std::string> zlib_compress(std::string_view data, int level) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(libdeflate_alloc_compressor(level),
                                                                                   &libdeflate_free_compressor);
  if (!c) return std::unexpected(std::string("cannot create the encoder"));
  // The bound covers the worst case, so a single call is enough and no growing loop is needed.
  Bytes out(libdeflate_zlib_compress_bound(c.get(), data.size()));
  size_t n = libdeflate_zlib_compress(c.get(), data.data(), data.size(), out.data(), out.size());
  if (n == 0) return std::unexpected(std::string("compression failed"));
  out.resize(n);
  return out;
}

std::expected<Bytes, std::string> zopfli_compress(std::string_view data, int iterations, DeflateFraming framing) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  options.blocksplitting = 1;
  options.blocksplittingmax = 15;
  // Zopfli appends to this buffer and allocates it with malloc, so it must start as null with size
  // 0 and be released with free after the copy.
  unsigned char* out = nullptr;
  size_t out_size = 0;
  ZopfliCompress(&options, framing == DeflateFraming::Gzip ? ZOPFLI_FORMAT_GZIP : ZOPFLI_FORMAT_ZLIB,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size(), &out, &out_size);
  if (!out) return std::unexpected(std::string("compression failed"));
  Bytes result(out, out + out_size);
  std::free(out);
  return result;
}

// `limit` caps the size of the unpacked data. A 500-byte stream with limit 10000 starts with 4096
// bytes, then retries with 10000, since 16384 is over the limit; if that is still too small, the
// result is "stream too long".
std::expected<Bytes, std::string> zlib_inflate(std::string_view data, std::size_t limit) {
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!d) return std::unexpected(std::string("cannot create the decoder"));
  // Start small: most streams (colour profiles) are a few kilobytes.
  Bytes out(std::min<std::size_t>(limit, std::max<std::size_t>(data.size() * 4, 4096)));
  while (true) {
    size_t n = 0;
    // Every attempt decodes from the start again. Passing `&n` lets a stream shorter than the
    // buffer succeed and reports its real length.
    auto r = libdeflate_zlib_decompress(d.get(), data.data(), data.size(), out.data(), out.size(), &n);
    if (r == LIBDEFLATE_SUCCESS) {
      out.resize(n);
      return out;
    }
    // Only lack of space is worth a retry; a damaged stream fails at once.
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || out.size() >= limit)
      return std::unexpected(std::string(r == LIBDEFLATE_INSUFFICIENT_SPACE ? "stream too long" : "invalid stream"));
    out.resize(std::min(limit, out.size() * 4));
  }
}

}  // namespace engine
