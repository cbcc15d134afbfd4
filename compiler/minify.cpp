// STAND-IN until the toolchain's minifier lands: refuses TypeScript as the real one does and
// otherwise returns the text unchanged. The toolchain engineers replace this file.
#include "compiler/minify.h"

#include "js/source_type.h"

namespace compiler {

std::expected<MinifyOutput, CompileError> minify_module(std::string_view source, std::string_view file_name,
                                                        bool force_module, bool want_map) {
  auto type = js::source_type_from_file_name(file_name);
  if (type && type->language == js::Language::TypeScript) {
    Diagnostic d;
    d.message = "TypeScript is not supported by the Orvane compiler";
    d.path = std::string(file_name);
    return std::unexpected(DiagnosticsError{{d}});
  }
  return MinifyOutput{std::string(source), std::nullopt};
}

std::expected<std::string, CompileError> minify_source(std::string_view source, std::string_view file_name,
                                                       bool force_module) {
  auto r = minify_module(source, file_name, force_module, false);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->code);
}

}  // namespace compiler
