/*
 * Tracks a position in a folder tree as a stack of names and opens each level relative to its
 * parent's descriptor. The open levels form one unbroken range: push and fd extend it at the deep
 * end, and close_shallowest trims the other end when it grows past kOpenLevels. When pops have
 * used up the range, fd rebuilds it from the base. list_entries is separate and works on any
 * folder descriptor.
 */
#include "src/core/folder_chain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

// The base gets a nameless level and is not opened here, so a bad base shows up as an error from
// the first fd or push.
FolderChain::FolderChain(fs::path base) : base_(std::move(base)) { levels_.push_back({}); }

FolderChain::~FolderChain() {
  for (std::size_t i = lo_; i < hi_; ++i) ::close(levels_[i].fd);
}

std::error_code FolderChain::open_level(std::size_t i) {
  // Level i - 1 must be open when i > 0. O_NOFOLLOW is applied again on each reopening, so a level
  // entered with `follow` false cannot turn into a link later.
  int fd = i == 0 ? ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                  : ::openat(levels_[i - 1].fd, levels_[i].name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | (levels_[i].follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return last_error();
  levels_[i].fd = fd;
  hi_ = i + 1;
  while (hi_ - lo_ > kOpenLevels) close_shallowest();
  return {};
}

void FolderChain::close_shallowest() {
  ::close(levels_[lo_].fd);
  levels_[lo_].fd = -1;
  ++lo_;
}

std::expected<int, std::error_code> FolderChain::fd() {
  if (hi_ == levels_.size() && hi_ > lo_) return levels_.back().fd;
  // Open again from the deepest open ancestor, or from the base when none is left.
  std::size_t from = hi_ > lo_ ? hi_ : 0;
  // Example: at 30 levels, 6 to 29 are open; after 24 pops the range is empty at 6, and levels 0
  // to 5 are opened again in turn.
  if (from == 0) {
    while (hi_ > lo_) close_shallowest();
    lo_ = hi_ = 0;
  }
  for (std::size_t i = from; i < levels_.size(); ++i) {
    if (i == 0) lo_ = 0;
    if (auto ec = open_level(i)) return std::unexpected(ec);
  }
  return levels_.back().fd;
}

std::error_code FolderChain::push(const std::string& name, bool follow) {
  // Called for its effect: open_level needs the parent open before the new level is added.
  auto parent = fd();
  if (!parent) return parent.error();
  levels_.push_back({name, follow, -1});
  if (auto ec = open_level(levels_.size() - 1)) {
    // Takes the failed level off again, so the chain still stands at the parent.
    levels_.pop_back();
    return ec;
  }
  return {};
}

void FolderChain::pop() {
  if (levels_.size() <= 1) return;
  // When the last level is open it is the deepest of the open range.
  if (levels_.back().fd >= 0) {
    ::close(levels_.back().fd);
    --hi_;
  }
  levels_.pop_back();
  if (hi_ > levels_.size()) hi_ = levels_.size();
  if (lo_ > hi_) lo_ = hi_;
}

fs::path FolderChain::path() const {
  fs::path p = base_;
  for (std::size_t i = 1; i < levels_.size(); ++i) p /= levels_[i].name;
  return p;
}

std::expected<std::vector<FolderEntry>, std::error_code> list_entries(int dir_fd) {
  // A fresh descriptor for the same folder, because closedir closes the one given to fdopendir and
  // the caller's must stay open.
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    auto ec = last_error();
    ::close(fd);
    return std::unexpected(ec);
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, and
    // fstatat below may have changed it.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) break;
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    FolderEntry e{d->d_name};
    unsigned char type = d->d_type;
    // Some file systems do not report the type. If the look-up fails too, the entry is still
    // listed, with its three flags false.
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    e.dir = type == DT_DIR;
    e.link = type == DT_LNK;
    e.regular = type == DT_REG;
    entries.push_back(std::move(e));
  }
  const int failed = errno;
  ::closedir(dir);
  if (failed) return std::unexpected(std::error_code(failed, std::generic_category()));
  return entries;
}

}  // namespace engine
