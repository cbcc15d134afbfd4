// The real packages the printer and minifier oracles rewrite: which files of each package are
// processed and under which goal, and how a copy of node_modules is laid out so that the shared
// behaviour script (tests/oracle/print_behaviour.mjs) can import the copies beside the originals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "js/source_type.h"
#include "tests/support/oracle.h"
#include "tests/support/run.h"

namespace testsupport {

struct PackageFile {
  std::filesystem::path original;
  std::filesystem::path copy;
  js::Goal goal;
};

// Rewrites one file's text under its goal; no value with `error` set when the file does not parse.
using PackageRewrite = std::function<std::optional<std::string>(const std::string& text, js::Goal goal,
                                                                std::string& error)>;

struct PackageCopies {
  std::vector<PackageFile> files;
  std::vector<std::string> failures;  // "path: message", for files that did not parse
};

inline std::vector<std::filesystem::path> package_files(const std::filesystem::path& dir, std::string_view ext,
                                                        bool recursive = true) {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  if (!fs::exists(dir)) return out;
  auto take = [&](const fs::directory_entry& e) {
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
  };
  if (recursive)
    for (const auto& e : fs::recursive_directory_iterator(dir)) take(e);
  else
    for (const auto& e : fs::directory_iterator(dir)) take(e);
  std::sort(out.begin(), out.end());
  return out;
}

// Copies the packages from the oracle install into `root` (a folder named node_modules) and
// rewrites every processed file in place. Packages the script needs unchanged (the renderer, tslib)
// are copied as they are, so that their imports reach the rewritten copies.
inline PackageCopies make_package_copies(const std::filesystem::path& root, const PackageRewrite& rewrite) {
  namespace fs = std::filesystem;
  const fs::path& from = kOracleModules;
  auto copy = [&](const fs::path& rel) {
    fs::create_directories((root / rel).parent_path());
    fs::copy(from / rel, root / rel, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  };
  for (const char* rel : {"lodash-es", "preact", "three/package.json", "three/build", "d3-array", "date-fns",
                          "rxjs/package.json", "rxjs/dist/esm", "rxjs/dist/cjs", "underscore/package.json",
                          "underscore/modules", "preact-render-to-string", "tslib"})
    copy(rel);

  const auto by_name = [](const fs::path& p) {
    auto type = js::source_type_from_file_name(p.filename().string());
    return type ? type->goal : js::Goal::Module;
  };
  const auto module = [](const fs::path&) { return js::Goal::Module; };
  const auto unambiguous = [](const fs::path&) { return js::Goal::Unambiguous; };
  struct Rule {
    const char* dir;
    const char* ext;
    bool recursive;
    std::function<js::Goal(const fs::path&)> goal;
  };
  const Rule rules[] = {
      {"lodash-es", ".js", false, by_name},     {"preact", ".mjs", true, by_name},
      {"three/build", ".js", false, module},    {"d3-array/dist", ".js", false, module},
      {"d3-array/dist", ".mjs", false, module}, {"date-fns", ".js", true, module},
      {"rxjs/dist/esm", ".js", true, module},   {"rxjs/dist/cjs", ".js", true, unambiguous},
      {"underscore/modules", ".js", true, module},
  };
  PackageCopies out;
  for (const Rule& rule : rules) {
    for (const fs::path& original : package_files(from / rule.dir, rule.ext, rule.recursive)) {
      fs::path target = root / fs::relative(original, from);
      js::Goal goal = rule.goal(original);
      std::string error;
      std::optional<std::string> code = rewrite(slurp(original), goal, error);
      if (!code) {
        out.failures.push_back(original.string() + ": " + error);
        continue;
      }
      spit(target, *code);
      out.files.push_back({original, target, goal});
    }
  }
  return out;
}

}  // namespace testsupport
