/*
 * Replaces the names of renamed files in the text files of the output folder, but only where a
 * reference resolves to the renamed path. rewrite_text searches for the bare file name, lets
 * ReferenceMatcher confirm each hit, and hands the text after each confirmed one to a callback
 * that can adjust formats or MIME types. The matcher reads the text once from front to back, so it
 * must be asked about positions in ascending order. resolve_reference and reference_names answer
 * the same question for a single position from scratch, and both ways must keep the same folding
 * rules.
 */
#include "src/optimise/references.h"

#include <fmt/format.h>

#include <array>

#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/optimise/output_files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would match at every position and the loop would
// not end.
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

// The same set as is_boundary without "/" and "\": these may stand before a file name but belong
// to the URL, so the token keeps its folder part.
bool is_token_delimiter(char c) {
  switch (c) {
    case '"': case '\'': case '`': case '(': case '=': case ' ': case '\n': case '\r': case '\t': case ',': case '>':
      return true;
    default:
      return false;
  }
}

// Ends the stretch of text that belongs to one reference. In `url(a.ttf) format("truetype"),
// url(b.ttf)` the stretch for a.ttf is `) format("truetype")`, so the next source is not touched.
bool is_segment_delimiter(char c) { return c == ',' || c == ';' || c == '}' || c == '>'; }

// "css/fonts/a.css" gives "css/fonts"; a file at the top of the output folder gives an empty path.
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

// Handles CSS format names as well as MIME types. No replacement contains a search term of the
// table, so running a segment through twice changes nothing more.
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

// Expects the form lowercase_extension returns: lower case, without the dot.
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

// Only file names are exchanged and the folder part in the text stays as it is, so both sides of a
// rename must lie in the same folder. "my pic.png" yields a second pair with "my%20pic.png",
// because a text may use either spelling.
std::vector<std::pair<std::string, std::string>> reference_pairs(const Rename& rename) {
  const std::string from = file_name_of(rename.from), to = file_name_of(rename.to);
  std::vector<std::pair<std::string, std::string>> pairs{{from, to}};
  if (from.find(' ') != std::string::npos) pairs.emplace_back(encode_blanks(from), encode_blanks(to));
  return pairs;
}

// Returns ascending positions that do not overlap, as the matcher and the copying in rewrite_text
// require. "a.png" is not reported inside "extra.png", since "r" is no boundary.
std::vector<std::size_t> find_reference_positions(std::string_view text, std::string_view name) {
  std::vector<std::size_t> out;
  if (name.empty()) return out;
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string_view::npos) {
    if (at == 0 || is_boundary(text[at - 1])) {
      out.push_back(at);
      at += name.size();
    } else {
      // Moves one byte only, so a hit that overlaps the rejected one is still found.
      ++at;
    }
  }
  return out;
}

// For `url(../img/a.png)` with `pos` at "a.png" this is "../img/"; it is empty when the name
// starts its token.
std::string_view url_token_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos;
  while (start > 0 && !is_token_delimiter(text[start - 1])) --start;
  return text.substr(start, pos - start);
}

bool is_absolute_url_token(std::string_view token) {
  return token.find("://") != std::string_view::npos || token.starts_with("//");
}

// In "css/site.css" the token "../img/" with the name "a.png" pushes "css", drops it for ".." and
// gives "img/a.png". There is no result for an absolute URL or for a path that climbs above the
// output folder.
std::optional<std::string> resolve_reference(std::string_view token, std::string_view name, std::string_view holder_rel,
                                             bool from_root) {
  if (is_absolute_url_token(token)) return std::nullopt;
  // "\/" is how JSON and script strings may escape a slash; it must be undone before the path is
  // split.
  std::string url = replace_all(replace_all(std::string(token) + std::string(name), "%20", " "), "\\/", "/");
  std::vector<std::string> parts;
  auto push_path = [&](std::string_view path) -> bool {
    std::size_t i = 0;
    // `<=` lets a path that is empty or ends in "/" yield a last empty part, which is then
    // ignored.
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
  // A leading "/" counts from the output folder, so the holder's own folder is left out.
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
  // Paths in scripts and JSON are often relative to the page that loads them, so they are also
  // tried from the output folder: "img/a.png" in "js/app.js" can name "js/img/a.png" or
  // "img/a.png".
  const std::string ext = lowercase_extension(fs::path(std::string(holder_rel)));
  if (ext == "js" || ext == "mjs" || ext == "json")
    if (auto r = resolve_reference(token, name, holder_rel, true); r && *r == target_rel) return true;
  return false;
}

namespace {

// Counts the matcher's work per thread and is not reset, so a measurement has to take the
// difference of two readings.
thread_local std::size_t match_steps = 0;

// Keeps empty parts, unlike push_path: an empty path gives one empty part, a case that matches()
// handles on its own.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

ReferenceMatcher::ReferenceMatcher(std::string_view text, std::string_view name, std::string_view holder_rel,
                                   std::string_view target_rel)
    : text_(text), name_(name), holder_rel_(holder_rel), target_rel_(target_rel),
      folded_name_(replace_all(replace_all(std::string(name), "%20", " "), "\\/", "/")),
      target_(split_path(target_rel)) {
  // Resolves the holder's folder once, so that each token can start from it without splitting the
  // path again.
  for (std::string_view part : split_path(parent_of(holder_rel))) {
    if (part == "..") {
      if (holder_.empty()) holder_failed_ = true;
      else holder_.pop_back();
    } else if (!part.empty() && part != ".") {
      holder_.emplace_back(part);
    }
  }
  const std::string ext = lowercase_extension(fs::path(std::string(holder_rel)));
  also_from_root_ = ext == "js" || ext == "mjs" || ext == "json";
  start_token(0);
}

// A fold is a path under construction: `base` counts the leading parts of holder_ still in use and
// `parts` holds what the token added. Keeping a count avoids copying the holder's folder for each
// token.
void ReferenceMatcher::start_token(std::size_t at) {
  token_start_ = at;
  scheme_ = emitted_ = false;
  pending_.clear();
  relative_ = {holder_.size(), {}, holder_failed_};
  from_root_ = {};
}

void ReferenceMatcher::close_segment() {
  for (Fold* f : {&relative_, &from_root_}) {
    if (f->failed) continue;
    // ".." first takes back the token's own parts, then shortens the base. From the holder folder
    // "a/b", "../../../" takes the base from 2 to 0 and then fails, and the fold stays failed
    // until the next token.
    if (pending_ == "..") {
      if (!f->parts.empty()) f->parts.pop_back();
      else if (f->base > 0) --f->base;
      else f->failed = true;
    } else if (!pending_.empty() && pending_ != ".") {
      f->parts.push_back(pending_);
    }
  }
  pending_.clear();
}

// Reads up to `pos`, folding the token as resolve_reference folds token and name: "%20" reads as
// a blank and "\/" as "/". Neither reaches into a name: a name follows "/" or "\", or starts
// its token.
void ReferenceMatcher::advance(std::size_t pos) {
  // at_ never moves back, so a smaller `pos` than before would be answered with the state of a
  // later place.
  if (at_ < pos) match_steps += pos - at_;
  while (at_ < pos) {
    const char c = text_[at_];
    if (is_token_delimiter(c)) {
      start_token(++at_);
      continue;
    }
    char folded = c;
    std::size_t step = 1;
    // An escape is folded only when it ends at or before `pos`, so no byte of the name is
    // consumed.
    if (c == '%' && at_ + 3 <= pos && text_.substr(at_, 3) == "%20") {
      folded = ' ';
      step = 3;
    } else if (c == '\\' && at_ + 2 <= pos && text_[at_ + 1] == '/') {
      folded = '/';
      step = 2;
    }
    // Tests whether "://" ends at one of the bytes just read and lies wholly within the token. The
    // raw text is used, as in is_absolute_url_token.
    for (std::size_t r = at_; r < at_ + step; ++r)
      if (r >= token_start_ + 2 && text_.substr(r - 2, 3) == "://") scheme_ = true;
    if (!emitted_) {
      emitted_ = true;
      if (folded == '/') relative_.base = 0;  // a path from the output folder
    }
    if (folded == '/') close_segment();
    else pending_ += folded;
    at_ += step;
  }
}

// Only the part of the token before `pos` decides, so "//" counts once both slashes have been
// read.
bool ReferenceMatcher::absolute(std::size_t pos) {
  advance(pos);
  return scheme_ || (pos >= token_start_ + 2 && text_.substr(token_start_, 2) == "//");
}

// Whether the fold, ended by the segment `last`, is the target path.
bool ReferenceMatcher::matches(const Fold& fold, std::string_view last) const {
  if (fold.failed) return false;
  // Works on copies of the counts, because the fold must stay unchanged for later names in the
  // same token.
  std::size_t base = fold.base, own = fold.parts.size();
  bool push = false;
  if (last == "..") {
    if (own > 0) --own;
    else if (base > 0) --base;
    else return false;
  } else if (!last.empty() && last != ".") {
    push = true;
  }
  // Equal lengths make the indexing below safe from overruns. With the holder folder "css",
  // "../img/" and "a.png", base 0, one own part and the pushed name make 2, the length of
  // "img/a.png".
  if (base + own + (push ? 1 : 0) != target_.size()) {
    // The empty path of a fold with no parts reads as one empty part of the target.
    return base + own + (push ? 1 : 0) == 0 && target_.size() == 1 && target_[0].empty();
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < base; ++i)
    if (holder_[i] != target_[k++]) return false;
  for (std::size_t i = 0; i < own; ++i)
    if (fold.parts[i] != target_[k++]) return false;
  // k has passed all folder parts here and stands at the target's file name if one was pushed.
  return !push || last == target_[k];
}

bool ReferenceMatcher::names_target(std::size_t pos) {
  if (absolute(pos)) return false;
  match_steps += 1 + target_.size();
  // A name with a slash is more than one segment and cannot be compared as `last`, so it takes the
  // slower way from scratch.
  if (folded_name_.find('/') != std::string::npos)
    return reference_names(text_, pos, name_, holder_rel_, target_rel_);
  // pending_ is empty after a "/" or at the start of a token; a lone "\" before the name stays
  // part of the segment.
  const std::string last = pending_ + folded_name_;
  return matches(relative_, last) || (also_from_root_ && matches(from_root_, last));
}

std::size_t detail::reference_match_steps() { return match_steps; }

// Renames apply in order, each to the result of the one before, so a later rename also sees names
// that an earlier one wrote.
std::string rewrite_text(std::string text, std::string_view holder_rel, const std::vector<Rename>& renames,
                         const SegmentCallback& segment) {
  for (const auto& rename : renames) {
    for (const auto& [from, to] : reference_pairs(rename)) {
      if (from == to) continue;
      std::vector<std::size_t> positions;
      ReferenceMatcher matcher(text, from, holder_rel, rename.from);
      for (std::size_t p : find_reference_positions(text, from))
        if (matcher.names_target(p)) positions.push_back(p);
      if (positions.empty()) continue;
      std::string out;
      // Leaves 16 spare bytes per reference for longer names; this is only a hint, and the string
      // still grows beyond it.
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
        // For `src="a.png" type="image/png">` the callback gets `" type="image/png"` and can
        // change the type along with the name. Its result replaces that stretch, so it must return
        // the text even when nothing changes.
        out += segment(std::string_view(text).substr(seg_start, end - seg_start));
        cursor = end;
      }
      out.append(text, cursor, std::string::npos);
      // The positions count in the old text and are worthless from here on; the next pair searches
      // again.
      text = std::move(out);
    }
  }
  return text;
}

// `from` of each rename must be written as relative_output_path writes it, since resolved
// references are compared with it as text.
void rewrite_references(const fs::path& out_dir, const std::vector<fs::path>& files, const std::vector<Rename>& renames,
                        const SegmentCallback& segment) {
  std::size_t count = 0;
  for (const auto& path : files) {
    if (!is_rewritable_extension(lowercase_extension(path))) continue;
    auto text = read_text_file(path);
    if (!text) continue;
    std::string updated = rewrite_text(*text, relative_output_path(out_dir, path), renames, segment);
    // An unchanged file is not written again; one that cannot be read was skipped above, and a
    // failed write is just not counted.
    if (updated == *text) continue;
    if (write_file_atomic(path, updated)) ++count;
  }
  log_debug("Build", fmt::format("references rewritten in {} file(s) of {}", count, out_dir.string()));
}

}  // namespace engine
