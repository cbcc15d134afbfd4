// PNG chunk parsing, decoding, the colour-profile test and recompression on arbitrary files: no
// crash, and a recompressed image always parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/optimise/images_convert.h"
#include "src/optimise/images_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto chunks = engine::parse_png_chunks(file);
  if (!chunks) return 0;
  engine::png_profile_is_srgb(*chunks);
  // Level 1 uses the fast encoder only, so each input stays quick.
  if (auto out = engine::recompress_png(file, 1)) {
    std::string_view again(reinterpret_cast<const char*>(out->data()), out->size());
    if (!engine::parse_png_chunks(again)) std::abort();
  }
  return 0;
}
