// The inline renderer: code spans, escapes, entities, breaks, emphasis, links, images, autolinks,
// inline HTML tags and MDX components.
#include <array>
#include <algorithm>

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

// Finished HTML.
using TextPiece = std::string;

// A run of "*", "_" or "~" with the text that follows it up to the next run; the text before the
// first run is the renderer's lead.
struct DelimiterPiece {
  char ch = 0;
  std::size_t count = 0;
  std::size_t length = 0;
  bool can_open = false;
  bool can_close = false;
  TextPiece trailing;
  int prev = -1;
  int next = -1;
};

class InlineRenderer {
 public:
  InlineRenderer(std::string_view s, const MarkdownContext& ctx, std::size_t line, bool nested, int depth)
      : s_(s), ctx_(ctx), line_(line), nested_(nested), depth_(depth) {}

  Result run();

 private:
  TextPiece& current() { return delims_.empty() ? lead_ : delims_.back().trailing; }
  void flush() {
    if (buf_.empty()) return;
    if (buf_.find_first_of("\"&'<>") == std::string::npos)
      current() += buf_;
    else
      current() += escape_html(buf_);
    buf_.clear();
  }
  void add_html(std::string_view html) {
    flush();
    current() += html;
  }
  std::size_t find_backtick_run(std::size_t len, std::size_t from);
  std::size_t run_length(std::size_t i, char c) const {
    std::size_t j = i;
    while (j < s_.size() && s_[j] == c) ++j;
    return j - i;
  }
  std::optional<std::size_t> matching_bracket(std::size_t open);
  std::optional<std::size_t> scan_bracket(std::size_t open);
  // Tries a link or image whose "[" is at `open`; returns the index after it, or nullopt.
  std::expected<std::optional<std::size_t>, std::string> try_link(std::size_t open, bool image);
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

  std::string buf_;
  TextPiece lead_;
  std::vector<DelimiterPiece> delims_;
  std::vector<std::string> open_tags_;

  std::vector<std::pair<std::size_t, std::size_t>> no_run_from_;  // (length, position) of failed searches
  bool brackets_indexed_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> bracket_match_;  // "[" met as a token -> its "]" or SIZE_MAX
};

// The next run of exactly `len` backticks at or after `from`. A failed search is remembered per
// length: no later search for that length can succeed either, which keeps many unmatched runs linear.
std::size_t InlineRenderer::find_backtick_run(std::size_t len, std::size_t from) {
  for (const auto& [l, pos] : no_run_from_)
    if (l == len && from >= pos) return std::string_view::npos;
  for (std::size_t i = s_.find('`', from); i != std::string_view::npos; i = s_.find('`', i)) {
    std::size_t n = run_length(i, '`');
    if (n == len) return i;
    i += n;
  }
  no_run_from_.emplace_back(len, from);
  return std::string_view::npos;
}

// The bracket scan from one "[" depends only on where it starts, so one left-to-right pass with a
// stack answers it for every "[" that the pass meets as a token; others are scanned directly.
std::optional<std::size_t> InlineRenderer::matching_bracket(std::size_t open) {
  if (!brackets_indexed_) {
    brackets_indexed_ = true;
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < s_.size();) {
      char c = s_[i];
      if (c == '\\') {
        i += 2;
      } else if (c == '`') {
        std::size_t n = run_length(i, '`');
        std::size_t close = find_backtick_run(n, i + n);
        i = close == std::string_view::npos ? i + n : close + n;
      } else if (c == '[') {
        stack.push_back(bracket_match_.size());
        bracket_match_.emplace_back(i, SIZE_MAX);
        ++i;
      } else if (c == ']') {
        if (!stack.empty()) {
          bracket_match_[stack.back()].second = i;
          stack.pop_back();
        }
        ++i;
      } else {
        ++i;
      }
    }
  }
  auto it = std::lower_bound(bracket_match_.begin(), bracket_match_.end(), std::make_pair(open, std::size_t{0}));
  if (it == bracket_match_.end() || it->first != open) return scan_bracket(open);
  if (it->second == SIZE_MAX) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> InlineRenderer::scan_bracket(std::size_t open) {
  std::size_t depth = 1;
  for (std::size_t i = open + 1; i < s_.size();) {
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

std::expected<std::optional<std::size_t>, std::string> InlineRenderer::try_link(std::size_t open, bool image) {
  const std::optional<std::size_t> no;
  auto close = matching_bracket(open);
  if (!close) return no;
  const std::size_t n = s_.size();
  std::string_view text = s_.substr(open + 1, *close - open - 1);
  std::string dest;
  std::optional<std::string> title;
  std::size_t end = 0;
  std::size_t j = *close + 1;
  if (j < n && s_[j] == '(') {
    ++j;
    while (j < n && is_space_tab_nl(s_[j])) ++j;
    if (j < n && s_[j] == '<') {
      std::size_t gt = s_.find('>', j + 1);
      if (gt == std::string_view::npos) return no;
      dest.assign(s_.substr(j + 1, gt - j - 1));
      j = gt + 1;
    } else {
      std::size_t start = j;
      std::size_t parens = 0;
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
      dest.assign(s_.substr(start, j - start));
    }
    while (j < n && is_space_tab_nl(s_[j])) ++j;
    if (j < n && (s_[j] == '"' || s_[j] == '\'' || s_[j] == '(')) {
      char closer = s_[j] == '(' ? ')' : s_[j];
      std::size_t k = j + 1;
      while (k < n && s_[k] != closer) k += s_[k] == '\\' ? 2 : 1;
      if (k >= n) return no;
      title = unescape_text(s_.substr(j + 1, k - j - 1));
      j = k + 1;
      while (j < n && is_space_tab_nl(s_[j])) ++j;
    }
    if (j >= n || s_[j] != ')') return no;
    end = j + 1;
  } else {
    std::string_view label = text;
    end = *close + 1;
    if (j < n && s_[j] == '[') {
      std::size_t k = j + 1;
      while (k < n && s_[k] != ']') k += s_[k] == '\\' ? 2 : 1;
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
  auto parsed = parse_tag(s_, i, line_);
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
      auto t = parse_tag(s_, lt, line_);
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
  char32_t before = i == 0 ? U'\n' : decode_before(s_, i);
  std::size_t dummy = 0;
  char32_t after = i + len >= s_.size() ? U'\n' : decode_at(s_, i + len, &dummy);
  bool ws_before = is_unicode_space(before), ws_after = is_unicode_space(after);
  bool p_before = is_unicode_punctuation(before), p_after = is_unicode_punctuation(after);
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
    DelimiterPiece& closer = delims_[c];
    if (closer.count == 0 || !closer.can_close) {
      c = closer.next;
      continue;
    }
    int o = closer.prev;
    const int k = key(closer);
    int found = -1;
    for (; o != -1 && o > bottom[k]; o = delims_[o].prev) {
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
    std::string inner = std::move(opener.trailing);
    for (int m = opener.next; m != c; m = delims_[m].next) {
      inner.append(delims_[m].count, delims_[m].ch);
      inner += delims_[m].trailing;
    }
    opener.trailing = std::string("<") + element + ">" + inner + "</" + element + ">";
    opener.next = c;
    closer.prev = found;
    opener.count -= used;
    closer.count -= used;
    if (closer.count == 0) c = closer.next;
  }
  std::string out = std::move(lead_);
  for (int d = delims_.empty() ? -1 : 0; d != -1; d = delims_[d].next) {
    out.append(delims_[d].count, delims_[d].ch);
    out += delims_[d].trailing;
  }
  return out;
}

Result InlineRenderer::run() {
  const std::size_t n = s_.size();
  std::size_t i = 0;
  while (i < n) {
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
          auto end = try_link(i + 1, true);
          if (!end) return std::unexpected(end.error());
          if (*end) {
            i = **end;
            continue;
          }
        }
        buf_.push_back('!');
        ++i;
        continue;
      case '[':
        if (!nested_) {
          auto end = try_link(i, false);
          if (!end) return std::unexpected(end.error());
          if (*end) {
            i = **end;
            continue;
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

std::expected<std::string, std::string> render_inline(std::string_view text, const MarkdownContext& ctx,
                                                      std::size_t line, bool nested) {
  InlineRenderer renderer(text, ctx, line, nested, 0);
  return renderer.run();
}

}  // namespace plugins::markdown
