/*
 * Classifies lines of markdown source for a block parser and cuts out their useful parts: fence
 * markers, heading text, list markers, table cells. No function keeps state; many results are
 * views into the line passed in, so that text must outlive them, while heading text and table
 * cells are copies. The block openers share one rule, at most three leading spaces, which
 * leading_spaces supports. interrupts_paragraph combines these tests into one answer, and
 * parse_element_start reads ahead over several lines, joining them until parse_tag finds a whole
 * tag.
 */
#include "plugins/markdown/markdown_lines.h"

#include <charconv>

#include "plugins/markdown/markdown_unicode.h"

namespace plugins::markdown::detail {
namespace {

// Tabs are not counted, so in "\t# x" the count is 0 and the opener tests then look at the tab
// itself and fail.
std::size_t leading_spaces(std::string_view l) {
  std::size_t n = 0;
  while (n < l.size() && l[n] == ' ') ++n;
  return n;
}

}  // namespace

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    // Plain ASCII text settles the answer at once. Bytes from 0x80 up may belong to a Unicode
    // space, so those and 0x0A to 0x0D are left to the slower trim_space on the whole line.
    if (static_cast<unsigned char>(c) < 0x80 && !(c >= 0x0A && c <= 0x0D)) return false;
    return trim_space(line).empty();
  }
  return true;
}

// The marker is a run of at least three equal characters, and the info string is what follows it
// without its surrounding blanks. The marker is returned whole because is_fence_close needs both
// its character and its length.
std::optional<FenceOpen> parse_fence_open(std::string_view l) {
  std::size_t i = leading_spaces(l);
  if (i > 3 || i >= l.size()) return std::nullopt;
  char c = l[i];
  if (c != '`' && c != '~') return std::nullopt;
  std::size_t j = i;
  while (j < l.size() && l[j] == c) ++j;
  if (j - i < 3) return std::nullopt;
  std::string_view rest = l.substr(j);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  rest = trim_end_blanks(rest);
  // A backtick in the info string means the line is inline code such as "```a```", not a fence.
  // Tilde fences have no such limit.
  if (c == '`' && rest.find('`') != std::string_view::npos) return std::nullopt;
  return FenceOpen{l.substr(i, j - i), rest, i};
}

// The closing run may be longer than the opening one but not shorter, and nothing except trailing
// blanks may follow: "~~~~" closes "~~~", while "~~~ x" does not. The marker must not be empty,
// since its first character is read.
bool is_fence_close(std::string_view line, std::string_view marker) {
  std::string_view t = trim_end_blanks(line);
  std::size_t n = leading_spaces(t);
  if (n > 3) return false;
  t.remove_prefix(n);
  if (t.size() < marker.size()) return false;
  for (char c : t)
    if (c != marker[0]) return false;
  return true;
}

std::optional<AtxHeading> parse_atx_heading(std::string_view l) {
  std::size_t i = leading_spaces(l);
  if (i > 3 || i >= l.size() || l[i] != '#') return std::nullopt;
  std::size_t j = i;
  while (j < l.size() && l[j] == '#') ++j;
  int level = static_cast<int>(j - i);
  if (level > 6) return std::nullopt;
  std::string_view rest = l.substr(j);
  std::string_view text;
  if (!rest.empty()) {
    // A blank has to separate the "#"s from the text, so "#5" stays ordinary text, while a bare
    // "##" is a valid empty heading.
    if (rest[0] != ' ' && rest[0] != '\t') return std::nullopt;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    text = trim_end_blanks(rest);
  }
  // Closing sequence: "#"s at the very start or after blanks, at the end of the text.
  if (!text.empty() && text.back() == '#') {
    // For "## Title ##" the text is "Title ##": k drops from 8 to 6, a blank precedes it, and the
    // cut at 5 leaves "Title". In "# C#" no blank precedes the last "#", so it stays.
    std::size_t k = text.size();
    while (k > 0 && text[k - 1] == '#') --k;
    if (k == 0) {
      text = {};
    } else if (text[k - 1] == ' ' || text[k - 1] == '\t') {
      while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t')) --k;
      text = text.substr(0, k);
    }
  }
  return AtxHeading{level, std::string(trim_space(text))};
}

// A line such as "- - -" passes here and in match_list_item too, so a caller that must tell the
// two apart has to try this test first.
bool is_thematic_break(std::string_view l) {
  std::size_t i = leading_spaces(l);
  if (i > 3 || i >= l.size()) return false;
  char c = l[i];
  if (c != '*' && c != '-' && c != '_') return false;
  std::size_t count = 0;
  for (; i < l.size(); ++i) {
    if (l[i] == c)
      ++count;
    else if (l[i] != ' ' && l[i] != '\t')
      return false;
  }
  return count >= 3;
}

bool is_blockquote_line(std::string_view l) {
  std::size_t i = leading_spaces(l);
  return i <= 3 && i < l.size() && l[i] == '>';
}

// Splits "12. ab" into marker "12.", spacing " " and content "ab". The digit loop may take a tenth
// digit just so that the length check can reject it; nine is the limit, which also keeps the
// number small enough for the parse in interrupts_paragraph.
std::optional<ListMarker> match_list_item(std::string_view l) {
  std::size_t i = leading_spaces(l);
  if (i > 3 || i >= l.size()) return std::nullopt;
  std::size_t m = i;
  if (l[m] == '-' || l[m] == '+' || l[m] == '*') {
    ++m;
  } else {
    while (m < l.size() && m - i < 10 && is_ascii_digit(l[m])) ++m;
    if (m == i || m - i > 9 || m >= l.size() || (l[m] != '.' && l[m] != ')')) return std::nullopt;
    ++m;
  }
  std::size_t s = m;
  while (s < l.size() && (l[s] == ' ' || l[s] == '\t')) ++s;
  // Text directly after the marker, as in "-a" or "1.5", is no list item. A marker that ends the
  // line is accepted as an empty item.
  if (s == m && s < l.size()) return std::nullopt;
  return ListMarker{i, l.substr(i, m - i), l.substr(m, s - m), l.substr(s)};
}

std::size_t leading_columns(std::string_view line) {
  std::size_t col = 0;
  for (char c : line) {
    if (c == ' ')
      ++col;
    else if (c == '\t')
      col = (col / 4 + 1) * 4;
    else
      break;
  }
  return col;
}

std::string_view strip_indent(std::string_view line, std::size_t columns, std::deque<std::string>& store) {
  std::size_t col = 0;
  std::size_t i = 0;
  while (i < line.size() && col < columns) {
    if (line[i] == ' ') {
      ++col;
    } else if (line[i] == '\t') {
      std::size_t next = (col / 4 + 1) * 4;
      // With columns = 2 and the line "\tx", next is 4, so two spaces are put before "x". The
      // store is a deque because push_back leaves its existing strings in place, which keeps views
      // returned earlier valid.
      if (next > columns) {
        std::string s(next - columns, ' ');
        s.append(line.substr(i + 1));
        store.push_back(std::move(s));
        return store.back();
      }
      col = next;
    } else {
      break;
    }
    ++i;
  }
  return line.substr(i);
}

// A cheap filter ahead of the full tag parse. It also rejects "<!" and "< a", where neither a
// letter nor a slash follows the bracket.
bool looks_like_element_start(std::string_view l) {
  std::size_t i = leading_spaces(l);
  return i <= 3 && i + 1 < l.size() && l[i] == '<' && (is_ascii_alpha(l[i + 1]) || l[i + 1] == '/');
}

// There are three outcomes: an error for a tag with an unsupported attribute expression, an empty
// optional when no lone tag starts here, or the tag with the number of lines it used, by which the
// caller can advance.
std::expected<std::optional<ElementStart>, std::string> parse_element_start(const std::vector<std::string_view>& lines,
                                                                            std::size_t index, std::size_t line_no) {
  const std::optional<ElementStart> none;
  if (index >= lines.size() || !looks_like_element_start(lines[index])) return none;
  std::string joined;
  for (std::size_t k = index; k < lines.size() && k - index < 30; ++k) {
    std::string_view line = lines[k];
    if (k > index) {
      if (is_blank_line(line)) return none;
      joined.push_back('\n');
    }
    joined.append(trim_space_start(line));
    // The joined text is parsed again from its start after each added line, as parse_tag keeps no
    // progress between calls. The line number passed is that of the last line added.
    auto tag = parse_tag(joined, 0, line_no + (k - index));
    if (!tag) return std::unexpected(tag.error());
    if (*tag) {
      // Anything but whitespace after the tag means it does not stand alone, so "<b>x" is left to
      // be read as other content.
      if (!trim_space(std::string_view(joined).substr((*tag)->end)).empty()) return none;
      return ElementStart{std::move(**tag), k - index + 1};
    }
    // parse_tag gives the same empty result for an unfinished tag and for no tag at all. A ">" in
    // this line without a finished tag is taken as the second case and stops the read-ahead.
    if (line.find('>') != std::string_view::npos) return none;
  }
  return none;
}

std::expected<bool, std::string> interrupts_paragraph(std::string_view l, std::size_t line_no) {
  if (parse_atx_heading(l) || is_thematic_break(l) || is_blockquote_line(l) || parse_fence_open(l)) return true;
  // An empty item does not break a paragraph, and an ordered one does so only if its number is 1.
  // This keeps a wrapped sentence whose next line starts with "1986. " in one piece.
  if (auto m = match_list_item(l); m && !trim_space(m->content).empty()) {
    if (!m->ordered()) return true;
    std::uint64_t n = 0;
    auto digits = m->marker.substr(0, m->marker.size() - 1);
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (n == 1) return true;
  }
  if (!looks_like_element_start(l)) return false;
  // Just this one line is offered, so a tag that continues on the next line does not interrupt a
  // paragraph.
  std::vector<std::string_view> one{l};
  auto start = parse_element_start(one, 0, line_no);
  if (!start) return std::unexpected(start.error());
  return start->has_value();
}

// For "| a \| b | c |" the outer pipes go first and the result is "a | b" and "c". Only the
// escaped pipe is decoded here; other backslashes are copied as they stand. The last cell is added
// after the loop without a condition, so an empty line gives one empty cell.
std::vector<std::string> split_table_row(std::string_view line) {
  std::string_view t = trim_space(line);
  if (!t.empty() && t.front() == '|') t.remove_prefix(1);
  // A final pipe preceded by a backslash is cell text, not the row's border, and has to stay for
  // the loop to decode.
  if (!t.empty() && t.back() == '|' && !(t.size() >= 2 && t[t.size() - 2] == '\\')) t.remove_suffix(1);
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cell.push_back('|');
      ++i;
    } else if (t[i] == '|') {
      cells.emplace_back(trim_space(cell));
      cell.clear();
    } else {
      cell.push_back(t[i]);
    }
  }
  cells.emplace_back(trim_space(cell));
  return cells;
}

}  // namespace plugins::markdown::detail
