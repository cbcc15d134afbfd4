#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "src/commands.h"

int main(int argc, char** argv) {
  // A closed pipe or socket must give EPIPE to the writer, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int code = engine::run_cli(args);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}
