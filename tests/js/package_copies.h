// The real packages the printer and minifier oracles rewrite with jstool: which files of each package are
// processed and under which goal, and how a copy of node_modules is laid out so that the shared
// behaviour script (tests/oracle/print_behaviour.mjs) can import the copies beside the originals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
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

struct PackageCopies {
  std::vector<PackageFile> files;
  std::vector<std::string> failures;  // "path: what jstool said", for files it did not rewrite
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
// rewrites every processed file with `jstool COMMAND --goal G` (print or minify). Packages the
// script needs unchanged (the renderer, tslib) are copied as they are, so that their imports reach
// the rewritten copies.
inline PackageCopies make_package_copies(const std::filesystem::path& root, const std::string& command) {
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
  const fs::path jstool = fs::path(ENGINE_BIN).parent_path() / "jstool";
  PackageCopies out;
  if (!fs::exists(jstool)) {
    out.failures.push_back(jstool.string() + " is not built");
    return out;
  }
  std::vector<PackageFile> todo;
  for (const Rule& rule : rules)
    for (const fs::path& original : package_files(from / rule.dir, rule.ext, rule.recursive))
      todo.push_back({original, root / fs::relative(original, from), rule.goal(original)});
  // One process per file, a few at a time: thousands of files in series take too long.
  std::vector<std::string> errors(todo.size());
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < todo.size();) {
        const PackageFile& f = todo[i];
        RunResult r = run({jstool.string(), command, "--goal", std::string(js::to_string(f.goal)), "-o", f.copy.string(),
                           f.original.string()},
                          root);
        if (r.code != 0)
          errors[i] = f.original.string() + ": " + (r.err.empty() ? "exit " + std::to_string(r.code) : r.err.substr(0, 500));
      }
    });
  for (std::thread& t : workers) t.join();
  for (std::size_t i = 0; i < todo.size(); ++i) {
    if (errors[i].empty()) out.files.push_back(todo[i]);
    else out.failures.push_back(errors[i]);
  }
  return out;
}

}  // namespace testsupport
