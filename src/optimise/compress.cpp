/*
 * Runs the optimisation steps over the output folder in a fixed order: images, plugins, fonts,
 * then precompressed copies. The order matters because each step works on what the earlier ones
 * left, and the copies must be made from the final bytes. Image and font conversion replace files
 * and afterwards rewrite the references to them. Problems with single fonts are logged as warnings
 * and the loop goes on.
 */
#include "src/optimise/compress.h"

#include <fmt/format.h>

#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/optimise/compress_plugins.h"
#include "src/optimise/images_convert.h"
#include "src/optimise/images_png.h"
#include "src/optimise/output_files.h"
#include "src/optimise/precompress.h"
#include "src/optimise/references.h"
#include "src/optimise/woff2.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

void run_image_step(const CompressionSettings& settings, const fs::path& out_dir) {
  OutputFiles files = collect_output_files(settings, out_dir);
  if (files.pngs.empty()) return;
  if (settings.images.format == ImageFormat::Avif) {
    // AVIF conversion comes before recompression, so its size test compares against the PNG as
    // built, and no effort goes into PNGs that are about to disappear.
    convert_images(out_dir, files.all, files.pngs, settings);
    // The converted PNGs are gone; the rest are still recompressed.
    optimize_pngs(collect_output_files(settings, out_dir).pngs, settings.images.effort);
    return;
  }
  optimize_pngs(files.pngs, settings.images.effort);
  // WebP is made from the already recompressed PNG.
  if (settings.images.format == ImageFormat::Webp) convert_images(out_dir, files.all, files.pngs, settings);
}

void run_font_step(const fs::path& out_dir) {
  std::vector<fs::path> files;
  walk_files_sorted(out_dir, files);
  std::vector<Rename> renames;
  std::size_t count = 0;
  std::uint64_t before = 0, after = 0;
  for (const auto& path : files) {
    const std::string ext = lowercase_extension(path);
    if (ext != "ttf" && ext != "otf") continue;
    const std::string rel = relative_output_path(out_dir, path);
    auto bytes = read_file_bytes(path);
    if (!bytes) {
      log_warn("Build", fmt::format("fonts: {}: {}", rel, bytes.error().message()));
      continue;
    }
    auto woff2 = ttf_to_woff2(*bytes);
    if (!woff2) {
      log_warn("Build", fmt::format("fonts: {}: {}, kept as is", rel, woff2.error()));
      continue;
    }
    // An equal size counts as no gain, so the font keeps its name and its references stay
    // untouched.
    if (woff2->size() >= bytes->size()) {
      log_debug("Build", fmt::format("fonts: {} does not shrink, kept as is", rel));
      continue;
    }
    fs::path target = path;
    target.replace_extension("woff2");
    std::error_code ec;
    // The new file is written before the old one is removed, so a failed write leaves the font in
    // place.
    bool ok = static_cast<bool>(
        write_file_atomic(target, std::string_view(reinterpret_cast<const char*>(woff2->data()), woff2->size()),
                          permission_bits(path)));
    // remove returns false without an error when the file was already gone, so both the result and
    // the error code are tested.
    if (ok) ok = fs::remove(path, ec) && !ec;
    if (!ok) {
      log_warn("Build", fmt::format("fonts: {}: cannot write the .woff2, kept as is", rel));
      fs::remove(target, ec);
      continue;
    }
    push_rename(renames, rel, relative_output_path(out_dir, target));
    ++count;
    before += bytes->size();
    after += woff2->size();
    log_info("Build", fmt::format("fonts: {} {} -> {} (woff2)", rel, format_kb(bytes->size()), format_kb(woff2->size())));
  }
  if (count == 0) return;
  log_info("Build", fmt::format("fonts: {} converted, {} -> {}", count, format_kb(before), format_kb(after)));
  // One pass covers the renames of the whole loop. The file list dates from before the conversion
  // and still names the removed fonts.
  rewrite_references(out_dir, files, renames, rewrite_font_formats);
}

}  // namespace

void run_compression(const AppConfig& config, const fs::path& out_dir) {
  ConfigWarnings warnings;
  const CompressionSettings settings = read_compression_settings(config, warnings);
  for (auto& w : warnings) log_warn("Build", std::move(w));
  if (!settings.enabled) {
    log_info_text("Build", "compression: off (build.compression)");
    return;
  }
  log_info("Build", fmt::format("compression: {} mode", compression_mode_name(settings.mode)));
  if (settings.images.enabled) run_image_step(settings, out_dir);
  std::error_code ec;
  // An absent "minify" setting lets this step run; only an explicit false blocks it.
  if (settings.plugins && config_get_bool(config, "minify") != std::optional<bool>(false) &&
      fs::is_directory(out_dir / "plugins", ec))
    minify_plugins_dir(out_dir / "plugins", default_plugin_minifiers());
  if (settings.fonts) run_font_step(out_dir);
  // Copies made any earlier would hold text from before the references were rewritten.
  if (settings.precompress) precompress_dir(out_dir, settings.brotli, settings.gzip);
}

}  // namespace engine
