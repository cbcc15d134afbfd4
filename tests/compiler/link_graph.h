// Module graphs for linker tests, built without the graph loader: each module text is analysed and
// its specifiers resolved by hand (relative paths to the listed modules, URLs and bare names external).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compiler/graph.h"

namespace link_test {

struct ModuleText {
  std::string path;  // display path, for example "src/main.js"; the first module is the entry
  std::string source;
};

// Fails the calling test when a module does not analyse or a relative specifier names no module.
compiler::ModuleGraph make_graph(const std::vector<ModuleText>& modules);

// Every file under `folder` (entry: main.js, then the others in path order), CSS files as modules
// with the CSS text in the graph's css map and an empty body.
std::vector<ModuleText> read_case(const std::filesystem::path& folder);

std::string read_file(const std::filesystem::path& path);

}  // namespace link_test
