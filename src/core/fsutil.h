// The seam where engine meets the file system and child processes: whole-file reads and writes,
// the tool's home folder, tree copies, output clean-up and PATH look-ups.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

// Reads a file whole. Text reads also fail (EILSEQ) on invalid UTF-8.
std::expected<std::string, std::error_code> read_file_bytes(const fs::path& path);
std::expected<std::string, std::error_code> read_text_file(const fs::path& path);

// Writes a file whole, creating or replacing it (no folders created).
std::expected<void, std::error_code> write_file(const fs::path& path, std::string_view bytes);
// Writes through a temporary sibling and a rename, so readers never see half a file and a failure
// leaves the old file as it was. The file gets `mode` when given, else the permission bits of the
// file it replaces (0644 for a new file).
std::expected<void, std::error_code> write_file_atomic(const fs::path& path, std::string_view bytes,
                                                       std::optional<unsigned> mode = std::nullopt);
// The permission bits of `original`, for files written beside it (0644 when it cannot be read).
unsigned permission_bits(const fs::path& original);

fs::path orvane_home();

// Copies a tree; links are followed and files keep their permission bits. A link cycle fails with
// ELOOP, and so does a link into `fence` (the destination when empty), into a folder above or
// below it, or into a folder above the source: the text names the link. Special files (FIFOs,
// sockets, devices) are never opened: they fail with "{path}: not a regular file or folder".
std::expected<void, std::string> copy_dir_recursive(const fs::path& from, const fs::path& to, const fs::path& fence = {});
// The system-error form used by callers that add their own context: ELOOP or the error, plus the
// text for the special-file and link cases.
struct CopyError {
  std::error_code code;
  std::string text;  // non-empty when the failure has its own text
  std::string message() const { return text.empty() ? code.message() : text; }
};
std::expected<void, CopyError> copy_tree(const fs::path& from, const fs::path& to, const fs::path& fence = {});

// Copies a regular file's bytes and permission bits over `to`. A failed copy (a full disk gives
// ENOSPC) removes what it wrote; a source that is not a regular file is never read.
std::error_code copy_file_contents(const fs::path& from, const fs::path& to);
// The same with each name relative to a folder descriptor (AT_FDCWD for the working folder).
std::error_code copy_file_at(int from_dir, const char* from, int to_dir, const char* to);

// Removes a file, a link (never its target) or a folder tree; a path that does not exist is fine.
std::error_code remove_tree(const fs::path& path);

// Removes .git folders, .gitignore, .env and .env.* files below `folder`. Never fails: a removal
// that fails is logged as a warning "{path}: {reason}" (tag "Build"), so a secret that stays in
// the output is not silent, and the walk goes on. `remove` replaces the real removal in tests.
using RemoveFn = std::function<std::error_code(const fs::path&, bool is_dir)>;
void strip_vcs_files(const fs::path& folder, const RemoveFn& remove = {});

std::optional<fs::path> find_in_path(std::string_view name);

// Runs a program with an argument vector (never a shell), SIGPIPE back to default in the child.
// Returns the exit status (128+N for a signal) or the spawn error.
struct ProcessOptions {
  std::optional<fs::path> cwd;
  std::vector<std::pair<std::string, std::string>> extra_env;
  bool quiet = false;  // send the child's output to /dev/null
};
std::expected<int, std::error_code> run_process(const fs::path& program, const std::vector<std::string>& args,
                                                const ProcessOptions& options = {});
// The same, with how the child ended in full.
struct ProcessExit {
  bool signaled = false;
  int code = 0;  // exit code, or signal number when signaled
  bool core_dumped = false;
};
std::expected<ProcessExit, std::error_code> run_process_exit(const fs::path& program, const std::vector<std::string>& args,
                                                             const ProcessOptions& options = {});

}  // namespace engine
