/*
 * Collects sources, names and tokens into one map, then hands it over in position order with one
 * token per position. The ids from add_source and add_name are indexes into that map's lists, and
 * add_token stores them as given. Once finish has run, the builder is empty and earlier ids no
 * longer apply.
 */
#include <algorithm>

#include "js/sourcemap.h"

namespace js {

std::uint32_t SourceMapBuilder::add_source(std::string_view name, std::optional<std::string_view> content) {
  auto [it, inserted] = source_ids_.try_emplace(std::string(name), static_cast<std::uint32_t>(map_.sources.size()));
  if (inserted) {
    map_.sources.emplace_back(name);
    // Pushed even when there is no content, to keep contents parallel to sources. A repeated name
    // keeps its first content.
    map_.contents.push_back(content ? std::optional<std::string>(std::string(*content)) : std::nullopt);
  }
  return it->second;
}

std::uint32_t SourceMapBuilder::add_name(std::string_view name) {
  auto [it, inserted] = name_ids_.try_emplace(std::string(name), static_cast<std::uint32_t>(map_.names.size()));
  if (inserted) map_.names.emplace_back(name);
  return it->second;
}

void SourceMapBuilder::add_token(std::uint32_t gen_line, std::uint32_t gen_col, std::optional<Src> src,
                                 std::optional<std::uint32_t> name) {
  MapToken t;
  t.gen_line = gen_line;
  t.gen_col = gen_col;
  if (src) {
    t.has_source = true;
    t.source = src->source;
    t.src_line = src->line;
    t.src_col = src->col;
    // A name given without a source is dropped.
    if (name) {
      t.has_name = true;
      t.name = *name;
    }
  }
  map_.tokens.push_back(t);
}

SourceMap SourceMapBuilder::finish() {
  auto& tokens = map_.tokens;
  auto before = [](const MapToken& a, const MapToken& b) {
    return a.gen_line != b.gen_line ? a.gen_line < b.gen_line : a.gen_col < b.gen_col;
  };
  // Printers emit in order; sorting is then only a check.
  if (!std::is_sorted(tokens.begin(), tokens.end(), before)) std::stable_sort(tokens.begin(), tokens.end(), before);
  auto same_position = [](const MapToken& a, const MapToken& b) {
    return a.gen_line == b.gen_line && a.gen_col == b.gen_col;
  };
  // The stable sort keeps insertion order among equals, so the token added first at a position
  // survives.
  tokens.erase(std::unique(tokens.begin(), tokens.end(), same_position), tokens.end());
  SourceMap out = std::move(map_);
  map_ = {};
  source_ids_.clear();
  name_ids_.clear();
  return out;
}

}  // namespace js
