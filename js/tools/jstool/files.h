// Whole-file reading and writing, and error reports, for the jstool commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/diagnostic.h"

namespace jstool {

// The file's bytes; nullopt when it cannot be opened or read (errno tells why).
std::optional<std::string> read_file(const std::string& path);
// Writes (replacing) the file, or standard output for "-".
bool write_file(const std::string& path, std::string_view data);
// Writes the error diagnostics as FILE:LINE:COL: error: MESSAGE (FILE: error: MESSAGE without a
// position) to standard error; returns 1, the exit code of a syntax error.
int report_errors(const std::string& file, const std::string& text, const std::vector<js::Diagnostic>& diags);

}  // namespace jstool
