/*
 * Answers the validate-schema command with command_not_available's result, whatever the arguments.
 */
#include "src/commands.h"

namespace engine {

int run_validate_schema_command(const std::vector<std::string>&) {
  return command_not_available("Validate", "validate-schema");
}

}  // namespace engine
