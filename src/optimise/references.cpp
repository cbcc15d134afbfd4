#include "src/optimise/references.h"

#include <fmt/format.h>

#include <array>

#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/optimise/output_files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// A blank and a carriage return count too: the later candidates of a srcset list follow one.
bool is_boundary(char c) {
  switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '"': case '\'': case '(': case ',': case '/': case '=':
    case '>': case '`': case '\\':
      return true;
    default:
      return false;
  }
}

bool is_token_delimiter(char c) {
  switch (c) {
    case '"': case '\'': case '`': case '(': case '=': case ' ': case '\n': case '\r': case '\t': case ',': case '>':
      return true;
    default:
      return false;
  }
}

bool is_segment_delimiter(char c) { return c == ',' || c == ';' || c == '}' || c == '>'; }

std::string_view parent_of(std::string_view rel) {
  auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : rel.substr(0, slash);
}

std::string file_name_of(std::string_view rel) {
  auto slash = rel.rfind('/');
  return std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

}  // namespace

void push_rename(std::vector<Rename>& renames, std::string from, std::string to) {
  renames.push_back({std::move(from), std::move(to)});
}

std::string rewrite_font_formats(std::string_view segment) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTable = {{
      {"truetype-variations", "woff2-variations"},
      {"opentype-variations", "woff2-variations"},
      {"truetype", "woff2"},
      {"opentype", "woff2"},
      {"font/ttf", "font/woff2"},
      {"font/otf", "font/woff2"},
      {"font/sfnt", "font/woff2"},
      {"application/x-font-ttf", "font/woff2"},
      {"application/x-font-opentype", "font/woff2"},
      {"application/font-sfnt", "font/woff2"},
  }};
  std::string out(segment);
  for (const auto& [from, to] : kTable) out = replace_all(std::move(out), from, to);
  return out;
}

std::string rewrite_png_mime_webp(std::string_view segment) {
  return replace_all(std::string(segment), "image/png", "image/webp");
}
std::string rewrite_png_mime_avif(std::string_view segment) {
  return replace_all(std::string(segment), "image/png", "image/avif");
}

bool is_rewritable_extension(std::string_view ext) {
  static constexpr std::array<std::string_view, 7> rewritable_extensions = {
      "html", "htm", "css", "js", "mjs", "json", "webmanifest"};
  for (auto e : rewritable_extensions)
    if (e == ext) return true;
  return false;
}

namespace {

// Blanks as a URL writes them.
std::string encode_blanks(std::string_view name) { return replace_all(std::string(name), " ", "%20"); }

}  // namespace

std::vector<std::pair<std::string, std::string>> reference_pairs(const Rename& rename) {
  const std::string from = file_name_of(rename.from), to = file_name_of(rename.to);
  std::vector<std::pair<std::string, std::string>> pairs{{from, to}};
  if (from.find(' ') != std::string::npos) pairs.emplace_back(encode_blanks(from), encode_blanks(to));
  return pairs;
}

std::vector<std::size_t> find_reference_positions(std::string_view text, std::string_view name) {
  std::vector<std::size_t> out;
  if (name.empty()) return out;
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string_view::npos) {
    if (at == 0 || is_boundary(text[at - 1])) {
      out.push_back(at);
      at += name.size();
    } else {
      ++at;
    }
  }
  return out;
}

std::string_view url_token_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos;
  while (start > 0 && !is_token_delimiter(text[start - 1])) --start;
  return text.substr(start, pos - start);
}

bool is_absolute_url_token(std::string_view token) {
  return token.find("://") != std::string_view::npos || token.starts_with("//");
}

std::optional<std::string> resolve_reference(std::string_view token, std::string_view name, std::string_view holder_rel,
                                             bool from_root) {
  if (is_absolute_url_token(token)) return std::nullopt;
  std::string url = replace_all(replace_all(std::string(token) + std::string(name), "%20", " "), "\\/", "/");
  std::vector<std::string> parts;
  auto push_path = [&](std::string_view path) -> bool {
    std::size_t i = 0;
    while (i <= path.size()) {
      std::size_t j = path.find('/', i);
      if (j == std::string_view::npos) j = path.size();
      std::string_view part = path.substr(i, j - i);
      if (part == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.emplace_back(part);
      }
      i = j + 1;
    }
    return true;
  };
  if (!url.starts_with('/') && !from_root && !push_path(parent_of(holder_rel))) return std::nullopt;
  if (!push_path(url)) return std::nullopt;
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

bool reference_names(std::string_view text, std::size_t pos, std::string_view name, std::string_view holder_rel,
                     std::string_view target_rel) {
  const std::string_view token = url_token_before(text, pos);
  if (auto r = resolve_reference(token, name, holder_rel, false); r && *r == target_rel) return true;
  const std::string ext = lowercase_extension(fs::path(std::string(holder_rel)));
  if (ext == "js" || ext == "mjs" || ext == "json")
    if (auto r = resolve_reference(token, name, holder_rel, true); r && *r == target_rel) return true;
  return false;
}

std::string rewrite_text(std::string text, std::string_view holder_rel, const std::vector<Rename>& renames,
                         const SegmentCallback& segment) {
  for (const auto& rename : renames) {
    for (const auto& [from, to] : reference_pairs(rename)) {
      if (from == to) continue;
      std::vector<std::size_t> positions;
      for (std::size_t p : find_reference_positions(text, from))
        if (reference_names(text, p, from, holder_rel, rename.from)) positions.push_back(p);
      if (positions.empty()) continue;
      std::string out;
      out.reserve(text.size() + 16 * positions.size());
      std::size_t cursor = 0;
      for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::size_t p = positions[k];
        out.append(text, cursor, p - cursor);
        out += to;
        // The segment stops at a delimiter, or where the next reference begins, so two references
        // inside one tag are both rewritten and no text is repeated.
        std::size_t end = p + from.size();
        const std::size_t limit = k + 1 < positions.size() ? positions[k + 1] : text.size();
        while (end < limit && !is_segment_delimiter(text[end])) ++end;
        const std::size_t seg_start = std::min(p + from.size(), end);
        out += segment(std::string_view(text).substr(seg_start, end - seg_start));
        cursor = end;
      }
      out.append(text, cursor, std::string::npos);
      text = std::move(out);
    }
  }
  return text;
}

void rewrite_references(const fs::path& out_dir, const std::vector<fs::path>& files, const std::vector<Rename>& renames,
                        const SegmentCallback& segment) {
  std::size_t count = 0;
  for (const auto& path : files) {
    if (!is_rewritable_extension(lowercase_extension(path))) continue;
    auto text = read_text_file(path);
    if (!text) continue;
    std::string updated = rewrite_text(*text, relative_output_path(out_dir, path), renames, segment);
    if (updated == *text) continue;
    if (write_file_atomic(path, updated)) ++count;
  }
  log_debug("Build", fmt::format("references rewritten in {} file(s) of {}", count, out_dir.string()));
}

}  // namespace engine
