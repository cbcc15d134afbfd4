// jstool: a developer CLI over the JavaScript toolchain.
//   jstool parse [--goal module|script|commonjs|unambiguous] [--jsx] [--json] [--stats] [--syntax-only] FILE...
//   (--syntax-only skips the scope-dependent checks: the parser alone, as the benchmark measures it)
//   jstool scope [--goal G] [--jsx] --json FILE...   scopes, symbols, references, unresolved names
//   jstool print [--goal G] [--jsx] [--readable] [--stats] [--map OUT.map] [-o OUT] FILE
//   jstool globals [--goal G] [--jsx] FILE   unresolved names, one per line, sorted byte-wise
//   jstool minify [--goal G] [--jsx] [--top-level auto|keep|rename] [--map OUT] [-o OUT] [--stats] FILE
// Exit 0 when every file parses, 1 on a syntax error (FILE:LINE:COL: error: MESSAGE on stderr),
// 2 for usage or unreadable files. With --json it writes one JSON document per file and line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "js/line_index.h"
#include "js/parse.h"
#include "js/semantic.h"
#include "js/src/ast/json.h"
#include "js/tools/jstool/files.h"
#include "js/tools/jstool/minify_cmd.h"
#include "js/tools/jstool/print_cmd.h"
#include "js/unicode.h"

namespace {

int usage() {
  std::fputs(
      "usage: jstool parse [--goal module|script|commonjs|unambiguous] [--jsx] [--json] [--stats] [--syntax-only] FILE...\n"
      "       jstool scope [--goal G] [--jsx] --json FILE...\n",
      stderr);
  return 2;
}

// `scope` writes the scope analysis instead of the tree: one document per file and line, null for
// a file that does not parse.
int cmd_parse(int argc, char** argv, bool scope) {
  std::optional<js::Goal> goal;
  bool jsx = false, json = false, stats = false, syntax_only = false;
  std::vector<const char*> files;
  for (int i = 0; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--goal" && i + 1 < argc) {
      std::string_view g = argv[++i];
      if (g == "module") goal = js::Goal::Module;
      else if (g == "script") goal = js::Goal::Script;
      else if (g == "commonjs") goal = js::Goal::CommonJS;
      else if (g == "unambiguous") goal = js::Goal::Unambiguous;
      else return usage();
    } else if (a == "--jsx") {
      jsx = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--syntax-only") {
      syntax_only = true;
    } else if (a.starts_with("-") && a != "-") {
      return usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty() || (scope && (!json || syntax_only))) return usage();
  int status = 0;
  for (const char* file : files) {
    auto read = jstool::read_file(file);
    if (!read) {
      std::fprintf(stderr, "%s: cannot read file: %s\n", file, std::strerror(errno));
      return 2;
    }
    const std::string& text = *read;
    js::ParseOptions options;
    if (goal) {
      options.type.goal = *goal;
    } else {
      auto st = js::source_type_from_file_name(file);
      options.type.goal = st && st->language == js::Language::JavaScript ? st->goal : js::Goal::Module;
      if (st && st->jsx) jsx = jsx || st->jsx;
    }
    options.type.jsx = jsx;
    js::Arena arena;
    auto t0 = std::chrono::steady_clock::now();
    js::ParseResult result = js::parse(arena, text, options);
    auto t1 = std::chrono::steady_clock::now();
    if (stats) {
      double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
      std::fprintf(stderr, "%s: parse %.3f ms, %.1f MB/s, tree %zu bytes (%.2f per input byte)\n", file, ms,
                   text.size() / 1e6 / (ms / 1e3), arena.bytes_used(),
                   text.empty() ? 0.0 : double(arena.bytes_used()) / double(text.size()));
    }
    if (json && !scope) {
      std::string out = js::detail::dump_json(result, text);
      out += '\n';
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
    // A program that parsed also goes through the scope-dependent checks.
    std::vector<js::Diagnostic> diagnostics = std::move(result.diagnostics);
    if (result.program && !syntax_only) {
      js::Semantic sem = js::analyze(arena, *result.program, {true, true});
      diagnostics.insert(diagnostics.end(), sem.diagnostics().begin(), sem.diagnostics().end());
      if (scope) {
        std::string out = js::detail::dump_scope_json(sem) + '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
      }
    } else if (scope) {
      std::fputs("null\n", stdout);
    }
    if (std::any_of(diagnostics.begin(), diagnostics.end(),
                    [](const js::Diagnostic& d) { return d.severity == js::Severity::Error; }))
      status = jstool::report_errors(file, text, diagnostics);
  }
  return status;
}

// The property tables as JSON ranges, for the oracle against node's RegExp property escapes.
int cmd_unicode() {
  struct Prop {
    const char* name;
    bool (*test)(char32_t);
  };
  static const Prop props[] = {
      {"ID_Start", js::unicode::is_id_start},
      {"ID_Continue", js::unicode::is_id_continue},
      {"Alphabetic", js::unicode::is_alphabetic},
      {"N", js::unicode::is_numeric},
      {"White_Space", js::unicode::is_white_space},
      {"Zs", [](char32_t c) { return js::unicode::is_es_whitespace(c) && c != 9 && c != 0xB && c != 0xC && c != 0xFEFF; }},
  };
  std::string out = "{\"version\":\"" + std::string(js::unicode::version) + "\"";
  for (const Prop& p : props) {
    out += ",\"" + std::string(p.name) + "\":[";
    bool first = true;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (!p.test(c)) continue;
      char32_t e = c;
      while (e + 1 <= 0x10FFFF && p.test(e + 1)) ++e;
      if (!first) out += ',';
      first = false;
      out += "[" + std::to_string(c) + "," + std::to_string(e) + "]";
      c = e;
    }
    out += "]";
  }
  out += "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view cmd = argv[1];
  if (cmd == "parse") return cmd_parse(argc - 2, argv + 2, false);
  if (cmd == "scope") return cmd_parse(argc - 2, argv + 2, true);
  if (cmd == "print") return jstool::run_print(argc - 1, argv + 1);
  if (cmd == "globals") return jstool::run_globals(argc - 1, argv + 1);
  if (cmd == "minify") return jstool::run_minify(argc - 1, argv + 1);
  if (cmd == "unicode" && argc == 2) return cmd_unicode();
  return usage();
}
