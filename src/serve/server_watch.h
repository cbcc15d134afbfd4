// The polling file watcher of the servers: walks the served folder every 200 ms, waits out the
// debounce, regenerates plugin outputs in dev and sends one reload message per change batch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/serve/reload.h"

namespace engine {

struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

using WatchSnapshot = std::unordered_map<std::string, FileTime>;
using SkipNames = std::set<std::string>;

std::optional<FileTime> file_mtime(const std::filesystem::path& path);

// The last component of outDir as written in ROOT/orvane.json, found by a plain text search so
// that a half-saved file still yields it.
std::optional<std::string> output_folder_name(const std::filesystem::path& root);

// Calls `visit` with the full path of every watched entry below `folder`.
void walk_watched_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                        const SkipNames& skip, const std::function<void(const std::filesystem::path&)>& visit);
// Files changed, added or deleted since the snapshot; the first call only fills it.
std::vector<std::string> rescan_changes(const std::filesystem::path& root, const SkipNames& skip,
                                        WatchSnapshot& snapshot, bool& first_poll_done);
void take_snapshot(const std::filesystem::path& root, const SkipNames& skip, WatchSnapshot& snapshot);

// The change list of a batch: relative to the root, "/"-separated, sorted, without duplicates.
std::vector<std::string> relative_change_list(const std::filesystem::path& root, const std::vector<std::string>& full);
// "a, b, c" or "a, b, c (+N more)".
std::string describe_changes(const std::vector<std::string>& rel);

// The watcher thread's body; never returns.
[[noreturn]] void reload_watch_loop(std::string root, std::shared_ptr<ReloadClients> clients, std::uint64_t debounce_ms,
                                    bool enabled);

}  // namespace engine
