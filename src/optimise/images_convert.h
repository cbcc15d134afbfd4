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

// A text file of the output that is searched for references.
struct ScannedText {
  std::string rel;   // output-relative path
  std::string ext;   // lower-case extension
  std::string text;
};

// Where the references of one text sit (inside a script, a JSON-LD block, a tag...). The markers
// are listed once, in one pass over the text, so that each position costs a few binary searches
// rather than a search back over the text before it.
class ReferenceContext {
 public:
  ReferenceContext(std::string_view text, std::string_view holder_ext);
  // Why the reference at `pos` keeps its PNG, or empty when it can be rewritten; `absolute` tells
  // whether its URL token is absolute (ReferenceMatcher::absolute).
  std::string reason(std::size_t pos, bool absolute);

 private:
  bool icon_link(std::size_t lt);

  std::string_view text_;
  std::string ext_;
  std::vector<std::size_t> script_opens_, script_closes_, lts_, gts_, rels_, ld_json_;
  std::size_t icon_rel_ = std::string_view::npos;
  bool icon_rel_answer_ = false;
};

struct ReferenceVerdict {
  bool referenced = false;  // some text names the file
  std::string reason;       // why it must stay a PNG, empty when every reference can be rewritten
};

// The reference analysis of the PNG at `rel` over the text files, in order; it ends at the first
// reference that keeps the PNG.
ReferenceVerdict analyse_png_references(const std::vector<ScannedText>& texts, std::string_view rel);

namespace detail {
// Characters and positions examined by the reference contexts of this thread so far.
std::size_t reference_context_steps();
}  // namespace detail

// Whether a converted file is small enough to replace the PNG: below 95 % of its size for WebP,
// below 80 % for AVIF.
bool conversion_pays(std::uint64_t new_size, std::uint64_t png_size, ImageFormat format);

// False when some iCCP chunk carries a profile that is not sRGB.
bool png_profile_is_srgb(const std::vector<PngChunk>& chunks);

void convert_images(const std::filesystem::path& out_dir, const std::vector<std::filesystem::path>& all_files,
                    const std::vector<PngCandidate>& candidates, const CompressionSettings& settings);

}  // namespace engine
