/*
 * Checks how settings are found in a JSON document, how that document is loaded from a folder, and
 * how compression values are read. Getters look for a key at any depth and judge the first hit
 * alone, so a value of the wrong kind gives the default or nothing, not a later match. Loading
 * yields a root folder with its document, which the getters then take, or an error text. The
 * compression readers report bad values through a warning list that the caller owns and passes
 * from call to call.
 */
#include <gtest/gtest.h>

#include "src/core/config.h"
#include "tests/support/engine.h"

using namespace engine;
using testsupport::spit;
using testsupport::TempDir;

namespace {

// Skips the disk, so the getters are tested apart from loading.
AppConfig doc(const char* json) { return AppConfig{"/", JsonValue::parse(json)}; }

}  // namespace

// An object's own members are tried before its children are entered, and one child is searched to
// the bottom before the next. That is why "deep" under "a" beats the less nested "near" under "b",
// while a "k" at the root beats one inside four nested objects.
TEST(FindKeyDeep, LookupRules) {
  struct Case {
    const char* json;
    const char* key;
    const char* want;  // compact JSON of the hit, or nullptr for none
  } cases[] = {
      {R"({"jsEntry":"a","build":{"jsEntry":"b"}})", "jsEntry", R"("a")"},        // own member first
      {R"({"build":{"jsEntry":"b"}})", "jsEntry", R"("b")"},                      // nested
      {R"({"a":{"x":{"outDir":"deep"}},"b":{"outDir":"near"}})", "outDir", R"("deep")"},  // depth-first
      {R"({"a":[{"outDir":"in-array"}],"b":{"outDir":"b"}})", "outDir", R"("b")"},  // arrays not entered
      {R"({"a":{"port":null}})", "port", "null"},                                // null is a hit
      {R"([{"port":1}])", "port", nullptr},                                      // root array
      {R"("port")", "port", nullptr},                                            // scalar
      {R"({"Port":1})", "port", nullptr},                                        // exact name
      {R"({"a":{"b":{"c":{"d":{"k":1}}}},"k":2})", "k", "2"},                    // root member wins
  };
  for (const auto& c : cases) {
    const JsonValue value = JsonValue::parse(c.json);
    const JsonValue* hit = find_key_deep(value, c.key);
    // Absence is a null pointer, which keeps it apart from a key that is present with the JSON
    // value null.
    if (!c.want) {
      EXPECT_EQ(hit, nullptr) << c.json;
    } else {
      ASSERT_NE(hit, nullptr) << c.json;
      EXPECT_EQ(base::json_compact(*hit), c.want) << c.json;
    }
  }
}

TEST(ConfigGetters, FirstHitOnlyAndDefaults) {
  EXPECT_EQ(config_port(doc(R"({"port":8080})")), 8080);
  // A port counts when it is written as a plain whole number from 0 to 65535. "8080.0", "8e3" and
  // "-0" have whole values too, but their notation sends them to the default, 4173.
  for (const char* bad : {R"({"port":"8080"})", R"({"port":8080.5})", R"({"port":8080.0})", R"({"port":-1})",
                          R"({"port":70000})", R"({"port":8e3})", R"({"port":-0})", R"([1])", R"({})"})
    EXPECT_EQ(config_port(doc(bad)), 4173) << bad;
  EXPECT_EQ(config_port(doc(R"({"port":65535})")), 65535);
  EXPECT_EQ(config_port(doc(R"({"port":0})")), 0);

  // An empty string is treated like a missing key, since it could not name a file or folder.
  EXPECT_EQ(config_entry(doc(R"({"entry":""})")), "index.html");
  EXPECT_EQ(config_entry(doc(R"({"build":{"entry":"app.html"}})")), "app.html");
  EXPECT_EQ(config_out_dir(doc(R"({"outDir":""})")), "dist");
  EXPECT_EQ(config_out_dir(doc(R"({"outDir":3})")), "dist");
  EXPECT_EQ(config_out_dir(doc(R"({"build":{"outDir":"site"}})")), "site");

  // Elements that are not strings are dropped and the rest keep their order. A lone string is not
  // turned into a list of one.
  EXPECT_EQ(config_get_string_list(doc(R"({"scripts":["a.js",1,null,"b.js"]})"), "scripts"),
            (std::vector<std::string>{"a.js", "b.js"}));
  EXPECT_TRUE(config_get_string_list(doc(R"({"scripts":"a.js"})"), "scripts").empty());
  EXPECT_TRUE(config_get_string_list(doc(R"({})"), "scripts").empty());

  // A first hit of the wrong kind ends the search: the later boolean is not seen.
  EXPECT_EQ(config_get_bool(doc(R"({"dev":{"hotReload":"false"},"x":{"hotReload":false}})"), "hotReload"),
            std::nullopt);
  EXPECT_EQ(config_get_bool(doc(R"({"x":{"hotReload":false}})"), "hotReload"), false);
  EXPECT_EQ(config_get_string(doc(R"({"name":""})"), "name"), std::nullopt);
  EXPECT_EQ(config_get_string(doc(R"({"name":1})"), "name"), std::nullopt);
}

TEST(JsonStringArrayNext, SkipsOtherKindsAndStaysAtTheEnd) {
  JsonValue a = JsonValue::parse(R"([1,"a",{"b":"c"},["d"],null,"e",true])");
  // The iterator is passed by reference and left behind the string just returned. The first call
  // skips 1 and gives "a"; the second skips the object, the inner array and null and gives "e".
  // The third runs over true to the end, and the fourth proves that it does not step past it.
  auto it = a.cbegin();
  EXPECT_EQ(json_string_array_next(it, a.cend()), "a");
  EXPECT_EQ(json_string_array_next(it, a.cend()), "e");
  EXPECT_EQ(json_string_array_next(it, a.cend()), std::nullopt);
  EXPECT_EQ(json_string_array_next(it, a.cend()), std::nullopt);
}

TEST(LoadAppConfig, Failures) {
  const std::string not_found =
      "orvane.json not found in the current directory. Run this inside an app created with 'orvane new'.";
  // Pinning the length makes an edit of the wording here and in the loader fail until it is
  // confirmed a third time.
  ASSERT_EQ(not_found.size(), 97u);
  TempDir t;
  EXPECT_EQ(load_app_config(t.path.string()).error(), not_found);
  // A folder that bears the file's name counts as no file.
  std::filesystem::create_directory(t.path / "orvane.json");
  EXPECT_EQ(load_app_config(t.path.string()).error(), not_found);

  TempDir bad;
  spit(bad.path / "orvane.json", "{\"a\": 1,}");
  auto r = load_app_config(bad.path.string());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("orvane.json is not valid JSON: ")) << r.error();
  EXPECT_NE(r.error().find("line 1"), std::string::npos) << r.error();

  // The byte 0xFF cannot occur in UTF-8. Such content gets the not-found text, not the JSON one.
  spit(bad.path / "orvane.json", "\xff");
  EXPECT_EQ(load_app_config(bad.path.string()).error(), not_found);

  // The folder is checked before the file, so the message names the folder and the system's
  // reason.
  auto missing = load_app_config("/no/such/folder");
  EXPECT_TRUE(missing.error().starts_with("cannot access directory '/no/such/folder': ")) << missing.error();
  // An empty --dir= names no folder; it is not the current one.
  auto empty = load_app_config("");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with("cannot access directory '': ")) << empty.error();
}

TEST(LoadAppConfig, ArrayDocumentLoadsWithDefaults) {
  TempDir t;
  spit(t.path / "orvane.json", "[1, 2]");
  // The trailing "." must be gone from the stored root, or the comparison with t.path would fail.
  // An array is valid JSON but has no members to find, hence the defaults.
  auto r = load_app_config((t.path / ".").string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->root, t.path);
  EXPECT_EQ(config_out_dir(*r), "dist");
  EXPECT_EQ(config_port(*r), 4173);
}

TEST(CompressionReaders, ModeNamesAndBooleans) {
  // Case is ignored and several words lead to one mode, but the whole word must fit: no trimming,
  // no prefixes.
  EXPECT_EQ(parse_compression_mode("MAX"), CompressionMode::Max);
  EXPECT_EQ(parse_compression_mode("LOW"), CompressionMode::Basic);
  EXPECT_EQ(parse_compression_mode("Optimizado"), CompressionMode::Max);
  EXPECT_EQ(parse_compression_mode("mediano"), CompressionMode::Balanced);
  EXPECT_EQ(parse_compression_mode(" max"), std::nullopt);
  EXPECT_EQ(parse_compression_mode("maxi"), std::nullopt);

  ConfigWarnings w;
  // A null pointer means the key is absent, which is fine and silent. A JSON null is a value of
  // the wrong kind and is reported under its full path.
  EXPECT_EQ(read_bool_or_warn(nullptr, "a", w), std::nullopt);
  EXPECT_TRUE(w.empty());
  JsonValue null_v = nullptr;
  EXPECT_EQ(read_bool_or_warn(&null_v, "a.b", w), std::nullopt);
  EXPECT_EQ(w, (ConfigWarnings{"a.b must be true or false"}));

  w.clear();
  const std::string p = "build.compression.precompress";
  JsonValue f = false, one = 1, obj = JsonValue::parse(R"({"enabled":"yes"})"), empty = JsonValue::object();
  // The setting may be a plain boolean or an object with "enabled". False is taken directly; "yes"
  // gives the default and a warning on the inner path; 1 gives the default and a warning on the
  // outer path; an empty object gives the default in silence. That makes two warnings, in call
  // order.
  EXPECT_FALSE(read_nested_bool_or_warn(&f, "enabled", p, true, w));
  EXPECT_TRUE(read_nested_bool_or_warn(&obj, "enabled", p, true, w));
  EXPECT_TRUE(read_nested_bool_or_warn(&one, "enabled", p, true, w));
  EXPECT_TRUE(read_nested_bool_or_warn(&empty, "enabled", p, true, w));
  EXPECT_EQ(w, (ConfigWarnings{p + ".enabled must be true or false", p + " must be true or false"}));
}
