// The optimisation pass at the end of every build: reads build.compression, then recompresses
// PNG images (and may convert them to WebP or AVIF), minifies the copied plugins/ folder,
// converts fonts to WOFF2 and writes Brotli and gzip copies. It never fails the build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/config.h"

namespace engine {

void run_compression(const AppConfig&, const std::filesystem::path& out_dir);

enum class ImageFormat { Keep, Webp, Avif };
enum class ImageEffort { Low, Medium, High };

struct ImageSettings {
  std::vector<std::string> keep;     // never converted
  std::vector<std::string> convert;  // when non-empty, only these are converted
  std::vector<std::string> exclude;  // take no part in the image step
  bool enabled = true;
  ImageEffort effort = ImageEffort::Medium;
  ImageFormat format = ImageFormat::Keep;
  std::uint8_t quality = 85;  // AVIF quality, 1 to 100
};

struct CompressionSettings {
  ImageSettings images;
  bool enabled = true;
  bool fonts = true;
  bool plugins = true;
  bool precompress = false;
  bool brotli = true;
  bool gzip = true;
  CompressionMode mode = CompressionMode::Balanced;
};

// The defaults of one mode, before any member of an object form overrides them.
CompressionSettings mode_defaults(CompressionMode mode);

// Reads build.compression (a plain member of the top-level "build" object); every bad value adds
// one warning and leaves the default.
CompressionSettings read_compression_settings(const AppConfig& config, ConfigWarnings& warnings);

}  // namespace engine
