// STAND-IN until the optimisation pass lands (src/compress.cpp replaces this file): the output
// folder is left as the build wrote it.
#include "src/compress.h"

namespace engine {

void run_compression(const AppConfig&, const std::filesystem::path&) {}

}  // namespace engine
