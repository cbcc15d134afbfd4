// Minification of the copied plugins/ folder: ES-module scripts, stylesheets and JSON files, each
// replaced only by a shorter result.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct PluginMinifiers {
  // Script text and file name to the minified module, or nothing on a minifier error.
  std::function<std::optional<std::string>(std::string_view, const std::string&)> script;
  std::function<std::string(std::string_view)> css;
  std::function<bool(std::string_view)> is_module;
};
// The bundler's single-file minifier (as a module), the CSS minifier and the module-syntax test.
PluginMinifiers default_plugin_minifiers();

void minify_plugins_dir(const std::filesystem::path& plugins_dir, const PluginMinifiers& minifiers);

}  // namespace engine
