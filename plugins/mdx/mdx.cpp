// MDX options, the compiler, heading ids, reading time and asset URL rewriting.
#include "plugins/mdx/mdx.h"

#include <cmath>
#include <limits>
#include <re2/re2.h>
#include <system_error>

#include "plugins/markdown/markdown_unicode.h"
#include "plugins/util.h"

namespace plugins {
namespace {

using base::JsonValue;
namespace md = markdown;

// The pointer refers into object, so object must outlive it. Null covers both a missing name and a
// value that is not an object, so callers need no type check of their own first.
const JsonValue* member(const JsonValue& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::string string_or(const JsonValue* object, std::string_view name, std::string fallback) {
  if (object == nullptr) return fallback;
  auto s = option_str(*object, name);
  return s ? std::string(*s) : fallback;
}

}  // namespace

MdxOptions mdx_options(std::string_view root, const JsonValue& options, bool assets_by_default) {
  MdxOptions out;
  out.levels = {2};
  out.heading_class = "scroll-mt-28";
  if (const JsonValue* headings = member(options, "headings")) {
    if (const JsonValue* levels = member(*headings, "levels"); levels && levels->is_array()) {
      // A given array replaces the default level even when it is empty, which then turns off
      // heading ids and the table of contents.
      out.levels.clear();
      for (const auto& v : *levels) {
        // A non-negative number may be stored as signed too; negatives and other values are
        // skipped.
        if (v.is_number_unsigned()) {
          out.levels.push_back(v.get<std::uint64_t>());
        } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
          out.levels.push_back(static_cast<std::uint64_t>(v.get<std::int64_t>()));
        }
      }
    }
    out.heading_class = string_or(headings, "class", out.heading_class);
  }
  if (const JsonValue* wpm = member(options, "wordsPerMinute"); wpm && wpm->is_number()) {
    out.words_per_minute = wpm->get<double>();
  }
  const JsonValue* assets = member(options, "assets");
  // false turns asset handling off and an object sets it, with defaults for absent keys; other
  // values, true included, are left to assets_by_default.
  if (assets && assets->is_boolean() && !assets->get<bool>()) {
    out.assets = std::nullopt;
  } else if (assets && assets->is_object()) {
    out.assets = AssetOptions{join_root(std::string(root), string_or(assets, "dir", "assets")),
                              string_or(assets, "prefix", "/assets")};
  } else if (assets_by_default) {
    out.assets = AssetOptions{join_root(std::string(root), "assets"), "/assets"};
  }
  const JsonValue* callout = member(options, "callout");
  // With a null pointer string_or returns its fallback, so each callout field keeps the value it
  // already has.
  if (callout && !callout->is_object()) callout = nullptr;
  CalloutOptions& c = out.callout;
  c.class_name = string_or(callout, "class", c.class_name);
  c.icon_class = string_or(callout, "iconClass", c.icon_class);
  c.body_class = string_or(callout, "bodyClass", c.body_class);
  c.title_class = string_or(callout, "titleClass", c.title_class);
  c.content_class = string_or(callout, "contentClass", c.content_class);
  c.icon = string_or(callout, "icon", c.icon);
  // A given object replaces the two default components, and an empty one leaves none.
  if (const JsonValue* components = member(options, "components"); components && components->is_object()) {
    for (const auto& [name, item] : components->items()) {
      ComponentSpec s{name, std::nullopt};
      if (auto t = option_str(item, "template")) s.template_text = std::string(*t);
      out.components.push_back(std::move(s));
    }
  } else {
    out.components = {{"Alert", std::nullopt}, {"Callout", std::nullopt}};
  }
  return out;
}

// Keeps ASCII letters, digits and "_", drops other characters, and joins words with one dash:
// "Hello,  World!" gives "hello-world" and "Café" gives "caf". Text with nothing to keep, such as
// "日本", gives "section".
std::string heading_slug(std::string_view text) {
  std::string lowered = md::detail::to_lower(trim_space(text));
  std::string slug;
  bool dash = false;
  for (std::size_t i = 0; i < lowered.size();) {
    char32_t cp = next_code_point(lowered, i);
    if (cp < 0x80 && (md::detail::is_ascii_alnum(static_cast<char>(cp)) || cp == '_')) {
      // The dash is written only once another kept character follows, so none appears at either
      // end or twice in a row.
      if (dash && !slug.empty()) slug.push_back('-');
      dash = false;
      slug.push_back(static_cast<char>(cp));
    } else if (cp == '-' || is_unicode_space(cp)) {
      dash = true;
    }
  }
  return slug.empty() ? "section" : slug;
}

std::optional<std::vector<std::pair<std::string, std::string>>> heading_attributes(
    const std::vector<std::uint64_t>& levels, const std::string& heading_class, int level, const std::string& text) {
  bool listed = false;
  // The sign test comes before the cast, as a negative level would wrap to a huge unsigned value.
  for (auto l : levels) listed = listed || (level >= 0 && l == static_cast<std::uint64_t>(level));
  if (!listed) return std::nullopt;
  return std::vector<std::pair<std::string, std::string>>{{"id", heading_slug(text)}, {"class", heading_class}};
}

std::uint64_t reading_minutes(std::string_view body, double words_per_minute) {
  // Code in closed fences is not counted; the lazy match stops at the nearest closing fence, and
  // an unclosed one stays in the text. The space put in its place keeps the words on both sides
  // apart.
  static const RE2 fence("(?s)```.*?```");
  std::string text(body);
  RE2::GlobalReplace(&text, fence, " ");
  std::uint64_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    bool space = is_unicode_space(next_code_point(text, i));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  // 401 words at 200 a minute give 2.005, rounded up to 3.
  double minutes = std::ceil(static_cast<double>(words) / words_per_minute);
  // NaN, from 0 words at a rate of 0, must be caught here, since it fails both comparisons below
  // and would reach the cast. The upper limit is 2 to the power 64, the first value that does not
  // fit; some words at a rate of 0 give infinity and end there.
  if (std::isnan(minutes)) return 1;
  if (minutes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  if (minutes < 1) return 1;
  return static_cast<std::uint64_t>(minutes);
}

std::expected<CompiledMdx, std::string> compile_mdx(const FrontmatterDoc& document, std::string_view path,
                                                    const MdxOptions& options) {
  md::MarkdownOptions md_options;
  md_options.path = std::string(path);
  md_options.components = build_components(options);
  // The hook holds its own copies of the levels and the class, so it does not depend on options
  // staying alive.
  md_options.heading_hook = [levels = options.levels, cls = options.heading_class](int level, const std::string& text) {
    return heading_attributes(levels, cls, level, text);
  };
  md::MarkdownContext ctx(md_options);

  std::string_view body = document.body;
  // A byte order mark left in place would stand before the markup of the first line.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  std::string normalized = normalize_newlines(body);
  auto blocks = md::parse_blocks(md::split_lines(normalized), 0, ctx);
  if (!blocks) return std::unexpected(std::string(path) + ": " + blocks.error());
  CompiledMdx out;
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    auto html = md::render_block((*blocks)[i], ctx);
    if (!html) return std::unexpected(std::string(path) + ": " + html.error());
    if (i > 0) out.html.push_back('\n');
    out.html += *html;
  }
  if (!options.levels.empty()) {
    // Just the first listed level enters the table of contents: with levels 2 and 3, both get ids
    // but only level 2 is listed. The entries are read after rendering and moved out of ctx.
    for (auto& entry : ctx.toc) {
      if (static_cast<std::uint64_t>(entry.level) == options.levels.front())
        out.toc.emplace_back(std::move(entry.id), std::move(entry.text));
    }
  }
  out.reading_minutes = reading_minutes(document.body, options.words_per_minute);
  out.frontmatter = document.frontmatter;
  return out;
}

std::string rewrite_asset_url(const MdxOptions& options, std::string_view url) {
  if (!options.assets || !url.starts_with("/") || url.starts_with("//")) return std::string(url);
  const std::string& prefix = options.assets->prefix;
  // The slash test keeps "/assetsold/a.png" from passing as already prefixed by "/assets".
  if (url.starts_with(prefix) && url.substr(prefix.size()).starts_with("/")) return std::string(url);
  std::error_code ec;
  // The leading slash is cut because joining an absolute path would discard dir. Passing ec makes
  // a failed lookup give false instead of throwing, and the URL stays as it is.
  if (std::filesystem::exists(options.assets->dir / std::filesystem::path(url.substr(1)), ec))
    return prefix + std::string(url);
  return std::string(url);
}

std::string rewrite_asset_urls(const MdxOptions& options, std::string_view html) {
  if (!options.assets) return std::string(html);
  // The name must follow a character of kSpaceClass, so "data-src" does not match, and the test on
  // the second URL character rules out "//".
  static const RE2 attr(std::string("([") + std::string(kSpaceClass) + "](?:src|href)=\")(/[^\"/][^\"]*)\"");
  // Anchored at the end of the URL, so "/a.png?v=1" is left alone.
  static const RE2 media("(?i)\\.(svg|png|webp|jpe?g|gif|webm|mp4|ttf)$");
  std::string out;
  out.reserve(html.size());
  re2::StringPiece input(html.data(), html.size());
  re2::StringPiece groups[3];
  std::size_t pos = 0;
  while (pos <= html.size() &&
         attr.Match(input, pos, html.size(), RE2::UNANCHORED, groups, 3)) {
    std::size_t start = static_cast<std::size_t>(groups[0].data() - html.data());
    out.append(html.substr(pos, start - pos));
    std::string_view lead(groups[1].data(), groups[1].size());
    std::string_view url(groups[2].data(), groups[2].size());
    if (RE2::PartialMatch(re2::StringPiece(url.data(), url.size()), media)) {
      // The result is either url or the prefix plus url, so a changed size means the prefix was
      // added. With "/assets", "/img/a.png" becomes "/assets/img/a.png" if img/a.png exists under
      // dir.
      std::string rewritten = rewrite_asset_url(options, url);
      out.append(lead);
      // The prefix comes from the configuration, not from the document: escape it for the attribute.
      if (rewritten.size() != url.size()) out += escape_html(options.assets->prefix);
      out.append(url);
      out.push_back('"');
    } else {
      out.append(groups[0].data(), groups[0].size());
    }
    // Goes on after the closing quote, so the space before the next attribute is still there to
    // match.
    pos = start + groups[0].size();
  }
  if (pos < html.size()) out.append(html.substr(pos));
  return out;
}

}  // namespace plugins
