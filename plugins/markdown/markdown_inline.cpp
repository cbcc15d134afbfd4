// The inline renderer: code spans, escapes, entities, breaks, emphasis, links, images, autolinks,
// inline HTML tags and MDX components.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "plugins/markdown/markdown.h"
#include "plugins/markdown/markdown_unicode.h"
#include "plugins/util.h"

namespace plugins::markdown {
namespace {

using namespace detail;
using Result = std::expected<std::string, std::string>;


std::string too_deep(std::size_t line) {
  return "línea " + std::to_string(line) + ": anidamiento demasiado profundo (más de 128 niveles)";
}

std::string unknown_component(std::size_t line, std::string_view name) {
  return "línea " + std::to_string(line) + ": componente MDX desconocido <" + std::string(name) +
         "> (regístralo en components)";
}


// A run of "*", "_" or "~". The finished HTML between runs is kept in one text, in order; each run
// records where its part begins.
struct DelimiterPiece {
  char ch = 0;
  std::size_t count = 0;
  std::size_t length = 0;
  bool can_open = false;
  bool can_close = false;
  std::size_t text_at = 0;  // where the text after the run starts in the renderer's text
  int prev = -1;  // neighbours among the runs still open to matching
  int next = -1;
};

// An element that a matched pair of runs writes at one of them. A match does not move the text
// between the pair, so nested emphasis costs no copies: a run writes the elements it ends (the
// innermost first), its remaining characters, then the elements it begins (the outermost first).
struct EmphasisMark {
  int piece;
  bool opens;
  const char* element;
};

// The sorted entry at or after `from`, or `none`.
std::size_t first_from(const std::vector<std::size_t>& sorted, std::size_t from, std::size_t none) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
  return it == sorted.end() ? none : *it;
}

// Where the parts of inline links end, for every start at once. A failed opener would otherwise
// scan the rest of the text again (a destination runs to the next white space, a title to its
// closing quote), which makes a text of many openers quadratic. Every such scan starts right
// after "(", a blank, a quote or "[", never after a backslash, so it steps through the same
// characters as one walk from the start of the text; the walk records where each scan would stop.
struct LinkIndex {
  static constexpr std::int32_t kNotStart = INT32_MIN;
  // Destination walk, by character with "\" skipping one: the parenthesis depth before each
  // character start (kNotStart inside characters), the white-space starts, and the ")" starts
  // by the depth before them. A destination from j ends at the first white space or at the first
  // ")" whose depth is that of j.
  std::vector<std::int32_t> depth;
  std::vector<std::size_t> spaces;
  std::unordered_map<std::int32_t, std::vector<std::size_t>> closers;
  // Title and label walk, by byte with "\" skipping one: the bytes it skips (those after a "\"
  // it steps on; every other byte is a start), and where it meets each of the closing characters
  // '"', '\'', ')' and ']'.
  std::vector<std::size_t> skipped;
  std::array<std::vector<std::size_t>, 4> quoted;
  std::vector<std::size_t> gts;  // every ">", escaped or not

  explicit LinkIndex(std::string_view s) : depth(s.size() + 1, kNotStart) {
    const std::size_t n = s.size();
    inline_step_counter() += 2 * n;
    // Bytes that neither walk stops at, so that runs of them cost one table look-up each.
    static constexpr auto kPlain = [] {
      std::array<bool, 256> t{};
      for (int b = 0x21; b < 0x80; ++b) t[b] = b != '\\' && b != '(' && b != ')';
      return t;
    }();
    static constexpr auto kCloser = [] {
      std::array<std::int8_t, 256> t{};
      t.fill(-1);
      t['"'] = 0, t['\''] = 1, t[')'] = 2, t[']'] = 3, t['\\'] = 4;
      return t;
    }();
    std::int32_t d = 0;
    for (std::size_t j = 0; j < n;) {
      depth[j] = d;
      if (kPlain[static_cast<unsigned char>(s[j])]) {
        ++j;
        continue;
      }
      std::size_t len = 1;
      const auto byte = static_cast<unsigned char>(s[j]);
      const char32_t cp = byte < 0x80 ? byte : decode_at(s, j, &len);
      if (byte < 0x80 ? byte == ' ' || (byte >= '\t' && byte <= '\r') : is_unicode_space(cp)) {
        spaces.push_back(j);
      } else if (cp == '\\') {
        ++j;
        if (j < n) {
          decode_at(s, j, &len);
          j += len;
        }
        continue;
      } else if (cp == '(') {
        ++d;
      } else if (cp == ')') {
        closers[d].push_back(j);
        --d;
      }
      j += len;
    }
    depth[n] = d;
    for (std::size_t k = 0; k < n;) {
      const int q = kCloser[static_cast<unsigned char>(s[k])];
      if (q == 4) {
        if (k + 1 < n) skipped.push_back(k + 1);
        k += 2;
        continue;
      }
      if (q >= 0) quoted[q].push_back(k);
      ++k;
    }
    for (std::size_t k = s.find('>'); k != std::string_view::npos; k = s.find('>', k + 1)) gts.push_back(k);
  }

  // The end of the destination run from `j`, or npos when `j` is not a start of the walk.
  std::size_t destination_end(std::size_t j, std::size_t n) const {
    if (depth[j] == kNotStart) return std::string_view::npos;
    std::size_t end = first_from(spaces, j, n);
    auto it = closers.find(depth[j]);
    if (it != closers.end()) end = std::min(end, first_from(it->second, j, n));
    return end;
  }
  // The first `closer` met by the byte walk from `k`, n when none, npos when `k` is not a start.
  std::size_t closing(char closer, std::size_t k, std::size_t n) const {
    if (std::binary_search(skipped.begin(), skipped.end(), k)) return std::string_view::npos;
    const int q = closer == '"' ? 0 : closer == '\'' ? 1 : closer == ')' ? 2 : 3;
    return first_from(quoted[q], k, n);
  }
};

class InlineRenderer {
 public:
  InlineRenderer(std::string_view s, const MarkdownContext& ctx, std::size_t line, bool nested, int depth)
      : s_(s), ctx_(ctx), line_(line), nested_(nested), depth_(depth) {}
  ~InlineRenderer() { inline_step_counter() += steps_; }
  InlineRenderer(const InlineRenderer&) = delete;
  InlineRenderer& operator=(const InlineRenderer&) = delete;

  Result run();

 private:
  void flush() {
    if (buf_.empty()) return;
    if (buf_.find_first_of("\"&'<>") == std::string::npos)
      text_ += buf_;
    else
      text_ += escape_html(buf_);
    buf_.clear();
  }
  void add_html(std::string_view html) {
    flush();
    text_ += html;
  }
  std::size_t find_backtick_run(std::size_t len, std::size_t from);
  std::size_t destination_end(std::size_t j);
  std::size_t closing(char closer, std::size_t k);
  const LinkIndex& link_index() {
    if (!link_index_) link_index_.emplace(s_);
    return *link_index_;
  }
  std::size_t run_length(std::size_t i, char c) const {
    std::size_t j = i;
    while (j < s_.size() && s_[j] == c) ++j;
    return j - i;
  }
  std::optional<std::size_t> matching_bracket(std::size_t open) {
    // Most often the opener is the one after the last asked for.
    if (const std::size_t next = bracket_cursor_ + 1; next < bracket_match_.size() && bracket_match_[next].first == open) {
      bracket_cursor_ = next;
      if (bracket_match_[next].second == SIZE_MAX) return std::nullopt;
      return bracket_match_[next].second;
    }
    return find_bracket(open);
  }
  std::optional<std::size_t> find_bracket(std::size_t open);
  std::optional<std::size_t> scan_bracket(std::size_t open);
  // Tries a link or image whose "[" is at `open` and its "]" at `close`; returns the index after
  // it, or nullopt.
  std::expected<std::optional<std::size_t>, std::string> try_link(std::size_t open, std::size_t close, bool image);
  std::expected<std::optional<std::size_t>, std::string> try_angle(std::size_t i);
  void add_delimiter(std::size_t i, std::size_t len);
  std::string resolve_emphasis();
  Result nested_render(std::string_view text, bool nested) const {
    if (depth_ + 1 > kMaxNesting) return std::unexpected(too_deep(line_));
    InlineRenderer inner(text, ctx_, line_, nested, depth_ + 1);
    return inner.run();
  }

  std::string_view s_;
  const MarkdownContext& ctx_;
  std::size_t line_;
  bool nested_;
  int depth_;

  std::size_t steps_ = 0;  // characters and pieces visited, added to the thread's counter at the end
  std::string buf_;
  std::string text_;  // finished HTML, the runs' characters left out
  std::vector<DelimiterPiece> delims_;
  std::vector<EmphasisMark> marks_;
  std::vector<std::string> open_tags_;

  bool runs_indexed_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;  // every maximal backtick run: (start, end)
  std::unordered_map<std::size_t, std::vector<std::size_t>> runs_by_length_;  // starts of maximal runs
  std::optional<LinkIndex> link_index_;
  BraceMatcher braces_{s_};
  bool brackets_indexed_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> bracket_match_;  // "[" met as a token -> its "]" or SIZE_MAX
  std::size_t bracket_cursor_ = 0;
  std::size_t failed_image_ = SIZE_MAX;  // the "[" of the last image that did not parse
};

// The next run of exactly `len` backticks at or after `from` (a run cut by `from` counts from
// there). The maximal runs are listed once, by length, so that many unmatched openers of many
// lengths do not rescan the text.
std::size_t InlineRenderer::find_backtick_run(std::size_t len, std::size_t from) {
  if (!runs_indexed_) {
    runs_indexed_ = true;
    steps_ += s_.size();
    for (std::size_t i = s_.find('`'); i != std::string_view::npos; i = s_.find('`', i)) {
      const std::size_t n = run_length(i, '`');
      runs_.emplace_back(i, i + n);
      runs_by_length_[n].push_back(i);
      i += n;
    }
  }
  ++steps_;
  auto run = std::lower_bound(runs_.begin(), runs_.end(), from,
                              [](const std::pair<std::size_t, std::size_t>& r, std::size_t at) { return r.second <= at; });
  if (run == runs_.end()) return std::string_view::npos;
  const std::size_t first = std::max(from, run->first);
  if (run->second - first == len) return first;
  auto same = runs_by_length_.find(len);
  if (same == runs_by_length_.end()) return std::string_view::npos;
  return first_from(same->second, run->first + 1, std::string_view::npos);
}

// The destination run from `j`: up to white space or an unbalanced ")".
std::size_t InlineRenderer::destination_end(std::size_t j) {
  const std::size_t n = s_.size();
  ++steps_;
  if (std::size_t end = link_index().destination_end(j, n); end != std::string_view::npos) return end;
  std::size_t parens = 0;
  const std::size_t start = j;
  while (j < n) {
    std::size_t len = 0;
    char32_t cp = decode_at(s_, j, &len);
    if (is_unicode_space(cp)) break;
    if (cp == '\\') {
      ++j;
      if (j < n) {
        decode_at(s_, j, &len);
        j += len;
      }
      continue;
    }
    if (cp == '(') {
      ++parens;
    } else if (cp == ')') {
      if (parens == 0) break;
      --parens;
    }
    j += len;
  }
  steps_ += j - start;
  return j;
}

// The first `closer` from `k`, a "\" skipping the byte after it; n or beyond when there is none.
std::size_t InlineRenderer::closing(char closer, std::size_t k) {
  const std::size_t n = s_.size();
  ++steps_;
  if (std::size_t end = link_index().closing(closer, k, n); end != std::string_view::npos) return end;
  const std::size_t start = k;
  while (k < n && s_[k] != closer) k += s_[k] == '\\' ? 2 : 1;
  steps_ += k - start;
  return k;
}

// The bracket scan from one "[" depends only on where it starts, so one left-to-right pass with a
// stack answers it for every "[" that the pass meets as a token; others are scanned directly.
std::optional<std::size_t> InlineRenderer::find_bracket(std::size_t open) {
  if (!brackets_indexed_) {
    brackets_indexed_ = true;
    steps_ += s_.size();
    std::vector<std::size_t> stack;
    const auto openers = static_cast<std::size_t>(std::count(s_.begin(), s_.end(), '['));
    bracket_match_.reserve(openers);
    stack.reserve(openers);
    static constexpr auto kStop = [] {
      std::array<bool, 256> t{};
      for (unsigned char d : std::string_view("\\`[]")) t[d] = true;
      return t;
    }();
    for (std::size_t i = 0; i < s_.size();) {
      char c = s_[i];
      if (!kStop[static_cast<unsigned char>(c)]) {
        ++i;
      } else if (c == '\\') {
        i += 2;
      } else if (c == '`') {
        std::size_t n = run_length(i, '`');
        std::size_t close = find_backtick_run(n, i + n);
        i = close == std::string_view::npos ? i + n : close + n;
      } else if (c == '[') {
        stack.push_back(bracket_match_.size());
        bracket_match_.emplace_back(i, SIZE_MAX);
        ++i;
      } else {  // "]"
        if (!stack.empty()) {
          bracket_match_[stack.back()].second = i;
          stack.pop_back();
        }
        ++i;
      }
    }
  }
  // Openers come in text order, so a cursor finds each without a search.
  if (bracket_cursor_ < bracket_match_.size() && bracket_match_[bracket_cursor_].first > open) bracket_cursor_ = 0;
  while (bracket_cursor_ < bracket_match_.size() && bracket_match_[bracket_cursor_].first < open) ++bracket_cursor_;
  if (bracket_cursor_ == bracket_match_.size() || bracket_match_[bracket_cursor_].first != open) return scan_bracket(open);
  if (bracket_match_[bracket_cursor_].second == SIZE_MAX) return std::nullopt;
  return bracket_match_[bracket_cursor_].second;
}

std::optional<std::size_t> InlineRenderer::scan_bracket(std::size_t open) {
  std::size_t depth = 1;
  for (std::size_t i = open + 1; i < s_.size(); ++steps_) {
    char c = s_[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '`') {
      std::size_t n = run_length(i, '`');
      std::size_t close = find_backtick_run(n, i + n);
      i = close == std::string_view::npos ? i + n : close + n;
    } else {
      if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        return i;
      }
      ++i;
    }
  }
  return std::nullopt;
}

bool is_space_tab_nl(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::expected<std::optional<std::size_t>, std::string> InlineRenderer::try_link(std::size_t open,
                                                                               std::size_t close, bool image) {
  const std::optional<std::size_t> no;
  const std::size_t n = s_.size();
  std::string_view text = s_.substr(open + 1, close - open - 1);
  std::string_view dest;  // not copied: a failed opener would copy the rest of the text
  std::optional<std::string> title;
  std::size_t end = 0;
  std::size_t j = close + 1;
  if (j < n && s_[j] == '(') {
    ++j;
    while (j < n && is_space_tab_nl(s_[j])) ++j;
    if (j < n && s_[j] == '<') {
      std::size_t gt = first_from(link_index().gts, j + 1, std::string_view::npos);
      if (gt == std::string_view::npos) return no;
      dest = s_.substr(j + 1, gt - j - 1);
      j = gt + 1;
    } else {
      std::size_t start = j;
      j = destination_end(j);
      dest = s_.substr(start, j - start);
    }
    while (j < n && is_space_tab_nl(s_[j])) ++j;
    if (j < n && (s_[j] == '"' || s_[j] == '\'' || s_[j] == '(')) {
      char closer = s_[j] == '(' ? ')' : s_[j];
      std::size_t k = closing(closer, j + 1);
      if (k >= n) return no;
      title = unescape_text(s_.substr(j + 1, k - j - 1));
      j = k + 1;
      while (j < n && is_space_tab_nl(s_[j])) ++j;
    }
    if (j >= n || s_[j] != ')') return no;
    end = j + 1;
  } else {
    std::string_view label = text;
    end = close + 1;
    if (j < n && s_[j] == '[') {
      std::size_t k = closing(']', j + 1);
      if (k < n) {
        std::string_view second = s_.substr(j + 1, k - j - 1);
        if (!trim_space(second).empty()) label = second;
        end = k + 1;
      }
    }
    if (ctx_.links.empty()) return no;
    auto key = normalize_label_within(label, ctx_.longest_label);
    if (!key) return no;
    auto it = ctx_.links.find(*key);
    if (it == ctx_.links.end()) return no;
    dest = it->second.url;
    title = it->second.title;
  }
  AttrValue title_value = title ? AttrValue{*title} : AttrValue{Null{}};
  std::string piece;
  if (image) {
    auto desc = nested_render(text, true);
    if (!desc) return std::unexpected(desc.error());
    auto src = sanitize_url(dest, line_, true);
    if (!src) return std::unexpected(src.error());
    Attributes attrs{{"src", AttrValue{std::move(*src)}}, {"alt", AttrValue{html_to_text(*desc)}},
                     {"title", std::move(title_value)}};
    piece = "<img" + render_attributes(attrs) + "/>";
  } else {
    auto href = sanitize_url(dest, line_, false);
    if (!href) return std::unexpected(href.error());
    Attributes attrs{{"href", AttrValue{std::move(*href)}}, {"title", std::move(title_value)}};
    auto inner = nested_render(text, true);
    if (!inner) return std::unexpected(inner.error());
    piece = "<a" + render_attributes(attrs) + ">" + *inner + "</a>";
  }
  add_html(piece);
  return end;
}

std::expected<std::optional<std::size_t>, std::string> InlineRenderer::try_angle(std::size_t i) {
  const std::optional<std::size_t> no;
  const std::size_t n = s_.size();
  // URI autolink: a scheme of 2 to 32 characters, a colon, then no whitespace, "<" or ">".
  if (i + 1 < n && is_ascii_alpha(s_[i + 1])) {
    std::size_t k = i + 2;
    while (k < n && k - (i + 1) < 32 && (is_ascii_alnum(s_[k]) || s_[k] == '+' || s_[k] == '.' || s_[k] == '-')) ++k;
    if (k - (i + 1) >= 2 && k < n && s_[k] == ':') {
      std::size_t e = k + 1;
      while (e < n) {
        std::size_t len = 0;
        char32_t cp = decode_at(s_, e, &len);
        if (cp == '<' || cp == '>' || is_unicode_space(cp)) break;
        e += len;
      }
      if (e < n && s_[e] == '>') {
        std::string_view uri = s_.substr(i + 1, e - i - 1);
        auto href = sanitize_url(uri, line_, false);
        if (!href) return std::unexpected(href.error());
        add_html("<a href=\"" + escape_html(*href) + "\">" + escape_html(uri) + "</a>");
        return e + 1;
      }
    }
  }
  // E-mail autolink.
  {
    std::size_t k = i + 1;
    auto local = [](char c) { return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; };
    while (k < n && local(s_[k])) ++k;
    if (k > i + 1 && k < n && s_[k] == '@') {
      std::size_t d = k + 1;
      std::size_t labels = 0;
      bool ok = true;
      while (true) {
        std::size_t ls = d;
        while (d < n && (is_ascii_alnum(s_[d]) || s_[d] == '-')) ++d;
        if (d == ls) {
          ok = false;
          break;
        }
        ++labels;
        if (d < n && s_[d] == '.') {
          ++d;
          continue;
        }
        break;
      }
      if (ok && labels >= 2 && d < n && s_[d] == '>') {
        std::string address = escape_html(s_.substr(i + 1, d - i - 1));
        add_html("<a href=\"mailto:" + address + "\">" + address + "</a>");
        return d + 1;
      }
    }
  }
  auto parsed = parse_tag(s_, i, line_, &braces_);
  if (!parsed) return std::unexpected(parsed.error());
  if (!*parsed) return no;
  Tag& tag = **parsed;
  auto comp = ctx_.options.components.find(tag.name);
  if (comp != ctx_.options.components.end() && !tag.closing) {
    if (tag.self_closing) {
      auto html = comp->second(tag.attributes, std::string(), line_);
      if (!html) return std::unexpected(html.error());
      add_html(*html);
      return tag.end;
    }
    std::size_t depth = 1;
    std::size_t pos = tag.end;
    std::optional<Tag> closer;
    std::size_t closer_start = 0;
    while (true) {
      std::size_t lt = s_.find('<', pos);
      if (lt == std::string_view::npos) break;
      pos = lt + 1;
      std::size_t k = lt + 1;
      if (k < n && s_[k] == '/') ++k;
      if (k >= n || !is_ascii_alpha(s_[k])) continue;
      std::size_t ns = k++;
      while (k < n && is_tag_name_char(s_[k])) ++k;
      if (s_.substr(ns, k - ns) != tag.name) continue;
      auto t = parse_tag(s_, lt, line_, &braces_);
      if (!t || !*t) continue;
      if ((*t)->closing) {
        if (--depth == 0) {
          closer = std::move(**t);
          closer_start = lt;
          break;
        }
      } else if (!(*t)->self_closing) {
        ++depth;
      }
    }
    if (!closer) {
      return std::unexpected("línea " + std::to_string(line_) + ": <" + tag.name + "> sin cierre </" + tag.name +
                             "> en el mismo párrafo");
    }
    auto children = nested_render(s_.substr(tag.end, closer_start - tag.end), nested_);
    if (!children) return std::unexpected(children.error());
    auto html = comp->second(tag.attributes, *children, line_);
    if (!html) return std::unexpected(html.error());
    add_html(*html);
    return closer->end;
  }
  if ((tag.name[0] >= 'A' && tag.name[0] <= 'Z') || tag.name.find('.') != std::string::npos) {
    return std::unexpected(unknown_component(line_, tag.name));
  }
  if (tag.closing) {
    if (open_tags_.empty() || open_tags_.back() != tag.name) {
      return std::unexpected("línea " + std::to_string(line_) + ": </" + tag.name + "> sin etiqueta de apertura");
    }
    open_tags_.pop_back();
    add_html("</" + tag.name + ">");
  } else if (is_void_element(tag.name)) {
    add_html("<" + tag.name + render_attributes(tag.attributes) + "/>");
  } else if (tag.self_closing) {
    add_html("<" + tag.name + render_attributes(tag.attributes) + "></" + tag.name + ">");
  } else {
    add_html("<" + tag.name + render_attributes(tag.attributes) + ">");
    open_tags_.push_back(tag.name);
  }
  return tag.end;
}

void InlineRenderer::add_delimiter(std::size_t i, std::size_t len) {
  char c = s_[i];
  // Most neighbours are ASCII, which need no decoding and no table search.
  auto space = [](char32_t cp) { return cp < 0x80 ? cp == ' ' || (cp >= '\t' && cp <= '\r') : is_unicode_space(cp); };
  auto punct = [](char32_t cp) { return cp < 0x80 ? is_ascii_punctuation(cp) : is_unicode_punctuation(cp); };
  const auto byte_before = i == 0 ? 0 : static_cast<unsigned char>(s_[i - 1]);
  const auto byte_after = i + len >= s_.size() ? 0 : static_cast<unsigned char>(s_[i + len]);
  char32_t before = i == 0 ? U'\n' : byte_before < 0x80 ? byte_before : decode_before(s_, i);
  std::size_t dummy = 0;
  char32_t after = i + len >= s_.size() ? U'\n' : byte_after < 0x80 ? byte_after : decode_at(s_, i + len, &dummy);
  bool ws_before = space(before), ws_after = space(after);
  bool p_before = punct(before), p_after = punct(after);
  bool left = !ws_after && (!p_after || ws_before || p_before);
  bool right = !ws_before && (!p_before || ws_after || p_after);
  DelimiterPiece d;
  d.ch = c;
  d.count = d.length = len;
  if (c == '_') {
    d.can_open = left && (!right || p_before);
    d.can_close = right && (!left || p_after);
  } else {
    d.can_open = left;
    d.can_close = right;
  }
  flush();
  d.text_at = text_.size();
  d.prev = delims_.empty() ? -1 : static_cast<int>(delims_.size()) - 1;
  if (!delims_.empty()) delims_.back().next = static_cast<int>(delims_.size());
  delims_.push_back(std::move(d));
}

std::string InlineRenderer::resolve_emphasis() {
  // Lowest opener worth looking at, per (character, closer can open, closer length mod 3): every
  // delimiter at or below it already failed for a closer of the same kind.
  auto key = [](const DelimiterPiece& d) {
    int c = d.ch == '*' ? 0 : d.ch == '_' ? 1 : 2;
    return (c * 2 + (d.can_open ? 1 : 0)) * 3 + static_cast<int>(d.length % 3);
  };
  std::array<int, 18> bottom;
  bottom.fill(-1);
  int c = delims_.empty() ? -1 : 0;
  while (c != -1) {
    ++steps_;
    DelimiterPiece& closer = delims_[c];
    if (closer.count == 0 || !closer.can_close) {
      c = closer.next;
      continue;
    }
    int o = closer.prev;
    const int k = key(closer);
    int found = -1;
    for (; o != -1 && o > bottom[k]; o = delims_[o].prev) {
      ++steps_;
      const DelimiterPiece& op = delims_[o];
      if (op.ch != closer.ch || !op.can_open || op.count == 0) continue;
      if ((op.can_close || closer.can_open) && (op.length + closer.length) % 3 == 0 &&
          !(op.length % 3 == 0 && closer.length % 3 == 0))
        continue;
      found = o;
      break;
    }
    if (found == -1) {
      bottom[k] = closer.prev;
      c = closer.next;
      continue;
    }
    DelimiterPiece& opener = delims_[found];
    const char* element = closer.ch == '~' ? "del" : (opener.count >= 2 && closer.count >= 2) ? "strong" : "em";
    std::size_t used = closer.ch == '~' || element[0] == 's' ? 2 : 1;
    // The runs between leave the matching; their characters stay where they are.
    marks_.push_back({found, true, element});
    marks_.push_back({c, false, element});
    opener.next = c;
    closer.prev = found;
    opener.count -= used;
    closer.count -= used;
    if (closer.count == 0) c = closer.next;
  }
  // The marks by piece, in the order they were made: a run ends elements before it begins any.
  std::vector<std::size_t> first(delims_.size() + 1, 0);
  for (const EmphasisMark& m : marks_) ++first[m.piece + 1];
  for (std::size_t d = 0; d < delims_.size(); ++d) first[d + 1] += first[d];
  std::vector<const EmphasisMark*> by_piece(marks_.size());
  {
    std::vector<std::size_t> at(first.begin(), first.end() - 1);
    for (const EmphasisMark& m : marks_) by_piece[at[m.piece]++] = &m;
  }
  std::string out;
  out.reserve(text_.size() + delims_.size() + 9 * marks_.size());
  out.append(text_, 0, delims_.empty() ? text_.size() : delims_[0].text_at);
  for (std::size_t d = 0; d < delims_.size(); ++d) {
    ++steps_;
    std::size_t k = first[d];
    for (; k < first[d + 1] && !by_piece[k]->opens; ++k) out.append("</").append(by_piece[k]->element).append(">");
    out.append(delims_[d].count, delims_[d].ch);
    for (std::size_t e = first[d + 1]; e > k; --e) out.append("<").append(by_piece[e - 1]->element).append(">");
    const std::size_t end = d + 1 < delims_.size() ? delims_[d + 1].text_at : text_.size();
    out.append(text_, delims_[d].text_at, end - delims_[d].text_at);
  }
  return out;
}

Result InlineRenderer::run() {
  const std::size_t n = s_.size();
  std::size_t i = 0;
  while (i < n) {
    ++steps_;
    char c = s_[i];
    switch (c) {
      case '\\':
        if (i + 1 < n && s_[i + 1] == '\n') {
          add_html("<br/>");
          buf_.push_back('\n');
          i += 2;
          continue;
        }
        if (i + 1 < n && is_ascii_punctuation(static_cast<unsigned char>(s_[i + 1]))) {
          buf_.push_back(s_[i + 1]);
          i += 2;
          continue;
        }
        buf_.push_back('\\');
        ++i;
        continue;
      case '\n': {
        std::size_t blanks = 0;
        while (!buf_.empty() && buf_.back() == ' ') {
          buf_.pop_back();
          ++blanks;
        }
        if (blanks >= 2) add_html("<br/>");
        buf_.push_back('\n');
        ++i;
        continue;
      }
      case '`': {
        std::size_t len = run_length(i, '`');
        std::size_t close = find_backtick_run(len, i + len);
        if (close == std::string_view::npos) {
          buf_.append(len, '`');
          i += len;
          continue;
        }
        std::string content(s_.substr(i + len, close - i - len));
        for (char& ch : content)
          if (ch == '\n') ch = ' ';
        if (content.size() > 1 && content.front() == ' ' && content.back() == ' ' &&
            content.find_first_not_of(' ') != std::string::npos) {
          content = content.substr(1, content.size() - 2);
        }
        add_html("<code>" + escape_html(content) + "</code>");
        i = close + len;
        continue;
      }
      case '&': {
        std::size_t len = entity_length(s_.substr(i, std::min<std::size_t>(40, n - i)), 0);
        if (len > 0) {
          std::string_view match = s_.substr(i, len);
          std::string decoded = unescape_text(match);
          if (decoded != match) {
            buf_ += decoded;
            i += len;
            continue;
          }
        }
        buf_.push_back('&');
        ++i;
        continue;
      }
      case '*':
      case '_':
      case '~': {
        std::size_t len = run_length(i, c);
        if (c == '~' && len != 2) {
          buf_.append(len, '~');
        } else {
          add_delimiter(i, len);
        }
        i += len;
        continue;
      }
      case '!':
        if (i + 1 < n && s_[i + 1] == '[') {
          if (auto close = matching_bracket(i + 1)) {
            auto end = try_link(i + 1, *close, true);
            if (!end) return std::unexpected(end.error());
            if (*end) {
              i = **end;
              continue;
            }
          }
          // A link from the same "[" reads the same brackets, destination and title: it fails too.
          failed_image_ = i + 1;
        }
        buf_.push_back('!');
        ++i;
        continue;
      case '[':
        if (!nested_ && i != failed_image_) {
          if (auto close = matching_bracket(i)) {
            auto end = try_link(i, *close, false);
            if (!end) return std::unexpected(end.error());
            if (*end) {
              i = **end;
              continue;
            }
          }
        }
        buf_.push_back('[');
        ++i;
        continue;
      case '<': {
        auto end = try_angle(i);
        if (!end) return std::unexpected(end.error());
        if (*end) {
          i = **end;
          continue;
        }
        buf_.push_back('<');
        ++i;
        continue;
      }
      default: {
        static constexpr auto kSpecial = [] {
          std::array<bool, 256> t{};
          for (unsigned char d : std::string_view("\\\n`&*_~![<")) t[d] = true;
          return t;
        }();
        std::size_t j = i + 1;
        while (j < n && !kSpecial[static_cast<unsigned char>(s_[j])]) ++j;
        steps_ += j - i;
        buf_.append(s_.substr(i, j - i));
        i = j;
      }
    }
  }
  flush();
  if (!open_tags_.empty()) {
    return std::unexpected("línea " + std::to_string(line_) + ": etiqueta <" + open_tags_.back() +
                           "> sin cerrar en el párrafo");
  }
  return resolve_emphasis();
}

}  // namespace

std::size_t& detail::inline_step_counter() {
  thread_local std::size_t steps = 0;
  return steps;
}
std::size_t detail::inline_steps_so_far() { return inline_step_counter(); }

std::expected<std::string, std::string> render_inline(std::string_view text, const MarkdownContext& ctx,
                                                      std::size_t line, bool nested) {
  InlineRenderer renderer(text, ctx, line, nested, 0);
  return renderer.run();
}

}  // namespace plugins::markdown
