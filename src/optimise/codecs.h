// Thin wrappers over the compressors the optimisation pass uses: Brotli, the plain Deflate encoder
// (zlib framing) and the exhaustive iterated Deflate encoder (zlib or gzip framing).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

enum class BrotliMode { Generic, Font };
// One Brotli stream at the given quality and window (log2), with the input length as size hint.
std::expected<Bytes, std::string> brotli_compress(std::string_view data, int quality, int window, BrotliMode mode);

// zlib stream from the plain encoder at `level` (1 to 12).
std::expected<Bytes, std::string> zlib_compress(std::string_view data, int level);

enum class DeflateFraming { Zlib, Gzip };
// The exhaustive encoder: `iterations` rounds, block splitting with at most 15 splits. The
// encoder works on 1,000,000-byte master blocks one after the other; with `threads` above 1 they
// are compressed side by side and joined, which gives the same bytes.
std::expected<Bytes, std::string> zopfli_compress(std::string_view data, int iterations, DeflateFraming framing,
                                                  unsigned threads = 1);

// Inflates a whole zlib stream of at most `limit` bytes; a longer or invalid stream is an error.
std::expected<Bytes, std::string> zlib_inflate(std::string_view data, std::size_t limit);

// Big-endian 32-bit fields of the binary formats (PNG, sfnt, WOFF2).
inline std::uint32_t read_be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
inline void append_be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline std::string_view as_text(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace engine
