// The CommonMark examples of the sections the dialect shares with CommonMark, rendered by our
// engine. Every example that differs is listed below with the dialect rule that explains it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "plugins/markdown/markdown.h"

namespace fs = std::filesystem;
namespace md = plugins::markdown;

namespace {

// One example of the file. The number is its position counted from 1 and is the key used in the
// list of dialect rules.
struct Example {
  int number = 0;
  std::string section;
  std::string markdown;
  std::string html;
};

// Continues behind the inserted text, so the result is not searched again. The text to look for
// must not be empty, or the loop would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

// Reads the examples in file order. The outer loop looks for headings and opening fences, and the
// inner one consumes an example up to its closing fence. A line such as "# Title" inside an
// example is therefore never taken for a section heading.
std::vector<Example> read_examples(const fs::path& file) {
  std::ifstream in(file);
  std::vector<Example> out;
  std::string line, section;
  // This run of backticks is much longer than an ordinary code fence, so fences within an example
  // do not end it.
  const std::string fence = "````````````````````````````````";
  int number = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) section = line.substr(3);
    if (line.starts_with("# ") && !line.starts_with("##")) section = line.substr(2);
    if (line != fence + " example") continue;
    Example e;
    // Counts every example, also those in sections that are not compared later, so the numbers
    // stay equal to the positions in the file.
    e.number = ++number;
    e.section = section;
    // Lines are added to the markdown until a line with a single dot, and to the HTML after it.
    std::string* target = &e.markdown;
    while (std::getline(in, line) && line != fence) {
      if (line == ".") {
        target = &e.html;
        continue;
      }
      *target += line + "\n";
    }
    // The file shows tabs as the arrow U+2192, given here by its UTF-8 bytes. Both halves are
    // converted back, since tabs may also appear in the expected HTML.
    e.markdown = replace_all(e.markdown, "\xE2\x86\x92", "\t");
    e.html = replace_all(e.html, "\xE2\x86\x92", "\t");
    out.push_back(std::move(e));
  }
  return out;
}

// Parses the text into blocks and renders them one by one with the same context, putting one line
// break between blocks. The first error from either step is returned in place of the HTML.
std::expected<std::string, std::string> render(const std::string& text) {
  std::string_view t = text;
  // read_examples ends each line with a line break, so the last one is removed before splitting.
  // Only one goes: blank lines at the end of an example belong to its content.
  if (t.ends_with("\n")) t.remove_suffix(1);
  md::MarkdownOptions options;
  md::MarkdownContext ctx(options);
  auto blocks = md::parse_blocks(md::split_lines(t), 0, ctx);
  if (!blocks) return std::unexpected(blocks.error());
  std::string out;
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    auto html = md::render_block((*blocks)[i], ctx);
    if (!html) return std::unexpected(html.error());
    if (i > 0) out += "\n";
    out += *html;
  }
  return out;
}

// Differences of spelling only: void elements are written "<br/>", and the apostrophe is
// escaped as "&#x27;".
std::string normalize(std::string html) {
  while (html.ends_with("\n")) html.pop_back();
  // Runs on both the engine's HTML and the expected HTML, so neither spelling counts as a
  // difference.
  html = replace_all(html, " />", "/>");
  html = replace_all(html, "&#x27;", "'");
  return html;
}

// The names must match the headings of the examples file exactly, because an example whose section
// is not found here is skipped.
const std::set<std::string> kSharedSections = {
    "Tabs",          "Backslash escapes",   "Entity and numeric character references",
    "Precedence",    "Thematic breaks",     "ATX headings",
    "Setext headings", "Fenced code blocks", "Link reference definitions",
    "Paragraphs",    "Blank lines",         "Block quotes",
    "List items",    "Lists",               "Inlines",
    "Code spans",    "Emphasis and strong emphasis", "Links",
    "Images",        "Autolinks",           "Hard line breaks",
    "Soft line breaks", "Textual content",
};

// Examples whose CommonMark result differs, by the dialect rule that explains the difference.
const std::vector<std::pair<const char*, std::vector<int>>> kDialectRules = {
    {"no indented code blocks: indented lines are paragraph text or list content",
     {1, 2, 3, 5, 6, 7, 8, 18, 36, 48, 69, 85, 100, 134, 211, 225, 231, 236, 252, 253, 254, 257, 264, 270, 271, 272,
      273, 274, 278, 286, 287, 288, 289, 290, 313}},
    {"no raw HTML blocks: a comment is paragraph text, a tag alone on its lines is an element block that needs its "
     "closing tag, and tag names may hold ':' and '.'",
     {21, 31, 91, 195, 308, 309, 609, 610, 642, 643}},
    {"inline HTML tags must be closed within the same paragraph", {344, 476, 477, 494}},
    {"the entity table holds 34 names", {25, 32, 33, 34, 503}},
    {"link targets, autolinks included, resolve backslash escapes before percent-encoding", {20, 603}},
    {"the fence language is the first word of the info string as written", {24}},
    {"a setext heading joins its lines with one blank", {81, 82, 95}},
    {"a block quote's lazy continuation takes every line that does not interrupt a paragraph", {93, 237}},
    {"an empty block quote has no line break inside", {218, 239, 240}},
    {"a link reference definition stands on one line", {193, 196, 198, 208, 217, 541}},
    {"a definition's destination is an angle-bracketed text or a run without whitespace, then at most a title",
     {201}},
    {"a link or image text is rendered nested: no links inside, and the outer link wins", {518, 519, 520, 532, 533, 575}},
    {"bracket matching does not skip tags or autolinks", {524, 526, 536, 538}},
    {"labels are compared lower-cased, not case-folded", {540}},
    {"a second label runs to the next ']' whatever it holds", {546}},
    {"a failed inline link is literal text; there is no fallback to a reference", {568}},
    {"a destination ends at Unicode whitespace, and only blanks, tabs and line breaks are skipped after it", {507}},
    {"an image's alt text is its description without tags", {574}},
    {"an angle-bracketed destination runs to the next '>' without escapes", {491, 493}},
    {"URL schemes are checked against the allow-list", {598, 599, 601}},
    {"an item's blank lines are kept and a following line indented to its content belongs to it", {280}},
    {"a lazy line of a list item is added trimmed and parsed with the item", {312}},
    {"a link definition between items does not loosen the list", {317}},
};

}  // namespace

// Renders the examples of the shared sections and demands that the ones that differ are exactly
// those listed under a dialect rule. The check works in both directions: an unlisted difference
// fails, and so does a listed example that passes.
TEST(OracleCommonMark, SharedSections) {
  fs::path examples_file = fs::path(FIXTURES_DIR) / "plugins/commonmark/examples.txt";
  auto examples = read_examples(examples_file);
  // An examples file that cannot be opened gives an empty list, and the test would then have
  // nothing to compare. This stops it early.
  ASSERT_GT(examples.size(), 600u);
  // Turns the list around, from rule to numbers into number to rule. A number listed under two
  // rules counts once.
  std::map<int, const char*> explained;
  for (const auto& [rule, numbers] : kDialectRules)
    for (int n : numbers) explained[n] = rule;
  int total = 0, passed = 0;
  std::set<int> failing;
  for (const auto& e : examples) {
    if (!kSharedSections.contains(e.section)) continue;
    ++total;
    auto ours = render(e.markdown);
    // An example that ends in an error counts as a difference, and the error text takes the place
    // of the HTML in the report.
    std::string got = ours ? normalize(*ours) : "ERROR " + ours.error();
    bool ok = ours && got == normalize(e.html);
    if (ok) {
      ++passed;
      // Keeps the list up to date: once an example matches, its number has to be removed.
      EXPECT_FALSE(explained.contains(e.number)) << "example " << e.number << " passes: drop it from the list";
      continue;
    }
    failing.insert(e.number);
    EXPECT_TRUE(explained.contains(e.number))
        << "example " << e.number << " (" << e.section << ")\n" << e.markdown << "--- expected\n"
        << normalize(e.html) << "\n--- got\n" << got;
    // Setting MD_ORACLE_DUMP prints each differing example with both results, including those
    // already explained, which the expectation above leaves silent.
    if (std::getenv("MD_ORACLE_DUMP")) {
      std::cout << "=== " << e.number << " [" << e.section << "]\n" << e.markdown << "--- expected\n"
                << normalize(e.html) << "\n--- got\n" << got << "\n";
    }
  }
  std::cout << "CommonMark shared sections: " << passed << " of " << total << " examples pass, " << failing.size()
            << " differ by the dialect rules listed\n";
  // If every failing example is listed, equal sizes mean equal sets. This also catches a listed
  // number that was never compared, for example one from a section that is not shared or one
  // beyond the last example.
  EXPECT_EQ(failing.size(), explained.size());
}
