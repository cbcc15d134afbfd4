// Markdown of any bytes: parsing and rendering return HTML or a message, never crash, hang or
// overflow the stack. Inline rendering is also fuzzed on its own, with one component registered.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/markdown/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace md = plugins::markdown;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  md::MarkdownOptions options;
  options.components["Note"] = [](const md::Attributes& attrs, const std::string& children, std::size_t) {
    return std::expected<std::string, std::string>("<aside" + md::render_attributes(attrs) + ">" + children + "</aside>");
  };
  options.heading_hook = [](int, const std::string& t) {
    return std::optional<std::vector<std::pair<std::string, std::string>>>({{"id", t.substr(0, 8)}});
  };
  md::MarkdownContext ctx(options);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (auto blocks = md::parse_blocks(lines, 0, ctx)) {
    for (const auto& b : *blocks)
      if (!md::render_block(b, ctx)) break;
  }
  (void)md::render_inline(text, ctx, 1, false);
  (void)md::sanitize_url(text, 1, true);
  (void)md::normalize_label(text);
  return 0;
}
