// jstool: a developer CLI over the JavaScript toolchain (parse and dump trees for oracles).
#include <cstdio>
#include <string_view>

#include "js/tools/jstool/print_cmd.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "print") return jstool::run_print(argc - 1, argv + 1);
  std::fputs("usage: jstool parse [--goal module|script|commonjs|unambiguous] [--jsx] [--json] FILE...\n", stderr);
  std::fputs("       jstool print [--goal G] [--jsx] [--readable] [--map OUT.map] [-o OUT] FILE\n", stderr);
  return 2;
}
