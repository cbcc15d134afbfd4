// jstool: a developer CLI over the JavaScript toolchain (parse and dump trees for oracles).
#include <cstdio>

int main(int argc, char** argv) {
  std::fputs("usage: jstool parse [--goal module|script|commonjs|unambiguous] [--jsx] [--json] FILE...\n", stderr);
  return 2;
}
