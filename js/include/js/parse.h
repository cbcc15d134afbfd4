#pragma once
// The parser: one source text in, one syntax tree (in the caller's arena) and its comments out.
// It stops at the first syntax error: the result then holds exactly one Error diagnostic, a null
// program and stopped_early.
#include <cstdint>
#include <string_view>
#include <vector>

#include "js/arena.h"
#include "js/ast.h"
#include "js/diagnostic.h"
#include "js/source_type.h"
#include "js/span.h"

namespace js {

enum class CommentKind : std::uint8_t {
  Line,       // "// ..."; the span excludes the line terminator
  Block,      // "/* ... */"
  HtmlOpen,   // "<!-- ..." (script goal only)
  HtmlClose,  // "--> ..." at a line start (script goal only)
};

struct Comment {
  CommentKind kind;
  Span span;
  bool pure;   // text is #__PURE__ or @__PURE__ (trimmed)
  bool legal;  // "/*!", or contains @license or @preserve
};

// Nesting deeper than this many levels is refused with a diagnostic, never a stack overflow.
inline constexpr u32 kDefaultMaxDepth = 512;

struct ParseOptions {
  SourceType type;
  u32 max_depth = kDefaultMaxDepth;
};

struct ParseFlags {
  bool has_module_declarations = false;  // an import or export declaration
  bool has_import_meta = false;
  bool has_top_level_await = false;  // await or for await outside every function
  u32 label_depth = 0;               // the most labels open at once in one function (0: none)
};

struct ParseResult {
  Program* program = nullptr;  // null when stopped early
  Goal goal = Goal::Module;     // resolved: Script, Module or CommonJS
  std::vector<Diagnostic> diagnostics;
  bool stopped_early = false;
  std::vector<Comment> comments;  // every comment, in source order
  ParseFlags flags;
};

// Goals: Module (strict, import/export, top-level await), Script (sloppy unless "use strict",
// Annex B), CommonJS (Script plus top-level return), Unambiguous (module when the text has an
// import or export declaration or import.meta, else script). TypeScript input gives the one error
// "TypeScript is not supported". A text of 2^32 - 1 bytes or more is refused.
ParseResult parse(Arena& arena, std::string_view text, const ParseOptions& options);

}  // namespace js
