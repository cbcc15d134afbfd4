/*
 * Carries one file through the full minifier, or lists the names it uses without declaring them.
 * Both commands take their arguments from parse_args and settle the language with source_type
 * before parsing. Minifying then runs minify_phases: parse, analyze, compress, mangle and print,
 * in that order, because each phase works on the shared tree and on what earlier ones left in one
 * Work object. Listing names stops after the analysis. Running out of memory while minifying is
 * reported as an error and gives exit code 1.
 */
#include "js/tools/jstool/minify_cmd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/line_index.h"
#include "js/minify.h"
#include "js/tools/jstool/files.h"
#include "js/parse.h"

namespace jstool {
namespace {

// An empty goal leaves the choice to the file name, an empty map_out means no source map, and "-"
// as out_path is what write_file takes for standard output.
struct Args {
  std::optional<js::Goal> goal;
  bool jsx = false, stats = false;
  js::TopLevel top_level = js::TopLevel::Auto;
  std::string map_out, out_path = "-", file;
};

// With minify false, --stats, --top-level, --map and -o match no branch of their own and end in
// the refusal below, so `globals --stats a.js` is a usage error.
std::optional<Args> parse_args(int argc, char** argv, bool minify) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string_view s = argv[i];
    if (s == "--goal" && i + 1 < argc) {
      std::string_view g = argv[++i];
      if (g == "script") a.goal = js::Goal::Script;
      else if (g == "module") a.goal = js::Goal::Module;
      else if (g == "unambiguous") a.goal = js::Goal::Unambiguous;
      else if (g == "commonjs") a.goal = js::Goal::CommonJS;
      else return std::nullopt;
    } else if (s == "--jsx") {
      a.jsx = true;
    } else if (minify && s == "--stats") {
      a.stats = true;
    } else if (minify && s == "--top-level" && i + 1 < argc) {
      std::string_view t = argv[++i];
      if (t == "auto") a.top_level = js::TopLevel::Auto;
      else if (t == "keep") a.top_level = js::TopLevel::Keep;
      else if (t == "rename") a.top_level = js::TopLevel::Rename;
      else return std::nullopt;
    } else if (minify && s == "--map" && i + 1 < argc) {
      a.map_out = argv[++i];
    } else if (minify && s == "-o" && i + 1 < argc) {
      a.out_path = argv[++i];
    } else if ((!s.empty() && s[0] == '-') || !a.file.empty()) {
      // Reached by unknown options, by an option that lacks its value because it came last, by a
      // lone "-", and by a second file name.
      return std::nullopt;
    } else {
      a.file = s;
    }
  }
  if (a.file.empty()) return std::nullopt;
  return a;
}

// Later steps win: the defaults, then what the file name implies, then the options. --jsx can only
// switch JSX on, so a name that already implies it needs no flag.
js::SourceType source_type(const Args& a) {
  js::SourceType type;
  if (auto from_name = js::source_type_from_file_name(a.file)) type = *from_name;
  if (a.goal) type.goal = *a.goal;
  if (a.jsx) type.jsx = true;
  return type;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int minify_phases(const Args& args, const std::string& text);

}  // namespace

int run_minify(int argc, char** argv) {
  auto args = parse_args(argc, argv, true);
  if (!args) {
    std::fputs("usage: jstool minify [--goal G] [--jsx] [--top-level auto|keep|rename] [--map OUT.map] [-o OUT] "
               "[--stats] FILE\n",
               stderr);
    return 2;
  }
  try {
    auto text = read_file(args->file);
    if (!text) {
      std::fprintf(stderr, "%s: error: cannot read the file\n", args->file.c_str());
      return 1;
    }
    return minify_phases(*args, *text);
  } catch (const std::bad_alloc&) {
    // Everything the attempt held is freed by now; the message is minify_text's.
    std::fprintf(stderr, "%s:1:1: error: out of memory\n", args->file.c_str());
    return 1;
  }
}

namespace {

// What the phases build: the tree, the analysis, the new names and the output.
struct Work {
  // Declared first so that it is destroyed last, after the parse result and the analysis that were
  // built with it.
  js::Arena arena;
  js::ParseResult parsed;
  js::Semantic semantic;
  js::Renames renames;
  std::string code;
};

// The phases of minify_text, run one by one so that --stats can time them.
int minify_phases(const Args& a, const std::string& source) {
  const Args* args = &a;
  const std::string* text = &source;
  // Held by a pointer so that an early return or an exception frees everything, while the
  // successful path can let go of it at the end.
  auto work = std::make_unique<Work>();
  js::Arena& arena = work->arena;
  js::ParseResult& parsed = work->parsed;
  using clock = std::chrono::steady_clock;
  auto t = clock::now();
  parsed = js::parse(arena, *text, js::ParseOptions{source_type(*args)});
  double parse_ms = ms_since(t);
  if (!parsed.program) return report_errors(args->file, *text, parsed.diagnostics);
  t = clock::now();
  js::Semantic& semantic = work->semantic = js::analyze(arena, *parsed.program, {});
  double semantic_ms = ms_since(t);
  t = clock::now();
  js::MinifyPlan plan = js::plan_minify(parsed.flags, args->top_level);
  js::CompressResult compressed = js::compress(arena, *parsed.program, semantic, plan.compress);
  double compress_ms = ms_since(t);
  t = clock::now();
  // Has to come between the two phases: which symbols are gone is known only after compress, and
  // mangle gets them through its options.
  plan.mangle.removed = compressed.removed_symbols;
  js::Renames& renames = work->renames = js::mangle(*parsed.program, semantic, *text, plan.module_syntax, plan.mangle);
  double mangle_ms = ms_since(t);
  t = clock::now();
  js::PrintOptions po;
  po.renames = &renames;
  js::SourceMapBuilder builder;
  // Declared outside the block because po keeps a pointer to it for print. It is built only for a
  // map, and then its cost counts in print_ms.
  std::optional<js::LineIndex> lines;
  if (!args->map_out.empty()) {
    lines.emplace(*text);
    po.map = &builder;
    po.map_source = builder.add_source(args->file, *text);
    po.input_lines = &*lines;
  }
  std::string& code = work->code = js::print(*parsed.program, *text, po);
  double print_ms = ms_since(t);
  if (args->stats)
    std::fprintf(stderr, "parse %.2f ms, semantic %.2f ms, compress %.2f ms, mangle %.2f ms, print %.2f ms; %zu -> %zu bytes\n",
                 parse_ms, semantic_ms, compress_ms, mangle_ms, print_ms, text->size(), code.size());
  if (!write_file(args->out_path, code)) {
    std::fprintf(stderr, "%s: error: cannot write the output\n", args->out_path.c_str());
    return 1;
  }
  // The builder is finished only after print has run with it. A failed write of the code returns
  // before this, so no map is written without its code.
  if (!args->map_out.empty() && !write_file(args->map_out, js::write_json(builder.finish()))) {
    std::fprintf(stderr, "%s: error: cannot write the map\n", args->map_out.c_str());
    return 1;
  }
#if !defined(__SANITIZE_ADDRESS__)
  // The process ends next: the kernel takes the tree and the tables back at once, faster than
  // freeing their hundreds of thousands of pieces one by one. (Leak checks see them freed.)
  (void)work.release();
#endif
  return 0;
}

}  // namespace

int run_globals(int argc, char** argv) {
  auto args = parse_args(argc, argv, false);
  if (!args) {
    std::fputs("usage: jstool globals [--goal G] [--jsx] FILE\n", stderr);
    return 2;
  }
  auto text = read_file(args->file);
  if (!text) {
    std::fprintf(stderr, "%s: error: cannot read the file\n", args->file.c_str());
    return 1;
  }
  js::Arena arena;
  js::ParseResult parsed = js::parse(arena, *text, js::ParseOptions{source_type(*args)});
  if (!parsed.program) return report_errors(args->file, *text, parsed.diagnostics);
  js::Semantic semantic = js::analyze(arena, *parsed.program, {true, true});
  if (!semantic.diagnostics().empty()) return report_errors(args->file, *text, semantic.diagnostics());
  std::vector<std::string> names;
  for (const auto& [name, refs] : semantic.unresolved()) names.emplace_back(name);
  // The order is by byte, so capitals come before small letters: Zed (0x5A) before alpha (0x61).
  // With no unresolved names the output is empty and the exit code still 0.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace jstool
