// Replacing PNG images of the output by lossless WebP or AVIF files when that is clearly smaller
// and every reference to them can be rewritten safely.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/optimise/compress.h"
#include "src/optimise/images_png.h"
#include "src/optimise/output_files.h"

namespace engine {

// The simple lossless WebP file around a VP8L bitstream.
std::vector<std::uint8_t> webp_container(std::string_view vp8l);

std::expected<std::vector<std::uint8_t>, std::string> encode_webp_lossless(const DecodedImage& image);
// Quality 1..100 (alpha at least 90), speed 8 - 2 x effort, on up to `threads` threads.
std::expected<std::vector<std::uint8_t>, std::string> encode_avif(const DecodedImage& image, int quality,
                                                                 ImageEffort effort, unsigned threads);

// Why a referenced PNG must stay a PNG, or empty when the reference can be rewritten.
std::string reference_block_reason(std::string_view text, std::string_view holder_ext, std::size_t pos);

// Whether a converted file is small enough to replace the PNG: below 95 % of its size for WebP,
// below 80 % for AVIF.
bool conversion_pays(std::uint64_t new_size, std::uint64_t png_size, ImageFormat format);

// False when some iCCP chunk carries a profile that is not sRGB.
bool png_profile_is_srgb(const std::vector<PngChunk>& chunks);

void convert_images(const std::filesystem::path& out_dir, const std::vector<std::filesystem::path>& all_files,
                    const std::vector<PngCandidate>& candidates, const CompressionSettings& settings);

}  // namespace engine
