// Reference rewriting and the conversion's reference checks on arbitrary text: no crash, and a
// rename to the same name leaves the text as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/optimise/images_convert.h"
#include "src/optimise/references.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<engine::Rename> renames = {{"img/a b.png", "img/a b.webp"}, {"f.ttf", "f.woff2"}};
  engine::rewrite_text(text, "css/site.css", renames, engine::rewrite_font_formats);
  engine::rewrite_text(text, "index.html", renames, engine::rewrite_png_mime_webp);
  if (engine::rewrite_text(text, "x.js", {{"a.png", "a.png"}}, engine::rewrite_png_mime_avif) != text) std::abort();
  engine::ReferenceContext context(text, "html");
  engine::ReferenceMatcher matcher(text, "a.png", "sub/page.html", "a.png");
  for (std::size_t pos : engine::find_reference_positions(text, "a.png")) {
    const bool absolute = engine::is_absolute_url_token(engine::url_token_before(text, pos));
    if (matcher.absolute(pos) != absolute) std::abort();
    context.reason(pos, absolute);
    if (matcher.names_target(pos) != engine::reference_names(text, pos, "a.png", "sub/page.html", "a.png")) std::abort();
  }
  return 0;
}
