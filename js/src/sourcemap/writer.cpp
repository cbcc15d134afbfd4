/*
 * Serializes a source map as version 3 JSON. write_json emits the fields in a fixed order and
 * passes every string through one escaping helper, the mappings text included. encode_mappings
 * turns the token list into that text, storing each number as the difference from the previous one
 * of its sort.
 */
#include <algorithm>

#include "js/sourcemap.h"
#include "js/src/sourcemap/vlq.h"

namespace js {
namespace {

// Escapes what JSON requires and nothing more: the text stays readable UTF-8.
void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Plain bytes only extend the current run, which is copied in one go when an escape or the end
    // comes. UTF-8 bytes from 0x80 up take this path too.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void append_string_array(std::string& out, const std::vector<std::string>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    append_json_string(out, items[i]);
  }
  out.push_back(']');
}

}  // namespace

std::string encode_mappings(const std::vector<MapToken>& tokens) {
  std::string out;
  out.reserve(tokens.size() * 6);
  std::uint32_t line = 0;
  // Only the generated column starts again at 0 on a new line; the other four running values carry
  // over from line to line.
  std::int64_t prev_col = 0, prev_source = 0, prev_src_line = 0, prev_src_col = 0, prev_name = 0;
  bool first_in_line = true;
  for (const MapToken& t : tokens) {
    while (line < t.gen_line) {
      out.push_back(';');
      ++line;
      prev_col = 0;
      first_in_line = true;
    }
    if (!first_in_line) out.push_back(',');
    first_in_line = false;
    sourcemap::append_vlq(out, static_cast<std::int64_t>(t.gen_col) - prev_col);
    prev_col = t.gen_col;
    // A token without a source is a single number and leaves the source, position and name state
    // untouched. Its name, if it has one, is not written.
    if (!t.has_source) continue;
    sourcemap::append_vlq(out, static_cast<std::int64_t>(t.source) - prev_source);
    sourcemap::append_vlq(out, static_cast<std::int64_t>(t.src_line) - prev_src_line);
    sourcemap::append_vlq(out, static_cast<std::int64_t>(t.src_col) - prev_src_col);
    prev_source = t.source;
    prev_src_line = t.src_line;
    prev_src_col = t.src_col;
    if (!t.has_name) continue;
    sourcemap::append_vlq(out, static_cast<std::int64_t>(t.name) - prev_name);
    prev_name = t.name;
  }
  return out;
}

std::string write_json(const SourceMap& map) {
  std::string out = "{\"version\":3,\"sources\":";
  append_string_array(out, map.sources);
  bool any_content = std::any_of(map.contents.begin(), map.contents.end(), [](const auto& c) { return c.has_value(); });
  if (any_content) {
    out += ",\"sourcesContent\":[";
    for (std::size_t i = 0; i < map.sources.size(); ++i) {
      if (i) out.push_back(',');
      // sourcesContent must run parallel to sources, so a missing or absent text is written as
      // null to keep the indexes aligned.
      if (i < map.contents.size() && map.contents[i]) {
        append_json_string(out, *map.contents[i]);
      } else {
        out += "null";
      }
    }
    out.push_back(']');
  }
  out += ",\"names\":";
  append_string_array(out, map.names);
  out += ",\"mappings\":";
  append_json_string(out, encode_mappings(map.tokens));
  out.push_back('}');
  return out;
}

}  // namespace js
