/*
 * Compresses and inflates whole in-memory buffers and hands back either the bytes or a short error
 * text. Brotli and libdeflate handles are freed by their smart pointers, while the buffers Zopfli
 * allocates are copied and then released with free. Large inputs with more than one thread take a
 * separate Zopfli path: blocks are compressed independently, joined at bit level, and given the
 * header and checksum trailer here instead of by the library.
 */
#include "src/optimise/codecs.h"

#include <brotli/encode.h>
#include <libdeflate.h>
#include <zopfli/deflate.h>
#include <zopfli/util.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "src/optimise/parallel.h"

namespace engine {

std::expected<Bytes, std::string> brotli_compress(std::string_view data, int quality, int window, BrotliMode mode) {
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> enc(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
  if (!enc) return std::unexpected(std::string("cannot create the encoder"));
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_QUALITY, static_cast<uint32_t>(quality));
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_LGWIN, static_cast<uint32_t>(window));
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_MODE,
                            mode == BrotliMode::Font ? BROTLI_MODE_FONT : BROTLI_MODE_GENERIC);
  // The size hint parameter is 32 bits wide, so longer inputs report 1 GiB. This affects tuning
  // only; the whole input is still compressed.
  const uint32_t hint = data.size() > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(data.size());
  BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_SIZE_HINT, hint);
  // The extra 1024 bytes also keep the buffer non-empty, so doubling it below gains room whatever
  // the bound returns.
  Bytes out(BrotliEncoderMaxCompressedSize(data.size()) + 1024);
  size_t avail_in = data.size(), avail_out = out.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(data.data());
  uint8_t* next_out = out.data();
  while (true) {
    if (!BrotliEncoderCompressStream(enc.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out, &next_out,
                                     nullptr))
      return std::unexpected(std::string("compression failed"));
    if (BrotliEncoderIsFinished(enc.get())) break;
    if (avail_out == 0) {
      size_t used = out.size();
      out.resize(out.size() * 2);
      // Growing the vector may move its storage, so the write position is rebuilt from the number
      // of bytes already used.
      next_out = out.data() + used;
      avail_out = out.size() - used;
    }
  }
  // What is left in `avail_out` is the unused tail of the buffer.
  out.resize(out.size() - avail_out);
  return out;
}

std::expected<Bytes, std::string> zlib_compress(std::string_view data, int level) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(libdeflate_alloc_compressor(level),
                                                                                   &libdeflate_free_compressor);
  if (!c) return std::unexpected(std::string("cannot create the encoder"));
  Bytes out(libdeflate_zlib_compress_bound(c.get(), data.size()));
  size_t n = libdeflate_zlib_compress(c.get(), data.data(), data.size(), out.data(), out.size());
  if (n == 0) return std::unexpected(std::string("compression failed"));
  out.resize(n);
  return out;
}

namespace {

// Appends the first `bits` bits of `part` (deflate packs bits from the least significant end) to
// a stream of `out_bits` bits whose unused high bits are zero.
void append_bit_stream(Bytes& out, std::size_t& out_bits, const unsigned char* part, std::size_t bits) {
  const std::size_t part_bytes = (bits + 7) / 8;
  // With 11 bits in `out` the shift is 3: the low five bits of a new byte fill the last byte, and
  // its top three start the next one. The unused high bits of `part` must be zero as well, or they
  // would be mixed into the part appended after it.
  const unsigned shift = out_bits % 8;
  if (shift == 0) {
    out.insert(out.end(), part, part + part_bytes);
  } else {
    for (std::size_t k = 0; k < part_bytes; ++k) {
      out.back() |= static_cast<unsigned char>(part[k] << shift);
      out.push_back(static_cast<unsigned char>(part[k] >> (8 - shift)));
    }
  }
  out_bits += bits;
  // The loop may push one byte too many. 11 bits plus 4 make 15, which fit the two bytes already
  // there, so the third is cut off again.
  out.resize((out_bits + 7) / 8);
}

// The master blocks compressed side by side, each with the bytes before it as its window, then
// joined bit by bit and framed the way the encoder's own container writers frame them.
Bytes zopfli_parallel(const ZopfliOptions& options, std::string_view data, DeflateFraming framing, unsigned threads) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t blocks = (data.size() + ZOPFLI_MASTER_BLOCK_SIZE - 1) / ZOPFLI_MASTER_BLOCK_SIZE;
  struct Part {
    Bytes bytes;
    std::size_t bits = 0;
  };
  std::vector<Part> parts(blocks);
  // Each task writes only its own entry of the presized `parts`, so no lock is needed.
  parallel_for(blocks, [&](std::size_t b) {
    const std::size_t start = b * ZOPFLI_MASTER_BLOCK_SIZE;
    const std::size_t end = std::min(data.size(), start + ZOPFLI_MASTER_BLOCK_SIZE);
    unsigned char bp = 0, *out = nullptr;
    std::size_t size = 0;
    // The encoder gets the whole input with a start and an end, so matches can reach back before
    // the block. Only the last block is marked final; an earlier final mark would end the stream
    // there.
    ZopfliDeflatePart(&options, 2, b + 1 == blocks, in, start, end, &bp, &out, &size);
    parts[b].bytes.assign(out, out + size);
    // `bp` is the number of bits used in the last byte, or 0 when that byte is full. With size 10
    // and bp 3 the part has 80 - 5 = 75 bits.
    parts[b].bits = size * 8 - (bp == 0 ? 0 : 8 - bp);
    std::free(out);
  }, threads);
  Bytes result;
  if (framing == DeflateFraming::Zlib) {
    result = {0x78, 0xDA};
  } else {
    result = {31, 139, 8, 0, 0, 0, 0, 0, 2, 3};
  }
  // Both headers are whole bytes, so the first part starts on a byte boundary.
  std::size_t bits = result.size() * 8;
  for (const Part& p : parts) append_bit_stream(result, bits, p.bytes.data(), p.bits);
  if (framing == DeflateFraming::Zlib) {
    // The joined stream has been rounded up to a whole byte, so the trailer can simply be pushed.
    // Checksums cover the uncompressed data; zlib stores its Adler-32 big-endian.
    append_be32(result, libdeflate_adler32(1, data.data(), data.size()));
  } else {
    // gzip stores the CRC-32 and then the input length, both little-endian, the length modulo
    // 2^32.
    const std::uint32_t crc = libdeflate_crc32(0, data.data(), data.size());
    const auto size = static_cast<std::uint32_t>(data.size());
    for (std::uint32_t v : {crc, size})
      for (int s = 0; s < 32; s += 8) result.push_back(static_cast<std::uint8_t>(v >> s));
  }
  return result;
}

}  // namespace

std::expected<Bytes, std::string> zopfli_compress(std::string_view data, int iterations, DeflateFraming framing,
                                                  unsigned threads) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  options.blocksplitting = 1;
  options.blocksplittingmax = 15;
  // An input of one master block or less, empty input included, has nothing to share out and goes
  // to the library's own writer.
  if (threads > 1 && data.size() > ZOPFLI_MASTER_BLOCK_SIZE) return zopfli_parallel(options, data, framing, threads);
  unsigned char* out = nullptr;
  size_t out_size = 0;
  ZopfliCompress(&options, framing == DeflateFraming::Gzip ? ZOPFLI_FORMAT_GZIP : ZOPFLI_FORMAT_ZLIB,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size(), &out, &out_size);
  if (!out) return std::unexpected(std::string("compression failed"));
  Bytes result(out, out + out_size);
  std::free(out);
  return result;
}

std::expected<Bytes, std::string> zlib_inflate(std::string_view data, std::size_t limit) {
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!d) return std::unexpected(std::string("cannot create the decoder"));
  // Start small: most streams (colour profiles) are a few kilobytes.
  Bytes out(std::min<std::size_t>(limit, std::max<std::size_t>(data.size() * 4, 4096)));
  while (true) {
    size_t n = 0;
    auto r = libdeflate_zlib_decompress(d.get(), data.data(), data.size(), out.data(), out.size(), &n);
    if (r == LIBDEFLATE_SUCCESS) {
      out.resize(n);
      return out;
    }
    // Lack of space is the one error worth a retry, and only below the limit. Each retry decodes
    // from the start into a larger buffer: a short input with a limit of 10,000 tries 4096 bytes
    // and then 10,000.
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || out.size() >= limit)
      return std::unexpected(std::string(r == LIBDEFLATE_INSUFFICIENT_SPACE ? "stream too long" : "invalid stream"));
    out.resize(std::min(limit, out.size() * 4));
  }
}

}  // namespace engine
