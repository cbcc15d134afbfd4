// Brotli (.br) and gzip (.gz) copies beside the compressible files of the output folder, each
// written only when smaller than its file; the originals are never changed.
#pragma once

#include <filesystem>

namespace engine {

void precompress_dir(const std::filesystem::path& out_dir, bool brotli, bool gzip);

// Iterations of the exhaustive encoder for a gzip copy of `size` bytes.
int gzip_iterations(std::size_t size);

}  // namespace engine
