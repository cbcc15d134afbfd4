// Whole MDX documents of any bytes through the plugin's transform, with template and callout
// components: a module or a plugin error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/mdx/mdx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const base::JsonValue options = base::parse_json(
      R"({"headings": {"levels": [1, 2, 3]}, "components": {"Callout": {}, "Card": {"template": "<b>{{title}}</b>{{{children}}}"}}})")
                                             .value();
  plugins::PluginContext ctx;
  ctx.root = "/project";
  ctx.options = options;
  std::string source(reinterpret_cast<const char*>(data), size);
  (void)plugins::mdx_transform(ctx, "/project/fuzz.mdx", source);
  return 0;
}
