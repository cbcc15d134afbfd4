/*
 * Reads a whole regular file into a string and hands failures back as error codes. The file is
 * opened first and judged by fstat on that descriptor, and each return after a successful open
 * closes it.
 */
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace base {

namespace {

class FileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code not_regular_file_error() {
  static const FileCategory category;
  // The value must not be 0, or `if (refused)` would take this error for success.
  return {1, category};
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  struct stat st{};
  std::error_code refused;
  if (::fstat(fd, &st) != 0) refused = std::error_code(errno, std::generic_category());
  else if (S_ISDIR(st.st_mode)) refused = std::make_error_code(std::errc::is_a_directory);
  else if (!S_ISREG(st.st_mode)) refused = not_regular_file_error();
  if (refused) {
    ::close(fd);
    return std::unexpected(refused);
  }
  std::string out;
  // Only a hint: the loop reads to end of file, whatever size was reported.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      std::error_code e(errno, std::generic_category());
      ::close(fd);
      return std::unexpected(e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace base
