/*
 * Picks the command from the first argument and hands the remaining ones to it, returning its exit
 * code. Anything that is not a known command, including no arguments at all, starts the plain
 * server.
 */
#include <cstdio>

#include "src/commands.h"

namespace engine {

namespace {

constexpr std::string_view kUsage =
    "engine - the Orvane CLI binary\n"
    "\n"
    "Usage:\n"
    "  engine dev [--port N] [--dir D] [--reload | --no-reload]\n"
    "  engine preview [--port N] [--dir D] [--host ADDR]   (--host 0.0.0.0 serves other machines: no TLS, no auth)\n"
    "  engine build\n"
    "  engine add <lib-id> [--list] [--force] [--dry-run] [--registry <path>]\n"
    "  engine minify <file> [--out <file>]\n"
    "  engine validate-schema <schema.json> <data.json>\n"
    "  engine [--port N] [--dir D] [--reload | --no-reload]   (plain static server)\n";

}  // namespace

int run_cli(const std::vector<std::string>& args) {
  const std::string first = args.empty() ? std::string() : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  // Builds the current folder; further arguments are not looked at.
  if (first == "build") return run_build(".", {});
  if (first == "dev") return run_dev_server(rest);
  if (first == "preview" || first == "serve") return run_preview_server(rest);
  if (first == "add") {
    auto r = run_add_command(rest);
    if (r) return 0;
    // Flushing first puts buffered normal output ahead of the error when both streams go to the
    // same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  if (first == "minify") return run_minify_command(rest);
  if (first == "validate-schema") return run_validate_schema_command(rest);
  if (first == "help" || first == "--help" || first == "-h") {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  // Gets `args`, not `rest`: in "engine --port 80" the first argument is already an option of the
  // server.
  return run_plain_server(args);
}

}  // namespace engine
