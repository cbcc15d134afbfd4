// The single-file minifier: one JavaScript text in, its minified form out (comments dropped,
// locals renamed, property names kept). The file name only chooses the source type and labels
// diagnostics and the map; nothing is read or written here.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/records.h"
#include "js/minify.h"
#include "js/sourcemap.h"

namespace compiler {

struct MinifyOutput {
  std::string code;
  std::optional<js::SourceMap> map;  // only when asked for; its one source is the file name
};

// `force_module` parses with the module goal whatever the extension says. `top_level` says whether
// top-level names may be renamed: by default only when the text has module syntax, so that a
// classic script keeps its globals. Every error is a Diagnostics ("TypeScript is not supported by
// the Orvane compiler", "file too large: …", syntax errors).
std::expected<MinifyOutput, CompileError> minify_module(std::string_view source, std::string_view file_name,
                                                        bool force_module, bool want_map,
                                                        js::TopLevel top_level = js::TopLevel::Auto);
std::expected<std::string, CompileError> minify_source(std::string_view source, std::string_view file_name,
                                                       bool force_module);

}  // namespace compiler
