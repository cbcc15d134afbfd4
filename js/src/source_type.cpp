// The source type of a file name, by its extension.
#include "js/source_type.h"

namespace js {

// Only the text after the last dot counts, and it must match a row exactly, case included:
// "a/b.test.mjs" matches "mjs", while "A.JS" and "a." match nothing and give no value.
std::optional<SourceType> source_type_from_file_name(std::string_view name) {
  std::size_t slash = name.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  // A dot at index 0 starts a hidden file's name, not an extension, so "src/.js" gives no value.
  // The directory is cut off first, or "a.b/file" would yield "b/file".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = file.substr(dot + 1);
  struct Row {
    std::string_view ext;
    SourceType type;
  };
  static constexpr Row rows[] = {
      {"js", {Language::JavaScript, Goal::Unambiguous, false}},
      {"mjs", {Language::JavaScript, Goal::Module, false}},
      {"cjs", {Language::JavaScript, Goal::CommonJS, false}},
      {"jsx", {Language::JavaScript, Goal::Unambiguous, true}},
      {"ts", {Language::TypeScript, Goal::Unambiguous, false}},
      {"mts", {Language::TypeScript, Goal::Module, false}},
      {"cts", {Language::TypeScript, Goal::CommonJS, false}},
      {"tsx", {Language::TypeScript, Goal::Unambiguous, true}},
  };
  for (const Row& row : rows)
    if (row.ext == ext) return row.type;
  return std::nullopt;
}

std::string_view to_string(Goal goal) {
  switch (goal) {
    case Goal::Script: return "script";
    case Goal::Module: return "module";
    case Goal::CommonJS: return "commonjs";
    case Goal::Unambiguous: return "unambiguous";
  }
  // Reached only by a value that no case above names.
  return "module";
}

}  // namespace js
