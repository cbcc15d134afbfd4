/*
 * Picks the compressible files of the output folder, compresses them in parallel and reports the
 * results afterwards. Each worker fills only the Outcome slot of its own file, so the slots need
 * no lock. The reporting loop starts once parallel_for has joined its threads, and it reads the
 * slots in walk order.
 */
#include "src/optimise/precompress.h"

#include <fmt/format.h>

#include <array>

#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/optimise/codecs.h"
#include "src/optimise/output_files.h"
#include "src/optimise/parallel.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 14> compressible_extensions = {
    "html", "htm", "css", "js", "mjs", "json", "webmanifest", "svg", "xml", "txt", "wasm", "ico", "map", "md"};
constexpr std::size_t kMinSize = 512;

// The table holds lower-case extensions without the dot, the form lowercase_extension returns.
bool compressible(const fs::path& path) {
  const std::string ext = lowercase_extension(path);
  for (auto e : compressible_extensions)
    if (e == ext) return true;
  return false;
}

}  // namespace

// The exhaustive encoder's time grows with size and iterations, so 4,000,000 bytes still get 15
// rounds and one byte more gets 3.
int gzip_iterations(std::size_t size) { return size <= 4'000'000 ? 15 : 3; }

void precompress_dir(const fs::path& out_dir, bool brotli, bool gzip) {
  // The list is taken whole first, so the copies written below are never compressed again.
  std::vector<fs::path> files;
  walk_files_sorted(out_dir, files);
  // "br" and "gz" are not in the table, so copies left by an earlier run are dropped here too.
  std::erase_if(files, [](const fs::path& p) { return !compressible(p); });
  static constexpr std::array<std::string_view, 2> kVariants = {"br", "gz"};
  struct Outcome {
    bool done = false;
    std::size_t size = 0, smallest = 0;
    std::array<bool, 2> write_failed{};
  };
  std::vector<Outcome> outcomes(files.size());
  // With 8 cores, 2 files get 4 threads each, while 8 or more files get one each.
  const unsigned threads = threads_per_job(files.size());
  parallel_for(files.size(), [&](std::size_t i) {
    auto bytes = read_file_bytes(files[i]);
    if (!bytes || bytes->size() < kMinSize) return;
    Outcome& o = outcomes[i];
    o.done = true;
    // A copy is as private as its original: a 0600 file must not gain world-readable copies.
    const unsigned mode = permission_bits(files[i]);
    o.size = o.smallest = bytes->size();
    for (std::size_t v = 0; v < kVariants.size(); ++v) {
      // Starts as an error, so a variant that is switched off takes the same way out below as a
      // failed encode.
      std::expected<Bytes, std::string> data = std::unexpected(std::string());
      if (v == 0 && brotli) data = brotli_compress(*bytes, 11, 24, BrotliMode::Generic);
      if (v == 1 && gzip) data = zopfli_compress(*bytes, gzip_iterations(bytes->size()), DeflateFraming::Gzip, threads);
      // A copy of equal size is dropped too, as it would save nothing.
      if (!data || data->size() >= bytes->size()) continue;
      o.smallest = std::min(o.smallest, data->size());
      fs::path target = files[i];
      target += fmt::format(".{}", kVariants[v]);
      o.write_failed[v] = !write_file_atomic(target, as_text(*data), mode);
    }
  });
  std::size_t count = 0;
  std::uint64_t before = 0, after = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Outcome& o = outcomes[i];
    // Not set for files that could not be read or are smaller than kMinSize; these stay out of the
    // totals.
    if (!o.done) continue;
    const std::string rel = relative_output_path(out_dir, files[i]);
    for (std::size_t v = 0; v < kVariants.size(); ++v)
      if (o.write_failed[v]) log_warn("Build", fmt::format("precompress: cannot write {}.{}", rel, kVariants[v]));
    log_debug("Build", fmt::format("precompress: {} {} -> {}", rel, format_kb(o.size), format_kb(o.smallest)));
    ++count;
    before += o.size;
    after += o.smallest;
  }
  if (count != 0)
    log_info("Build", fmt::format("precompress: {} file(s) with .br/.gz variants, {} -> {} (smallest variant)", count,
                                  format_kb(before), format_kb(after)));
}

}  // namespace engine
