// The bundler's one entry point: graph, link, optional minification and the source map.
#pragma once

#include <expected>

#include "compiler/records.h"

namespace compiler {

std::expected<BundleOutput, CompileError> compile_bundle(const CompilerOptions& options);

}  // namespace compiler
