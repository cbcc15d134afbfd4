/*
 * Lists the output folder through a FolderChain and turns paths into the names, extensions and
 * sizes used for matching and logging. collect_output_files runs the sorted walk first and filters
 * its result, so the PNG list keeps the walk's order. Text results pass through utf8_lossy and may
 * differ from the bytes on disk, so files are opened by their fs::path and not by these strings.
 */
#include "src/optimise/output_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "src/core/folder_chain.h"
#include "src/core/text.h"
#include "src/optimise/compress.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

void walk_level(FolderChain& chain, std::vector<fs::path>& out) {
  auto fd = chain.fd();
  if (!fd) return;
  auto entries = list_entries(*fd);
  if (!entries) return;
  std::sort(entries->begin(), entries->end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const auto& e : *entries) {
    if (e.regular) {
      out.push_back(chain.path(e.name));
    } else if (e.dir && !chain.push(e.name, false)) {
      // Reached only when push reported no error, so each pop undoes exactly one push and the loop
      // goes on in its own folder.
      walk_level(chain, out);
      chain.pop();
    }
  }
}

}  // namespace

void walk_files_sorted(const fs::path& folder, std::vector<fs::path>& out) {
  FolderChain chain(folder);
  walk_level(chain, out);
}

OutputFiles collect_output_files(const CompressionSettings& settings, const fs::path& out_dir) {
  OutputFiles files;
  walk_files_sorted(out_dir, files.all);
  for (const auto& path : files.all) {
    // The extension is already lower-cased, so "LOGO.PNG" is taken as well.
    if (lowercase_extension(path) != "png") continue;
    std::string rel = relative_output_path(out_dir, path);
    if (matches_any_glob(settings.images.exclude, rel)) continue;
    files.pngs.push_back({path, std::move(rel)});
  }
  return files;
}

namespace {

// Invalid UTF-8 in a name becomes U+FFFD so log lines and glob tests always get text.
std::string component_text(const fs::path& part) { return utf8_lossy(part.native()); }

}  // namespace

std::string relative_output_path(const fs::path& out_dir, const fs::path& file) {
  auto o = out_dir.begin(), f = file.begin();
  while (o != out_dir.end() && f != file.end() && *o == *f) ++o, ++f;
  // A trailing empty component of "dist/" does not stop the prefix.
  if (o != out_dir.end() && o->empty() && std::next(o) == out_dir.end()) o = out_dir.end();
  // With "dist" and "dist/img/a.png" the prefix is used up and f stands at "img"; otherwise the
  // whole path is kept.
  auto start = o == out_dir.end() ? f : file.begin();
  std::string out;
  for (auto it = start; it != file.end(); ++it) {
    if (it->empty()) continue;
    // The root component is itself "/", so "/srv/a" does not become "//srv/a".
    if (!out.empty() && out.back() != '/') out += '/';
    out += it->native() == "/" ? std::string("/") : component_text(*it);
  }
  return out;
}

std::string lowercase_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  size_t dot = name.rfind('.');
  // A dot at index 0 marks a hidden name such as ".htaccess", not an extension.
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(utf8_lossy(std::string_view(name).substr(dot + 1)));
}

std::string format_kb(std::uint64_t bytes) { return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0); }

std::string file_name_text(const fs::path& path) { return component_text(path.filename()); }

}  // namespace engine
