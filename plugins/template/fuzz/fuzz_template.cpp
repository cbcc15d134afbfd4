// Text and JSON templates of any bytes against a small fixed scope.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/template/template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const plugins::TemplateScopes scopes = {
      {base::parse_json(R"({"a": [1, "x", {"b": [true]}], "s": "<&>", "o": {}})").value(), std::nullopt}};
  (void)plugins::render_text_template(text, scopes, true);
  // Also as a JSON template when the bytes happen to be JSON.
  if (auto json = base::parse_json(text)) (void)plugins::render_template(*json, scopes);
  return 0;
}
