/*
 * Watches the project by polling: a walk of the tree collects the files that matter, and their
 * modification times are compared with a snapshot. When a scan finds a difference, the loop waits
 * out the debounce, scans again for the full batch, lets the plugins regenerate, tells the
 * browsers and takes a new snapshot. The snapshot changes on the first poll and in take_snapshot
 * but not in later scans, so the second scan still reports what the first one saw. Plugin rules
 * come from the published DevState, when there is one.
 */
#include "src/serve/server_watch.h"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <shared_mutex>
#include <thread>

#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/core/text.h"
#include "src/serve/dev.h"
#include "src/serve/http_request.h"
#include "src/serve/http_websocket.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Matches a bare folder name, exactly and at every depth, so a skip entry "out" hides src/out as
// well as out.
bool is_skipped_folder(const std::string& name, const SkipNames& skip) {
  static const std::set<std::string, std::less<>> kFixed{"node_modules", "dist", "target", "pkg", ".git",
                                                         "build", "coverage", ".orvane"};
  return kFixed.contains(name) || skip.contains(name);
}

// Lower case and without the dot: "a.tar.GZ" gives "gz". A name without a dot gives an empty
// string, which is in no list of kinds.
std::string extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : ascii_lower(name.substr(dot + 1));
}

// True when a plugin claims the extension or one of its patterns matches the path from the root.
// Without a dot the whole path stands in for the extension. The shared lock is held while the
// plugins are asked, so the list cannot change under the loop.
bool plugin_watches(const DevState& state, const std::string& rel) {
  size_t dot = rel.rfind('.');
  std::string ext = ascii_lower(dot == std::string::npos ? std::string_view(rel) : std::string_view(rel).substr(dot + 1));
  std::shared_lock lock(state.plugins_lock);
  for (const auto& plugin : state.plugins.plugins) {
    for (const auto& e : plugin->extensions())
      if (equals_ignore_ascii_case(e, ext)) return true;
    for (const auto& pattern : plugin->watch_patterns())
      if (dev_matches_pattern(pattern, rel)) return true;
  }
  return false;
}

// The rules widen in turn: configuration files by name at every depth, whatever a plugin claims,
// all of assets, .ovn files anywhere, listed kinds below src and plugins, and HTML elsewhere. So
// src/A.PNG and docs/a.html are watched, but docs/a.css is not unless a plugin asks for it.
bool is_watched(const std::string& name, const std::string& rel, const DevState* dev) {
  if (name == "orvane.json" || name == "orvane-fs.json") return true;
  if (dev && plugin_watches(*dev, rel)) return true;
  if (rel == "assets" || rel.starts_with("assets/")) return true;
  if (rel.ends_with(".ovn")) return true;
  if (rel.starts_with("src/") || rel.starts_with("plugins/")) {
    static const std::set<std::string, std::less<>> kKinds{"ovn", "js",  "mjs", "html", "css",  "json", "svg",
                                                           "wasm", "png", "jpg", "jpeg", "webp", "ico"};
    return kKinds.contains(extension_of(name));
  }
  return rel == "index.html" || rel.ends_with(".html");
}

// Device and inode together identify a folder whichever path or link led to it.
struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

// Depth first. Entries are read into memory and the directory closed before descending, so one
// directory stream is open at a time however deep the tree. The raw name goes to system calls, the
// UTF-8 form to the rules. A folder that cannot be opened is passed over silently.
void walk(const fs::path& folder, const std::string& rel_prefix, const SkipNames& skip, const DevState* dev,
          std::vector<FolderId>& path_ids, const std::function<void(const fs::path&)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::pair<std::string, std::string>> entries;  // raw name, display name
  while (dirent* e = ::readdir(dir)) {
    std::string raw = e->d_name;
    if (raw == "." || raw == "..") continue;
    entries.emplace_back(raw, utf8_lossy(raw));
  }
  ::closedir(dir);
  for (const auto& [raw, name] : entries) {
    if (name.starts_with('.')) continue;
    fs::path full = folder / raw;
    struct stat st{};
    // stat follows links: a linked file is judged by its target, a linked folder is entered, and a
    // dangling link is skipped.
    if (::stat(full.c_str(), &st) != 0) continue;
    std::string rel = rel_prefix.empty() ? name : rel_prefix + "/" + name;
    if (S_ISDIR(st.st_mode)) {
      if (is_skipped_folder(name, skip)) continue;
      // Links may lead back up the tree; a folder already on the current path is not entered again.
      FolderId id{st.st_dev, st.st_ino};
      if (std::find(path_ids.begin(), path_ids.end(), id) != path_ids.end()) continue;
      path_ids.push_back(id);
      walk(full, rel, skip, dev, path_ids, visit);
      // Removed again because path_ids holds just the folders from the start down to here. Two
      // links to one folder outside that chain are both walked, each giving its own paths.
      path_ids.pop_back();
      continue;
    }
    if (is_watched(name, rel, dev)) visit(full);
  }
}

bool is_regular(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

using WallClock = std::chrono::system_clock;

// Deleted files have no time and are left out; if none remains, or the newest time lies in the
// future, the result is 0. A newest time of 5 s and 250,000,000 ns, seen at 5.4 s, gives 150.
long long ms_since_newest(const std::vector<std::string>& full) {
  std::optional<FileTime> newest;
  for (const auto& p : full)
    if (auto t = file_mtime(p); t && (!newest || std::tie(t->seconds, t->nanoseconds) > std::tie(newest->seconds, newest->nanoseconds)))
      newest = t;
  if (!newest) return 0;
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(WallClock::now().time_since_epoch()).count();
  long long then = newest->seconds * 1'000'000'000LL + newest->nanoseconds;
  return now > then ? (now - then) / 1'000'000 : 0;
}

// Unicode White_Space, for the plain-text outDir search.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character of valid text at `i`; returns its length.
size_t decode_at(std::string_view s, size_t i, char32_t& out) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // Cut at the end of the text, so the loop below cannot read past it.
  if (i + len > s.size()) len = s.size() - i;
  // The mask drops the length bits of the lead byte. For C2 A0, len is 2 and the mask 1F, leaving
  // 2; shifting by 6 and adding the low six bits, 20, gives A0, the no-break space.
  out = len == 1 ? c : c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) out = (out << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return len;
}

}  // namespace

// Follows links. An empty result also serves rescan_changes as the sign that a file is gone.
std::optional<FileTime> file_mtime(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

// Searches the text instead of parsing JSON, so it works on a file that is not valid as a whole.
// The first "outDir" found counts, wherever it is nested, and escapes in the value are not
// decoded. A missing file, key or quoted value gives no name.
std::optional<std::string> output_folder_name(const fs::path& root) {
  auto text = read_text_file(root / "orvane.json");
  if (!text) return std::nullopt;
  std::string_view s = *text;
  size_t key = s.find("\"outDir\"");
  if (key == std::string_view::npos) return std::nullopt;
  // 8 is the length of the key with its quotes.
  size_t colon = s.find(':', key + 8);
  if (colon == std::string_view::npos) return std::nullopt;
  size_t i = colon + 1;
  while (i < s.size()) {
    char32_t c;
    size_t len = decode_at(s, i, c);
    if (!is_white_space(c)) break;
    i += len;
  }
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  size_t close = s.find('"', i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view value = s.substr(i + 1, close - i - 1);
  // The last component: "out/" and "out/." name the folder out, as "out" does.
  std::string_view last;
  for (size_t start = 0; start <= value.size();) {
    size_t slash = std::min(value.find('/', start), value.size());
    std::string_view piece = value.substr(start, slash - start);
    if (!piece.empty() && piece != ".") last = piece;
    start = slash + 1;
  }
  // Without a usable last component the whole value is kept. The next line drops the bare forms,
  // and one like "../.." contains a slash, so it equals no folder name and skips nothing.
  std::string name(last.empty() || last == ".." ? value : last);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

void walk_watched_files(const fs::path& root, const fs::path& folder, const SkipNames& skip,
                        const std::function<void(const fs::path&)>& visit) {
  auto dev = published_dev_state();
  std::vector<FolderId> path_ids;
  struct stat st{};
  // The start folder goes on the chain first, so that a link back to it is not entered.
  if (::stat(folder.c_str(), &st) == 0) path_ids.push_back({st.st_dev, st.st_ino});
  // Keeps names relative to the root even when the walk starts lower: from root/src the prefix is
  // "src", and the src/ rule still applies.
  std::string prefix = folder == root ? std::string() : to_forward_slashes(utf8_lossy(folder.lexically_relative(root).generic_string()));
  walk(folder, prefix, skip, dev.get(), path_ids, visit);
}

// The first poll records times and reports nothing. Later polls return full paths of changed, new
// and deleted files and leave the snapshot alone, so the same change is reported until
// take_snapshot runs.
std::vector<std::string> rescan_changes(const fs::path& root, const SkipNames& skip, WatchSnapshot& snapshot,
                                        bool& first_poll_done) {
  std::vector<std::string> changed;
  std::set<std::string> seen;
  bool first = !first_poll_done;
  walk_watched_files(root, root, skip, [&](const fs::path& full) {
    auto time = file_mtime(full);
    if (!time || !is_regular(full)) return;
    std::string key = full.string();
    seen.insert(key);
    auto it = snapshot.find(key);
    if (it != snapshot.end()) {
      // A different time counts, not just a later one: restoring an older copy is a change too.
      if (!first && it->second != *time) changed.push_back(key);
    } else if (first) {
      snapshot.emplace(key, *time);
    } else {
      changed.push_back(key);
    }
  });
  if (!first) {
    // A file the walk did not reach counts as deleted only if it is really gone; one that merely
    // stopped being watched is not reported.
    for (const auto& [key, time] : snapshot)
      if (!seen.contains(key) && !file_mtime(key)) changed.push_back(key);
  }
  first_poll_done = true;
  return changed;
}

void take_snapshot(const fs::path& root, const SkipNames& skip, WatchSnapshot& snapshot) {
  snapshot.clear();
  walk_watched_files(root, root, skip, [&](const fs::path& full) {
    auto time = file_mtime(full);
    if (time && is_regular(full)) snapshot[full.string()] = *time;
  });
}

std::vector<std::string> relative_change_list(const fs::path& root, const std::vector<std::string>& full) {
  std::vector<std::string> rel;
  rel.reserve(full.size());
  for (const auto& p : full) {
    fs::path path(p);
    auto r = path.lexically_relative(root);
    bool inside = !r.empty() && *r.begin() != "..";
    rel.push_back(to_forward_slashes(utf8_lossy(inside ? r.generic_string() : path.string())));
  }
  std::sort(rel.begin(), rel.end());
  rel.erase(std::unique(rel.begin(), rel.end()), rel.end());
  return rel;
}

// Shows at most three names: five changes read "a, b, c (+2 more)".
std::string describe_changes(const std::vector<std::string>& rel) {
  std::string joined;
  for (size_t i = 0; i < rel.size() && i < 3; ++i) {
    if (i) joined += ", ";
    joined += printable(rel[i]);  // a line feed in a file name must not start a log line
  }
  if (rel.size() > 3) return fmt::format("{} (+{} more)", joined, rel.size() - 3);
  return joined;
}

// Never returns, so it needs a thread of its own. With enabled false it still regenerates plugin
// outputs and just sends nothing to browsers.
void reload_watch_loop(std::string root_text, std::shared_ptr<ReloadClients> clients, std::uint64_t debounce_ms,
                       bool enabled) {
  const fs::path root(root_text);
  SkipNames skip;
  // Read once before the loop: a later edit of outDir does not alter what this watcher skips.
  if (auto name = output_folder_name(root)) skip.insert(*name);
  WatchSnapshot snapshot;
  bool first_poll_done = false;
  log_info("Watch", fmt::format("watching {} (debounce {}ms); browser WebSocket {}", root_text, debounce_ms,
                                kReloadEndpointPath));
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (rescan_changes(root, skip, snapshot, first_poll_done).empty()) continue;
    // Clamped so that an absurd value cannot overflow the clock's arithmetic.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint64_t>(debounce_ms, 1'000'000'000ULL)));
    auto batch = rescan_changes(root, skip, snapshot, first_poll_done);
    // Empty when the change undid itself during the wait, as with a temporary file created and
    // removed again.
    if (batch.empty()) continue;
    auto rel = relative_change_list(root, batch);
    log_info("Watch", fmt::format("changed {}", describe_changes(rel)));
    if (auto dev = published_dev_state(); dev && has_build_plugins(*dev)) {
      try {
        regenerate_plugins(*dev, rel);
      } catch (const std::exception& e) {
        // The watcher must outlive a plugin that fails in an unexpected way.
        log_error("Plugins", fmt::format("regeneration failed: {}", e.what()));
      }
    }
    if (enabled) {
      std::size_t kept = broadcast_frame(*clients, websocket_text_frame(reload_message(rel)));
      if (kept == 0) {
        log_warn("Watch", fmt::format("no browser is connected to hot-reload: open or refresh the page so it loads {}",
                                      kReloadScriptPath));
      } else {
        // Measured on batch, whose full paths can be looked up; rel holds converted names.
        log_info("Watch", fmt::format("reload sent to {} browser{}, {} ms after save", kept, kept == 1 ? "" : "s",
                                      ms_since_newest(batch)));
      }
    }
    // Taken after the plugins have run, so files they wrote into the watched tree do not set off
    // another round.
    take_snapshot(root, skip, snapshot);
  }
}

}  // namespace engine
