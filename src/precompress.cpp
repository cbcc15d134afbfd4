/*
 * Writes .br and .gz copies next to the text-like files of an output folder. The file list comes
 * from walk_files_sorted; each file that qualifies is read once, compressed in the requested
 * formats, and a copy is stored when it is smaller than the original. Files that can't be read are
 * passed over, and a copy that can't be written gives a warning while the loop goes on.
 */
#include "src/precompress.h"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "src/codecs.h"
#include "src/fsutil.h"
#include "src/log.h"
#include "src/output_files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Lower case and without the dot, the form lowercase_extension returns.
constexpr std::array<std::string_view, 14> compressible_extensions = {
    "html", "htm", "css", "js", "mjs", "json", "webmanifest", "svg", "xml", "txt", "wasm", "ico", "map", "md"};
// In bytes; a file of exactly 512 is still compressed.
constexpr std::size_t kMinSize = 512;

bool compressible(const fs::path& path) {
  const std::string ext = lowercase_extension(path);
  for (auto e : compressible_extensions)
    if (e == ext) return true;
  return false;
}

}  // namespace

// More iterations give smaller output but take longer, so files above 4,000,000 bytes get 3
// instead of 15.
int gzip_iterations(std::size_t size) { return size <= 4'000'000 ? 15 : 3; }

void precompress_dir(const fs::path& out_dir, bool brotli, bool gzip) {
  // The list is taken whole first, so the copies written below are never compressed again.
  std::vector<fs::path> files;
  walk_files_sorted(out_dir, files);
  std::size_t count = 0;
  std::uint64_t before = 0, after = 0;
  for (const auto& path : files) {
    if (!compressible(path)) continue;
    auto bytes = read_file_bytes(path);
    if (!bytes || bytes->size() < kMinSize) continue;
    const std::string rel = relative_output_path(out_dir, path);
    // `data` stays empty when the format is switched off or its encoder fails.
    struct Variant {
      std::string_view ext;
      std::optional<Bytes> data;
    };
    std::array<Variant, 2> variants{Variant{"br", std::nullopt}, Variant{"gz", std::nullopt}};
    if (brotli)
      if (auto r = brotli_compress(*bytes, 11, 24, BrotliMode::Generic)) variants[0].data = std::move(*r);
    if (gzip)
      if (auto r = zopfli_compress(*bytes, gzip_iterations(bytes->size()), DeflateFraming::Gzip))
        variants[1].data = std::move(*r);
    std::size_t smallest = bytes->size();
    for (const auto& v : variants) {
      // A copy that saves nothing is not stored. For a 600-byte file with a 590-byte br and a
      // 610-byte gz result, just the .br is written and `smallest` is 590.
      if (!v.data || v.data->size() >= bytes->size()) continue;
      smallest = std::min(smallest, v.data->size());
      fs::path target = path;
      // Appends to the full name, so app.js becomes app.js.br and its own extension is kept.
      target += fmt::format(".{}", v.ext);
      if (!write_file_atomic(target, as_text(*v.data))) log_warn("Build", fmt::format("precompress: cannot write {}.{}", rel, v.ext));
    }
    log_debug("Build", fmt::format("precompress: {} {} -> {}", rel, format_kb(bytes->size()), format_kb(smallest)));
    ++count;
    before += bytes->size();
    after += smallest;
  }
  if (count != 0)
    log_info("Build", fmt::format("precompress: {} file(s) with .br/.gz variants, {} -> {} (smallest variant)", count,
                                  format_kb(before), format_kb(after)));
}

}  // namespace engine
