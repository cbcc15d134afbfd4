// Whole-file reading and writing for the jstool commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jstool {

// The file's bytes; nullopt when it cannot be opened or read (errno tells why).
std::optional<std::string> read_file(const std::string& path);
// Writes (replacing) the file, or standard output for "-".
bool write_file(const std::string& path, std::string_view data);

}  // namespace jstool
