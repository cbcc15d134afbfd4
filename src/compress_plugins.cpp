/*
 * Shrinks the script, style and JSON files of a plugins folder in place. The walk collects the
 * paths first; each file is then read as text and sent by its extension to a minifier callback or
 * to the JSON whitespace stripper. A file that cannot be read, shrunk or replaced is passed over
 * without an error.
 */
#include "src/compress_plugins.h"

#include <fmt/format.h>

#include <vector>

#include "base/json.h"
#include "src/fsutil.h"
#include "src/log.h"
#include "src/output_files.h"

namespace engine {

namespace fs = std::filesystem;

std::optional<std::string> compact_json_text(std::string_view text) {
  // Parsed only to be sure it is JSON: writing the parsed value back would round long numbers and
  // merge duplicate members.
  if (!base::parse_json(text)) return std::nullopt;
  return base::json_strip_whitespace(text);
}

// With these callbacks only JSON shrinks: is_module answers false, so script is not called, and
// css returns its input unchanged, which the size test then drops.
PluginMinifiers default_plugin_minifiers() {
  PluginMinifiers m;
  m.script = [](std::string_view, const std::string&) -> std::optional<std::string> { return std::nullopt; };
  m.css = [](std::string_view text) { return std::string(text); };
  m.is_module = [](std::string_view) { return false; };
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
      if (minifiers.is_module(*text)) result = minifiers.script(*text, path.string());
    } else if (ext == "css") {
      result = minifiers.css(*text);
    } else if (ext == "json") {
      result = compact_json_text(*text);
    }
    if (!result || result->size() >= text->size()) continue;
    if (!write_file_atomic(path, *result)) continue;
    // Counted after the write has succeeded, so the logged totals cover replaced files alone.
    ++count;
    before += text->size();
    after += result->size();
  }
  if (count != 0)
    log_info("Build", fmt::format("plugins: {} file(s) minified, {:.1f} KB -> {:.1f} KB", count, before / 1024.0,
                                  after / 1024.0));
}

}  // namespace engine
