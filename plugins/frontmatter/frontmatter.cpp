/*
 * Splits a document into front matter and body, and parses the front matter as a small subset of
 * YAML into JSON. parse_frontmatter unifies line ends, finds the two fences and prepares the block
 * twice: as raw lines, and as trimmed lines with their indent, without blanks and comments. The
 * parser walks the trimmed lines with one shared position, recursing for nested blocks and using a
 * Cursor for values written on a line. Block scalars go back to the raw lines, where spacing
 * survives. Failures travel up as message text in std::expected.
 */
#include "plugins/frontmatter/frontmatter.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "plugins/util.h"

namespace plugins {

using base::JsonValue;

namespace {

// Caps recursion, so deep input ends in an error and not in an exhausted stack. Block nodes and
// inline values are counted apart. The message below spells out the number, so change both
// together.
constexpr int kMaxDepth = 128;
constexpr std::string_view kTooDeep = "anidamiento demasiado profundo (más de 128 niveles)";

struct Patterns {
  RE2 double_key, single_key, plain_key, block_scalar, advanced, integer, decimal;
};

std::string space() { return "[" + std::string(kSpaceClass) + "]"; }

const Patterns& patterns() {
  static const Patterns p = [] {
    const std::string s = space(), tail = s + "*:(?:" + s + "+(.*))?$";
    const std::string ns = std::string(kSpaceClass);
    // After a key, the tail wants a colon followed by the end or by white space and the value, so
    // "a:" and "a: b" are key lines and "a:b" is not. A plain key may start with "-" only when no
    // space or colon follows, which keeps "- a: b" for sequences.
    return Patterns{
        RE2("^\"((?:[^\"\\\\]|\\\\.)*)\"" + tail),
        RE2("^'((?:[^']|'')*)'" + tail),
        RE2("^([^" + ns + "\"'#\\[\\]{},&*!|>%@`\\-][^:#]*?|-[^" + ns + ":][^:#]*?)" + tail),
        RE2("^([|>])([+-]?)(\\p{Nd}?)$"),
        RE2("^(&[A-Za-z0-9_-]+|\\*[A-Za-z0-9_-]+$|!)"),
        RE2("^[-+]?[0-9]+$"),
        RE2("^[-+]?([0-9]+\\.[0-9]*|\\.[0-9]+|[0-9]+)([eE][-+]?[0-9]+)?$"),
    };
  }();
  return p;
}

// A group that took no part in the match has a null pointer, as the value of "a:" does; it becomes
// empty text here.
std::string_view view(const re2::StringPiece& p) { return p.data() ? std::string_view(p.data(), p.size()) : ""; }

size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) next_code_point(s, i);
  return n;
}

// Leading white space of a line: its length in characters and in bytes.
std::pair<size_t, size_t> leading_space(std::string_view s) {
  std::string_view rest = trim_space_start(s);
  std::string_view lead = s.substr(0, s.size() - rest.size());
  return {count_chars(lead), lead.size()};
}

// The bytes after the first `chars` characters.
std::string_view skip_chars(std::string_view s, size_t chars) {
  size_t i = 0;
  for (size_t k = 0; k < chars && i < s.size(); ++k) next_code_point(s, i);
  return s.substr(i);
}

bool hex_value(std::string_view s, size_t count, char32_t& out) {
  if (s.size() < count) return false;
  char32_t v = 0;
  for (size_t k = 0; k < count; ++k) {
    char c = s[k];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<char32_t>(d);
  }
  out = v;
  return true;
}

std::string unescape_double_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    char c = text[i + 1];
    i += 2;
    switch (c) {
      case '0': out += '\0'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':
      case 'x': {
        size_t digits = c == 'u' ? 4 : 2;
        char32_t cp;
        if (hex_value(text.substr(i), digits, cp)) {
          append_utf8(out, cp);  // surrogates come out as U+FFFD
          i += digits;
        } else {
          out += c;
        }
        break;
      }
      default: out += c;  // the rest of a multi-byte character follows as ordinary bytes
    }
  }
  return out;
}

// The text before the first comment: "#" at the start or after white space, outside quotes.
std::string_view strip_comment(std::string_view text) {
  char quote = 0;
  char32_t prev = 0;
  bool at_start = true;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_code_point(text, i);
    if (quote) {
      if (quote == '"' && c == '\\') {
        if (i < text.size()) next_code_point(text, i);
      } else if (c == static_cast<char32_t>(quote)) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      // A quote opens only where a value can begin, so the apostrophe in "it's # note" is ordinary
      // text and the comment is still cut off.
      if (at_start || is_unicode_space(prev) || prev == ',' || prev == ':' || prev == '[' || prev == '{')
        quote = static_cast<char>(c);
    } else if (c == '#') {
      if (at_start || is_unicode_space(prev)) return text.substr(0, start);
    }
    prev = c;
    at_start = false;
  }
  return text;
}

// Plain scalars as YAML types: null, booleans, numbers, else the text.
JsonValue typed_scalar(std::string_view t) {
  if (t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL") return nullptr;
  if (t == "true" || t == "True" || t == "TRUE") return true;
  if (t == "false" || t == "False" || t == "FALSE") return false;
  const Patterns& p = patterns();
  re2::StringPiece sp(t.data(), t.size());
  // The patterns come first because strtod alone would also take "inf", "nan" and "0x10", which
  // stay text here.
  if (RE2::FullMatch(sp, p.integer) || RE2::FullMatch(sp, p.decimal)) {
    std::string copy(t);
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() + copy.size()) {
      // Too large a number, such as 1e999, becomes null. Whole values below 9e15 become integers,
      // a range where a double holds each integer exactly, so "1.0" gives 1 and "1e3" gives 1000;
      // larger ones stay doubles.
      if (!std::isfinite(d)) return nullptr;
      if (d == std::trunc(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
      return d;
    }
  }
  return std::string(t);
}

// One line with content. raw_index is its place in the raw list, and line_no is raw_index + 1,
// counted from the line after the opening fence.
struct FrontmatterLine {
  std::string text;  // trimmed
  size_t indent = 0;
  size_t line_no = 0;
  size_t raw_index = 0;
};

using Result = std::expected<JsonValue, std::string>;

// Lookups plus key comparisons of the duplicate check, for the tests; one counter per thread
// because documents are parsed in parallel.
thread_local std::size_t key_probes = 0;

struct CountedEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    ++key_probes;
    return a == b;
  }
};

// The keys of one mapping under construction. The ordered JSON object finds a key by walking its
// members, so a lookup per key would make a long mapping quadratic; a hash index keeps it linear.
class MappingBuilder {
 public:
  bool contains(const std::string& key) const {
    ++key_probes;
    return index_.contains(key);
  }
  // A repeated key keeps its first place and takes the new value.
  void set(std::string key, JsonValue value) {
    ++key_probes;
    // The index maps each key to its position in the member array, which holds because members are
    // never removed: the third key gets 2. Calling Container directly skips the object's own
    // search, which would walk the members again.
    auto [it, added] = index_.try_emplace(key, members().size());
    if (added)
      members().Container::emplace_back(std::move(key), std::move(value));
    else
      members().Container::operator[](it->second).second = std::move(value);
  }
  JsonValue take() { return std::move(object_); }

 private:
  JsonValue::object_t& members() { return object_.get_ref<JsonValue::object_t&>(); }
  JsonValue object_ = JsonValue::object();
  std::unordered_map<std::string, std::size_t, std::hash<std::string>, CountedEqual> index_;
};

// Byte position in one inline value. The marks it looks for are ASCII and cannot occur inside a
// multi-byte UTF-8 character. peek needs at_end to be false.
struct Cursor {
  std::string_view s;
  size_t i = 0;
  bool at_end() const { return i >= s.size(); }
  char peek() const { return s[i]; }
  void skip_space() {
    while (i < s.size()) {
      size_t next = i;
      if (!is_unicode_space(next_code_point(s, next))) break;
      i = next;
    }
  }
};

// Recursive descent over lines_. pos_ is the next unread line: each block method consumes its own
// lines and leaves pos_ on the first that is not its own. raw_ and file_ are views, so the text
// behind them must outlive the parser.
class FrontmatterParser {
 public:
  FrontmatterParser(std::vector<std::string_view> raw, std::vector<FrontmatterLine> lines, std::string_view file)
      : raw_(std::move(raw)), lines_(std::move(lines)), file_(file) {}

  // Needs at least one line. The first line sets the base indent, so a block that is indented as a
  // whole still parses; a later line further left ends the node and is reported here.
  Result parse_document() {
    auto node = parse_node(lines_[0].indent);
    if (!node) return node;
    if (pos_ < lines_.size()) return fail_at(lines_[pos_], "contenido inesperado (¿indentación incorrecta?)");
    return node;
  }

 private:
  struct KeyLine {
    std::string key;
    std::string value;
  };

  // Counts the nesting of block nodes; refuses the level past the cap.
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(++d) {}
    ~DepthGuard() { --depth; }
  };

  std::unexpected<std::string> fail_at(const FrontmatterLine& line, std::string_view message) const {
    return std::unexpected(fmt::format("{}:{}: {}", file_, line.line_no, message));
  }

  // The space is required, so "-5" and "-x: 1" are not items.
  static bool is_sequence_item(const FrontmatterLine& line) { return line.text == "-" || line.text.starts_with("- "); }
  bool has_line() const { return pos_ < lines_.size(); }

  static std::optional<KeyLine> parse_key_line(std::string_view text) {
    const Patterns& p = patterns();
    re2::StringPiece in(text.data(), text.size()), key, value;
    if (RE2::PartialMatch(in, p.double_key, &key, &value))
      return KeyLine{unescape_double_quoted(view(key)), std::string(view(value))};
    if (RE2::PartialMatch(in, p.single_key, &key, &value)) {
      std::string k(view(key));
      for (size_t at = 0; (at = k.find("''", at)) != std::string::npos; ++at) k.replace(at, 2, "'");
      return KeyLine{std::move(k), std::string(view(value))};
    }
    if (RE2::PartialMatch(in, p.plain_key, &key, &value))
      return KeyLine{std::string(trim_space(view(key))), std::string(view(value))};
    return std::nullopt;
  }

  Result parse_node(size_t indent) {
    return is_sequence_item(lines_[pos_]) ? parse_sequence(indent) : parse_mapping(indent);
  }

  Result parse_mapping(size_t indent) {
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return fail_at(lines_[pos_], kTooDeep);
    MappingBuilder map;
    while (has_line() && lines_[pos_].indent == indent && !is_sequence_item(lines_[pos_])) {
      const FrontmatterLine line = lines_[pos_];
      auto kl = parse_key_line(line.text);
      if (!kl) return fail_at(line, fmt::format("se esperaba \"clave: valor\", se encontró \"{}\"", line.text));
      // Repeated keys are an error in block mappings; in inline maps the later value replaces the
      // earlier one.
      if (map.contains(kl->key)) return fail_at(line, fmt::format("clave duplicada \"{}\"", kl->key));
      ++pos_;
      auto value = parse_value(kl->value, line, indent, true);
      if (!value) return value;
      map.set(std::move(kl->key), std::move(*value));
    }
    if (has_line() && lines_[pos_].indent > indent) return fail_at(lines_[pos_], "indentación inesperada");
    return map.take();
  }

  Result parse_sequence(size_t indent) {
    DepthGuard guard(depth_);
    if (depth_ > kMaxDepth) return fail_at(lines_[pos_], kTooDeep);
    JsonValue list = JsonValue::array();
    while (has_line() && lines_[pos_].indent == indent && is_sequence_item(lines_[pos_])) {
      FrontmatterLine& line = lines_[pos_];
      std::string_view item = trim_space_start(std::string_view(line.text).substr(1));
      // An item that reads as a plain key line, such as "- key: v", is a mapping. Items that open
      // with a quote, a bracket or a block mark go to parse_value instead.
      bool compact = !item.empty() && item.find_first_of("\"'[{|>") != 0 && parse_key_line(item).has_value();
      Result value;
      if (compact) {
        // "- key: v" opens a mapping whose keys line up with "key".
        size_t offset = count_chars(std::string_view(line.text).substr(0, line.text.size() - item.size()));
        // The line is rewritten in place and read again by parse_mapping, so pos_ stays: "- name:
        // x" at indent 2 becomes "name: x" at indent 4, where the keys below it must stand. item
        // views line.text and must not be used afterwards.
        line.text = std::string(item);
        line.indent = indent + offset;
        value = parse_mapping(line.indent);
      } else {
        const FrontmatterLine copy = line;
        std::string text(item);
        ++pos_;
        value = parse_value(text, copy, indent, false);
      }
      if (!value) return value;
      list.push_back(std::move(*value));
    }
    if (has_line() && lines_[pos_].indent > indent) return fail_at(lines_[pos_], "indentación inesperada");
    return list;
  }

  Result parse_value(std::string_view text, const FrontmatterLine& line, size_t parent_indent, bool sequence_allowed) {
    std::string v(trim_space(strip_comment(text)));
    if (v.empty()) {
      // With no text after the key, a deeper line opens a nested block. A sequence may also stand
      // level with its key, as in "tags:" above "- a"; otherwise the value is null.
      if (!has_line()) return nullptr;
      const FrontmatterLine& cur = lines_[pos_];
      if (cur.indent > parent_indent) return parse_node(cur.indent);
      if (sequence_allowed && cur.indent == parent_indent && is_sequence_item(cur)) return parse_sequence(parent_indent);
      return nullptr;
    }
    const Patterns& p = patterns();
    re2::StringPiece in(v.data(), v.size()), style, chomp;
    if (RE2::FullMatch(in, p.block_scalar, &style, &chomp, nullptr))
      return block_scalar(view(style) == "|", view(chomp), line, parent_indent);
    if (RE2::PartialMatch(in, p.advanced))
      return fail_at(line, fmt::format("YAML avanzado no soportado (\"{}\"): usa escalares, listas y mapas simples", v));
    if (!v.starts_with('[') && !v.starts_with('{')) {
      // Deeper lines continue a plain or quoted value, joined by one space: "one" above "two"
      // gives "one two". Inline lists and maps are not continued and must close on their own line.
      while (has_line() && lines_[pos_].indent > parent_indent) {
        v += ' ';
        v += trim_space(strip_comment(lines_[pos_].text));
        ++pos_;
      }
    }
    Cursor c{v};
    auto value = parse_flow_collection(c, line.line_no, false, 0);
    if (!value) return value;
    c.skip_space();
    if (!c.at_end())
      return std::unexpected(fmt::format("línea {}: texto inesperado tras el valor: \"{}\"", line.line_no, c.s.substr(c.i)));
    return value;
  }

  // Reads the raw lines, since lines_ has lost blank lines, "#" lines and indentation that are
  // content here. Afterwards pos_ moves past the entries it covered.
  Result block_scalar(bool literal, std::string_view chomp, const FrontmatterLine& line, size_t parent_indent) {
    std::vector<std::string_view> parts;
    std::optional<size_t> block_indent;
    size_t r = line.raw_index + 1;
    for (; r < raw_.size(); ++r) {
      std::string_view raw = raw_[r];
      if (trim_space(raw).empty()) {
        parts.emplace_back();
        continue;
      }
      size_t indent = leading_space(raw).first;
      if (indent <= parent_indent) break;
      // The first line with text fixes the indent to remove, and deeper lines keep their extra
      // spaces. A line left of that indent but still deeper than the parent is an error.
      if (!block_indent) block_indent = indent;
      else if (indent < *block_indent)
        return std::unexpected(fmt::format("{}:{}: indentación inconsistente en el bloque", file_, r + 1));
      parts.push_back(skip_chars(raw, *block_indent));
    }
    while (has_line() && lines_[pos_].raw_index < r) ++pos_;

    size_t trailing = 0;
    while (!parts.empty() && parts.back().empty()) {
      parts.pop_back();
      ++trailing;
    }
    std::string out;
    // Folded style joins lines with a space and turns a blank line into a newline: "a", "b", "",
    // "c" gives "a b", a newline, then "c". Literal style keeps a newline between all lines.
    for (size_t k = 0; k < parts.size(); ++k) {
      if (k == 0) out += parts[k];
      else if (literal) {
        out += '\n';
        out += parts[k];
      } else if (parts[k].empty()) {
        out += '\n';
      } else {
        if (!out.ends_with('\n')) out += ' ';
        out += parts[k];
      }
    }
    // With two trailing blank lines, "+" ends the text with three newlines, "-" with none and no
    // mark with one.
    if (chomp == "+") out.append(trailing + 1, '\n');
    else if (chomp != "-") out += '\n';
    return out;
  }

  // One value of a flow context: a "[...]" list, a "{...}" map or a scalar.
  Result parse_flow_collection(Cursor& c, size_t line_no, bool in_flow, int depth) {
    c.skip_space();
    if (!c.at_end() && (c.peek() == '[' || c.peek() == '{')) {
      // The outermost list or map has depth 0, so 128 levels pass and the next is refused.
      if (depth >= kMaxDepth) return std::unexpected(fmt::format("línea {}: {}", line_no, kTooDeep));
      return c.peek() == '[' ? parse_flow_list(c, line_no, depth + 1) : parse_flow_map(c, line_no, depth + 1);
    }
    return parse_flow_scalar(c, in_flow, false, line_no);
  }

  Result parse_flow_list(Cursor& c, size_t line_no, int depth) {
    ++c.i;
    JsonValue list = JsonValue::array();
    const auto unclosed = [&] { return std::unexpected(fmt::format("línea {}: lista en línea sin cerrar ]", line_no)); };
    while (true) {
      c.skip_space();
      if (c.at_end()) return unclosed();
      // Checked before each item, so an empty list and a trailing comma are accepted; "[a,,b]"
      // gives null for the gap.
      if (c.peek() == ']') {
        ++c.i;
        return list;
      }
      auto item = parse_flow_collection(c, line_no, true, depth);
      if (!item) return item;
      list.push_back(std::move(*item));
      c.skip_space();
      if (c.at_end()) return unclosed();
      if (c.peek() == ',') ++c.i;
      else if (c.peek() != ']')
        return std::unexpected(fmt::format("línea {}: se esperaba \",\" o \"]\" en la lista en línea", line_no));
    }
  }

  Result parse_flow_map(Cursor& c, size_t line_no, int depth) {
    ++c.i;
    MappingBuilder map;
    const auto unclosed = [&] { return std::unexpected(fmt::format("línea {}: mapa en línea sin cerrar }}", line_no)); };
    while (true) {
      c.skip_space();
      if (c.at_end()) return unclosed();
      if (c.peek() == '}') {
        ++c.i;
        return map.take();
      }
      // Read as text, never typed, so 1 and true are the keys "1" and "true" and the get below can
      // rely on a string. No space is needed after the colon.
      auto key = parse_flow_scalar(c, true, true, line_no);
      if (!key) return key;
      c.skip_space();
      if (c.at_end() || c.peek() != ':')
        return std::unexpected(fmt::format("línea {}: se esperaba \":\" en el mapa en línea", line_no));
      ++c.i;
      auto value = parse_flow_collection(c, line_no, true, depth);
      if (!value) return value;
      map.set(key->get<std::string>(), std::move(*value));
      c.skip_space();
      if (c.at_end()) return unclosed();
      if (c.peek() == ',') ++c.i;
      else if (c.peek() != '}')
        return std::unexpected(fmt::format("línea {}: se esperaba \",\" o \"}}\" en el mapa en línea", line_no));
    }
  }

  Result parse_flow_scalar(Cursor& c, bool in_flow, bool as_key, size_t line_no) {
    c.skip_space();
    if (!c.at_end() && (c.peek() == '"' || c.peek() == '\'')) {
      const char quote = c.peek();
      ++c.i;
      std::string text;
      while (true) {
        if (c.at_end()) return std::unexpected(fmt::format("línea {}: cadena sin cerrar ({})", line_no, quote));
        char ch = c.s[c.i];
        // Keeps both characters of an escape, so an escaped quote does not end the string;
        // unescape_double_quoted decodes them once the end is known.
        if (quote == '"' && ch == '\\' && c.i + 1 < c.s.size()) {
          text += ch;
          text += c.s[c.i + 1];
          c.i += 2;
        } else if (quote == '\'' && ch == '\'' && c.i + 1 < c.s.size() && c.s[c.i + 1] == '\'') {
          text += '\'';
          c.i += 2;
        } else if (ch == quote) {
          ++c.i;
          break;
        } else {
          text += ch;
          ++c.i;
        }
      }
      return quote == '"' ? JsonValue(unescape_double_quoted(text)) : JsonValue(std::move(text));
    }
    size_t start = c.i;
    while (!c.at_end()) {
      char ch = c.peek();
      // Outside a list or map, commas and brackets are ordinary text, so "a, b" stays whole. A
      // colon ends only keys, so a value may contain one.
      if (in_flow && (ch == ',' || ch == ']' || ch == '}' || (as_key && ch == ':'))) break;
      ++c.i;
    }
    std::string_view plain = trim_space(c.s.substr(start, c.i - start));
    if (as_key) return JsonValue(std::string(plain));
    return typed_scalar(plain);
  }

  std::vector<std::string_view> raw_;
  std::vector<FrontmatterLine> lines_;
  std::string_view file_;
  size_t pos_ = 0;
  int depth_ = 0;
};

std::string_view trim_spaces_tabs_start(std::string_view s) {
  size_t i = s.find_first_not_of(" \t");
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view trim_spaces_tabs_end(std::string_view s) {
  size_t i = s.find_last_not_of(" \t");
  return i == std::string_view::npos ? std::string_view() : s.substr(0, i + 1);
}

}  // namespace

namespace detail {
std::size_t frontmatter_key_probes() { return key_probes; }
}  // namespace detail

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::expected<FrontmatterDoc, std::string> parse_frontmatter(std::string_view document, std::string_view file) {
  // The byte order mark has to go first, or the test for the opening "---" would fail.
  if (document.starts_with("\xEF\xBB\xBF")) document.remove_prefix(3);
  std::string text = normalize_newlines(document);
  FrontmatterDoc doc;

  size_t first_end = text.find('\n');
  // The fence must be the first line, with only spaces or tabs after it. Anything else, such as
  // "----" or a lone "---" without a newline, is no error: the whole text becomes the body.
  if (!text.starts_with("---") || first_end == std::string::npos ||
      !trim_spaces_tabs_start(std::string_view(text).substr(3, first_end - 3)).empty()) {
    doc.body = std::move(text);
    return doc;
  }

  size_t block_start = first_end + 1, close_start = std::string::npos, close_end = 0;
  for (size_t at = block_start; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // Only the end is trimmed, so an indented "---" inside a block scalar does not close the front
    // matter.
    std::string_view line = trim_spaces_tabs_end(std::string_view(text).substr(at, end - at));
    if (line == "---" || line == "...") {
      close_start = at;
      close_end = end;
      break;
    }
    if (end == text.size()) break;
    at = end + 1;
  }
  if (close_start == std::string::npos)
    return std::unexpected(fmt::format("{}: el frontmatter empieza con --- pero no tiene cierre ---", file));

  // block, the raw lines and the parser's views point into text, which must stay unchanged until
  // parsing ends. One newline after the closing fence is dropped from the body.
  std::string_view block = std::string_view(text).substr(block_start, close_start - block_start);
  std::string_view rest = std::string_view(text).substr(close_end);
  if (rest.starts_with('\n')) rest.remove_prefix(1);
  doc.present = true;

  std::vector<std::string_view> raw;
  for (size_t at = 0;;) {
    size_t end = block.find('\n', at);
    raw.push_back(block.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  std::vector<FrontmatterLine> lines;
  for (size_t r = 0; r < raw.size(); ++r) {
    std::string_view line = raw[r];
    // Checked before blank lines are skipped, so a tab at the start is refused on those and in
    // block scalars too.
    if (line.starts_with('\t'))
      return std::unexpected(fmt::format("{}:{}: los tabuladores no están permitidos para indentar en YAML", file, r + 1));
    std::string_view trimmed = trim_space(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    lines.push_back(FrontmatterLine{std::string(trimmed), leading_space(line).first, r + 1, r});
  }
  // With only blank lines and comments, frontmatter keeps its initial value; the parser needs at
  // least one line.
  if (!lines.empty()) {
    auto value = FrontmatterParser(raw, std::move(lines), file).parse_document();
    if (!value) return std::unexpected(value.error());
    doc.frontmatter = std::move(*value);
  }
  doc.body = std::string(rest);
  return doc;
}

}  // namespace plugins
