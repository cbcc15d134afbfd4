// Walks of any depth: a folder is reached from a base folder through a chain of names, and system
// calls go relative to the folder's own descriptor, so no path grows with the depth. Only the
// deepest levels keep their descriptors open; a closed level is opened again name by name.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace engine {

class FolderChain {
 public:
  static constexpr std::size_t kOpenLevels = 24;  // per chain: a copy holds two, with room for a listing

  explicit FolderChain(std::filesystem::path base);
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The current folder's descriptor (owned by the chain), opened again when it was closed.
  std::expected<int, std::error_code> fd();
  // Enters the named folder below the current one; `follow` false refuses a link.
  std::error_code push(const std::string& name, bool follow = true);
  void pop();
  // The base joined with the names, for messages and callers that need a path.
  std::filesystem::path path() const;
  std::filesystem::path path(const std::string& name) const { return path() / name; }

 private:
  struct Level {
    std::string name;
    bool follow = true;
    int fd = -1;
  };
  std::error_code open_level(std::size_t i);
  void close_shallowest();

  std::filesystem::path base_;
  std::vector<Level> levels_;  // levels_[0] is the base
  std::size_t lo_ = 0, hi_ = 0;  // levels [lo_, hi_) are open
};

struct FolderEntry {
  std::string name;
  bool dir = false, link = false, regular = false;  // the entry itself, links not followed
};

// The folder's entries, read whole with the stream closed before returning, so a walk that
// descends keeps no listing open above it.
std::expected<std::vector<FolderEntry>, std::error_code> list_entries(int dir_fd);

}  // namespace engine
