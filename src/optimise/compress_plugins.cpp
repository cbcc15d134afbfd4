/*
 * Replaces plugin scripts, stylesheets and JSON files in place with shorter text. The folder walk
 * reaches the script and CSS minifiers through the functions it is given, while JSON goes straight
 * to the compactor. A file that cannot be read, minified or written is skipped without a message
 * and left out of the totals.
 */
#include "src/optimise/compress_plugins.h"

#include <fmt/format.h>

#include <vector>

#include "compiler/minify.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/minify/minify_text.h"
#include "src/minify/script_minify.h"
#include "src/optimise/output_files.h"

namespace engine {

namespace fs = std::filesystem;

PluginMinifiers default_plugin_minifiers() {
  PluginMinifiers m;
  // A minifier error skips the file without a message.
  m.script = [](std::string_view text, const std::string& name) -> std::optional<std::string> {
    auto r = compiler::minify_source(text, name, true);
    if (!r) return std::nullopt;
    return std::move(*r);
  };
  m.css = [](std::string_view text) { return minify_css(text); };
  m.is_module = [](std::string_view text) { return has_module_syntax(text); };
  return m;
}

void minify_plugins_dir(const fs::path& plugins_dir, const PluginMinifiers& minifiers) {
  std::vector<fs::path> files;
  walk_files_sorted(plugins_dir, files);
  std::size_t count = 0;
  std::uint64_t before = 0, after = 0;
  for (const auto& path : files) {
    auto text = read_text_file(path);
    if (!text) continue;
    const std::string ext = lowercase_extension(path);
    std::optional<std::string> result;
    if (ext == "js" || ext == "mjs") {
      // Top-level names of a classic script are global, those of a module are private. Only
      // scripts that look like modules may therefore go through a minifier that treats them as
      // modules.
      if (minifiers.is_module(*text)) result = minifiers.script(*text, path.string());
    } else if (ext == "css") {
      result = minifiers.css(*text);
    } else if (ext == "json") {
      result = compact_json_text(*text);
    }
    // An empty result also stands for extensions handled by no branch above.
    if (!result || result->size() >= text->size()) continue;
    if (!write_file_atomic(path, *result)) continue;
    ++count;
    // The totals cover replaced files only, so the logged sizes are not those of the whole folder.
    before += text->size();
    after += result->size();
  }
  if (count != 0)
    log_info("Build", fmt::format("plugins: {} file(s) minified, {:.1f} KB -> {:.1f} KB", count, before / 1024.0,
                                  after / 1024.0));
}

}  // namespace engine
