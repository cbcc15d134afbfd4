// Front matter of MDX documents and blog posts: a block between "---" lines, read with a small,
// strict subset of YAML (block mappings and sequences, flow collections, plain, quoted and block
// scalars). Anchors, aliases, tags, tabs and inconsistent indentation are refused by line.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"

namespace plugins {

struct FrontmatterDoc {
  std::string body;                               // the document after the block
  base::JsonValue frontmatter = base::JsonValue::object();  // the parsed block, {} when absent
  bool present = false;                           // the document opened with a block
};

// Splits and parses the front matter of `document`; messages name `file` and the line, counted
// from the first line after the opening "---".
std::expected<FrontmatterDoc, std::string> parse_frontmatter(std::string_view document, std::string_view file);

// CR LF pairs, then lone CRs, become LF.
std::string normalize_newlines(std::string_view text);

namespace detail {
// Work done by the duplicate-key check of this thread so far (lookups and key comparisons).
std::size_t frontmatter_key_probes();
}  // namespace detail

}  // namespace plugins
