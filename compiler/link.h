// The linker: a finished module graph in, one scope-hoisted ES module out (import and export
// statements removed, top-level names made unique, lazily run modules for import(), the entry's
// exports as the bundle's), with the joined CSS and, when asked, source-map anchors.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "compiler/graph.h"

namespace compiler {

// One position correspondence: an output byte offset and a byte offset in a module's source.
struct MapAnchor {
  std::uint32_t output = 0;
  std::uint32_t module = 0;
  std::uint32_t source = 0;
};

struct LinkOutput {
  std::string code;
  std::vector<Diagnostic> warnings;
  std::vector<std::uint32_t> order;  // eager modules, then lazy ones
  std::vector<MapAnchor> anchors;    // in output order; empty unless asked for
  std::optional<std::string> css;    // the joined CSS; absent when empty
  std::uint64_t link_work = 0;       // uses checked, names tried, modules consulted (doubling tests count it)
};

std::expected<LinkOutput, std::vector<Diagnostic>> link_bundle(const ModuleGraph& graph, bool want_anchors);

}  // namespace compiler
