// `jstool print`: parse a file and print it back, optionally with a source map.
#pragma once

namespace jstool {

// argv[0] is "print". Exit codes: 0 success, 1 syntax error, 2 usage or an unreadable file.
int run_print(int argc, char** argv);

}  // namespace jstool
