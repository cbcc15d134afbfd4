/*
 * Answers the add command with an error, whatever arguments it gets.
 */
#include "src/commands.h"

namespace engine {

std::expected<void, std::string> run_add_command(const std::vector<std::string>&) {
  return std::unexpected(std::string("add is not available in this build"));
}

}  // namespace engine
