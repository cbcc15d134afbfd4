// The markdown engine of the content plugins: a line-oriented dialect with GitHub tables and
// MDX-style elements. parse_blocks cuts a body into Block records, render_block turns them into
// HTML (calling render_inline for texts). The MDX compiler drives it through MarkdownOptions and
// MarkdownContext, one pair per document.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace plugins::markdown {

// Every recursive construct (quotes, list items, element blocks, link texts, inline components)
// stops at this depth with kTooDeep, so hostile input cannot overflow the stack.
inline constexpr int kMaxNesting = 128;

// ---- Tags and attributes ----

struct Null {
  bool operator==(const Null&) const = default;
};
// Text (quoted or string literal), Number (decimal literal), Bool (bare name or true/false), Null.
using AttrValue = std::variant<std::string, double, bool, Null>;

struct Attribute {
  std::string name;  // as written
  AttrValue value;
};
using Attributes = std::vector<Attribute>;

struct Tag {
  std::string name;
  Attributes attributes;
  std::size_t end = 0;  // byte index just after the final ">"
  bool closing = false;
  bool self_closing = false;
};

// Where each "{" of a text finds its "}" (braces counted, nothing else). A braced attribute value
// runs to its closing brace; a text of many unclosed ones, scanned again from each, would be
// quadratic, so a caller that parses many tags of one text lists the pairs once, on first use.
class BraceMatcher {
 public:
  explicit BraceMatcher(std::string_view text) : text_(text) {}
  // The "}" that closes the "{" at `open`, or npos.
  std::size_t close(std::size_t open);

 private:
  std::string_view text_;
  bool built_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> pairs_;  // every "{" in order, with its "}" or npos
};

// Parses the HTML/JSX tag whose "<" is at `start`. No tag (also for a tag that is merely
// incomplete) is an empty optional; an unsupported braced attribute expression is an error.
// `braces`, when given, is a BraceMatcher of `text`.
std::expected<std::optional<Tag>, std::string> parse_tag(std::string_view text, std::size_t start, std::size_t line,
                                                         BraceMatcher* braces = nullptr);

bool is_void_element(std::string_view name);
// Adds an attribute, or replaces the value of an earlier one of the same name in place.
void push_attribute(Attributes& list, std::string name, AttrValue value);
// " name=\"value\"" pieces; className is written class, htmlFor is written for.
std::string render_attributes(const Attributes& list);

// ---- URLs, entities and labels ----

// Checks the scheme against the allow-list and percent-encodes the target of a link or image.
std::expected<std::string, std::string> sanitize_url(std::string_view text, std::size_t line, bool image);
std::string decode_entities(std::string_view text);
std::string unescape_text(std::string_view text);
std::string normalize_label(std::string_view text);
// normalize_label when its result can be at most `limit` bytes long, else none; cheap for long
// texts, so bracket-heavy paragraphs do not normalise every bracketed text in full.
std::optional<std::string> normalize_label_within(std::string_view text, std::size_t limit);
std::string html_to_text(std::string_view html);

// ---- Context ----

using ComponentRenderer =
    std::function<std::expected<std::string, std::string>(const Attributes&, const std::string& children, std::size_t line)>;
using HeadingHook =
    std::function<std::optional<std::vector<std::pair<std::string, std::string>>>(int level, const std::string& text)>;

struct MarkdownOptions {
  std::string path;  // display path; the engine itself does not read it
  std::unordered_map<std::string, ComponentRenderer> components;
  HeadingHook heading_hook;  // may be empty
};

struct TocEntry {
  std::string id;
  std::string text;
  int level = 0;
};

struct LinkDefinition {
  std::string url;
  std::optional<std::string> title;
};

struct MarkdownContext {
  explicit MarkdownContext(const MarkdownOptions& o) : options(o) {}
  std::vector<TocEntry> toc;
  const MarkdownOptions& options;
  std::unordered_map<std::string, LinkDefinition> links;
  std::size_t longest_label = 0;  // bytes of the longest key of `links`, kept with it by the parser
  std::unordered_map<std::string, std::size_t> id_counts;
};

// ---- Blocks ----

struct Block;
using Blocks = std::vector<Block>;

struct Block {
  enum class Kind : std::uint8_t { CodeBlock, Heading, ThematicBreak, BlockQuote, List, Element, Table, Paragraph };
  Kind kind = Kind::Paragraph;
  std::size_t line = 0;  // 1-based line of the block's first source line in the document
  bool blank_before = false;

  std::string lang;               // CodeBlock
  std::string code;               // CodeBlock: the content lines joined with "\n"
  std::string text;               // Heading, Paragraph
  int level = 0;                  // Heading
  Blocks children;                // BlockQuote, Element
  std::optional<std::int64_t> start;  // List (ordered only)
  std::vector<Blocks> items;      // List
  bool ordered = false;           // List
  bool loose = false;             // List
  std::string name;               // Element
  Attributes attributes;          // Element
  std::vector<std::optional<std::string>> aligns;  // Table
  std::vector<std::string> header;                 // Table
  std::vector<std::vector<std::string>> rows;      // Table
};

// The lines of a text, cut at every "\n" (which they do not keep); the text after the last one
// is the last line, empty when the text ends with "\n".
std::vector<std::string_view> split_lines(std::string_view text);

// Parses lines (without their "\n"); `line_offset` is the number of document lines before the
// first one. Writes only ctx.links.
std::expected<Blocks, std::string> parse_blocks(const std::vector<std::string_view>& lines, std::size_t line_offset,
                                                MarkdownContext& ctx);

std::expected<std::string, std::string> render_block(const Block& block, MarkdownContext& ctx);
// `nested` is set inside link texts and image descriptions, where links are not recognised.
std::expected<std::string, std::string> render_inline(std::string_view text, const MarkdownContext& ctx,
                                                      std::size_t line, bool nested);

namespace detail {
// Characters and pieces the inline renderers of this thread have visited so far (for the tests).
std::size_t inline_steps_so_far();
}  // namespace detail

}  // namespace plugins::markdown
