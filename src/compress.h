// The optimisation pass over a finished output folder, as build.compression asks. It logs its own
// lines under "Build" and never fails the build.
#pragma once

#include <filesystem>

#include "src/config.h"

namespace engine {

void run_compression(const AppConfig& config, const std::filesystem::path& out_dir);

}  // namespace engine
