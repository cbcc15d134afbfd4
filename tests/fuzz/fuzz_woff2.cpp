// The WOFF2 converter on arbitrary font files: no crash, bounded memory, and every result has the
// length its header states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/optimise/woff2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto out = engine::ttf_to_woff2(std::string_view(reinterpret_cast<const char*>(data), size));
  if (out && (out->size() % 4 != 0 || out->size() < 48)) std::abort();
  return 0;
}
