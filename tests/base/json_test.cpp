/*
 * Pins down what callers can rely on from the JSON and Base64 helpers. The JSON tests parse short
 * texts and check the printed form, the error wording with its position, the depth limit and the
 * equality rules. The Base64 test compares encoded strings with fixed results.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json.h"

using base::JsonValue;

TEST(Json, KeepsMemberOrderAndNumberKinds) {
  auto v = base::parse_json(R"({"b":1,"a":8080.0,"c":[true,null]})");
  ASSERT_TRUE(v);
  // The text must come back byte for byte, so "b" stays ahead of "a" and 8080.0 keeps its ".0".
  EXPECT_EQ(base::json_compact(*v), R"({"b":1,"a":8080.0,"c":[true,null]})");
  EXPECT_TRUE((*v)["a"].is_number_float());
  EXPECT_TRUE((*v)["b"].is_number_integer());
  EXPECT_EQ(base::json_pretty(JsonValue::parse(R"({"x":[1]})")), "{\n  \"x\": [\n    1\n  ]\n}");
}

TEST(Json, ErrorsNameLineAndColumn) {
  auto v = base::parse_json("{\n  \"a\": x}");
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().find("line 2, column"), std::string::npos) << v.error();
  // The library gives no position for a number too large for a double; the position is the number's.
  EXPECT_EQ(base::parse_json("{\n  \"a\": [1,\n   1e99999]}").error(),
            "number overflow parsing '1e99999' at line 3, column 4");
  // The quoted 1e99999 is a string and must not be taken for the culprit; the real number starts
  // at column 13, its minus sign included.
  EXPECT_EQ(base::parse_json("[\"1e99999\", -1e99999]").error(),
            "number overflow parsing '-1e99999' at line 1, column 13");
  EXPECT_FALSE(base::parse_json("{} x"));
  EXPECT_FALSE(base::parse_json("\"\xff\""));
}

TEST(Json, NestingLimit) {
  // The two inputs sit on either side of the limit: 128 levels parse, 129 fail.
  std::string ok(128, '['), deep(129, '[');
  ok += std::string(128, ']');
  deep += std::string(129, ']');
  EXPECT_TRUE(base::parse_json(ok));
  auto r = base::parse_json(deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("nesting deeper than 128"), std::string::npos);
  EXPECT_TRUE(base::parse_json("[\"[[[[[[\"]"));
}

TEST(Json, StructuralEquality) {
  auto eq = [](const char* a, const char* b) { return base::json_equal(JsonValue::parse(a), JsonValue::parse(b)); };
  EXPECT_TRUE(eq(R"({"a":1,"b":2})", R"({"b":2,"a":1})"));
  // Equality respects the number kind, so an integer never equals a float of the same value.
  EXPECT_FALSE(eq("1", "1.0"));
  EXPECT_TRUE(eq("[1,-2]", "[1,-2]"));
  EXPECT_FALSE(eq("[1,2]", "[2,1]"));
  EXPECT_FALSE(eq(R"({"a":1})", R"({"a":1,"b":1})"));
}

TEST(Base64, Padding) {
  EXPECT_EQ(base::base64_encode(std::string_view("")), "");
  EXPECT_EQ(base::base64_encode(std::string_view("f")), "Zg==");
  EXPECT_EQ(base::base64_encode(std::string_view("fo")), "Zm8=");
  EXPECT_EQ(base::base64_encode(std::string_view("foo")), "Zm9v");
  // Four bytes leave one over after a full group of three, hence two "=" signs.
  EXPECT_EQ(base::base64_encode(std::string_view("\xff\xfe\xfd\xfc")), "//79/A==");
}
