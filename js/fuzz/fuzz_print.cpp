// Whatever parses must print to text that parses under the same settings and prints to itself.
// The first byte chooses the goal and the JSX switch.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "js/parse.h"
#include "js/print.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  js::ParseOptions options;
  options.type.goal = (data[0] & 1) ? js::Goal::Script : js::Goal::Module;
  options.type.jsx = (data[0] & 2) != 0;
  // A third bit selects the readable layout, so a first byte of 6 means module goal, JSX on and
  // readable output.
  bool readable = (data[0] & 4) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  js::Arena arena;
  js::ParseResult first = js::parse(arena, text, options);
  if (!first.program) return 0;
  // The map is built and serialised only to exercise that code; its text is discarded.
  js::SourceMapBuilder map;
  js::PrintOptions print_options;
  print_options.minified = !readable;
  print_options.map = &map;
  std::string printed = js::print(*first.program, text, print_options);
  (void)js::write_json(map.finish());
  js::Arena arena2;
  js::ParseResult second = js::parse(arena2, printed, options);
  if (!second.program) {
    // Reading the first diagnostic relies on a failed parse reporting at least one.
    std::fprintf(stderr, "printed text does not parse: %s\n%s\n", second.diagnostics[0].message.c_str(), printed.c_str());
    std::abort();
  }
  js::PrintOptions again_options;
  again_options.minified = !readable;
  // The printed text is passed as the source here because the second tree was parsed from it. No
  // map is attached this time, so the comparison also requires that recording a map leaves the
  // output unchanged.
  std::string again = js::print(*second.program, printed, again_options);
  if (again != printed) {
    std::fprintf(stderr, "printing is not a fixed point:\n%s\n%s\n", printed.c_str(), again.c_str());
    std::abort();
  }
  return 0;
}
