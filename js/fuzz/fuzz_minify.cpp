// Whatever parses also minifies, and the minified text parses again under the same goal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "js/minify.h"
#include "js/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte holds the settings, so an empty input has nothing to choose them from.
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  js::SourceType type;
  type.goal = (data[0] & 1) ? js::Goal::Script : js::Goal::Module;
  type.jsx = data[0] & 2;
  js::MinifyOptions options;
  // Taking the three low bits together, a first byte of 5 means script goal, JSX off and top-level
  // renaming.
  options.top_level = (data[0] & 4) ? js::TopLevel::Rename : js::TopLevel::Auto;
  js::MinifyResult r = js::minify_text(text, type, options);
  // Text that does not parse is an ordinary outcome, not a failure.
  if (!r.ok) return 0;
  js::Arena arena;
  js::ParseOptions po;
  po.type = type;
  if (!js::parse(arena, r.code, po).program) std::abort();
  return 0;
}
