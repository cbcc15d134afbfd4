/*
 * Replaces PNGs in the output folder by WebP or AVIF when that saves enough and the references
 * found can be rewritten. Encoding runs in parallel into one slot per candidate; a serial loop
 * then checks size and references in candidate order and swaps the files. The reference checks
 * work on texts read once at the start, so the rewriting of references has to wait until the loop
 * is over. PNGs that fail a check stay where they are.
 */
#include "src/optimise/images_convert.h"

#include <avif/avif.h>
#include <fmt/format.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <thread>

#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/core/text.h"
#include "src/optimise/codecs.h"
#include "src/optimise/parallel.h"
#include "src/optimise/references.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// RIFF sizes are little-endian, unlike the big-endian fields that codecs.h handles.
void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
// Does no bounds check: the caller must know that four bytes exist from `at` on.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// Looks at the fourth byte of each pixel. A single alpha of 254 is enough to keep the alpha
// channel, and an image without pixels counts as opaque.
bool all_opaque(const DecodedImage& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) return false;
  return true;
}

// Drops the alpha byte, so two pixels shrink from 8 bytes to 6. Both encoders call it after
// all_opaque has shown that nothing is lost.
std::vector<std::uint8_t> rgb_from_rgba(const DecodedImage& image) {
  std::vector<std::uint8_t> rgb(image.rgba.size() / 4 * 3);
  for (std::size_t i = 0, j = 0; i < image.rgba.size(); i += 4, j += 3) std::copy_n(&image.rgba[i], 3, &rgb[j]);
  return rgb;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// The quantizer libavif derives from a 0..100 quality.
int quality_to_quantizer(int quality) { return ((100 - quality) * 63 + 50) / 100; }

// Reads the texts that might mention an image. The list includes kinds that are not rewritten,
// such as xml and txt, because a mention there must be found for it to block the conversion.
// Unreadable files are left out.
std::vector<ScannedText> collect_text_files(const fs::path& out_dir, const std::vector<fs::path>& all) {
  static constexpr std::array<std::string_view, 12> scanned_extensions = {
      "html", "htm", "css", "js", "mjs", "json", "webmanifest", "xml", "txt", "svg", "md", "rss"};
  std::vector<ScannedText> out;
  for (const auto& path : all) {
    std::string ext = lowercase_extension(path);
    if (std::find(scanned_extensions.begin(), scanned_extensions.end(), ext) == scanned_extensions.end()) continue;
    auto text = read_text_file(path);
    if (!text) continue;
    out.push_back({relative_output_path(out_dir, path), std::move(ext), std::move(*text)});
  }
  return out;
}

}  // namespace

// Wraps a bare VP8L bitstream in the smallest WebP file: 12 bytes of RIFF header, 8 of chunk
// header, the payload and perhaps one padding byte.
std::vector<std::uint8_t> webp_container(std::string_view vp8l) {
  const std::uint32_t n = static_cast<std::uint32_t>(vp8l.size());
  std::vector<std::uint8_t> out;
  out.reserve(n + 21);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts what follows its own field: 12 bytes of tags and chunk size, the payload
  // and its padding. A payload of 5 bytes gives 5 + 1 + 12 = 18, in a file of 26 bytes.
  put_le32(out, n + (n & 1) + 12);
  out.insert(out.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  // The chunk size leaves out the padding byte that the RIFF size includes.
  put_le32(out, n);
  out.insert(out.end(), vp8l.begin(), vp8l.end());
  if (n & 1) out.push_back(0);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_webp_lossless(const DecodedImage& image) {
  if (image.width < 1 || image.width > 16384 || image.height < 1 || image.height > 16384)
    return std::unexpected(std::string("image size outside WebP limits"));
  WebPConfig config;
  if (!WebPConfigInit(&config)) return std::unexpected(std::string("encoder version mismatch"));
  config.lossless = 1;
  config.quality = 70;
  // Keep the colour under fully transparent pixels too, so every decoded pixel is the original.
  config.exact = 1;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return std::unexpected(std::string("encoder version mismatch"));
  // Without this the import would convert the pixels to YUV and lose colour before the lossless
  // encoder sees them.
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // Frees the picture and the writer's memory on each return below. It is declared after both are
  // initialised, so it does not touch unset fields.
  struct Cleanup {
    WebPPicture* p;
    WebPMemoryWriter* w;
    ~Cleanup() {
      WebPPictureFree(p);
      WebPMemoryWriterClear(w);
    }
  } cleanup{&picture, &writer};
  const int stride = static_cast<int>(image.width) * 4;
  int imported;
  if (all_opaque(image)) {
    // The buffer may end with this block because the import copies the pixels into the picture.
    const std::vector<std::uint8_t> rgb = rgb_from_rgba(image);
    imported = WebPPictureImportRGB(&picture, rgb.data(), static_cast<int>(image.width) * 3);
  } else {
    imported = WebPPictureImportRGBA(&picture, image.rgba.data(), stride);
  }
  if (!imported) return std::unexpected(std::string("cannot import the pixels"));
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) return std::unexpected(fmt::format("WebP encoder error {}", int(picture.error_code)));
  // The encoder writes a whole file; keep only its VP8L bitstream and write the container ourselves.
  std::string_view file(reinterpret_cast<const char*>(writer.mem), writer.size);
  // In the expected layout the chunk name is at offset 12, its size at 16 and the bitstream from
  // 20 on. The length test comes first, so the reads that follow stay inside the file.
  if (file.size() < 20 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WEBP" || file.substr(12, 4) != "VP8L")
    return std::unexpected(std::string("unexpected encoder output"));
  const std::uint32_t n = le32(file, 16);
  // The file has at least 20 bytes here, so the subtraction cannot wrap around.
  if (n > file.size() - 20) return std::unexpected(std::string("unexpected encoder output"));
  // The bitstream is copied into a new vector before the cleanup frees the memory that `file`
  // points into.
  return webp_container(file.substr(20, n));
}

std::expected<std::vector<std::uint8_t>, std::string> encode_avif(const DecodedImage& image, int quality,
                                                                 ImageEffort effort, unsigned threads) {
  // 4:4:4 keeps the colour planes at full resolution.
  std::unique_ptr<avifImage, decltype(&avifImageDestroy)> img(
      avifImageCreate(image.width, image.height, 8, AVIF_PIXEL_FORMAT_YUV444), &avifImageDestroy);
  if (!img) return std::unexpected(std::string("cannot create the image"));
  // Only PNGs without a profile or with an sRGB one get here.
  img->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  img->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  // The conversion to YUV below uses the matrix and the range, so both must be set before it.
  img->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  img->yuvRange = AVIF_RANGE_FULL;
  const bool opaque = all_opaque(image);
  // Declared outside the branch because `rgb_image` points into it until the conversion has run.
  std::vector<std::uint8_t> rgb;
  avifRGBImage rgb_image;
  // Takes size and depth from the image, which therefore has to exist first. The pixel pointer is
  // then aimed at our own buffers, so there are no library-allocated pixels to free.
  avifRGBImageSetDefaults(&rgb_image, img.get());
  if (opaque) {
    rgb = rgb_from_rgba(image);
    rgb_image.format = AVIF_RGB_FORMAT_RGB;
    rgb_image.pixels = rgb.data();
    rgb_image.rowBytes = image.width * 3;
  } else {
    rgb_image.format = AVIF_RGB_FORMAT_RGBA;
    // The field is not const, but the conversion to YUV only reads from it.
    rgb_image.pixels = const_cast<std::uint8_t*>(image.rgba.data());
    rgb_image.rowBytes = image.width * 4;
  }
  if (avifImageRGBToYUV(img.get(), &rgb_image) != AVIF_RESULT_OK) return std::unexpected(std::string("colour conversion failed"));
  std::unique_ptr<avifEncoder, decltype(&avifEncoderDestroy)> enc(avifEncoderCreate(), &avifEncoderDestroy);
  if (!enc) return std::unexpected(std::string("cannot create the encoder"));
  enc->maxThreads = static_cast<int>(std::max(1u, threads));
  // Relies on the order of the enum: low effort gives speed 8, medium 6 and high 4, where a
  // smaller number means slower and more thorough encoding.
  enc->speed = 8 - 2 * static_cast<int>(effort);
  // Equal minimum and maximum pin the quantizer. Quality 85 gives (15 * 63 + 50) / 100 = 9 and
  // quality 100 gives 0, the finest.
  enc->minQuantizer = enc->maxQuantizer = quality_to_quantizer(quality);
  // Alpha is encoded at quality 90 or better: with quality 85 its quantizer is 6 while the colours
  // use 9.
  enc->minQuantizerAlpha = enc->maxQuantizerAlpha = quality_to_quantizer(std::max(quality, 90));
  // The library allocates this buffer, so it is freed on the error path and, after copying, on the
  // success path.
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult r = avifEncoderWrite(enc.get(), img.get(), &output);
  if (r != AVIF_RESULT_OK) {
    avifRWDataFree(&output);
    return std::unexpected(std::string(avifResultToString(r)));
  }
  std::vector<std::uint8_t> out(output.data, output.data + output.size);
  avifRWDataFree(&output);
  return out;
}

// The new file must be smaller than 80 percent of the PNG for AVIF and 95 percent for WebP. For a
// PNG of 1000 bytes an AVIF of 799 passes and one of 800 does not. Integer arithmetic keeps the
// border exact.
bool conversion_pays(std::uint64_t new_size, std::uint64_t png_size, ImageFormat format) {
  const std::uint64_t factor = format == ImageFormat::Avif ? 80 : 95;
  return new_size * 100 < factor * png_size;
}

// True when no chunk holds a foreign colour profile, which includes files without any iCCP chunk.
// A profile that cannot be read counts as foreign, so the image stays PNG.
bool png_profile_is_srgb(const std::vector<PngChunk>& chunks) {
  for (const auto& c : chunks) {
    if (c.type != "iCCP") continue;
    const std::string_view data = c.data();
    const auto zero = data.find('\0');
    if (zero == std::string_view::npos) return false;
    // A profile name containing sRGB is enough, and the profile is not inflated.
    if (contains(data.substr(0, zero), "sRGB")) continue;
    if (zero + 2 > data.size()) return false;
    // One byte for the compression method stands between the zero that ends the name and the zlib
    // stream. A profile above 1 MiB fails to inflate and is rejected.
    auto profile = zlib_inflate(data.substr(zero + 2), std::size_t(1) << 20);
    if (!profile || !contains(as_text(*profile), "sRGB")) return false;
  }
  return true;
}

namespace {

// Counts the characters and lookups spent on reference contexts in this thread. It is not reset
// here, so a measurement has to take the difference of two readings.
thread_local std::size_t context_steps = 0;

// Positions come out in ascending order, which the binary searches in last_below and first_from
// depend on.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view needle) {
  std::vector<std::size_t> out;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) out.push_back(at);
  return out;
}

// The last entry of a sorted list that is below `limit`, if any.
std::optional<std::size_t> last_below(const std::vector<std::size_t>& sorted, std::size_t limit) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), limit);
  if (it == sorted.begin()) return std::nullopt;
  return *std::prev(it);
}

// The first entry at or after `from`, or `none`.
std::size_t first_from(const std::vector<std::size_t>& sorted, std::size_t from, std::size_t none) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
  return it == sorted.end() ? none : *it;
}

// Only `a` is folded, so `lower` must already be in lower case.
bool ascii_iequal(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  return true;
}

}  // namespace

// Indexes an HTML page once, so that judging a position later takes binary searches instead of new
// scans. Other files need no index, because reason consults the lists for HTML alone.
ReferenceContext::ReferenceContext(std::string_view text, std::string_view ext) : text_(text), ext_(ext) {
  if (ext_ != "html" && ext_ != "htm") return;
  context_steps += text.size();
  script_opens_ = occurrences(text, "<script");
  script_closes_ = occurrences(text, "</script");
  // Lowering ASCII letters keeps the length, so positions found in the copy also hold in the
  // original text.
  const std::string lower = ascii_lower(text);
  rels_ = occurrences(lower, "rel=");
  ld_json_ = occurrences(lower, "ld+json");
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') lts_.push_back(i);
    else if (text[i] == '>') gts_.push_back(i);
  }
}

// Tells why the reference at `pos` rules out a conversion; an empty string means it can be
// rewritten. The file kind and absolute URLs are settled before the page structure is looked at.
std::string ReferenceContext::reason(std::size_t pos, bool absolute) {
  static constexpr std::array<std::string_view, 5> kBlocking = {"webmanifest", "xml", "txt", "rss", "md"};
  ++context_steps;
  if (std::find(kBlocking.begin(), kBlocking.end(), ext_) != kBlocking.end())
    return "referenced from a manifest, sitemap, feed or text file";
  if (absolute) return "referenced by an absolute URL";
  if (ext_ == "html" || ext_ == "htm") {
    // Inside a script element: the last "<script" before the position is not followed by a "</script"
    // before it. Its opening tag runs to the next ">" or the end.
    const auto open = pos >= 7 ? last_below(script_opens_, pos - 6) : std::nullopt;
    if (open) {
      // The tag must end by `pos`. "</script" has eight characters, so for pos 20 it may start at
      // 12 at the latest, which is below pos - 7 = 13. The search for "<script" above uses 6 for
      // its seven characters. The guards keep the subtraction from wrapping.
      const auto close = pos >= 8 ? last_below(script_closes_, pos - 7) : std::nullopt;
      if (!close || *close < *open) {
        const std::size_t end = first_from(gts_, *open, text_.size());
        // All seven characters of "ld+json" must lie before the end of the opening tag. If the
        // text is missing, the position is the text size and the test fails.
        if (first_from(ld_json_, *open, text_.size()) + 7 <= end) return "referenced from JSON-LD";
      }
    }
    // Inside a tag: no ">" between the last "<" before the position and the position.
    const auto lt = last_below(lts_, pos);
    const auto gt = last_below(gts_, pos);
    if (lt && (!gt || *gt < *lt)) {
      // The name is the run of letters and digits after "<"; five of them already name neither tag.
      std::size_t k = *lt + 1;
      while (k < text_.size() && k < *lt + 6 && std::isalnum(static_cast<unsigned char>(text_[k]))) ++k;
      // Cutting after five characters still tells longer names apart: "metadata" becomes "metad",
      // which is not "meta".
      const std::string_view name = text_.substr(*lt + 1, k - *lt - 1);
      if (ascii_iequal(name, "meta")) return "referenced from a <meta> tag (Open Graph, Twitter...)";
      if (ascii_iequal(name, "link") && icon_link(*lt))
        return "referenced from an icon or manifest <link>";
    }
  }
  if (!is_rewritable_extension(ext_)) return "referenced from a file that is not rewritten";
  return {};
}

// Whether the quoted rel value of the tag at `lt` names an icon or a manifest. Tags without a ">"
// share their rel value, which is examined once.
bool ReferenceContext::icon_link(std::size_t lt) {
  const std::size_t end = first_from(gts_, lt, text_.size());
  const std::size_t rel = first_from(rels_, lt, text_.size());
  // Also covers a missing "rel=", whose position is then the text size, and one that belongs to a
  // later tag.
  if (rel + 4 >= end) return false;
  const char quote = text_[rel + 4];
  if (quote != '"' && quote != '\'') return false;
  // Without the remembered answer, a page with many unclosed link tags would scan the same value
  // again for each reference.
  if (rel == icon_rel_) return icon_rel_answer_;
  std::size_t close = rel + 5;
  while (close < end && text_[close] != quote) ++close;
  context_steps += close - rel;
  const std::string value = ascii_lower(text_.substr(rel + 5, close - rel - 5));
  icon_rel_ = rel;
  icon_rel_answer_ = false;
  for (std::string_view word : {"icon", "apple-touch", "manifest", "image_src", "mask-icon"})
    if (contains(value, word)) icon_rel_answer_ = true;
  return icon_rel_answer_;
}

// Looks for references to one PNG in the texts and stops at the first that blocks the conversion.
// A conversion needs `referenced` true and `reason` empty; with no reference at all both keep
// their initial values.
ReferenceVerdict analyse_png_references(const std::vector<ScannedText>& texts, std::string_view rel) {
  ReferenceVerdict verdict;
  // Renaming the file to itself yields the spellings to search for; the new names are ignored.
  const Rename probe{std::string(rel), std::string(rel)};
  for (const auto& t : texts) {
    // Built at the first real reference in a text, so pages that do not mention the image are not
    // indexed.
    std::optional<ReferenceContext> context;
    for (const auto& [old_name, unused] : reference_pairs(probe)) {
      ReferenceMatcher matcher(t.text, old_name, t.rel, rel);
      for (std::size_t pos : find_reference_positions(t.text, old_name)) {
        const bool absolute = matcher.absolute(pos);
        // An occurrence that is neither absolute nor resolves to this file is no reference to it
        // and has no say in the verdict.
        if (!absolute && !matcher.names_target(pos)) continue;
        verdict.referenced = true;
        if (!context) context.emplace(t.text, t.ext);
        verdict.reason = context->reason(pos, absolute);
        if (!verdict.reason.empty()) return verdict;
      }
    }
  }
  return verdict;
}

namespace detail {
std::size_t reference_context_steps() { return context_steps; }
}  // namespace detail

void convert_images(const fs::path& out_dir, const std::vector<fs::path>& all_files,
                    const std::vector<PngCandidate>& candidates, const CompressionSettings& settings) {
  const ImageSettings& images = settings.images;
  const bool avif = images.format == ImageFormat::Avif;
  const std::string_view ext = avif ? "avif" : "webp";
  const std::string format_name = avif ? fmt::format("AVIF (quality {})", images.quality) : "lossless WebP";
  // Read once: later candidates are judged on the texts as they were before any rewrite.
  const std::vector<ScannedText> texts = collect_text_files(out_dir, all_files);
  // A match in `keep` wins over `convert`, and an empty `convert` list restricts nothing.
  auto excluded = [&](const std::string& rel) {
    return matches_any_glob(images.keep, rel) || (!images.convert.empty() && !matches_any_glob(images.convert, rel));
  };
  // The encoders run on all cores at once; every decision after them is taken in candidate order.
  struct Encoded {
    bool icc_profile = false;
    std::uint64_t png_size = 0;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  std::vector<Encoded> encoded(candidates.size());
  // Counts only the images that will be encoded, so skipped ones take no share when the AVIF
  // threads are divided.
  const std::size_t jobs = std::count_if(candidates.begin(), candidates.end(),
                                         [&](const PngCandidate& c) { return !excluded(c.rel); });
  const unsigned avif_threads = threads_per_job(jobs);
  // The RGBA pixels and the encoder's own copies and state.
  MemoryBudget budget(worker_memory_limit());
  parallel_for(candidates.size(), [&](std::size_t i) {
    if (excluded(candidates[i].rel)) return;
    auto file = read_file_bytes(candidates[i].path);
    if (!file) return;
    // The hold lives until this task returns, so it covers decoding and encoding. An image of 4096
    // by 4096 pixels reserves 384 MiB plus the fixed 64 MiB. The file is read beforehand because
    // the pixel count comes from it.
    MemoryBudget::Hold hold(budget, 24 * png_pixel_count(*file) + (std::uint64_t(64) << 20));
    auto chunks = parse_png_chunks(*file);
    if (!chunks) return;
    // Tasks write only to the slot of their own index, so the results need no lock and keep the
    // candidate order.
    Encoded& e = encoded[i];
    if (!png_profile_is_srgb(*chunks)) {
      e.icc_profile = true;
      return;
    }
    auto decoded = decode_png_rgba(*file, *chunks);
    if (!decoded) return;
    auto result = avif ? encode_avif(*decoded, images.quality, images.effort, avif_threads)
                       : encode_webp_lossless(*decoded);
    if (!result) return;
    e.png_size = file->size();
    e.bytes = std::move(*result);
  });
  std::vector<Rename> renames;
  std::size_t count = 0;
  std::uint64_t before = 0, after = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const PngCandidate& candidate = candidates[i];
    const std::string& rel = candidate.rel;
    if (matches_any_glob(images.keep, rel)) {
      log_debug("Build", fmt::format("images: {} stays PNG (images.keep)", rel));
      continue;
    }
    if (excluded(rel)) continue;
    if (encoded[i].icc_profile) {
      log_debug("Build", fmt::format("images: {} stays PNG (has an ICC profile)", rel));
      continue;
    }
    // Images that could not be read, decoded or encoded left their slot empty and stay PNG without
    // a message.
    if (!encoded[i].bytes) continue;
    const std::uint64_t png_size = encoded[i].png_size;
    const std::vector<std::uint8_t>& bytes = *encoded[i].bytes;
    // The size test needs two numbers only, so it runs before the search through the texts.
    if (!conversion_pays(bytes.size(), png_size, images.format)) {
      log_debug("Build", fmt::format("images: {} stays PNG (.{} {} vs PNG {})", rel, ext, format_kb(bytes.size()),
                                     format_kb(png_size)));
      continue;
    }
    // Every reference must name this file and sit where it can be rewritten.
    const auto [referenced, reason] = analyse_png_references(texts, rel);
    if (!reason.empty()) {
      log_debug("Build", fmt::format("images: {} stays PNG ({})", rel, reason));
      continue;
    }
    if (!referenced) {
      log_debug("Build",
                fmt::format("images: {} stays PNG (no reference found, it may be loaded by a computed name)", rel));
      continue;
    }
    fs::path target = candidate.path;
    target.replace_extension(ext);
    std::error_code ec;
    // Anything at the target, or a status that cannot be read, keeps the PNG.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
      log_debug("Build", fmt::format("images: {} stays PNG ({} already exists)", rel, file_name_text(target)));
      continue;
    }
    // The PNG is removed only once the new file has been written, so a failed write does not cost
    // the image.
    bool ok = static_cast<bool>(write_file_atomic(target, as_text(bytes), permission_bits(candidate.path)));
    if (ok) {
      fs::remove(candidate.path, ec);
      ok = !ec;
    }
    if (!ok) {
      log_warn("Build", fmt::format("images: {}: cannot write the .{}, kept as PNG", rel, ext));
      // Nothing existed at the target before, so this removes at most what was just written, and
      // the references keep pointing at the PNG.
      fs::remove(target, ec);
      continue;
    }
    log_info("Build", fmt::format("images: {} -> .{} {} -> {}", rel, ext, format_kb(png_size),
                                  format_kb(bytes.size())));
    push_rename(renames, rel, relative_output_path(out_dir, target));
    ++count;
    before += png_size;
    after += bytes.size();
  }
  if (count == 0) return;
  log_info("Build", fmt::format("images: {} converted to {}, {} -> {}", count, format_name, format_kb(before),
                                format_kb(after)));
  // Runs after the last verdict, with the renames of converted images only. The MIME rewriter must
  // match the format chosen above.
  rewrite_references(out_dir, all_files, renames, avif ? rewrite_png_mime_avif : rewrite_png_mime_webp);
}

}  // namespace engine
