// Test support: every bundle a test writes is read again, by our parser with its early errors and
// by node --check (bundles that keep JSX only by our parser), and a failure names the app.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "js/parse.h"
#include "js/semantic.h"
#include "tests/support/run.h"

namespace testsupport {

// Empty when our parser, with its early errors, reads `code` as an ES module; else why not.
inline std::string module_parse_failure(std::string_view code, bool jsx) {
  js::Arena arena;
  js::ParseOptions options;
  options.type.jsx = jsx;
  auto parsed = js::parse(arena, code, options);
  for (const auto& d : parsed.diagnostics)
    if (d.severity == js::Severity::Error) return "our parser: " + d.message;
  if (!parsed.program) return "our parser: gave up";
  auto sem = js::analyze(arena, *parsed.program, {true, true});
  for (const auto& d : sem.diagnostics())
    if (d.severity == js::Severity::Error) return "our parser: " + d.message;
  return {};
}

// Empty when `code` parses as an ES module, else what refused it.
inline std::string bundle_parse_failure(const std::string& code, bool jsx) {
  if (auto ours = module_parse_failure(code, jsx); !ours.empty() || jsx) return ours;
  TempDir t;
  const auto path = t.path / "bundle.mjs";
  spit(path, code);
  auto r = run({"node", "--check", path.string()}, t.path);
  if (r.code == 127) return {};  // no node here: our parser's verdict stands alone
  return r.code == 0 ? std::string() : "node --check: " + r.err;
}

inline void expect_bundle_parses(std::string_view app, const std::string& code, bool jsx = false) {
  const std::string failure = bundle_parse_failure(code, jsx);
  EXPECT_EQ(failure, "") << "the bundle of " << app << " does not parse\n--- bundle ---\n" << code;
}

}  // namespace testsupport
