// The draft-4 groups of the public JSON Schema test suite whose keywords all lie within the
// subset we validate.
#include <gtest/gtest.h>

#include "tests/support/oracle.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "src/core/fsutil.h"
#include "src/vendor/schema.h"

namespace fs = std::filesystem;
using engine::JsonValue;

namespace {

// Walks a schema recursively and accepts it only if its keywords, at each level that holds a
// schema, are in the set. The values of enum and const are data and are not walked.
bool in_subset(const JsonValue& s) {
  static const std::set<std::string> keywords = {
      "type",  "enum",  "const", "minLength", "pattern", "minimum", "maximum", "items", "uniqueItems", "required",
      "properties", "additionalProperties", "allOf", "anyOf", "oneOf", "not", "$ref", "definitions", "description",
      "if", "then", "else"};
  if (s.is_boolean()) return true;
  if (!s.is_object()) return false;
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& k = it.key();
    const JsonValue& v = it.value();
    if (!keywords.count(k)) return false;
    // The keys here are names chosen by the schema, not keywords, so only the values are checked.
    // A property called "format" is fine, but a "format" keyword inside its schema is not.
    if (k == "properties" || k == "definitions") {
      for (const auto& sub : v)
        if (!in_subset(sub)) return false;
    } else if (k == "items") {
      if (!v.is_object() || !in_subset(v)) return false;  // positional items are outside the subset
    } else if (k == "allOf" || k == "anyOf" || k == "oneOf") {
      for (const auto& sub : v)
        if (!in_subset(sub)) return false;
    } else if (k == "not" || k == "if" || k == "then" || k == "else" ||
               (k == "additionalProperties" && v.is_object())) {
      if (!in_subset(v)) return false;
    } else if (k == "$ref") {
      // Only references into the same document qualify, such as "#/definitions/x". One that starts
      // with a URL puts the group outside the subset.
      if (!v.is_string() || !v.get_ref<const std::string&>().starts_with("#")) return false;
    }
  }
  return true;
}

// Groups whose result differs from the suite by a deliberate rule of the validator.
const std::set<std::string> kExpectedDifferences = {
    // A $ref whose target is another $ref is not followed again.
    "ref.json/nested refs",
};

}  // namespace

TEST(OracleSchemaSuite, Draft4GroupsWithinTheSubset) {
  fs::path dir = fs::path(ENGINE_SOURCE_DIR) / "tests/oracle/node_modules/json-schema-test-suite/tests/draft4";
  REQUIRE_ORACLE(dir);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // Directory order is unspecified, so sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());
  int groups = 0, cases = 0, failed = 0;
  std::string first_failures;
  for (const auto& f : files) {
    auto doc = engine::read_json_file(f.string());
    ASSERT_TRUE(doc) << doc.error();
    for (const auto& group : *doc) {
      // One keyword outside the subset drops the whole group with its cases.
      if (!in_subset(group["schema"])) continue;
      const std::string name = f.filename().string() + "/" + group["description"].get<std::string>();
      ++groups;
      bool group_ok = true;
      std::string detail;
      for (const auto& t : group["tests"]) {
        ++cases;
        std::vector<std::string> errors;
        engine::validate_schema(group["schema"], group["schema"], t["data"], "", errors);
        // The validator returns messages and no verdict, so an empty list stands for valid.
        if (errors.empty() != t["valid"].get<bool>()) {
          group_ok = false;
          detail += "    " + t["description"].get<std::string>() + "\n";
        }
      }
      // Skips the two expected outcomes: an unlisted group that passes and a listed one that
      // fails. A listed group that starts to pass therefore counts as unexpected too, which keeps
      // the list current.
      if (group_ok == !kExpectedDifferences.count(name)) continue;
      ++failed;
      if (failed <= 10) first_failures += name + (group_ok ? " (passes but is listed as a difference)\n" : "\n") + detail;
    }
  }
  std::printf("json-schema-test-suite draft4: %d groups, %d cases in the subset, %d unexpected\n", groups, cases, failed);
  EXPECT_EQ(failed, 0) << first_failures;
  // Guards against a run that succeeds because the filter let almost nothing through.
  EXPECT_GT(groups, 20);
}
