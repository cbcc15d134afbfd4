// Entry point of the parser: input checks, goal resolution (Unambiguous) and error capture.
#include "js/parse.h"

#include <cstring>

#include "js/src/parser/parser.h"
#include "js/unicode.h"

namespace js {

namespace {

// Offset of the first invalid UTF-8 sequence, or npos.
std::size_t find_invalid_utf8(std::string_view text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (!(w & 0x8080808080808080ULL)) {
        i += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    unicode::Decoded d = unicode::decode_utf8(text, i);
    if (!d.len) return i;
    i += d.len;
  }
  return std::string_view::npos;
}

struct Seen {
  bool module_syntax = false;
  bool html_comment = false;  // a script would have read a comment there
};

ParseResult run(Arena& arena, std::string_view text, const ParseOptions& options, Goal goal, Seen& seen) {
  ParseResult result;
  result.goal = goal;
  detail::Parser parser(arena, text, goal, options.type.jsx, options.max_depth, result.comments);
  try {
    result.program = parser.parse_program();
  } catch (detail::SyntaxError& e) {
    result.program = nullptr;
    result.stopped_early = true;
    result.diagnostics.push_back(std::move(e.diagnostic));
  }
  result.flags = parser.flags;
  seen.module_syntax = parser.saw_module_syntax;
  seen.html_comment = parser.saw_html_comment();
  return result;
}

ParseResult refuse(Goal goal, Diagnostic d) {
  ParseResult result;
  result.goal = goal;
  result.stopped_early = true;
  result.diagnostics.push_back(std::move(d));
  return result;
}

}  // namespace

ParseResult parse(Arena& arena, std::string_view text, const ParseOptions& options) {
  Goal goal = options.type.goal;
  Goal first = goal == Goal::Unambiguous ? Goal::Module : goal;
  if (options.type.language == Language::TypeScript)
    return refuse(first, {Severity::Error, "TypeScript is not supported", "", {}});
  if (text.size() >= 0xFFFFFFFFull)
    return refuse(first, {Severity::Error, "source text is too large (4 GiB or more)", "", {}});
  std::size_t bad = find_invalid_utf8(text);
  if (bad != std::string_view::npos) {
    u32 at = static_cast<u32>(bad);
    return refuse(first, {Severity::Error, "invalid UTF-8 sequence", "", {{Span{at, at + 1}, {}}}});
  }
  arena.reserve(text.size() * 4 + 4096);
  Seen seen;
  if (goal != Goal::Unambiguous) return run(arena, text, options, goal, seen);
  // Module when the text has import/export declarations or import.meta, else script.
  Arena::Mark before = arena.mark();
  ParseResult module = run(arena, text, options, Goal::Module, seen);
  if (!module.stopped_early) {
    const ParseFlags& f = module.flags;
    if (f.has_module_declarations || f.has_import_meta) return module;
    // Module code is script code with more early errors, save for top-level await and the
    // HTML-like comments: without them the script's tree is this one, so it is not read twice.
    if (!f.has_top_level_await && !seen.html_comment) {
      module.goal = Goal::Script;
      module.program->goal = Goal::Script;
      return module;
    }
  } else if (seen.module_syntax) {
    return module;
  }
  module = {};
  arena.rewind(before);
  return run(arena, text, options, Goal::Script, seen);
}

}  // namespace js
