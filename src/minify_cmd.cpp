/*
 * Answers the minify command with the shared not-available reply, ignoring its arguments.
 */
#include "src/commands.h"

namespace engine {

int run_minify_command(const std::vector<std::string>&) { return command_not_available("Minify", "minify"); }

}  // namespace engine
