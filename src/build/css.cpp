/*
 * Merges a stylesheet with the local sheets it imports and writes the minified result together
 * with the files its url() references name. bundle_style_file starts bundle_css, which calls
 * itself for each local @import and passes the text between imports through rewrite_css_urls.
 * Relative references are rebased from the folder of their own sheet to that of the top sheet,
 * where the merged text will live. The recursion shares two lists: the stack of open sheets, which
 * reveals import cycles, and the assets, copied only after the stylesheet is written. Paths are
 * folded as text, without following links.
 */
#include "src/build/css.h"

#include <fmt/format.h>

#include "js/unicode.h"
#include "src/build/build.h"
#include "src/core/fsutil.h"
#include "src/core/text.h"
#include "src/minify/minify_text.h"

namespace engine {

namespace {

constexpr bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

// The components of a path, "." and empty ones dropped and ".." folded lexically (".." at the
// root stays at the root; a relative path keeps its leading ".." components).
std::vector<std::string_view> folded_parts(std::string_view p) {
  const bool absolute = p.starts_with('/');
  // The parts are views into the caller's text, which must outlive them.
  std::vector<std::string_view> parts;
  while (!p.empty()) {
    size_t slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only a real name can be cancelled: "a/../../b" folds to "..", "b", while "/a/../../b"
      // folds to just "b".
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

fs::path fold(const fs::path& p) {
  const std::string& text = p.native();
  std::string out = text.starts_with('/') ? "/" : "";
  for (std::string_view part : folded_parts(text)) {
    // No separator goes in front of the first part or directly behind the root "/". The second
    // test lets a one-character first name such as "a" still get its slash.
    if (out.size() > 1 || (out.size() == 1 && out[0] != '/')) out += '/';
    out.append(part);
  }
  return out;
}

// The path from folder `from` to `to` ("../img/a.png"), both absolute.
std::string relative_url(const fs::path& from, const fs::path& to) {
  auto a = folded_parts(from.native()), b = folded_parts(to.native());
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  // From /p/css to /p/img/a.png the common part is "p", so one ".." is written for "css" and then
  // "img/a.png".
  std::string out;
  for (size_t i = common; i < a.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < b.size(); ++i) {
    if (!out.empty()) out += '/';
    out.append(b[i]);
  }
  return out;
}

// The character before `pos` is a Unicode letter or digit, "-" or "_".
bool name_char_before(std::string_view text, size_t pos) {
  if (pos == 0) return false;
  // Steps back over at most three UTF-8 continuation bytes to find where the character starts. If
  // what decodes there does not end exactly at `pos`, the last byte alone is judged.
  size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto d = js::unicode::decode_utf8(text, start);
  char32_t c = (d.len != 0 && start + d.len == pos) ? d.cp : static_cast<unsigned char>(text[pos - 1]);
  return c == '-' || c == '_' || js::unicode::is_alphabetic(c) || js::unicode::is_numeric(c);
}

// Runs before the search for imports, so that an "@import" or ";" inside a comment is not acted
// on. An unclosed comment drops the rest of the text.
std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    size_t open = text.find("/*");
    if (open == std::string_view::npos) {
      out.append(text);
      return out;
    }
    out.append(text.substr(0, open));
    size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return out;
    text.remove_prefix(close + 2);
  }
}

// The next "@import" that starts a statement: followed by white space, a quote, "u" or the end.
size_t find_import(std::string_view text, size_t from) {
  for (size_t at = text.find("@import", from); at != std::string_view::npos; at = text.find("@import", at + 7)) {
    size_t next = at + 7;
    if (next == text.size()) return at;
    char c = text[next];
    if (is_ws(c) || c == '"' || c == '\'' || c == 'u') return at;
  }
  return std::string_view::npos;
}

// Both views point into the text that was parsed. `parsed` stays false for an unclosed target or
// one that is neither url( nor quoted, and bundle_css then keeps the import as written.
struct ImportTarget {
  bool parsed = false;
  std::string_view url, media;
};

ImportTarget parse_import_target(std::string_view target_text) {
  ImportTarget r;
  if (target_text.starts_with("url(")) {
    size_t close = target_text.find(')', 4);
    if (close == std::string_view::npos) return r;
    std::string_view url = trim(target_text.substr(4, close - 4));
    while (!url.empty() && (url.front() == '"' || url.front() == '\'')) url.remove_prefix(1);
    while (!url.empty() && (url.back() == '"' || url.back() == '\'')) url.remove_suffix(1);
    return {true, url, trim(target_text.substr(close + 1))};
  }
  if (target_text.starts_with('"') || target_text.starts_with('\'')) {
    size_t close = target_text.find(target_text[0], 1);
    if (close == std::string_view::npos) return r;
    // For "a.css" screen, with the quotes around the name, this gives the url a.css and the media
    // text screen.
    return {true, target_text.substr(1, close - 1), trim(target_text.substr(close + 1))};
  }
  return r;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_special_file(const fs::path& p) {
  std::error_code ec;
  const auto status = fs::status(p, ec);
  return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace

bool is_local_css_url(std::string_view url) {
  // Eight characters are enough to hold the longest prefix tested here, "https:".
  std::string low = ascii_lower(url.substr(0, 8));
  return !(low.starts_with("http:") || low.starts_with("https:") || low.starts_with("//") || low.starts_with("data:"));
}

fs::path resolve_css_path(const fs::path& root, const fs::path& base, std::string_view url) {
  // The query and fragment are not part of the file name: "a.woff?v=1" is looked up as a.woff.
  url = url.substr(0, url.find_first_of("?#"));
  // Joined as text: "/x" must stay under ROOT, not replace it.
  std::string joined = url.starts_with('/') ? root.native() + "/" + std::string(url.substr(1))
                                             : base.native() + "/" + std::string(url);
  return fold(joined);
}

// With `top` /p/css and `base` /p/css/sub, url(i.png?v=1) resolves to /p/css/sub/i.png and is
// written as url(sub/i.png?v=1).
std::string rewrite_css_urls(std::string_view text, const fs::path& root, const fs::path& base, const fs::path& top,
                             std::vector<fs::path>& assets) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    size_t at = text.find("url(");
    if (at == std::string_view::npos) {
      out.append(text);
      return out;
    }
    out.append(text.substr(0, at));
    // Guards against names that merely end in "url(", such as "my-url(", which are a different
    // function.
    const bool part_of_name = name_char_before(text, at);
    size_t close = text.find(')', at + 4);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    const std::string_view between = text.substr(at + 4, close - at - 4);
    std::string_view inner = trim(between);
    char quote = 0;
    if (!inner.empty() && (inner.front() == '"' || inner.front() == '\'')) {
      quote = inner.front();
      while (!inner.empty() && inner.front() == quote) inner.remove_prefix(1);
      while (!inner.empty() && inner.back() == quote) inner.remove_suffix(1);
    }
    // These are copied with their spacing and quotes intact. A "#id" reference points into a
    // document, so putting a path before it would change its meaning.
    if (part_of_name || inner.empty() || !is_local_css_url(inner) || inner.starts_with('#')) {
      out += "url(";
      out.append(between);
      out += ')';
    } else {
      size_t cut = inner.find_first_of("?#");
      std::string_view path = inner.substr(0, cut);
      std::string_view suffix = cut == std::string_view::npos ? std::string_view{} : inner.substr(cut);
      fs::path file = resolve_css_path(root, base, path);
      // A reference to a missing file is still rebased but not listed for copying. The list may
      // hold duplicates; bundle_style_file skips those.
      if (is_file(file)) assets.push_back(file);
      out += "url(";
      if (quote) out += quote;
      // A reference from the root does not depend on the sheet's folder, so it stays valid after
      // the merge.
      if (path.starts_with('/')) {
        out.append(inner);
      } else {
        out += relative_url(top, file);
        out.append(suffix);
      }
      if (quote) out += quote;
      out += ')';
    }
    text.remove_prefix(close + 1);
  }
}

std::expected<std::string, std::string> bundle_css(const fs::path& root, const fs::path& file, const fs::path& top,
                                                   std::vector<fs::path>& stack, std::vector<fs::path>& assets) {
  // The stack is the chain of sheets still open, not every sheet seen. Importing one sheet twice
  // in separate places inlines it twice; only an import of a sheet still open is an error.
  for (const auto& open : stack)
    if (open == file) return std::unexpected(fmt::format("{}: circular @import", file.string()));
  stack.push_back(file);
  auto text = read_text_file(file);
  if (!text) return std::unexpected(fmt::format("{}: {}", file.string(), text.error().message()));
  const std::string clean = strip_comments(*text);
  const fs::path base = file.has_parent_path() ? file.parent_path() : root;
  std::string out;
  std::string_view rest = clean;
  for (;;) {
    size_t at = find_import(rest, 0);
    if (at == std::string_view::npos) {
      out += rewrite_css_urls(rest, root, base, top, assets);
      break;
    }
    out += rewrite_css_urls(rest.substr(0, at), root, base, top, assets);
    size_t semi = rest.find(';', at + 7);
    // An import without its ";" ends the loop, and the remaining text is kept as it stands.
    if (semi == std::string_view::npos) {
      out.append(rest.substr(at));
      break;
    }
    const std::string_view target_text = trim(rest.substr(at + 7, semi - at - 7));
    const ImportTarget parsed = parse_import_target(target_text);
    // Stays empty for an unparsed or remote target, which is then written back as an import.
    fs::path target;
    if (parsed.parsed && is_local_css_url(parsed.url)) target = resolve_css_path(root, base, parsed.url);
    // A FIFO, socket or device is read, so that it fails as "not a regular file" instead of
    // passing through as a missing file would.
    if (target.empty() || !(is_file(target) || is_special_file(target))) {
      out += fmt::format("@import {};", target_text);
    } else {
      // The returned text is already relative to `top`, so it is appended directly; a second pass
      // through rewrite_css_urls would rebase it from the wrong folder.
      auto inner = bundle_css(root, target, top, stack, assets);
      if (!inner) return inner;
      if (parsed.media.empty()) out += *inner;
      else out += fmt::format("@media {}{{{}}}", parsed.media, *inner);
    }
    rest.remove_prefix(semi + 1);
  }
  // Error returns skip this, which does no harm because the first error abandons the whole bundle.
  stack.pop_back();
  return out;
}

bool bundle_style_file(const fs::path& root, const fs::path& out, const fs::path& rel) {
  const fs::path src = root / rel;
  const fs::path top = src.has_parent_path() ? src.parent_path() : root;
  std::vector<fs::path> stack, assets;
  auto combined = bundle_css(root, src, top, stack, assets);
  if (!combined) {
    log_build_error(printable(combined.error()));
    return false;
  }
  if (!write_output_text(out / rel, minify_css(*combined))) return false;
  // Asset paths are folded, so the root must be too, or the component-wise comparison below could
  // fail on a "." or "..".
  const fs::path folded_root = fold(root);
  for (const auto& asset : assets) {
    // With root /p, /p/img/a.png gives img/a.png and is copied to that place in OUT, while
    // /q/a.png gives ../q/a.png and is skipped.
    fs::path inside = asset.lexically_relative(folded_root);
    if (inside.empty() || *inside.begin() == "..") continue;  // outside the project: left where it is
    const fs::path dest = out / inside;
    std::error_code ec;
    // A file already in OUT is kept. symlink_status does not follow links, so even a dangling link
    // counts as present.
    if (fs::exists(fs::symlink_status(dest, ec))) continue;
    if (!copy_file_with_parents(asset, dest)) return false;
  }
  return true;
}

}  // namespace engine
