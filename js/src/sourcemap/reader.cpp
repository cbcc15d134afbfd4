// Reads maps back for tests and oracles. Everything outside the expected shape gives no value;
// depth and sizes are bounded so that arbitrary bytes cannot exhaust the stack.
#include "js/sourcemap.h"
#include "js/src/sourcemap/vlq.h"

namespace js {
namespace {

// The outermost value skip_value is called on has depth 0, so 257 nested levels pass and the next
// one fails.
constexpr int kMaxDepth = 256;

// A forward cursor over text it does not own, so the text must outlive the reader. Failed calls to
// eat, peek and eat_word consume nothing but whitespace, which lets callers try alternatives in
// turn. A failed string, number or skip_value may stop midway, so callers then give up on the
// whole document.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool eat(char c) {
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool peek(char c) {
    skip_ws();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  bool at_end() {
    skip_ws();
    return pos_ == s_.size();
  }
  // Compares a prefix only: for "nullx" it eats "null" and leaves the "x", which the caller's next
  // eat for a comma or bracket refuses.
  bool eat_word(std::string_view w) {
    skip_ws();
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  // A string with its escapes decoded; lone surrogates become their three-byte form.
  bool string(std::string& out) {
    out.clear();
    if (!eat('"')) return false;
    while (true) {
      if (pos_ >= s_.size()) return false;
      unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      // JSON forbids raw control characters in strings. The value is unsigned here, so bytes from
      // 0x80 up pass this test and are copied as they are, without a UTF-8 check.
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          // A high surrogate needs the escape right after it to complete the character. With none
          // there, it is appended alone.
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            std::size_t save = pos_;
            pos_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // The second escape is not a low half, so go back and let the main loop read it as a
              // character of its own; it may itself start a pair.
              pos_ = save;
            }
          }
          append_utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
  }

  // Skips any value; false when it is malformed or nested too deep.
  bool skip_value(int depth = 0) {
    if (depth > kMaxDepth) return false;
    skip_ws();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '"') {
      std::string tmp;
      return string(tmp);
    }
    if (c == '{') {
      ++pos_;
      // The empty case is settled before the loop, because after a comma the loop insists on
      // another key. That is what refuses a trailing comma.
      if (eat('}')) return true;
      do {
        std::string key;
        if (!string(key) || !eat(':') || !skip_value(depth + 1)) return false;
      } while (eat(','));
      return eat('}');
    }
    if (c == '[') {
      ++pos_;
      if (eat(']')) return true;
      do {
        if (!skip_value(depth + 1)) return false;
      } while (eat(','));
      return eat(']');
    }
    // Trying the words first is harmless, since a mismatch leaves the position where number needs
    // it.
    if (eat_word("true") || eat_word("false") || eat_word("null")) return true;
    return number();
  }

  // Checks the JSON number grammar by moving the position along, and converts only when the caller
  // passes a place for the value.
  bool number(double* value = nullptr) {
    skip_ws();
    std::size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    std::size_t digits = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return false;
    // Leading zeros are refused: "0" and "-0" pass, "01" does not.
    if (s_[digits] == '0' && pos_ - digits > 1) return false;
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      std::size_t f = ++pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      if (pos_ == f) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      std::size_t e = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      if (pos_ == e) return false;
    }
    if (value) {
      // Only small integers matter here (the version).
      *value = -1;
      std::string_view t = s_.substr(start, pos_ - start);
      // Anything but a plain non-negative integer of at most nine digits is still valid but
      // reports -1, so "3.0" and "3e0" do not read as 3.
      if (integral && t.size() <= 9 && t[0] != '-') {
        double v = 0;
        for (char ch : t) v = v * 10 + (ch - '0');
        *value = v;
      }
    }
    return true;
  }

 private:
  bool hex4(std::uint32_t& cp) {
    if (pos_ + 4 > s_.size()) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      char h = s_[pos_++];
      cp <<= 4;
      if (h >= '0' && h <= '9') cp |= h - '0';
      else if (h >= 'a' && h <= 'f') cp |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') cp |= h - 'A' + 10;
      else return false;
    }
    return true;
  }
  // Surrogates are not refused here and fall in the three-byte range. As an example, 0x20AC
  // becomes E2 82 AC.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 63)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
      out.push_back(static_cast<char>(0x80 | (cp & 63)));
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// Clearing first means that a key repeated in the document replaces the earlier list instead of
// adding to it.
bool read_string_array(JsonReader& r, std::vector<std::string>& out) {
  out.clear();
  if (!r.eat('[')) return false;
  if (r.eat(']')) return true;
  do {
    std::string item;
    if (!r.string(item)) return false;
    out.push_back(std::move(item));
  } while (r.eat(','));
  return r.eat(']');
}

bool read_contents(JsonReader& r, std::vector<std::optional<std::string>>& out) {
  out.clear();
  if (!r.eat('[')) return false;
  if (r.eat(']')) return true;
  do {
    if (r.eat_word("null")) {
      out.emplace_back();
      // In a do-while loop, continue jumps to the condition, so the comma is still eaten. The
      // empty entry keeps later contents at the index of their source.
      continue;
    }
    std::string item;
    if (!r.string(item)) return false;
    out.emplace_back(std::move(item));
  } while (r.eat(','));
  return r.eat(']');
}

}  // namespace

// Each field is a difference from the previous value of its kind. The column restarts at every ';'
// while the other totals run on across lines: first fields 4, then 2 give columns 4 and 6 on one
// line, but 4 and 2 when a ';' stands between them. Tokens keep text order, so lines never
// decrease, but a negative difference can move a column back.
std::optional<std::vector<MapToken>> decode_mappings(std::string_view m) {
  std::vector<MapToken> tokens;
  std::int64_t line = 0, col = 0, source = 0, src_line = 0, src_col = 0, name = 0;
  // Totals are kept in 64 bits so that a negative or too large one is caught before the cast to 32
  // bits would wrap it.
  auto in_range = [](std::int64_t v) { return v >= 0 && v < static_cast<std::int64_t>(UINT32_MAX); };
  std::size_t pos = 0;
  while (pos < m.size()) {
    char c = m[pos];
    if (c == ';') {
      ++pos;
      ++line;
      col = 0;
      continue;
    }
    if (c == ',') {
      ++pos;
      // Empty segments are accepted and add no token.
      continue;
    }
    std::int64_t fields[5];
    int n = 0;
    while (pos < m.size() && m[pos] != ',' && m[pos] != ';') {
      // Must come before the store, since fields holds five entries.
      if (n == 5) return std::nullopt;
      auto v = sourcemap::read_vlq(m, pos);
      if (!v) return std::nullopt;
      fields[n++] = *v;
    }
    // One field gives only a generated column, four add the source position and five also a name.
    if (n != 1 && n != 4 && n != 5) return std::nullopt;
    MapToken t;
    col += fields[0];
    if (!in_range(col) || !in_range(line)) return std::nullopt;
    t.gen_line = static_cast<std::uint32_t>(line);
    t.gen_col = static_cast<std::uint32_t>(col);
    if (n >= 4) {
      source += fields[1];
      src_line += fields[2];
      src_col += fields[3];
      if (!in_range(source) || !in_range(src_line) || !in_range(src_col)) return std::nullopt;
      t.has_source = true;
      t.source = static_cast<std::uint32_t>(source);
      t.src_line = static_cast<std::uint32_t>(src_line);
      t.src_col = static_cast<std::uint32_t>(src_col);
    }
    if (n == 5) {
      name += fields[4];
      if (!in_range(name)) return std::nullopt;
      t.has_name = true;
      t.name = static_cast<std::uint32_t>(name);
    }
    tokens.push_back(t);
  }
  return tokens;
}

// Keys may come in any order, so the mappings text is only stored in the loop and decoded once the
// sizes of sources and names are known. If a known key repeats, its last value counts.
std::optional<SourceMap> read_json(std::string_view json) {
  JsonReader r(json);
  SourceMap map;
  bool have_version = false, have_sources = false, have_mappings = false, have_contents = false;
  std::string mappings;
  if (!r.eat('{')) return std::nullopt;
  if (!r.peek('}')) {
    do {
      std::string key;
      if (!r.string(key) || !r.eat(':')) return std::nullopt;
      if (key == "version") {
        double v;
        if (!r.number(&v) || v != 3) return std::nullopt;
        have_version = true;
      } else if (key == "sources") {
        if (!read_string_array(r, map.sources)) return std::nullopt;
        have_sources = true;
      } else if (key == "sourcesContent") {
        if (!read_contents(r, map.contents)) return std::nullopt;
        have_contents = true;
      } else if (key == "names") {
        if (!read_string_array(r, map.names)) return std::nullopt;
      } else if (key == "mappings") {
        if (!r.string(mappings)) return std::nullopt;
        have_mappings = true;
      } else if (!r.skip_value()) {
        return std::nullopt;
      }
    } while (r.eat(','));
  }
  if (!r.eat('}') || !r.at_end()) return std::nullopt;
  if (!have_version || !have_sources || !have_mappings) return std::nullopt;
  // A missing sourcesContent is fine and leaves every source without content, but a list that is
  // present must match sources in length.
  if (have_contents && map.contents.size() != map.sources.size()) return std::nullopt;
  map.contents.resize(map.sources.size());
  auto tokens = decode_mappings(mappings);
  if (!tokens) return std::nullopt;
  for (const MapToken& t : *tokens) {
    // Checked here so that a returned map has no token pointing outside its lists. If names was
    // absent, any token with a name is refused.
    if (t.has_source && t.source >= map.sources.size()) return std::nullopt;
    if (t.has_name && t.name >= map.names.size()) return std::nullopt;
  }
  map.tokens = std::move(*tokens);
  return map;
}

}  // namespace js
