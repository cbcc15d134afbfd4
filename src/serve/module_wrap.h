// JSON and CSS files turned into ES modules for browsers that import them during development.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Whether a JSON member name can stand as a named export: ASCII identifier characters only.
bool is_export_identifier(std::string_view name);
// Names that would be a syntax error (or a clash) as `export var {name}` in a module.
bool is_json_export_reserved(std::string_view name);

// The module for a JSON file: the value as default export, top-level members as named exports;
// or "{path}:{line}:{column}: invalid JSON: {reason}".
std::expected<std::string, std::string> wrap_json_module(const std::filesystem::path& path, std::string_view text);
// The module that installs a stylesheet into the page (one style element per file id) and
// exports its text.
std::string wrap_css_module(const std::filesystem::path& path, std::string_view text,
                            const std::filesystem::path& project_root);

}  // namespace engine
