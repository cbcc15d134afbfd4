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

// url_token_before with is_absolute_url_token, and reference_names, for the occurrences of one
// name in one text taken in increasing order, in time linear in the text: the URL tokens of
// neighbouring occurrences can overlap (a long path that repeats the name), so the text is read
// once and each token's path is folded as it goes.
class ReferenceMatcher {
 public:
  ReferenceMatcher(std::string_view text, std::string_view name, std::string_view holder_rel,
                   std::string_view target_rel);
  // Positions must not decrease from one call to the next.
  bool absolute(std::size_t pos);
  bool names_target(std::size_t pos);

 private:
  // A path folded so far: the first `base` parts of the holder's folder, then `parts`.
  struct Fold {
    std::size_t base = 0;
    std::vector<std::string> parts;
    bool failed = false;
  };
  void advance(std::size_t pos);
  void start_token(std::size_t at);
  void close_segment();
  bool matches(const Fold& fold, std::string_view last) const;

  std::string_view text_, name_, holder_rel_, target_rel_;
  std::string folded_name_;
  std::vector<std::string> holder_;
  bool holder_failed_ = false;
  std::vector<std::string_view> target_;
  bool also_from_root_ = false;
  std::size_t at_ = 0;           // next character to read
  std::size_t token_start_ = 0;  // start of the token being read
  bool scheme_ = false;          // the token so far contains "://"
  bool emitted_ = false;         // a character of the token has been folded
  std::string pending_;          // the token's last, unfinished path segment
  Fold relative_, from_root_;
};

namespace detail {
// Characters and positions the reference matchers of this thread have examined so far.
std::size_t reference_match_steps();
}  // namespace detail

// Rewrites, in place, every file of `files` with a rewritable extension that references a renamed
// file; logs one debug line with the count.
void rewrite_references(const std::filesystem::path& out_dir, const std::vector<std::filesystem::path>& files,
                        const std::vector<Rename>& renames, const SegmentCallback& segment);

// The rewrite of one text (exposed for tests): the new text.
std::string rewrite_text(std::string text, std::string_view holder_rel, const std::vector<Rename>& renames,
                         const SegmentCallback& segment);

}  // namespace engine
