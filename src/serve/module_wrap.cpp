/*
 * Turns JSON and CSS files into JavaScript module text that a browser can import. JSON is parsed
 * and written out again as a default export, with a named export for each top-level key that can
 * serve as a variable name; a parse error becomes one line with path and position. CSS becomes a
 * script that puts the text into a style element and also exports it. File contents enter the
 * generated code as serialized JSON, which does the quoting.
 */
#include "src/serve/module_wrap.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/json.h"
#include "src/serve/http_request.h"

namespace engine {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string json_string(std::string_view text) { return base::json_compact(base::JsonValue(std::string(text))); }

// Splits "at line L, column C: reason" (the JSON layer's wording) into its parts.
std::string invalid_json_message(const std::filesystem::path& path, const std::string& error) {
  unsigned long line = 0, column = 0;
  std::string reason = error;
  size_t at = error.find("line ");
  if (at != std::string::npos) {
    size_t i = at + 5;
    auto number = [&](unsigned long& out) {
      size_t start = i;
      while (i < error.size() && error[i] >= '0' && error[i] <= '9') out = out * 10 + static_cast<unsigned>(error[i++] - '0');
      return i > start;
    };
    if (number(line) && error.compare(i, 9, ", column ") == 0) {
      i += 9;
      if (number(column)) {
        if (error.compare(i, 2, ": ") == 0) reason = error.substr(i + 2);
        else if (i == error.size()) reason = error.substr(0, at);  // "... at line L, column C"
        while (!reason.empty() && (reason.back() == ' ')) reason.pop_back();
        if (reason.ends_with(" at")) reason.resize(reason.size() - 3);
      }
    }
  }
  return fmt::format("{}:{}:{}: invalid JSON: {}", path.string(), line, column, reason);
}

}  // namespace

bool is_export_identifier(std::string_view name) {
  if (name.empty()) return false;
  // ASCII only, which is narrower than JavaScript allows; a key such as "é" gets no named export.
  auto ok_first = [](char c) { return is_ascii_letter(c) || c == '_' || c == '$'; };
  if (!ok_first(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return ok_first(c) || (c >= '0' && c <= '9'); });
}

namespace {

// Member names that never become named exports: keywords, literals and the words that module code
// reserves, besides the module's own "default" and "__json".
constexpr std::array<std::string_view, 51> json_export_reserved_words{
    "default", "__json",  "class",    "function", "var",       "let",        "const",   "new",     "delete",
    "return",  "if",      "else",     "for",      "while",     "do",         "switch",  "case",    "break",
    "continue", "typeof", "void",     "this",     "null",      "true",       "false",   "in",      "of",
    "import",  "export",  "try",      "catch",    "finally",   "throw",      "with",    "yield",   "await",
    "async",   "static",  "super",    "extends",  "enum",      "instanceof", "debugger",
    // Reserved in strict code, which every module is.
    "implements", "interface", "package", "private", "protected", "public", "arguments", "eval"};

}  // namespace

bool is_json_export_reserved(std::string_view name) {
  return std::find(json_export_reserved_words.begin(), json_export_reserved_words.end(), name) !=
         json_export_reserved_words.end();
}

std::expected<std::string, std::string> wrap_json_module(const std::filesystem::path& path, std::string_view text) {
  auto value = base::parse_json(text);
  if (!value) return std::unexpected(invalid_json_message(path, value.error()));
  std::string out = fmt::format("var __json = {};\nexport default __json;\n", base::json_compact(*value));
  if (value->is_object()) {
    for (auto it = value->begin(); it != value->end(); ++it) {
      const std::string& key = it.key();
      // Skipped keys such as "my-key" or "class" would be syntax errors as variable names, and
      // "__json" would overwrite the module's own variable. They remain reachable through the
      // default export. {"a":1,"my-key":2} yields one named export, `a`. Arrays and plain values
      // have only the default.
      if (!is_export_identifier(key) || is_json_export_reserved(key)) continue;
      out += fmt::format("export var {} = __json[{}];\n", key, json_string(key));
    }
  }
  return out;
}

std::string wrap_css_module(const std::filesystem::path& path, std::string_view text,
                            const std::filesystem::path& project_root) {
  std::filesystem::path id_path = path;
  // This compares path text without touching the disk, so both paths need the same form.
  // "/p/src/a.css" under "/p" becomes "src/a.css"; a first component ".." means outside the
  // project, and the full path is kept.
  auto rel = path.lexically_relative(project_root);
  if (!rel.empty() && *rel.begin() != "..") id_path = rel;
  std::string id = utf8_lossy(id_path.generic_string());
  std::replace(id.begin(), id.end(), '\\', '/');
  // The id ties a file to one style element: when the module runs again after an edit, it finds
  // that element and replaces its text instead of stacking a second sheet. The test for `document`
  // lets the module load where there is no page. Doubled braces are fmt's escape for single ones.
  return fmt::format(
      "const css = {};\n"
      "if (typeof document !== \"undefined\") {{\n"
      "  const id = {};\n"
      "  let el = document.head.querySelector('style[data-orvane-css=\"' + id + '\"]');\n"
      "  if (!el) {{ el = document.createElement(\"style\"); el.setAttribute(\"data-orvane-css\", id); "
      "document.head.appendChild(el); }}\n"
      "  el.textContent = css;\n"
      "}}\n"
      "export default css;\n",
      json_string(text), json_string(id));
}

}  // namespace engine
