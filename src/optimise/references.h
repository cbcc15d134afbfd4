// Rewriting the references to files that the optimisation pass replaced by another format (fonts
// by WOFF2, PNG by WebP or AVIF) in the output's pages, stylesheets, scripts and JSON files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// One replaced file, by output-relative path ("/" separators), so that a same-named file in
// another folder is never taken for it.
struct Rename {
  std::string from;
  std::string to;
};
void push_rename(std::vector<Rename>& renames, std::string from, std::string to);

// Adjusts the text after a rewritten name, up to the next ",", ";", "}" or ">".
using SegmentCallback = std::function<std::string(std::string_view)>;
std::string rewrite_font_formats(std::string_view segment);
std::string rewrite_png_mime_webp(std::string_view segment);
std::string rewrite_png_mime_avif(std::string_view segment);

bool is_rewritable_extension(std::string_view ext);

// The (old, new) file-name pairs to look for: as they are and, when the old name has a blank,
// with every blank written "%20".
std::vector<std::pair<std::string, std::string>> reference_pairs(const Rename& rename);

// Positions of `name` (left to right, not overlapping) whose preceding character is a reference
// boundary, or that start the text.
std::vector<std::size_t> find_reference_positions(std::string_view text, std::string_view name);

// The URL text just before a position: back to the previous delimiter (quote, backquote, "(",
// "=", blank, line break, tab, "," or ">") or the start of the text.
std::string_view url_token_before(std::string_view text, std::size_t pos);
bool is_absolute_url_token(std::string_view token);

// The output-relative path that `token` + `name` names from a file at `holder_rel`: from the
// output folder for a token starting with "/", else from the holder's folder. "." and ".." are
// folded and "%20" reads as a blank; climbing above the output folder names nothing.
std::optional<std::string> resolve_reference(std::string_view token, std::string_view name, std::string_view holder_rel,
                                             bool from_root);

// Whether the occurrence of `name` at `pos` in the file at `holder_rel` names `target_rel`. Files
// of scripts and JSON data also resolve from the output folder, where their page usually lies.
bool reference_names(std::string_view text, std::size_t pos, std::string_view name, std::string_view holder_rel,
                     std::string_view target_rel);

// Rewrites, in place, every file of `files` with a rewritable extension that references a renamed
// file; logs one debug line with the count.
void rewrite_references(const std::filesystem::path& out_dir, const std::vector<std::filesystem::path>& files,
                        const std::vector<Rename>& renames, const SegmentCallback& segment);

// The rewrite of one text (exposed for tests): the new text.
std::string rewrite_text(std::string text, std::string_view holder_rel, const std::vector<Rename>& renames,
                         const SegmentCallback& segment);

}  // namespace engine
