/*
 * Lists the files of an output folder in a fixed order and turns their paths into text for logs
 * and glob tests. collect_output_files walks the tree once, keeps the whole list and picks the
 * PNGs out of it. The path helpers share component_text, so names that are not valid UTF-8 come
 * out the same way from each of them.
 */
#include "src/output_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "src/compress.h"

namespace engine {

namespace fs = std::filesystem;

// Depth first, appending to `out`. Files and folders are sorted together, so a folder's contents
// appear where its name falls: a.txt, b/x.txt, c.txt. A folder that can't be opened adds nothing.
void walk_files_sorted(const fs::path& folder, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  std::vector<fs::path> entries;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  // Directory iteration has no defined order; sorting by the raw name makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  for (const auto& entry : entries) {
    // symlink_status does not follow links, so linked files and folders are left out and a link
    // back to a parent can't cause endless recursion.
    auto status = fs::symlink_status(entry, ec);
    if (ec) continue;
    if (fs::is_regular_file(status)) out.push_back(entry);
    else if (fs::is_directory(status)) walk_files_sorted(entry, out);
  }
}

OutputFiles collect_output_files(const CompressionSettings& settings, const fs::path& out_dir) {
  OutputFiles files;
  walk_files_sorted(out_dir, files.all);
  for (const auto& path : files.all) {
    if (lowercase_extension(path) != "png") continue;
    std::string rel = relative_output_path(out_dir, path);
    // The globs are tested against the output-relative path. An excluded PNG stays in files.all
    // and is missing from files.pngs alone.
    if (matches_any_glob(settings.images.exclude, rel)) continue;
    files.pngs.push_back({path, std::move(rel)});
  }
  return files;
}

namespace {

// Invalid UTF-8 in a name becomes U+FFFD so log lines and glob tests always get text.
std::string component_text(const fs::path& part) {
  const std::string& raw = part.native();
  std::string out;
  size_t i = 0;
  // Moves on by one byte, so decoding can pick up again at the next valid lead byte.
  auto bad = [&] {
    out += "\xEF\xBF\xBD";
    ++i;
  };
  while (i < raw.size()) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    // Sequence length from the lead byte; 0 marks a stray continuation byte or a value that can't
    // start a sequence.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > raw.size()) {
      bad();
      continue;
    }
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (size_t k = 1; k < len && ok; ++k) {
      unsigned char d = static_cast<unsigned char>(raw[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. The bytes C0 AF decode to 0x2F,
    // below the 0x80 a two-byte form needs, and so give two replacement characters.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      bad();
      continue;
    }
    out.append(raw, i, len);
    i += len;
  }
  return out;
}

}  // namespace

// Drops the leading components shared with out_dir and joins the rest with "/": dist and
// dist/img/a.png give img/a.png. When out_dir is not a full prefix, the whole file path is used.
std::string relative_output_path(const fs::path& out_dir, const fs::path& file) {
  auto o = out_dir.begin(), f = file.begin();
  while (o != out_dir.end() && f != file.end() && *o == *f) ++o, ++f;
  // A trailing empty component of "dist/" does not stop the prefix.
  if (o != out_dir.end() && o->empty() && std::next(o) == out_dir.end()) o = out_dir.end();
  auto start = o == out_dir.end() ? f : file.begin();
  std::string out;
  for (auto it = start; it != file.end(); ++it) {
    if (it->empty()) continue;
    if (!out.empty() && out.back() != '/') out += '/';
    out += it->native() == "/" ? std::string("/") : component_text(*it);
  }
  return out;
}

// The extension without its dot: "a.tar.GZ" gives "gz". Names without a dot, or with their last
// dot in first place such as ".htaccess", give an empty string.
std::string lowercase_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = component_text(fs::path(name.substr(dot + 1)));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::string format_kb(std::uint64_t bytes) { return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0); }

std::string file_name_text(const fs::path& path) { return component_text(path.filename()); }

}  // namespace engine
