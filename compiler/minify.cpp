/*
 * Settles how one text is to be parsed, refuses input the toolchain cannot take, and hands the
 * rest to js::minify_text. The source type starts from the file name and is then adjusted for the
 * extension and the caller's flag, so the TypeScript refusal has to come after those steps. Both
 * refusals precede parsing. A failed parse is translated into the bundler's own diagnostics, while
 * success moves the code and optional map out of the toolchain result.
 */
#include "compiler/minify.h"

#include "js/source_type.h"

namespace compiler {
namespace {

// The text after the last "." of the final path component; none when there is no "." or the only
// one starts the name.
std::optional<std::string_view> extension_of(std::string_view file_name) {
  // Folders are cut off first so that their dots do not count: "a.b/c" has no extension, and
  // "a.b/c.js" gives "js".
  if (auto slash = file_name.find_last_of('/'); slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

Diagnostic error_at_file(std::string message, std::string_view file_name) {
  Diagnostic d;
  d.message = std::move(message);
  d.path = std::string(file_name);
  d.severity = Severity::Error;
  return d;
}

}  // namespace

std::expected<MinifyOutput, CompileError> minify_module(std::string_view source, std::string_view file_name,
                                                        bool force_module, bool want_map, js::TopLevel top_level) {
  auto ext = extension_of(file_name);
  js::SourceType type;  // JavaScript, module goal, JSX off when the name gives no type
  if (auto from_name = js::source_type_from_file_name(file_name)) type = *from_name;
  if (ext && *ext == "ovn") type.jsx = true;
  // A name without an extension is parsed as a module too, overriding whatever goal the name
  // lookup gave.
  if (force_module || !ext) type.goal = js::Goal::Module;
  if (type.language == js::Language::TypeScript)
    return std::unexpected(
        Diagnostics{{error_at_file("TypeScript is not supported by the Orvane compiler", file_name)}});

  if (auto big = oversize_error(source.size(), file_name)) return std::unexpected(Diagnostics{{std::move(*big)}});

  js::MinifyOptions options;
  options.top_level = top_level;
  options.source_map = want_map;
  options.source_name = file_name;
  js::MinifyResult r = js::minify_text(source, type, options);
  if (!r.ok) {
    // Built only on failure, since the line index serves just to turn label offsets into lines and
    // columns.
    LineIndex index = build_line_index(source);
    Diagnostics err;
    // Warnings that accompany a failed parse are dropped.
    for (const js::Diagnostic& d : r.diagnostics)
      if (d.severity == js::Severity::Error) err.diagnostics.push_back(diagnostic_from_toolchain(d, index, file_name));
    // Keeps the rule that a failure carries at least one diagnostic; an empty list would display
    // as no text at all.
    if (err.diagnostics.empty()) err.diagnostics.push_back(error_at_file("unable to parse module", file_name));
    return std::unexpected(std::move(err));
  }
  return MinifyOutput{std::move(r.code), std::move(r.map)};
}

std::expected<std::string, CompileError> minify_source(std::string_view source, std::string_view file_name,
                                                       bool force_module) {
  // No map is requested, and top-level renaming stays at its default, TopLevel::Auto.
  auto r = minify_module(source, file_name, force_module, false);
  if (!r) return std::unexpected(std::move(r.error()));
  // The explicit move is needed because a member of a local is copied, not moved, by a plain
  // return.
  return std::move(r->code);
}

}  // namespace compiler
