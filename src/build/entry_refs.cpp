// The local files an entry page refers to (src=, href=, poster=) land in the output folder at the
// same relative path, so the page works from there; stylesheets go through the CSS bundler.
#include <fmt/format.h>

#include <array>

#include "src/build/build.h"
#include "src/build/css.h"
#include "src/core/fsutil.h"

namespace engine {

namespace {

// These are matched as bare, case-sensitive text anywhere in the page, with no HTML parsing.
constexpr std::array<std::string_view, 3> kMarkers = {"src=", "href=", "poster="};
constexpr std::array<std::string_view, 7> kExternal = {"http:", "https:", "//", "data:", "mailto:", "javascript:", "tel:"};
constexpr std::array<std::string_view, 3> kNeverCopied = {".html", ".ovn", ".mdx"};

bool is_external(std::string_view path) {
  std::string low(path.substr(0, 16));
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (auto scheme : kExternal)
    if (std::string_view(low).starts_with(scheme)) return true;
  return false;
}

std::vector<std::string> collect_references(std::string_view page) {
  std::vector<std::string> refs;
  for (auto marker : kMarkers) {
    for (size_t at = page.find(marker); at != std::string_view::npos; at = page.find(marker, at)) {
      // Moving past the marker before any `continue` makes the next search start further on, so
      // the loop ends.
      at += marker.size();
      if (at >= page.size() || (page[at] != '"' && page[at] != '\'')) continue;
      size_t close = page.find(page[at], at + 1);
      // With no closing quote the value runs to the end of the page.
      std::string_view value = page.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1);
      // "app.js?v=2#x" becomes "app.js", while "#top" becomes empty and is dropped.
      std::string_view path = value.substr(0, value.find_first_of("?#"));
      if (!path.empty() && !is_external(path)) refs.emplace_back(path);
    }
  }
  return refs;
}

// Looks at the link itself, so even a dangling link in the output folder counts as present.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

bool copy_entry_references(const fs::path& root, const fs::path& out, std::string_view page,
                           const std::vector<std::string>& skip) {
  for (const char* name : {"orvane-fs.json", "orvane.json"}) {
    std::error_code ec;
    if (!fs::is_regular_file(root / name, ec)) continue;
    if (auto failed = copy_file_contents(root / name, out / name)) {
      log_build_error(fmt::format("{}: {}", name, failed.message()));
      return false;
    }
  }
  for (const std::string& ref : collect_references(page)) {
    // Compared as written in the page, before leading slashes go.
    if (std::find(skip.begin(), skip.end(), ref) != skip.end()) continue;
    // "/img/a.png" becomes "img/a.png"; an absolute right-hand side would replace `root` in the
    // join below.
    std::string_view rel = ref;
    while (rel.starts_with('/')) rel.remove_prefix(1);
    if (!is_safe_relative_path(rel)) continue;
    bool page_like = false;
    for (auto suffix : kNeverCopied) page_like |= rel.ends_with(suffix);
    if (page_like) continue;
    std::error_code ec;
    // A file already in the output is kept, which also makes a repeated reference a no-op after
    // its first copy.
    if (!fs::is_regular_file(root / rel, ec) || exists_no_follow(out / rel)) continue;
    if (rel.ends_with(".css")) {
      if (!bundle_style_file(root, out, rel)) return false;
    } else if (!copy_file_with_parents(root / rel, out / rel)) {
      return false;
    }
  }
  return true;
}

}  // namespace engine
