/*
 * Parses the arguments of the three server commands through one shared helper: rejected options
 * are logged under the command's tag and give exit code 1, accepted ones lead to
 * command_not_available, whose result is returned.
 */
#include "src/commands.h"
#include "src/log.h"
#include "src/serve_options.h"

namespace engine {
namespace {

int start(const std::vector<std::string>& args, const char* tag, const char* command) {
  auto opts = parse_serve_options(args);
  if (!opts) {
    log_error(tag, opts.error());
    return 1;
  }
  return command_not_available(tag, command);
}

}  // namespace

int run_dev_server(const std::vector<std::string>& args) { return start(args, "Dev", "dev"); }
int run_preview_server(const std::vector<std::string>& args) { return start(args, "Serve", "preview"); }
int run_plain_server(const std::vector<std::string>& args) { return start(args, "Engine", "the static server"); }

}  // namespace engine
