/*
 * Answers a build request through command_not_available, ignoring folder and plugins.
 */
#include "src/commands.h"

namespace engine {

int run_build(const std::string&, const std::vector<plugins::PluginHandle>&) {
  return command_not_available("Build", "build");
}

}  // namespace engine
