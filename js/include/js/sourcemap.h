// Source Map version 3: the token builder, the JSON writer, a strict reader for tests and oracles,
// and the composer that chains the minifier's map onto the bundle's link map.
// Lines are 0-based; columns are 0-based UTF-16 code units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace js {

// An original position: source index, line, column.
struct Src {
  std::uint32_t source = 0, line = 0, col = 0;
};

struct MapToken {
  std::uint32_t gen_line = 0, gen_col = 0;
  bool has_source = false;
  std::uint32_t source = 0, src_line = 0, src_col = 0;
  bool has_name = false;
  std::uint32_t name = 0;

  friend bool operator==(const MapToken&, const MapToken&) = default;
};

// Tokens are sorted by generated position, one per position.
struct SourceMap {
  std::vector<std::string> sources;
  std::vector<std::optional<std::string>> contents;  // parallel to `sources`
  std::vector<std::string> names;
  std::vector<MapToken> tokens;
};

class SourceMapBuilder {
 public:
  // Sources are numbered in first-use order; adding a name already present returns its index and
  // keeps the content given first.
  std::uint32_t add_source(std::string_view name, std::optional<std::string_view> content);
  // De-duplicated; numbered in first-use order.
  std::uint32_t add_name(std::string_view name);
  // A name is written only together with an original position.
  void add_token(std::uint32_t gen_line, std::uint32_t gen_col, std::optional<Src> src,
                 std::optional<std::uint32_t> name);
  std::size_t token_count() const { return map_.tokens.size(); }
  void reserve_tokens(std::size_t n) { map_.tokens.reserve(map_.tokens.size() + n); }
  // Stable sort by generated position; of equal positions the token added first is kept.
  SourceMap finish();

 private:
  SourceMap map_;
  std::unordered_map<std::string, std::uint32_t> source_ids_;
  std::unordered_map<std::string, std::uint32_t> name_ids_;
};

// Compact JSON: version, sources, sourcesContent (only when some source has content), names,
// mappings, in this order.
std::string write_json(const SourceMap& map);
// The "mappings" text alone.
std::string encode_mappings(const std::vector<MapToken>& tokens);

// Readers for tests and oracles: no value on malformed input, never a crash.
std::optional<SourceMap> read_json(std::string_view json);
std::optional<std::vector<MapToken>> decode_mappings(std::string_view mappings);

// Chains a map whose one source is the text that `link` generated onto `link`: every token of
// `minified` keeps its generated position and takes the original position of the link token that
// starts the run it falls in. No value unless `minified` has exactly one source.
std::optional<SourceMap> compose(const SourceMap& minified, const SourceMap& link);

}  // namespace js
