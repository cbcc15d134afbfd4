// The module graph: every module that the entry reaches through imports, re-exports and import()
// calls, each turned into JavaScript by the loader of its extension and analysed, with every
// import record resolved to a module of the graph or to an external specifier.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "compiler/analyze.h"
#include "compiler/records.h"

namespace compiler {

// The target of one import record.
struct Resolution {
  enum class Kind : std::uint8_t { Module, External, Failed } kind = Kind::Failed;
  std::uint32_t module = 0;  // Module: the module id
  std::string specifier;     // External: the specifier, unchanged
};

struct ModuleGraph {
  std::vector<ModuleAnalysis> modules;               // indexed by module id; the entry is 0
  std::vector<std::vector<Resolution>> resolutions;  // per module, one per ImportRecord, same order
  std::vector<std::string> inputs;                   // absolute paths in processing order (+ plugin extras)
  std::vector<OutputFile> assets;                    // emitted asset files, in emission order
  std::vector<Diagnostic> warnings;
  std::map<std::uint32_t, std::string> css;          // module id -> CSS text of every loaded CSS file
  std::uint32_t entry = 0;
};

std::expected<ModuleGraph, CompileError> build_module_graph(const CompilerOptions& options);

// The text as a double-quoted JavaScript string literal (also used by the linker).
std::string js_string_literal(std::string_view text);
bool is_url_specifier(std::string_view specifier);

}  // namespace compiler
