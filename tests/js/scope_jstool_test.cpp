// `jstool scope --json`: one document per file and line, references tied to their declarations.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/json.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

fs::path jstool() { return fs::path(ENGINE_BIN).parent_path() / "jstool"; }

TEST(ScopeJstool, SymbolsReferencesAndUnresolvedNames) {
  ASSERT_TRUE(fs::exists(jstool())) << "build the jstool target";
  fs::path dir = fs::temp_directory_path() / ("engine-jstool-scope-" + std::to_string(getpid()));
  fs::create_directories(dir);
  testsupport::spit(dir / "a.mjs", "let a = 1;\nfunction f(b) { return a + b + c; }\nf(typeof d);\n");
  testsupport::spit(dir / "bad.mjs", "let = ;\n");
  auto r = testsupport::run({jstool().string(), "scope", "--json", "a.mjs", "bad.mjs"}, dir);
  EXPECT_EQ(r.code, 1);  // bad.mjs does not parse
  std::istringstream lines(r.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(second, "null");
  base::JsonValue doc = base::JsonValue::parse(first);
  EXPECT_EQ(doc["unresolved"], base::JsonValue::parse(R"(["c","d"])"));
  ASSERT_EQ(doc["symbols"].size(), 3u);
  EXPECT_EQ(doc["symbols"][2], base::JsonValue::parse(R"({"name":"b","scope":1,"decl":22,"redecls":[],"flags":["Param"]})"));
  // a + b: `a` resolves to its let at offset 4; typeof d stays unresolved.
  EXPECT_EQ(doc["references"][0]["decl"], 4);
  EXPECT_EQ(doc["references"][4], base::JsonValue::parse(R"({"start":56,"end":57,"name":"d","decl":null,"flags":["Read","Typeof"]})"));
  EXPECT_EQ(doc["scopes"][1]["kind"], "Function");

  EXPECT_EQ(testsupport::run({jstool().string(), "scope", "a.mjs"}, dir).code, 2);  // --json is required
  fs::remove_all(dir);
}

}  // namespace
