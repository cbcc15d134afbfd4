// Chains the minifier's map onto the bundle's link map. The link map has one token per copied run
// and per line inside it, so a minified token is traced to the run it falls in; no column offset
// within the run is added, and positions inside a run map to the run's start.
#include <algorithm>
#include <unordered_map>

#include "js/sourcemap.h"

namespace js {

std::optional<SourceMap> compose(const SourceMap& minified, const SourceMap& link) {
  if (minified.sources.size() != 1) return std::nullopt;
  const auto& lt = link.tokens;
  SourceMap out;
  out.sources = link.sources;
  out.contents = link.contents;
  out.contents.resize(out.sources.size());
  out.tokens.reserve(minified.tokens.size());

  std::unordered_map<std::string_view, std::uint32_t> name_ids;
  auto take_name = [&](std::string_view name) {
    auto [it, inserted] = name_ids.try_emplace(name, static_cast<std::uint32_t>(out.names.size()));
    if (inserted) out.names.emplace_back(name);
    return it->second;
  };

  for (const MapToken& m : minified.tokens) {
    MapToken r;
    r.gen_line = m.gen_line;
    r.gen_col = m.gen_col;
    if (m.has_source) {
      auto by_line = [](const MapToken& t, std::uint32_t line) { return t.gen_line < line; };
      auto first = std::lower_bound(lt.begin(), lt.end(), m.src_line, by_line);
      auto last = std::upper_bound(first, lt.end(), m.src_line,
                                   [](std::uint32_t line, const MapToken& t) { return line < t.gen_line; });
      if (first != last) {
        auto after = std::upper_bound(first, last, m.src_col,
                                      [](std::uint32_t col, const MapToken& t) { return col < t.gen_col; });
        const MapToken& l = after == first ? *first : *(after - 1);
        if (l.has_source && l.source < out.sources.size()) {
          r.has_source = true;
          r.source = l.source;
          r.src_line = l.src_line;
          r.src_col = l.src_col;
          if (l.has_name && l.name < link.names.size()) {
            r.has_name = true;
            r.name = take_name(link.names[l.name]);
          } else if (m.has_name && m.name < minified.names.size()) {
            r.has_name = true;
            r.name = take_name(minified.names[m.name]);
          }
        }
      }
    }
    out.tokens.push_back(r);
  }
  return out;
}

}  // namespace js
