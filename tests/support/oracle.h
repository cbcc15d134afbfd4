// Test support for the oracle tests: where the pinned npm packages and our node scripts are, and
// the rule for a missing install (fail under CI=true, skip elsewhere).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "src/core/fsutil.h"

namespace testsupport {

inline const std::filesystem::path kOracleScripts = std::filesystem::path(ENGINE_SOURCE_DIR) / "tests/oracle";
inline const std::filesystem::path kOracleModules = kOracleScripts / "node_modules";

}  // namespace testsupport

// Use at the top of a test body: `path` is a file or folder that the npm install provides.
#define REQUIRE_ORACLE(path)                                                                          \
  if (!std::filesystem::exists(path)) {                                                               \
    if (std::getenv("CI")) FAIL() << "npm oracle packages missing: run npm ci --prefix tests/oracle"; \
    GTEST_SKIP() << "npm oracle packages not installed";                                              \
  }

// Use at the top of a browser test body: declares `var`, the chromium found on PATH, and requires
// the pinned playwright-core beside it.
#define REQUIRE_BROWSER(var)                                                                           \
  auto var = engine::find_in_path("chromium");                                                         \
  if (!std::filesystem::is_directory(testsupport::kOracleModules / "playwright-core") || !var) {        \
    if (std::getenv("CI")) FAIL() << "playwright-core (npm ci --prefix tests/oracle) or chromium missing"; \
    GTEST_SKIP() << "playwright-core or chromium not installed";                                       \
  }
