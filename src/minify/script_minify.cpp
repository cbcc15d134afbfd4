/*
 * Tries to minify a script as a module and, if that fails, once more without the module flag. The
 * syntax test beside it works on line starts alone and shares no state with the minifying.
 */
#include "src/minify/script_minify.h"

#include "compiler/minify.h"
#include "js/unicode.h"
#include "src/core/log.h"

namespace engine {

std::optional<std::string> minify_script_file(std::string_view text, std::string_view file_name) {
  auto as_module = compiler::minify_source(text, file_name, true);
  if (as_module) return std::move(*as_module);
  if (auto as_named = compiler::minify_source(text, file_name, false)) return std::move(*as_named);
  log_error_lines(kBuildTag, compiler::compile_error_text(as_module.error()));
  return std::nullopt;
}

bool has_module_syntax(std::string_view text) {
  static constexpr std::string_view kPrefixes[] = {"export ", "export{", "export*", "import ", "import{"};
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a line feed leaves the text empty, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    size_t i = 0;
    while (i < line.size()) {
      auto d = js::unicode::decode_utf8(line, i);
      // A length of zero must end the skip too, because `i` would no longer advance.
      if (d.len == 0 || !js::unicode::is_white_space(d.cp)) break;
      i += d.len;
    }
    line.remove_prefix(i);
    for (auto prefix : kPrefixes)
      if (line.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace engine
