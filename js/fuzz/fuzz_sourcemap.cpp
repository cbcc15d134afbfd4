// Arbitrary bytes through the map reader and the mappings decoder; whatever decodes must encode
// back to a text that decodes to the same tokens.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "js/sourcemap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto map = js::read_json(text)) {
    auto again = js::read_json(js::write_json(*map));
    if (!again || again->tokens != map->tokens || again->sources != map->sources) std::abort();
  }
  if (auto tokens = js::decode_mappings(text)) {
    // The writer needs tokens in generated order; only sorted inputs can round-trip exactly.
    bool sorted = true;
    for (std::size_t i = 1; i < tokens->size(); ++i) {
      const auto& a = (*tokens)[i - 1];
      const auto& b = (*tokens)[i];
      if (a.gen_line > b.gen_line || (a.gen_line == b.gen_line && a.gen_col > b.gen_col)) sorted = false;
    }
    if (sorted) {
      auto again = js::decode_mappings(js::encode_mappings(*tokens));
      if (!again || *again != *tokens) std::abort();
    }
    js::SourceMap minified;
    minified.sources = {"x"};
    minified.contents = {std::nullopt};
    minified.tokens = *tokens;
    js::SourceMap link = minified;
    link.sources = {"a", "b"};
    link.contents = {std::nullopt, std::nullopt};
    (void)js::compose(minified, link);
  }
  return 0;
}
