/*
 * Checks the plugin helpers for reading options, escaping text, formatting numbers and dates,
 * trimming, and loading files. Most groups are tables or direct comparisons of input and output,
 * chosen around edge cases such as wrong JSON kinds, overflowing dates and invalid UTF-8. The file
 * tests share a fixture that gives each test an empty temporary folder and removes it afterwards.
 */
#include "plugins/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace plugins {
namespace {

namespace fs = std::filesystem;

JsonValue json(std::string_view text) { return base::parse_json(text).value(); }

// The string and list accessors give no value for a wrong kind, while option_bool is true for
// everything here except a literal false, so null, a string, a missing key and a non-object all
// count as on.
TEST(UtilOptions, AccessorsTurnWrongKindsIntoDefaults) {
  JsonValue o = json(R"({"s": "x", "b": false, "n": null, "list": ["a", 1, "b"], "nums": [1, 2], "str": "a"})");
  EXPECT_EQ(option_str(o, "s"), "x");
  EXPECT_FALSE(option_str(o, "b"));
  EXPECT_FALSE(option_str(JsonValue("s"), "s"));

  EXPECT_FALSE(option_bool(o, "b"));
  EXPECT_TRUE(option_bool(o, "n"));
  EXPECT_TRUE(option_bool(o, "s"));
  EXPECT_TRUE(option_bool(o, "missing"));
  EXPECT_TRUE(option_bool(JsonValue(), "b"));

  EXPECT_EQ(option_string_list(o, "list"), (std::vector<std::string>{"a", "b"}));
  // A list without strings gives an empty list, which callers can tell apart from the missing
  // value returned for something that is no list.
  EXPECT_EQ(option_string_list(o, "nums"), std::vector<std::string>{});
  EXPECT_FALSE(option_string_list(o, "str"));
  EXPECT_FALSE(option_string_list(o, "missing"));
}

TEST(UtilOptions, PluginOptionsFindsOnlyObjectsByExactId) {
  EXPECT_TRUE(plugin_options(json("{}"), "orvane-seo").is_null());
  EXPECT_TRUE(plugin_options(json(R"({"pluginOptions": []})"), "orvane-seo").is_null());
  EXPECT_TRUE(plugin_options(json(R"({"pluginOptions": {"orvane-blog": {}}})"), "orvane-seo").is_null());
  JsonValue config = json(R"({"pluginOptions": {"orvane-seo": {"data": "d.json"}}})");
  EXPECT_EQ(plugin_options(config, "orvane-seo")["data"], "d.json");
  // Comparing addresses proves that the result refers into the caller's config rather than to a
  // copy, so the config has to outlive it.
  EXPECT_EQ(&plugin_options(config, "orvane-seo"), &config["pluginOptions"]["orvane-seo"]);
}

// The two functions differ in the single quote, &apos; for XML and &#x27; for HTML. Text outside
// ASCII passes through unchanged.
TEST(UtilEscape, XmlAndHtml) {
  EXPECT_EQ(escape_xml("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
  EXPECT_EQ(escape_html("a<b & 'c'"), "a&lt;b &amp; &#x27;c&#x27;");
  EXPECT_EQ(escape_xml("\"x\">"), "&quot;x&quot;&gt;");
  EXPECT_EQ(escape_html("\"x\">ñ"), "&quot;x&quot;&gt;ñ");
  // Characters an XML document may not hold are dropped; tab, LF and CR stay.
  EXPECT_EQ(escape_xml(std::string("a\bb\x01\t\n\r\0c", 10)), "ab\t\n\rc");
  // These byte sequences are U+FFFE and U+FFFF, which are valid UTF-8 but not allowed in XML; all
  // three bytes of each must go.
  EXPECT_EQ(escape_xml("x\xEF\xBF\xBEy\xEF\xBF\xBFz"), "xyz");
}

// Output never uses an exponent and negative zero loses its sign. Below 1e21 a whole number prints
// its exact value, so 123456789012345680000.0 ends in 683968; from there on the shortest digits
// are padded, so -1.2345e22 is -12345 followed by 18 zeros.
TEST(UtilFormatNumber, ShortestPositionalDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {0.0000001, "0.0000001"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {123456789012345680000.0, "123456789012345683968"},
      {-1.2345e22, "-12345000000000000000000"},
      {0.000123, "0.000123"},
      {-42, "-42"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.text;
  EXPECT_EQ(format_number(1e300).size(), 301u);
  // Past 1e21 the shortest digits are padded with zeros, not the double's exact expansion.
  EXPECT_EQ(format_number(1.5e300), "15" + std::string(299, '0'));
  // The smallest positive double needs 323 zeros after the point before its single digit, so a
  // small fixed buffer would not do.
  EXPECT_EQ(format_number(5e-324), "0." + std::string(323, '0') + "5");
}

// The input must split into exactly three numbers; empty pieces between dashes are ignored. Month
// and day are not range-checked: the month name is clamped, but the weekday is counted from the
// rolled-over date. 2024-13-40 prints December, yet its Sunday is that of 9 February 2025, 40 days
// into month 13. Numbers too large for the day arithmetic give Invalid Date.
TEST(UtilDates, Rfc822) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"1970-01-01", "Thu, 01 Jan 1970 00:00:00 GMT"},
      {"2024-06-05", "Wed, 05 Jun 2024 00:00:00 GMT"},
      {"2024--06-05", "Wed, 05 Jun 2024 00:00:00 GMT"},
      {"+2024-06-05", "Wed, 05 Jun 2024 00:00:00 GMT"},
      {"2024-06-05T10:00", "Invalid Date"},
      {"2024-06", "Invalid Date"},
      {"2024-06-05-01", "Invalid Date"},
      {"", "Invalid Date"},
      {"2024-13-40", "Sun, 40 Dec 2024 00:00:00 GMT"},
      {"2024-0-1", "Fri, 01 Jan 2024 00:00:00 GMT"},
      {"1969-12-31", "Wed, 31 Dec 1969 00:00:00 GMT"},
      {"0-03-01", "Wed, 01 Mar 0000 00:00:00 GMT"},
      {"2000-02-29", "Tue, 29 Feb 2000 00:00:00 GMT"},
      {"99999999999999999999-01-01", "Invalid Date"},
      {"9223372036854775807-12-31", "Invalid Date"},
      {"1-1-9223372036854775807", "Invalid Date"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc822_date(c.in), c.out) << c.in;
}

TEST(UtilDates, CivilDatesFromDayCounts) {
  EXPECT_EQ(iso_date_from_days(0), "1970-01-01");
  EXPECT_EQ(iso_date_from_days(19879), "2024-06-05");
  EXPECT_EQ(iso_date_from_days(11016), "2000-02-29");
  EXPECT_EQ(iso_date_from_days(-1), "1969-12-31");
  // The current date cannot be fixed in advance, so just its shape is checked.
  std::string today = today_iso_date();
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[4], '-');
  EXPECT_EQ(today[7], '-');
}

// Trimming covers Unicode spaces such as U+00A0, U+3000 and U+2028, not just ASCII. An invalid
// byte counts as text and is kept, while the space after it still goes.
TEST(UtilText, UnicodeTrim) {
  EXPECT_EQ(trim_space("\u00a0 a b\u3000\t"), "a b");
  EXPECT_EQ(trim_space_start("  x "), "x ");
  EXPECT_EQ(trim_space_end("  x \u2028"), "  x");
  EXPECT_EQ(trim_space("\xff "), "\xff");
  EXPECT_EQ(trim_space(""), "");
}

// The folder name comes from the seed and the test name and can repeat between runs, so SetUp
// removes leftovers before creating it.
class UtilFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("util_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // caller goes on. Parent folders must already exist.
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  fs::path dir;
};

TEST_F(UtilFiles, LoadJsonFile) {
  write("a.json", "[1, 2]");
  write("bad.json", "{\"a\": 1} x");
  write("latin1.json", "\"\xe9\"");
  EXPECT_EQ(load_json_file(dir, "a.json").value(), json("[1,2]"));
  auto missing = load_json_file(dir, "nope.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir / "nope.json").string() + ": No such file or directory");
  auto bad = load_json_file(dir, "bad.json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with((dir / "bad.json").string() + ": ")) << bad.error();
  EXPECT_EQ(load_json_file(dir, "latin1.json").error(),
            (dir / "latin1.json").string() + ": stream did not contain valid UTF-8");
  // An absolute relative part replaces the root.
  EXPECT_EQ(load_json_file("/nowhere", (dir / "a.json").string()).value(), json("[1,2]"));
  // The comma operator makes the write finish before the load reads the file.
  JsonValue ordered = (write("o.json", R"({"z": 1, "a": 2})"), load_json_file(dir, "o.json").value());
  EXPECT_EQ(ordered.begin().key(), "z");
}

// Two of the entries qualify. The suffix match is case-sensitive, which leaves out c.MDX; a folder
// named dir.mdx is no file, bad.mdx is not UTF-8 and is dropped without an error, and subfolders
// are not entered.
TEST_F(UtilFiles, ReadFolderTextsTakesMatchingFilesOnly) {
  write("b.mdx", "B");
  write("a.mdx", "A");
  write("c.MDX", "C");
  write("d.txt", "D");
  write("bad.mdx", "\xff");
  fs::create_directories(dir / "dir.mdx");
  fs::create_directories(dir / "sub");
  write("sub/e.mdx", "E");
  auto texts = read_folder_texts(dir, ".mdx");
  ASSERT_EQ(texts.size(), 2u);
  // b.mdx was written first, so this also checks that the result is ordered by name.
  EXPECT_EQ(texts.begin()->first, "a.mdx");
  EXPECT_EQ(texts["b.mdx"], "B");
  EXPECT_TRUE(read_folder_texts(dir / "missing", ".mdx").empty());
}

}  // namespace
}  // namespace plugins
