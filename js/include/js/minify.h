#pragma once
// The minifier: a compressor that rewrites the tree only in ways that keep behaviour under both
// sloppy and strict rules, a mangler that gives renamable bindings short names, and the facade
// that parses, analyses, compresses, mangles and prints one text.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "js/arena.h"
#include "js/ast.h"
#include "js/compress.h"
#include "js/diagnostic.h"
#include "js/parse.h"
#include "js/print.h"
#include "js/semantic.h"
#include "js/source_type.h"
#include "js/sourcemap.h"

namespace js {

// Which top-level bindings may be renamed. Auto: only when the program has module syntax (an
// import or export declaration, import.meta or top-level await), so classic scripts parsed with
// the module goal keep their globals.
enum class TopLevel : std::uint8_t { Auto, Keep, Rename };

struct MangleOptions {
  TopLevel top_level = TopLevel::Auto;
  u32 label_depth = 0;  // ParseFlags::label_depth: labels deeper than this keep their names
  std::span<const SymbolId> removed;  // symbols the compressor dropped with all their references
};

// New names for the renamable symbols (and their references); `source` is the parsed text and
// `module_syntax` whether the program has module syntax (for TopLevel::Auto).
Renames mangle(const Program& program, const Semantic& semantic, std::string_view source, bool module_syntax,
               const MangleOptions& options = {});

// Whether the top-level names are the program's own (see TopLevel).
inline bool renames_top_level(TopLevel t, bool module_syntax) {
  return t == TopLevel::Rename || (t == TopLevel::Auto && module_syntax);
}

// How the compressor and the mangler treat one parsed program: minify_text's one policy, for
// tools that run its phases one by one. `mangle.removed` is the compressor's result, set between.
struct MinifyPlan {
  bool module_syntax = false;  // for mangle()
  CompressOptions compress;
  MangleOptions mangle;
};
MinifyPlan plan_minify(const ParseFlags& flags, TopLevel top_level);

struct MinifyOptions {
  TopLevel top_level = TopLevel::Auto;
  bool source_map = false;
  std::string_view source_name;  // the map's one source
};

struct MinifyResult {
  std::string code;
  std::optional<SourceMap> map;
  std::vector<Diagnostic> diagnostics;  // the parser's; code is empty when one is an Error
  bool ok = false;
};

MinifyResult minify_text(std::string_view text, const SourceType& type, const MinifyOptions& options = {});

}  // namespace js
