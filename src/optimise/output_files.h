// File helpers shared by the steps of the optimisation pass: the sorted walk of the output
// folder, output-relative names, extensions and the "KB" figures of the log lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct CompressionSettings;

// Every regular file below `folder`, depth first, entries in byte order of their names; links are
// neither followed nor listed, unreadable folders contribute nothing.
void walk_files_sorted(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

struct PngCandidate {
  std::filesystem::path path;
  std::string rel;  // relative to the output folder, "/" separators
};

struct OutputFiles {
  std::vector<std::filesystem::path> all;
  std::vector<PngCandidate> pngs;  // .png files not matched by images.exclude, in walk order
};
OutputFiles collect_output_files(const CompressionSettings& settings, const std::filesystem::path& out_dir);

// The file's path relative to the output folder with "/" separators (the whole path when it does
// not lie below it).
std::string relative_output_path(const std::filesystem::path& out_dir, const std::filesystem::path& file);

// Lower-cased text after the last "." of the file name; empty without one or for ".name".
std::string lowercase_extension(const std::filesystem::path& path);

// "{:.1} KB" of the count divided by 1024.
std::string format_kb(std::uint64_t bytes);

// The file name (last component) as text.
std::string file_name_text(const std::filesystem::path& path);

}  // namespace engine
