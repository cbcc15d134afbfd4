#include "plugins/style/emit.h"
#include "plugins/util.h"

#include <re2/re2.h>

#include <array>
#include <memory>

#include "plugins/style/documents.h"
#include "plugins/style/text.h"

namespace plugins::style {

std::string indent_for_depth(bool minify, std::size_t depth) {
  if (minify) return {};
  return std::string(depth * 2, ' ');
}

std::string render_utilities(const std::vector<StyleRule>& rules, bool minify) {
  std::string out;
  std::vector<const std::string*> stack;
  const char* space = minify ? "" : " ";
  const char* line_end = minify ? "" : "\n";
  const char* selector_separator = minify ? "," : ", ";
  auto indent = [&](std::size_t depth) {
    if (!minify) out.append(depth * 2, ' ');
  };
  auto close_group = [&] {
    stack.pop_back();
    indent(stack.size());
    out += '}';
    out += line_end;
  };
  for (const auto& rule : rules) {
    std::size_t common = 0;
    while (common < stack.size() && common < rule.at_rules.size() && *stack[common] == rule.at_rules[common]) ++common;
    while (stack.size() > common) close_group();
    for (std::size_t i = common; i < rule.at_rules.size(); ++i) {
      indent(stack.size());
      out += rule.at_rules[i];
      out += space;
      out += '{';
      out += line_end;
      stack.push_back(&rule.at_rules[i]);
    }
    std::size_t depth = stack.size();
    indent(depth);
    for (std::size_t i = 0; i < rule.selectors.size(); ++i) {
      if (i) out += selector_separator;
      out += rule.selectors[i];
    }
    out += space;
    out += '{';
    out += line_end;
    for (std::size_t i = 0; i < rule.declarations.size(); ++i) {
      if (i && !minify) out += '\n';
      indent(depth + 1);
      out += rule.declarations[i].property;
      out += ':';
      out += space;
      out += rule.declarations[i].value;
      out += ';';
    }
    out += line_end;
    indent(depth);
    out += '}';
    out += line_end;
  }
  while (!stack.empty()) close_group();
  return out;
}

std::string wrap_utilities_layer(std::string_view rules_text, bool minify) {
  if (minify) return "@layer utilities{" + std::string(rules_text) + "}";
  std::string out = "@layer utilities {\n";
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    auto nl = rules_text.find('\n', pos);
    auto piece = rules_text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!first) out += '\n';
    first = false;
    std::string line = "  " + std::string(piece);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  out += "}";
  return out;
}

namespace {

// A required literal start of an anchored pattern without alternation, so most candidates are
// turned away without running the pattern.
std::string literal_prefix(std::string_view pattern) {
  if (!pattern.starts_with('^') || pattern.find('|') != std::string_view::npos) return {};
  std::string prefix;
  std::size_t i = 1;
  while (i < pattern.size() && (is_ascii_alphanumeric(pattern[i]) || pattern[i] == '-' || pattern[i] == '_'))
    prefix.push_back(pattern[i++]);
  if (i < pattern.size() && (pattern[i] == '?' || pattern[i] == '*' || pattern[i] == '{') && !prefix.empty())
    prefix.pop_back();
  return prefix;
}

std::string_view reduce_candidate(std::string_view candidate) {
  auto colon = candidate.rfind(':');
  if (colon != std::string_view::npos) candidate = candidate.substr(colon + 1);
  if (candidate.starts_with('!')) candidate.remove_prefix(1);
  if (candidate.ends_with('!')) candidate.remove_suffix(1);
  return candidate;
}

}  // namespace

namespace {

struct DocumentSection {
  std::string_view text;  // trimmed
  std::unique_ptr<RE2> pattern;
  std::string prefix;
};

struct CutDocument {
  std::string layer_name = "components";
  std::vector<DocumentSection> sections;  // in document order, those whose pattern compiles
};

bool is_pattern_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The whole document as "...@layer NAME {BODY}" and trailing blanks: the first "@layer" that
// opens such a block before the last "}", and after that "}" nothing but blanks (\s of the
// patterns: tab, line feed, form feed, carriage return, space). A pattern engine took several
// milliseconds over the documents for this.
bool match_layer_block(std::string_view document, std::string_view& name, std::string_view& body) {
  auto last = document.rfind('}');
  if (last == std::string_view::npos) return false;
  for (std::size_t i = last + 1; i < document.size(); ++i)
    if (!is_pattern_space(document[i])) return false;
  static constexpr std::string_view keyword = "@layer";
  for (auto at = document.find(keyword); at != std::string_view::npos && at < last;
       at = document.find(keyword, at + 1)) {
    std::size_t i = at + keyword.size();
    std::size_t blanks = i;
    while (i < last && is_pattern_space(document[i])) ++i;
    if (i == blanks) continue;
    std::size_t name_start = i;
    while (i < last && (is_ascii_alphanumeric(document[i]) || document[i] == '_' || document[i] == '-')) ++i;
    if (i == name_start) continue;
    std::size_t name_end = i;
    while (i < last && is_pattern_space(document[i])) ++i;
    if (i >= last || document[i] != '{') continue;
    name = document.substr(name_start, name_end - name_start);
    body = document.substr(i + 1, last - i - 1);
    return true;
  }
  return false;
}

CutDocument cut_document(std::string_view document) {
  CutDocument cut;
  static const RE2 marker(R"(/\*\s*@when\s+(\S+)\s*\*/)");
  std::string_view name, body = document;
  if (match_layer_block(document, name, body)) cut.layer_name = std::string(name);
  else body = document;
  struct Marker {
    std::size_t start, end;
    std::string pattern;
  };
  std::vector<Marker> markers;
  re2::StringPiece input(body.data(), body.size());
  re2::StringPiece groups[2];
  std::size_t pos = 0;
  while (pos <= body.size() && marker.Match(input, pos, body.size(), RE2::UNANCHORED, groups, 2)) {
    std::size_t start = groups[0].data() - body.data();
    std::size_t end = start + groups[0].size();
    markers.push_back({start, end, std::string(groups[1].data(), groups[1].size())});
    pos = end > start ? end : end + 1;
  }
  for (std::size_t i = 0; i < markers.size(); ++i) {
    std::size_t section_end = i + 1 < markers.size() ? markers[i + 1].start : body.size();
    auto pattern = std::make_unique<RE2>(markers[i].pattern, RE2::Quiet);
    if (!pattern->ok()) continue;
    cut.sections.push_back({plugins::trim_space(body.substr(markers[i].end, section_end - markers[i].end)),
                            std::move(pattern), literal_prefix(markers[i].pattern)});
  }
  return cut;
}

// The embedded documents never change, so each is cut once per process.
const CutDocument& cut_of(std::string_view document, CutDocument& fresh) {
  if (document.data() == COMPONENTS_CSS.data() && document.size() == COMPONENTS_CSS.size()) {
    static const CutDocument components = cut_document(COMPONENTS_CSS);
    return components;
  }
  if (document.data() == PROSE_CSS.data() && document.size() == PROSE_CSS.size()) {
    static const CutDocument prose = cut_document(PROSE_CSS);
    return prose;
  }
  fresh = cut_document(document);
  return fresh;
}

}  // namespace

std::optional<std::string> select_document_sections(std::string_view document,
                                                    const std::vector<std::string_view>& candidates) {
  CutDocument fresh;
  const CutDocument& cut = cut_of(document, fresh);
  std::vector<std::string_view> reduced_candidates;
  reduced_candidates.reserve(candidates.size());
  for (auto candidate : candidates) reduced_candidates.push_back(reduce_candidate(candidate));
  std::string joined;
  for (const auto& section : cut.sections) {
    bool chosen = false;
    for (auto reduced : reduced_candidates) {
      if (!section.prefix.empty() && !reduced.starts_with(section.prefix)) continue;
      if (RE2::PartialMatch(re2::StringPiece(reduced.data(), reduced.size()), *section.pattern)) {
        chosen = true;
        break;
      }
    }
    if (!chosen) continue;
    if (!joined.empty()) joined += "\n\n";
    joined += section.text;
  }
  if (joined.empty()) return std::nullopt;
  return "@layer " + cut.layer_name + " {\n" + joined + "\n}";
}

namespace {

struct KeyframesBlock {
  std::string_view name;
  std::string_view text;  // from "@keyframes" to its closing brace
};

// Every "@keyframes" block of `document`, in document order; an unclosed block runs to the end.
std::vector<KeyframesBlock> keyframes_blocks(std::string_view document) {
  static const RE2 keyframes(R"(@keyframes\s+([A-Za-z0-9_-]+)\s*\{)");
  std::vector<KeyframesBlock> blocks;
  re2::StringPiece input(document.data(), document.size());
  re2::StringPiece groups[2];
  std::size_t pos = 0;
  while (pos < document.size() && keyframes.Match(input, pos, document.size(), RE2::UNANCHORED, groups, 2)) {
    std::size_t start = groups[0].data() - document.data();
    std::size_t i = start + groups[0].size();
    int depth = 1;
    while (i < document.size() && depth > 0) {
      if (document[i] == '{') ++depth;
      else if (document[i] == '}') --depth;
      ++i;
    }
    blocks.push_back({std::string_view(groups[1].data(), groups[1].size()), document.substr(start, i - start)});
    pos = start + groups[0].size();
  }
  return blocks;
}

}  // namespace

std::vector<std::string> select_keyframes(std::string_view document,
                                          const std::unordered_set<std::string_view>& names) {
  std::vector<std::string> chosen;
  for (const KeyframesBlock& block : keyframes_blocks(document))
    if (names.contains(block.name)) chosen.emplace_back(block.text);
  return chosen;
}

PropertyRegistration untyped_registration(std::string_view name, std::optional<std::string_view> initial) {
  return {name, "\"*\"", initial};
}

PropertyRegistration typed_registration(std::string_view name, std::string_view type, std::string_view initial) {
  return {name, "\"" + std::string(type) + "\"", initial};
}

const std::vector<PropertyRegistration> PROPERTY_REGISTRATIONS = {
    untyped_registration("translate-x", "0"),
    untyped_registration("translate-y", "0"),
    untyped_registration("translate-z", "0"),
    untyped_registration("scale-x", "1"),
    untyped_registration("scale-y", "1"),
    untyped_registration("scale-z", "1"),
    untyped_registration("rotate-x"),
    untyped_registration("rotate-y"),
    untyped_registration("rotate-z"),
    untyped_registration("skew-x"),
    untyped_registration("skew-y"),
    untyped_registration("scroll-snap-strictness", "proximity"),
    untyped_registration("space-y-reverse", "0"),
    untyped_registration("space-x-reverse", "0"),
    untyped_registration("divide-x-reverse", "0"),
    untyped_registration("divide-y-reverse", "0"),
    untyped_registration("border-style", "solid"),
    untyped_registration("gradient-position"),
    typed_registration("gradient-from", "<color>", "#0000"),
    typed_registration("gradient-via", "<color>", "#0000"),
    typed_registration("gradient-to", "<color>", "#0000"),
    untyped_registration("gradient-stops"),
    untyped_registration("gradient-via-stops"),
    typed_registration("gradient-from-position", "<length-percentage>", "0%"),
    typed_registration("gradient-via-position", "<length-percentage>", "50%"),
    typed_registration("gradient-to-position", "<length-percentage>", "100%"),
    untyped_registration("leading"),
    untyped_registration("font-weight"),
    untyped_registration("tracking"),
    untyped_registration("shadow", "0 0 #0000"),
    untyped_registration("shadow-color"),
    typed_registration("shadow-alpha", "<percentage>", "100%"),
    untyped_registration("inset-shadow", "0 0 #0000"),
    untyped_registration("inset-shadow-color"),
    typed_registration("inset-shadow-alpha", "<percentage>", "100%"),
    untyped_registration("ring-color"),
    untyped_registration("ring-shadow", "0 0 #0000"),
    untyped_registration("inset-ring-color"),
    untyped_registration("inset-ring-shadow", "0 0 #0000"),
    untyped_registration("ring-inset"),
    typed_registration("ring-offset-width", "<length>", "0px"),
    untyped_registration("ring-offset-color", "#fff"),
    untyped_registration("ring-offset-shadow", "0 0 #0000"),
    untyped_registration("outline-style", "solid"),
    untyped_registration("duration"),
    untyped_registration("ease"),
    untyped_registration("content", "\"\""),
    untyped_registration("animation-delay", "0s"),
    untyped_registration("animation-direction", "normal"),
    untyped_registration("animation-duration"),
    untyped_registration("animation-fill-mode", "none"),
    untyped_registration("animation-iteration-count", "1"),
    untyped_registration("enter-blur", "0"),
    untyped_registration("enter-opacity", "1"),
    untyped_registration("enter-rotate", "0"),
    untyped_registration("enter-scale", "1"),
    untyped_registration("enter-translate-x", "0"),
    untyped_registration("enter-translate-y", "0"),
    untyped_registration("exit-blur", "0"),
    untyped_registration("exit-opacity", "1"),
    untyped_registration("exit-rotate", "0"),
    untyped_registration("exit-scale", "1"),
    untyped_registration("exit-translate-x", "0"),
    untyped_registration("exit-translate-y", "0"),
};

std::string build_property_registrations(std::string_view scan) {
  static constexpr std::string_view prefix = "--os-";
  std::unordered_set<std::string_view> referenced;
  // --os-([a-z0-9-]+)
  for (std::size_t pos = scan.find(prefix); pos != std::string_view::npos; pos = scan.find(prefix, pos)) {
    std::size_t i = pos + prefix.size();
    while (i < scan.size() && ((scan[i] >= 'a' && scan[i] <= 'z') || is_ascii_digit(scan[i]) || scan[i] == '-')) ++i;
    if (i == pos + prefix.size()) {
      ++pos;
      continue;
    }
    referenced.insert(scan.substr(pos + prefix.size(), i - pos - prefix.size()));
    pos = i;
  }
  std::string out;
  for (const auto& row : PROPERTY_REGISTRATIONS) {
    if (!referenced.contains(row.name)) continue;
    if (!out.empty()) out += '\n';
    out += "@property --os-" + std::string(row.name) + " {\n  syntax: " + row.syntax +
           ";\n  inherits: false;";
    if (row.initial) out += "\n  initial-value: " + std::string(*row.initial) + ";";
    out += "\n}";
  }
  return out;
}

namespace {

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the escape that starts with the backslash at `i`: the backslash and the character
// after it, or up to six hex digits and the one blank that ends them. Such a character is part
// of a name, never the start of a quoted text, a comment or a blank run.
std::size_t escape_length(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  if (j >= text.size()) return 1;
  if (is_hex_digit(text[j])) {
    while (j < text.size() && j - i <= 6 && is_hex_digit(text[j])) ++j;
    if (j + 1 < text.size() && text[j] == '\r' && text[j + 1] == '\n') return j + 2 - i;
    if (j < text.size() && is_css_space(text[j])) ++j;
    return j - i;
  }
  ++j;
  while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
  return j - i;
}

// Length of the quoted text or url(...) that starts at `i`, or 0 when none starts there. A quoted
// text ends at its closing quote or, unclosed, at a line break (kept with it) or at the end.
std::size_t protected_length(std::string_view text, std::size_t i) {
  char c = text[i];
  if (c == '"' || c == '\'') {
    std::size_t j = i + 1;
    while (j < text.size()) {
      if (text[j] == c || text[j] == '\n' || text[j] == '\r' || text[j] == '\f') return j + 1 - i;
      j += text[j] == '\\' ? 2 : 1;
    }
    return text.size() - i;
  }
  if (c == 'u' && text.substr(i, 4) == "url(") {
    for (std::size_t j = i + 4; j < text.size(); ++j) {
      if (text[j] == ')') return j + 1 - i;
      if (text[j] == '\\') ++j;
    }
    return 0;
  }
  return 0;
}

// A stretch of the text: a quoted text or url(...) copied unchanged, or the plain text between
// two of them (comments taken out), kept as a range of the working copy.
struct Segment {
  std::size_t begin, end;  // in the working copy, or in the source text when kept
  bool kept;
};

bool is_punct(char c) { return c == '{' || c == '}' || c == ';' || c == ','; }

// The steps below each rewrite s[0, n) in place and return the new length: they write at or
// before the byte they read, so what lies ahead is still the previous step's output.

// Every blank run becomes one blank. Only the five blanks of CSS count: U+0085 or U+00A0 in a
// class name are part of the name.
std::size_t collapse_whitespace(char* s, std::size_t n) {
  std::size_t r = 0, w = 0;
  while (r < n) {
    if (!is_css_space(s[r])) {
      s[w++] = s[r++];
      continue;
    }
    s[w++] = ' ';
    while (r < n && is_css_space(s[r])) ++r;
  }
  return w;
}

// After collapse_whitespace every blank run is one blank: blanks next to punctuation go, then
// a ";" before "}", then a blank after ":" or "{".
std::size_t tighten(char* s, std::size_t n) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < n; ++r) {
    char c = s[r];
    if (c == ' ' && ((r + 1 < n && is_punct(s[r + 1])) || (w > 0 && is_punct(s[w - 1])))) continue;
    s[w++] = c;
  }
  n = w;
  w = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (s[r] == ';' && r + 1 < n && s[r + 1] == '}') continue;
    s[w++] = s[r];
  }
  n = w;
  w = 0;
  for (std::size_t r = 0; r < n; ++r) {
    char c = s[r];
    s[w++] = c;
    if ((c == ':' || c == '{') && r + 1 < n && s[r + 1] == ' ') ++r;
  }
  return w;
}

// The bytes where plain copying stops for a closer look: quoted texts, url(...), comments and
// escapes.
constexpr std::array<bool, 256> minify_stops = [] {
  std::array<bool, 256> t{};
  t['"'] = t['\''] = t['u'] = t['/'] = t['\\'] = true;
  return t;
}();

}  // namespace

std::string minify_stylesheet(std::string_view text) {
  // Comments go first, but never inside quoted texts, url(...) or escapes, and those are then
  // kept out of the whitespace rules as separate segments.
  std::vector<Segment> segments;
  std::string work;
  work.reserve(text.size());
  std::size_t plain_begin = 0;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'' || c == 'u' || c == '\\') {
      if (std::size_t n = c == '\\' ? escape_length(text, i) : protected_length(text, i)) {
        segments.push_back({plain_begin, work.size(), false});
        segments.push_back({i, i + n, true});
        plain_begin = work.size();
        i += n;
        continue;
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      auto close = text.find("*/", i + 2);
      if (close != std::string_view::npos) {
        i = close + 2;
        continue;
      }
    }
    std::size_t j = i + 1;
    while (j < text.size() && !minify_stops[static_cast<unsigned char>(text[j])]) ++j;
    work.append(text.substr(i, j - i));
    i = j;
  }
  segments.push_back({plain_begin, work.size(), false});
  for (auto& s : segments) {
    if (s.kept) continue;
    std::size_t n = collapse_whitespace(work.data() + s.begin, s.end - s.begin);
    s.end = s.begin + tighten(work.data() + s.begin, n);
  }
  // Trim the ends of the whole text: the start of the first segments, the end of the last ones,
  // never the blank between a kept segment and the plain text after it.
  for (auto& s : segments) {
    if (s.kept) break;
    while (s.begin < s.end && is_css_space(work[s.begin])) ++s.begin;
    if (s.begin < s.end) break;
  }
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if (it->kept) break;
    while (it->end > it->begin && is_css_space(work[it->end - 1])) --it->end;
    if (it->begin < it->end) break;
  }
  std::string out;
  out.reserve(work.size() + (text.size() - work.size()));
  for (const auto& s : segments) {
    if (s.kept) out.append(text.substr(s.begin, s.end - s.begin));
    else out.append(work, s.begin, s.end - s.begin);
  }
  return out;
}

}  // namespace plugins::style
