// Front matter of any bytes: the parser returns a document or a message, never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugins/frontmatter/frontmatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)plugins::parse_frontmatter(text, "fuzz.mdx");
  // Also as a bare block, so the YAML rules are reached without the delimiters having to be found.
  std::string doc = "---\n" + std::string(text) + "\n---\n";
  (void)plugins::parse_frontmatter(doc, "fuzz.mdx");
  return 0;
}
