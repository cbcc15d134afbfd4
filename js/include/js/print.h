#pragma once
// The code generator: a syntax tree back to JavaScript text that parses to the same tree under the
// same goal. The minified layout has no whitespace except where tokens would merge and no comments
// at all; strings use double quotes; JSX is printed as JSX.
#include <string>
#include <string_view>
#include <vector>

#include "js/ast.h"
#include "js/line_index.h"
#include "js/sourcemap.h"

namespace js {

// New names chosen by the mangler. An empty entry (or an id past the end) keeps the name.
struct Renames {
  std::vector<std::string> by_symbol;     // indexed by BindingIdentifier::symbol_id
  std::vector<std::string> by_reference;  // indexed by IdentifierReference::reference_id
  // Instead of by_reference (4 bytes a reference, not a string each): the symbol whose new name a
  // reference takes, kNoId for none.
  std::vector<u32> symbol_of_reference;
  // Labels live in a namespace of their own: new names by LabelIdentifier::depth, for the
  // labelled statement and its break and continue statements alike.
  std::vector<std::string> by_label_depth;

  std::string_view symbol(u32 id) const { return id < by_symbol.size() ? by_symbol[id] : std::string_view(); }
  std::string_view reference(u32 id) const {
    if (id < symbol_of_reference.size()) return symbol_of_reference[id] == kNoId ? std::string_view() : symbol(symbol_of_reference[id]);
    return id < by_reference.size() ? by_reference[id] : std::string_view();
  }
  std::string_view label(u32 depth) const {
    return depth < by_label_depth.size() ? std::string_view(by_label_depth[depth]) : std::string_view();
  }
};

struct PrintOptions {
  bool minified = true;               // false: two-space indent, one statement per line
  const Renames* renames = nullptr;
  SourceMapBuilder* map = nullptr;    // receives a token per node start when set
  u32 map_source = 0;                 // the source index of the printed text in `map`
  const LineIndex* input_lines = nullptr;  // line index of `source`; built on demand when null
};

// `source` is the text the tree was parsed from. Map tokens carry 0-based lines and UTF-16
// columns; a node without a source position (span start kNoOffset) gets none.
std::string print(const Program& program, std::string_view source, const PrintOptions& options = {});

}  // namespace js
