// Walks over whole folder trees: the copy of the static folders, removal of a tree and of
// version-control files. Each goes through a FolderChain, so depth costs neither descriptors nor
// path length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <fmt/format.h>

#include "base/file.h"
#include "src/core/folder_chain.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"

namespace engine {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Empties the chain's current folder.
std::error_code remove_contents(FolderChain& chain) {
  auto fd = chain.fd();
  if (!fd) return fd.error();
  auto entries = list_entries(*fd);
  if (!entries) return entries.error();
  for (const auto& e : *entries) {
    if (e.dir) {
      if (auto ec = chain.push(e.name, false)) return ec;
      auto ec = remove_contents(chain);
      chain.pop();
      if (ec) return ec;
    }
    fd = chain.fd();
    if (!fd) return fd.error();
    if (::unlinkat(*fd, e.name.c_str(), e.dir ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) return last_error();
  }
  return {};
}

using DirKey = std::pair<dev_t, ino_t>;

std::optional<DirKey> folder_key(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DirKey{st.st_dev, st.st_ino};
}

std::optional<DirKey> fd_key(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return DirKey{st.st_dev, st.st_ino};
}

// The folder and every folder above it.
void add_with_ancestors(const fs::path& folder, std::set<DirKey>& keys) {
  std::error_code ec;
  fs::path p = fs::canonical(folder, ec);
  if (ec) return;
  for (;;) {
    if (auto key = folder_key(p)) keys.insert(*key);
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
}

// Every folder below the chain's current one, links not followed.
void add_below(FolderChain& chain, std::set<DirKey>& keys) {
  auto fd = chain.fd();
  if (!fd) return;
  auto entries = list_entries(*fd);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (!e.dir || chain.push(e.name, false)) continue;
    if (auto dir = chain.fd())
      if (auto key = fd_key(*dir)) keys.insert(*key);
    add_below(chain, keys);
    chain.pop();
  }
}

struct CopyWalk {
  // Folders the copy must never enter: on the current path, above the source (entering one means
  // copying the source into itself), and the fence with everything above and below it, folders
  // made by this copy included. A link into any of them fails with ELOOP at the link itself, so
  // the result does not depend on the order in which a folder is listed.
  std::set<DirKey> fenced;
  std::set<DirKey> on_path;
  FolderChain from, to;

  CopyWalk(const fs::path& source, const fs::path& destination) : from(source), to(destination) {}

  static std::unexpected<CopyError> fail(std::error_code ec) { return std::unexpected(CopyError{ec, {}}); }
  static std::unexpected<CopyError> refuse(const fs::path& path) {
    auto code = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return std::unexpected(CopyError{code, path.string() + ": " + code.message()});
  }
  static std::unexpected<CopyError> special_file(const fs::path& path) {
    return std::unexpected(CopyError{std::make_error_code(std::errc::invalid_argument),
                                     path.string() + ": not a regular file or folder"});
  }

  bool admit(DirKey key) { return !fenced.contains(key) && on_path.insert(key).second; }

  // Copies the entries of the current source folder into the current destination folder.
  std::expected<void, CopyError> copy_level() {
    auto src = from.fd();
    if (!src) return fail(src.error());
    auto entries = list_entries(*src);
    if (!entries) return fail(entries.error());
    for (const auto& e : *entries) {
      src = from.fd();
      if (!src) return fail(src.error());
      auto dst = to.fd();
      if (!dst) return fail(dst.error());
      struct stat es{};
      if (::fstatat(*src, e.name.c_str(), &es, 0) != 0) return fail(last_error());
      if (S_ISDIR(es.st_mode)) {
        const DirKey key{es.st_dev, es.st_ino};
        if (!admit(key)) return refuse(from.path(e.name));
        if (::mkdirat(*dst, e.name.c_str(), 0777) != 0 && errno != EEXIST) return fail(last_error());
        if (auto ec = from.push(e.name)) return fail(ec);
        if (auto ec = to.push(e.name)) {
          from.pop();
          return fail(ec);
        }
        if (auto made = to.fd(); made)
          if (auto made_key = fd_key(*made)) fenced.insert(*made_key);
        auto r = copy_level();
        from.pop();
        to.pop();
        if (!r) return r;
        on_path.erase(key);
      } else if (S_ISREG(es.st_mode)) {
        auto ec = copy_file_at(*src, e.name.c_str(), *dst, e.name.c_str());
        if (ec == base::not_regular_file_error()) return special_file(from.path(e.name));
        if (ec) return fail(ec);
      } else {
        return special_file(from.path(e.name));
      }
    }
    return {};
  }
};

}  // namespace

std::error_code remove_tree(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::error_code{} : last_error();
  if (S_ISDIR(st.st_mode)) {
    FolderChain chain(path);
    if (auto ec = remove_contents(chain)) return ec;
    if (::rmdir(path.c_str()) != 0) return last_error();
  } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return last_error();
  }
  return {};
}

std::expected<void, CopyError> copy_tree(const fs::path& from, const fs::path& to, const fs::path& fence) {
  struct stat st{};
  if (::stat(from.c_str(), &st) != 0) return std::unexpected(CopyError{last_error(), {}});
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(CopyError{ec, {}});
  CopyWalk walk(from, to);
  const fs::path& guarded = fence.empty() ? to : fence;
  add_with_ancestors(guarded, walk.fenced);
  {
    FolderChain below(guarded);
    add_below(below, walk.fenced);
  }
  add_with_ancestors(to, walk.fenced);
  if (fs::path source = fs::canonical(from, ec); !ec) add_with_ancestors(source.parent_path(), walk.fenced);
  if (!walk.admit({st.st_dev, st.st_ino})) return CopyWalk::refuse(from);
  return walk.copy_level();
}

std::expected<void, std::string> copy_dir_recursive(const fs::path& from, const fs::path& to, const fs::path& fence) {
  auto r = copy_tree(from, to, fence);
  if (!r) return std::unexpected(r.error().message());
  return {};
}

namespace {

void strip_level(FolderChain& chain, const RemoveFn& remove) {
  auto drop = [&](const std::string& name, bool dir) {
    const fs::path path = chain.path(name);
    std::error_code ec;
    if (remove) {
      ec = remove(path, dir);
    } else if (dir) {
      if (!(ec = chain.push(name, false))) {
        ec = remove_contents(chain);
        chain.pop();
      }
    }
    if (!remove && !ec) {
      auto fd = chain.fd();
      if (!fd) ec = fd.error();
      else if (::unlinkat(*fd, name.c_str(), dir ? AT_REMOVEDIR : 0) != 0) ec = last_error();
    }
    if (ec) log_warn("Build", fmt::format("{}: {}", path.string(), ec.message()));
  };
  auto fd = chain.fd();
  if (!fd) return;
  auto entries = list_entries(*fd);
  if (!entries) return;
  for (const auto& e : *entries) {
    // Links are not followed: the build's own copies hold none, and a link named .git or .env is
    // removed as a link, never through its target.
    if (e.name == ".git" && (e.dir || e.link)) {
      drop(e.name, e.dir);
    } else if (e.dir) {
      if (chain.push(e.name, false)) continue;
      strip_level(chain, remove);
      chain.pop();
    } else if (e.name == ".gitignore" || e.name == ".env" || e.name.starts_with(".env.")) {
      drop(e.name, false);
    }
  }
}

}  // namespace

void strip_vcs_files(const fs::path& folder, const RemoveFn& remove) {
  FolderChain chain(folder);
  strip_level(chain, remove);
}

}  // namespace engine
