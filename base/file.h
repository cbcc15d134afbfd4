// Whole-file reads that take only regular files: a FIFO, socket or device given where a file is
// expected fails at once with "not a regular file" instead of blocking or reading a stream.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace base {

// The error whose message is "not a regular file".
std::error_code not_regular_file_error();

// The file's bytes. The type is tested on the opened descriptor (no check-then-open race), and the
// open never waits for a FIFO's writer. A folder fails with EISDIR.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path);

}  // namespace base
