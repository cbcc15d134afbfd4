// Printing speed next to parsing speed on three's module builds (MB/s of input). The target is a
// print no slower than the parse. Run: build/bench_js_print (needs npm ci --prefix tests/oracle).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "js/parse.h"
#include "js/print.h"
#include "js/sourcemap.h"

namespace {

namespace fs = std::filesystem;

// Finds the file relative to this source's own path, not the working directory. A file that cannot
// be opened gives an empty string, which both benchmarks test for.
std::string load(const char* name) {
  fs::path p = fs::path(__FILE__).parent_path().parent_path() / "tests/oracle/node_modules/three/build" / name;
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void parse_bench(benchmark::State& state, const char* name) {
  std::string text = load(name);
  if (text.empty()) return state.SkipWithError("three is not installed in tests/oracle");
  for (auto _ : state) {
    // A new arena for each iteration, so that every parse starts empty and the arena's setup and
    // teardown are part of the time.
    js::Arena arena;
    js::ParseResult r = js::parse(arena, text, js::ParseOptions{});
    benchmark::DoNotOptimize(r.program);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void print_bench(benchmark::State& state, const char* name, bool with_map) {
  std::string text = load(name);
  if (text.empty()) return state.SkipWithError("three is not installed in tests/oracle");
  js::Arena arena;
  // Parsed once outside the loop, so only printing is timed. The arena has to stay alive as long
  // as the program is printed from.
  js::ParseResult r = js::parse(arena, text, js::ParseOptions{});
  if (!r.program) return state.SkipWithError("parse failed");
  // Built ahead of the loop as well, so its cost does not count towards the map case.
  js::LineIndex lines(text);
  for (auto _ : state) {
    // A fresh builder each time keeps mappings from piling up across iterations.
    js::SourceMapBuilder builder;
    js::PrintOptions options;
    if (with_map) {
      options.map = &builder;
      options.map_source = builder.add_source(name, std::nullopt);
      options.input_lines = &lines;
    }
    std::string out = js::print(*r.program, text, options);
    // The map case also times finishing the map and writing it as JSON.
    if (with_map) benchmark::DoNotOptimize(js::write_json(builder.finish()));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Comparing the two print cases of three.core.js shows what the source map costs.
BENCHMARK_CAPTURE(parse_bench, three_core, "three.core.js")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_bench, three_core, "three.core.js", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_bench, three_core_with_map, "three.core.js", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse_bench, three_module, "three.module.js")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_bench, three_module, "three.module.js", false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
