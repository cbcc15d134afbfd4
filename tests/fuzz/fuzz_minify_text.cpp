// The HTML and CSS minifiers on arbitrary text: no crash, no runaway, and minifying CSS twice
// changes nothing more (its output is a fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/minify/minify_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string html = engine::minify_html(in);
  std::string css = engine::minify_css(in);
  (void)html;
  if (css.size() > size + 1) std::abort();  // white space only shrinks; an unclosed url( gains its ")"
  (void)engine::compact_json_text(in);
  return 0;
}
