// The records that cross the bundler's boundary and the small text utilities its stages share:
// compile errors and their display, the line index, toolchain diagnostics, lexical paths.
// Nothing here reads files, logs, keeps state or starts threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "js/diagnostic.h"
#include "js/line_index.h"
#include "plugins/plugin.h"

namespace compiler {

using plugins::BundleOutput;
using plugins::Diagnostic;
using plugins::OutputFile;
using plugins::Severity;

// A specifier prefix mapped to a folder (absolute, or relative to the resolved root).
struct ImportAlias {
  std::string prefix;
  std::string target;
};

enum class SourceMapMode : std::uint8_t { None = 0, Separate = 1, Inline = 2 };

// The input of compile_bundle.
struct CompilerOptions {
  std::string root;   // project folder; a relative one is taken from the current folder
  std::string entry;  // entry module, absolute or relative to the root
  std::vector<plugins::PluginHandle> plugins;
  std::vector<ImportAlias> aliases;
  bool minify = true;
  SourceMapMode sourcemap = SourceMapMode::None;
  // The script's folder inside the output folder ("js" for the bundle file "js/app.js"; empty at
  // the top). Assets are written under "assets/" at the top of the output folder, and the URLs the
  // script computes from its own location must climb out of this folder to reach them.
  std::string script_dir;
};

// The four kinds of compile failure. Every problem with a message of its own is a diagnostic.
struct Diagnostics {
  std::vector<Diagnostic> diagnostics;
};
struct Io {
  std::string path;
  std::error_code error;
};
struct Unsupported {
  std::string construct;  // a fixed text naming the construct
};
using CompileError = std::variant<Diagnostics, Io, plugins::PluginError, Unsupported>;

// The display of an error, piece by piece into `sink`; stops and returns false as soon as the sink
// fails. Diagnostics: one "{path}:{line}:{column}: {severity}: {message}\n" line each (the prefix
// shrinks to "{path}: " without a position and disappears without a path); the other kinds: one
// line without a line feed ("{path}: {reason}", "plugin {id}: {message}", "not implemented yet: {}").
bool fmt_compile_error(const CompileError& error, const std::function<bool(std::string_view)>& sink);
std::string compile_error_text(const CompileError& error);

// Line starts of a text (only "\n" breaks lines); the index borrows the text.
using LineIndex = js::LineIndex;
LineIndex build_line_index(std::string_view text);
// 0-based line and UTF-16 column (source maps) / 1-based line and character column (messages).
// An offset inside a multi-byte character counts bytes from the line start instead.
std::pair<std::uint32_t, std::uint32_t> line_col_utf16(const LineIndex& index, std::uint32_t offset);
std::pair<std::uint32_t, std::uint32_t> line_col_chars(const LineIndex& index, std::uint32_t offset);

// A parser or analysis diagnostic as a bundler Diagnostic: help text appended in parentheses,
// positioned at the start of its first label, Warning for every severity below Error.
Diagnostic diagnostic_from_toolchain(const js::Diagnostic& diagnostic, const LineIndex& index,
                                     std::string_view path);

// The refusal of a text of 4 GiB or more, before it is parsed: offsets into it are 32-bit.
std::optional<Diagnostic> oversize_error(std::uint64_t size, std::string_view path);

// Lexical normalisation: "." dropped, ".." folds a preceding name, otherwise stays.
// "/a/./b/../c" -> "/a/c", "/a/../../x" -> "/../x", "a/../../x" -> "../x".
std::filesystem::path normalize_path(const std::filesystem::path& path);

}  // namespace compiler
