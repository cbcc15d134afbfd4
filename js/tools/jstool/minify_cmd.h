// `jstool minify` (the full minifier pipeline) and `jstool globals` (unresolved names).
#pragma once

namespace jstool {

// argv[0] is the command. Exit codes: 0 success, 1 syntax error or unreadable file, 2 usage.
int run_minify(int argc, char** argv);
int run_globals(int argc, char** argv);

}  // namespace jstool
