// Until the linker is part of the build, bundling stops after the graph with a clear error. The
// definition is weak so that the linker's own takes its place.
#include "compiler/link.h"

namespace compiler {

__attribute__((weak)) std::expected<LinkOutput, std::vector<Diagnostic>> link_bundle(const ModuleGraph&, bool) {
  Diagnostic d;
  d.message = "the linker is not available in this build";
  return std::unexpected(std::vector<Diagnostic>{d});
}

}  // namespace compiler
