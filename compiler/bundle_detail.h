// The bundle entry's stages after linking, open to tests that hand in a LinkOutput of their own.
#pragma once

#include <expected>

#include "compiler/graph.h"
#include "compiler/link.h"
#include "js/sourcemap.h"

namespace compiler::detail {

// The map from the linker's anchors: sources in first-use order, one token per output position.
js::SourceMap link_source_map(const ModuleGraph& graph, const LinkOutput& link);

// Warnings, map, minification, map output, files and inputs of a linked graph.
std::expected<BundleOutput, CompileError> finish_bundle(const ModuleGraph& graph, LinkOutput link,
                                                        const CompilerOptions& options);

}  // namespace compiler::detail
