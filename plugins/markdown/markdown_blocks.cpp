// The block parser: cuts a document's lines into a tree of Block records.
#include <charconv>
#include <deque>
#include <re2/re2.h>

#include "plugins/markdown/markdown.h"
#include "plugins/markdown/markdown_lines.h"
#include "plugins/markdown/markdown_unicode.h"

namespace plugins::markdown {
namespace {

using namespace detail;
using Lines = std::vector<std::string_view>;

// Unicode White_Space, spelled out because RE2's \s is ASCII only.
#define MD_WS "\\t\\n\\x0B\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"

// A single run of dashes without any pipe matches too, so the caller also asks for a pipe in the
// header line and for equal cell counts.
const RE2& table_delimiter_re() {
  static const RE2 re(R"(^ {0,3}\|?[ \t]*:?-+:?[ \t]*(\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$)");
  return re;
}

// Captures label, target and optional title. The target keeps its angle brackets and the title its
// quotes or parentheses; the caller strips both. Without a title the third capture is empty.
const RE2& link_definition_re() {
  static const RE2 re(R"(^ {0,3}\[((?:[^\]\\]|\\.)+)\]:[ \t]*(<[^<>\n]*>|[^)" MD_WS
                      R"(]+)(?:[ \t]+("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|\((?:[^)\\]|\\.)*\)))?[ \t]*$)");
  return re;
}

const RE2& setext_space_re() {
  static const RE2 re("[" MD_WS "]*\\n[" MD_WS "]*");
  return re;
}

// The 128 in the message repeats kMaxNesting, so the two have to change together.
std::string too_deep(std::size_t line) {
  return "línea " + std::to_string(line) + ": anidamiento demasiado profundo (más de 128 niveles)";
}

// Accepts up to three spaces, then one or more of the same character: "=" gives level 1, "-" level
// 2, and "=-=" fails. `level` is written only on success, so the caller's 0 means no underline was
// found.
bool is_setext_underline(std::string_view l, int* level) {
  std::size_t i = 0;
  while (i < l.size() && l[i] == ' ') ++i;
  if (i > 3) return false;
  std::string_view t = trim_end_blanks(l.substr(i));
  if (t.empty() || (t[0] != '=' && t[0] != '-')) return false;
  for (char c : t)
    if (c != t[0]) return false;
  *level = t[0] == '=' ? 1 : 2;
  return true;
}

// Compares what follows the name with a lone ">", after trimming: white space before the bracket
// is accepted, while a longer name that merely starts with `name` is not.
bool is_closing_tag_line(std::string_view l, std::string_view name) {
  std::string_view t = trim_space(l);
  if (t.size() < name.size() + 3 || t.substr(0, 2) != "</" || t.substr(2, name.size()) != name) return false;
  return trim_space(t.substr(2 + name.size())) == ">";
}

// One instance serves a whole parse_blocks call. parse and parse_list call each other for nested
// content and share the link table and the line store. Blocks own their strings, so the tree
// outlives the store.
class Parser {
 public:
  explicit Parser(MarkdownContext& ctx) : ctx_(ctx) {}

  std::expected<Blocks, std::string> parse(const Lines& lines, std::size_t offset, int depth);

 private:
  // Fills `list` from the item at line i and returns the index of the first line it did not
  // consume.
  std::expected<std::size_t, std::string> parse_list(const Lines& lines, std::size_t i, std::size_t offset, int depth,
                                                     Block& list);
  // A deque never moves its elements on push_back. In a vector, growth would relocate short
  // strings together with their characters and leave earlier views dangling.
  std::string_view keep(std::string s) {
    store_.push_back(std::move(s));
    return store_.back();
  }

  MarkdownContext& ctx_;
  std::deque<std::string> store_;  // lines made while parsing; views into it stay valid
};

// Tries each construct in a fixed order at line i, and every branch moves i forward. `lines` must
// hold one entry per source line, since line numbers are computed as offset + i + 1; nested calls
// pass an offset that keeps this true.
std::expected<Blocks, std::string> Parser::parse(const Lines& lines, std::size_t offset, int depth) {
  Blocks out;
  bool blank = false;
  std::size_t i = 0;
  const std::size_t n = lines.size();
  // Per name of a void element: the last line that holds nothing but its closing tag.
  std::vector<std::pair<std::string, std::size_t>> void_closers;
  // Searches from the end and remembers the answer per name, SIZE_MAX standing for none. Without
  // the memory, a text full of void tags would be scanned to its end for each of them.
  auto last_void_closer = [&](const std::string& name) -> std::optional<std::size_t> {
    for (const auto& [k, v] : void_closers)
      if (k == name) return v == SIZE_MAX ? std::nullopt : std::optional<std::size_t>(v);
    std::size_t last = SIZE_MAX;
    for (std::size_t k = n; k > 0; --k) {
      if (is_closing_tag_line(lines[k - 1], name)) {
        last = k - 1;
        break;
      }
    }
    void_closers.emplace_back(name, last);
    return last == SIZE_MAX ? std::nullopt : std::optional<std::size_t>(last);
  };
  // Blank lines before the first block do not count as blank_before. parse_list relies on the flag
  // to tell loose lists from tight ones.
  auto push = [&](Block b, std::size_t line_no) {
    b.line = line_no;
    b.blank_before = blank && !out.empty();
    blank = false;
    out.push_back(std::move(b));
  };

  while (i < n) {
    std::string_view l = lines[i];
    const std::size_t line_no = offset + i + 1;

    if (is_blank_line(l)) {
      ++i;
      blank = true;
      continue;
    }

    if (auto fence = parse_fence_open(l)) {
      Block b;
      b.kind = Block::Kind::CodeBlock;
      std::string_view info = trim_space(fence->info);
      // Only the first word of the info text becomes the language: "js title" gives "js".
      std::size_t w = 0;
      while (w < info.size()) {
        std::size_t len = 0;
        if (is_unicode_space(decode_at(info, w, &len))) break;
        w += len;
      }
      b.lang.assign(info.substr(0, w));
      std::size_t k = i + 1;
      // A flag rather than a test for empty code, so that an empty first line keeps its newline:
      // "" and "a" give "\na".
      bool first = true;
      for (; k < n && !is_fence_close(lines[k], fence->marker); ++k) {
        if (!first) b.code.push_back('\n');
        first = false;
        b.code.append(strip_indent(lines[k], fence->indent, store_));
      }
      push(std::move(b), line_no);
      // A fence without a closing line runs to the end of `lines`, and then there is no closer to
      // step over.
      i = k < n ? k + 1 : n;
      continue;
    }

    if (auto h = parse_atx_heading(l)) {
      Block b;
      b.kind = Block::Kind::Heading;
      b.level = h->level;
      b.text = std::move(h->text);
      push(std::move(b), line_no);
      ++i;
      continue;
    }

    // Has to come before the list test, because a line such as "* * *" can also be read as a list
    // item.
    if (is_thematic_break(l)) {
      Block b;
      b.kind = Block::Kind::ThematicBreak;
      push(std::move(b), line_no);
      ++i;
      continue;
    }

    if (is_blockquote_line(l)) {
      if (depth >= kMaxNesting) return std::unexpected(too_deep(line_no));
      Lines quoted;
      std::size_t k = i;
      for (; k < n; ++k) {
        std::string_view q = lines[k];
        if (is_blockquote_line(q)) {
          std::size_t s = 0;
          while (q[s] == ' ') ++s;
          // Drops the marker and at most one space after it, so "> > a" becomes "> a" and the
          // recursive call finds the inner quote.
          q.remove_prefix(s + 1);
          if (!q.empty() && q[0] == ' ') q.remove_prefix(1);
          quoted.push_back(q);
          continue;
        }
        // A line without a marker still belongs to the quote when it merely continues a paragraph:
        // it must not be blank, follow a blank quoted line or start another block. The first line
        // has a marker, so quoted.back() exists.
        if (is_blank_line(q) || is_blank_line(quoted.back())) break;
        auto stop = interrupts_paragraph(q, offset + k + 1);
        if (!stop) return std::unexpected(stop.error());
        if (*stop) break;
        quoted.push_back(q);
      }
      auto children = parse(quoted, offset + i, depth + 1);
      if (!children) return std::unexpected(children.error());
      Block b;
      b.kind = Block::Kind::BlockQuote;
      b.children = std::move(*children);
      push(std::move(b), line_no);
      i = k;
      continue;
    }

    if (match_list_item(l)) {
      if (depth >= kMaxNesting) return std::unexpected(too_deep(line_no));
      Block b;
      auto next = parse_list(lines, i, offset, depth, b);
      if (!next) return std::unexpected(next.error());
      push(std::move(b), line_no);
      i = *next;
      continue;
    }

    if (looks_like_element_start(l)) {
      auto start = parse_element_start(lines, i, line_no);
      if (!start) return std::unexpected(start.error());
      if (*start && !(*start)->tag.closing) {
        Tag& tag = (*start)->tag;
        const std::size_t tag_lines = (*start)->line_count;
        bool is_void = is_void_element(tag.name);
        bool has_body = !tag.self_closing;
        // A void element gets a body only if a line with its closing tag comes after the opening
        // tag. Knowing the last such line is enough to decide that.
        if (has_body && is_void) {
          auto closer = last_void_closer(tag.name);
          has_body = closer && *closer >= i + tag_lines;
        }
        Block b;
        b.kind = Block::Kind::Element;
        b.name = tag.name;
        b.attributes = std::move(tag.attributes);
        if (!has_body) {
          push(std::move(b), line_no);
          i += tag_lines;
          continue;
        }
        // Checked only here because an element without a body does not recurse.
        if (depth >= kMaxNesting) return std::unexpected(too_deep(line_no));
        std::size_t k = i + tag_lines;
        // Counts open elements of the same name: two nested openings go 1, 2, and their closers 1,
        // 0. Fenced code is skipped so that tags in samples do not count, and void names never
        // raise the level, so their first closer ends the body.
        std::size_t level = 1;
        std::size_t closer_lines = 0;
        std::optional<std::string_view> fence;
        while (k < n) {
          if (fence) {
            if (is_fence_close(lines[k], *fence)) fence.reset();
            ++k;
            continue;
          }
          if (auto f = parse_fence_open(lines[k])) {
            fence = f->marker;
            ++k;
            continue;
          }
          if (looks_like_element_start(lines[k])) {
            auto inner = parse_element_start(lines, k, offset + k + 1);
            if (!inner) return std::unexpected(inner.error());
            if (*inner && (*inner)->tag.name == b.name) {
              if ((*inner)->tag.closing) {
                if (--level == 0) {
                  closer_lines = (*inner)->line_count;
                  break;
                }
              } else if (!(*inner)->tag.self_closing && !is_void_element(b.name)) {
                ++level;
              }
              k += (*inner)->line_count;
              continue;
            }
          }
          ++k;
        }
        // The scan leaves k below n only when it found the matching closer. The message names the
        // line of the opening tag.
        if (k >= n) {
          return std::unexpected("línea " + std::to_string(line_no) + ": <" + b.name + "> sin etiqueta de cierre </" +
                                 b.name + ">");
        }
        Lines body(lines.begin() + static_cast<std::ptrdiff_t>(i + tag_lines),
                   lines.begin() + static_cast<std::ptrdiff_t>(k));
        // Removes the indentation shared by the non-blank lines, so lines at 4 and 6 columns end
        // up at 0 and 2. Otherwise, content indented for readability could be read differently by
        // the recursive call. SIZE_MAX remains when all lines are blank.
        std::size_t common = SIZE_MAX;
        for (auto line : body)
          if (!is_blank_line(line)) common = std::min(common, leading_columns(line));
        if (common != SIZE_MAX && common > 0) {
          for (auto& line : body) line = is_blank_line(line) ? std::string_view() : strip_indent(line, common, store_);
        }
        auto children = parse(body, offset + i + tag_lines, depth + 1);
        if (!children) return std::unexpected(children.error());
        b.children = std::move(*children);
        push(std::move(b), line_no);
        i = k + closer_lines;
        continue;
      }
    }

    // The two searches are cheap and spare most lines the regular expression. If the cell counts
    // differ, the line falls through to the tests below.
    if (i + 1 < n && l.find('|') != std::string_view::npos && lines[i + 1].find('-') != std::string_view::npos &&
        RE2::FullMatch(lines[i + 1], table_delimiter_re())) {
      auto header = split_table_row(l);
      auto delims = split_table_row(lines[i + 1]);
      if (header.size() == delims.size()) {
        Block b;
        b.kind = Block::Kind::Table;
        for (const auto& d : delims) {
          // ":-:" gives center, ":--" left, "--:" right and "---" no alignment.
          bool starts = !d.empty() && d.front() == ':';
          bool ends = !d.empty() && d.back() == ':';
          if (starts && ends)
            b.aligns.push_back(d.size() > 2 ? std::optional<std::string>("center") : std::nullopt);
          else if (starts)
            b.aligns.emplace_back("left");
          else if (ends)
            b.aligns.emplace_back("right");
          else
            b.aligns.emplace_back(std::nullopt);
        }
        std::size_t k = i + 2;
        for (; k < n; ++k) {
          if (is_blank_line(lines[k])) break;
          auto stop = interrupts_paragraph(lines[k], offset + k + 1);
          if (!stop) return std::unexpected(stop.error());
          if (*stop) break;
          auto row = split_table_row(lines[k]);
          // Each row gets the width of the header: under three columns, a row of two cells gains
          // an empty one and a row of four loses its last.
          row.resize(header.size());
          b.rows.push_back(std::move(row));
        }
        b.header = std::move(header);
        push(std::move(b), line_no);
        i = k;
        continue;
      }
    }

    {
      // Counts up to four spaces, so that four can be told from the three a definition may have.
      std::size_t s = 0;
      while (s < l.size() && s < 4 && l[s] == ' ') ++s;
      std::string label, url, title;
      // The label ends at the first "]" not after a backslash, and the expression wants ":" next:
      // checking that first spares it the lines of brackets that cannot be definitions.
      auto colon_after_label = [&] {
        std::size_t e = l.find(']', s + 1);
        // A backslash before the first "]" may escape it, so the label is walked again, two bytes
        // per escape. In "[a\]b]: /x" the first "]" is at 3 and the real end at 5. A trailing
        // backslash can carry e past the end, hence the bounds tests.
        if (l.substr(s + 1, e == std::string_view::npos ? e : e - s - 1).find('\\') != std::string_view::npos) {
          e = s + 1;
          while (e < l.size() && l[e] != ']') e += l[e] == '\\' ? 2 : 1;
        }
        return e < l.size() && e + 1 < l.size() && l[e + 1] == ':';
      };
      // The order matters: the bounds test protects l[s], and colon_after_label expects s to be on
      // the bracket.
      if (s <= 3 && s < l.size() && l[s] == '[' && colon_after_label() &&
          RE2::FullMatch(l, link_definition_re(), &label, &url, &title)) {
        std::string key = normalize_label(label);
        // The first definition of a label wins; later ones are consumed without effect.
        if (!ctx_.links.contains(key)) {
          std::string_view u = url;
          if (!u.empty() && u.front() == '<') u.remove_prefix(1);
          if (!u.empty() && u.back() == '>') u.remove_suffix(1);
          LinkDefinition def{std::string(u), std::nullopt};
          // The match includes the delimiters, so there are at least two characters to cut. An
          // empty quoted title is stored as an empty string, unlike an absent one.
          if (!title.empty()) def.title = unescape_text(std::string_view(title).substr(1, title.size() - 2));
          // Must precede the emplace, which moves the key away.
          ctx_.longest_label = std::max(ctx_.longest_label, key.size());
          ctx_.links.emplace(std::move(key), std::move(def));
        }
        // A definition makes no block and leaves `blank` as it is, so a blank line before it still
        // counts for the next block.
        ++i;
        continue;
      }
    }

    // Paragraph, possibly turned into a setext heading by its underline.
    std::string text(trim_space_start(l));
    // The first line is taken without further tests, so the outer loop advances even on a line no
    // other branch accepted.
    std::size_t k = i + 1;
    int setext = 0;
    for (; k < n; ++k) {
      std::string_view next = lines[k];
      if (is_blank_line(next)) break;
      // Tested before interrupts_paragraph, so "---" right under text makes a level 2 heading and
      // not a thematic break.
      if (is_setext_underline(next, &setext)) {
        ++k;
        break;
      }
      auto stop = interrupts_paragraph(next, offset + k + 1);
      if (!stop) return std::unexpected(stop.error());
      if (*stop) break;
      text.push_back('\n');
      text.append(trim_space_start(next));
    }
    text.resize(trim_end_blanks(text).size());
    Block b;
    if (setext) {
      b.kind = Block::Kind::Heading;
      b.level = setext;
      b.text = text;
      // A heading over several lines is joined into one: "Intro " and "to X" give "Intro to X".
      if (text.find('\n') != std::string::npos) RE2::GlobalReplace(&b.text, setext_space_re(), " ");
    } else {
      b.kind = Block::Kind::Paragraph;
      b.text = std::move(text);
    }
    push(std::move(b), line_no);
    i = k;
  }
  return out;
}

// Requires that lines[i] is a list item and that the caller has checked the depth. Each round
// collects the lines of one item, stripped of their indentation, and hands them to parse one level
// deeper.
std::expected<std::size_t, std::string> Parser::parse_list(const Lines& lines, std::size_t i, std::size_t offset,
                                                           int depth, Block& list) {
  const std::size_t n = lines.size();
  auto first = *match_list_item(lines[i]);
  list.kind = Block::Kind::List;
  list.ordered = first.ordered();
  const char key = first.key();
  if (list.ordered) {
    std::int64_t start = 0;
    // Drops the delimiter after the number: "7." starts the list at 7.
    auto digits = first.marker.substr(0, first.marker.size() - 1);
    std::from_chars(digits.data(), digits.data() + digits.size(), start);
    list.start = start;
  }
  auto same_kind = [&](const ListMarker& m) { return m.ordered() == list.ordered && m.key() == key; };
  bool loose = false;
  std::size_t idx = i;
  while (true) {
    ListMarker m = *match_list_item(lines[idx]);
    const std::size_t base = m.indent + m.marker.size();
    std::size_t w = 0;
    for (char c : m.spacing) w += c == '\t' ? 4 : 1;
    Lines item;
    // `col` is the column a line must reach to belong to the item. "-  a" has base 1 and w 2, so
    // col is 3. From five columns of spacing on, only one belongs to the marker and the rest stays
    // as indentation: with w 6 the content keeps 5 spaces and col is 2.
    std::size_t col = base + 1;
    if (!trim_space(m.content).empty()) {
      if (w < 5) {
        item.push_back(m.content);
        col = base + w;
      } else {
        std::string s(w - 1, ' ');
        s.append(m.content);
        item.push_back(keep(std::move(s)));
      }
    } else {
      item.emplace_back();
    }
    // Follows code fences inside the item, because a less indented line may continue a paragraph
    // but not an open fence.
    std::optional<std::string_view> fence;
    auto track = [&](std::string_view taken) {
      if (fence) {
        if (is_fence_close(taken, *fence)) fence.reset();
      } else if (auto f = parse_fence_open(taken)) {
        fence = f->marker;
      }
    };
    track(item.back());
    std::size_t j = idx + 1;
    // Blank lines are held back until an indented line shows that the item goes on; only then are
    // they added to it.
    std::size_t blanks = 0;
    while (j < n) {
      std::string_view l = lines[j];
      if (is_blank_line(l)) {
        ++blanks;
        ++j;
        continue;
      }
      if (leading_columns(l) >= col) {
        for (; blanks > 0; --blanks) item.emplace_back();
        item.push_back(strip_indent(l, col, store_));
        track(item.back());
        ++j;
        continue;
      }
      if (blanks == 0 && !fence) {
        if (is_blank_line(item.back())) break;
        auto stop = interrupts_paragraph(l, offset + j + 1);
        if (!stop) return std::unexpected(stop.error());
        // An unindented line joins the item as paragraph text unless it starts another block or is
        // itself a list item.
        if (*stop || match_list_item(l)) break;
        item.push_back(trim_space_start(l));
        ++j;
        continue;
      }
      break;
    }
    auto blocks = parse(item, offset + idx, depth + 1);
    if (!blocks) return std::unexpected(blocks.error());
    // A blank line between two direct blocks of any item makes the whole list loose, as does one
    // between two items below.
    for (std::size_t b = 1; b < blocks->size(); ++b) loose = loose || (*blocks)[b].blank_before;
    list.items.push_back(std::move(*blocks));
    if (j < n) {
      auto next = match_list_item(lines[j]);
      // A different kind of marker ends this list, and the caller then starts a new one at that
      // line.
      if (next && same_kind(*next) && !is_thematic_break(lines[j])) {
        if (blanks > 0) loose = true;
        idx = j;
        continue;
      }
    }
    list.loose = loose;
    // Gives trailing blank lines back, so that the caller sees them and sets blank_before on the
    // next block.
    return j - blanks;
  }
}

}  // namespace

// Nested levels write to the same ctx.links, so a definition inside a quote or list item serves
// the whole document.
std::expected<Blocks, std::string> parse_blocks(const std::vector<std::string_view>& lines, std::size_t line_offset,
                                                MarkdownContext& ctx) {
  Parser parser(ctx);
  auto blocks = parser.parse(lines, line_offset, 0);
  return blocks;
}

// The result is never empty: an empty text gives one empty line. The views point into `text`,
// which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace plugins::markdown
