/*
 * Parses one file and prints its tree back as code, with no analysis, compression or renaming in
 * between. run_print reads the arguments, loads the file, settles the source type, parses, prints,
 * and writes the code and then the map if one was asked for. Code goes to standard output unless
 * -o names a file, while timings and errors go to standard error, so they do not mix with it.
 */
#include "js/tools/jstool/print_cmd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "js/line_index.h"
#include "js/parse.h"
#include "js/print.h"
#include "js/sourcemap.h"
#include "js/tools/jstool/files.h"

namespace jstool {
namespace {

constexpr const char* kUsage =
    "usage: jstool print [--goal script|module|unambiguous|commonjs] [--jsx] [--readable] [--stats]\n"
    "                    [--map OUT.map] [-o OUT] FILE\n";

std::optional<js::Goal> parse_goal(std::string_view g) {
  if (g == "script") return js::Goal::Script;
  if (g == "module") return js::Goal::Module;
  if (g == "unambiguous") return js::Goal::Unambiguous;
  if (g == "commonjs") return js::Goal::CommonJS;
  return std::nullopt;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Returns 2 for bad usage or an unreadable file, 1 for a syntax error or a failed write.
int run_print(int argc, char** argv) {
  std::optional<js::Goal> goal;
  bool jsx = false, readable = false, stats = false;
  std::string map_out, out_path = "-", file;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--goal" && i + 1 < argc) {
      goal = parse_goal(argv[++i]);
      if (!goal) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (a == "--jsx") {
      jsx = true;
    } else if (a == "--readable") {
      readable = true;
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--map" && i + 1 < argc) {
      map_out = argv[++i];
    } else if (a == "-o" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      // An option that needs a value but comes last, such as a trailing --map, lands here too. A
      // lone "-" does not: it is taken as the file name.
      std::fputs(kUsage, stderr);
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto text = read_file(file);
  if (!text) {
    std::fprintf(stderr, "%s: cannot read file: %s\n", file.c_str(), std::strerror(errno));
    return 2;
  }
  js::SourceType type;
  if (auto from_name = js::source_type_from_file_name(file)) type = *from_name;
  // The options override what the file name implies; --jsx only ever switches JSX on.
  if (goal) type.goal = *goal;
  if (jsx) type.jsx = true;

  auto t0 = std::chrono::steady_clock::now();
  js::Arena arena;
  js::ParseResult parsed = js::parse(arena, *text, js::ParseOptions{type});
  double parse_ms = ms_since(t0);
  if (!parsed.program) return report_errors(file, *text, parsed.diagnostics);

  auto t1 = std::chrono::steady_clock::now();
  js::SourceMapBuilder builder;
  js::PrintOptions options;
  options.minified = !readable;
  // Declared outside the block because options keeps a pointer to it for print.
  std::optional<js::LineIndex> lines;
  if (!map_out.empty()) {
    lines.emplace(*text);
    options.map = &builder;
    options.map_source = builder.add_source(file, *text);
    options.input_lines = &*lines;
  }
  std::string code = js::print(*parsed.program, *text, options);
  double print_ms = ms_since(t1);
  if (stats) {
    // Both rates are over the input size, in units of 10^6 bytes: 2,000,000 bytes parsed in 40 ms
    // give 2 / 0.04 = 50 MB/s.
    double mb = static_cast<double>(text->size()) / 1e6;
    std::fprintf(stderr, "parse %.2f ms (%.1f MB/s), print %.2f ms (%.1f MB/s), %zu -> %zu bytes\n", parse_ms,
                 mb / (parse_ms / 1e3), print_ms, mb / (print_ms / 1e3), text->size(), code.size());
  }
  if (!write_file(out_path, code)) {
    std::fprintf(stderr, "%s: error: cannot write the output\n", out_path.c_str());
    return 1;
  }
  // Comes after print, which is given the builder through options.map, and is skipped when the
  // code could not be written.
  if (!map_out.empty() && !write_file(map_out, js::write_json(builder.finish()))) {
    std::fprintf(stderr, "%s: error: cannot write the map\n", map_out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace jstool
