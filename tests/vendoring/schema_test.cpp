/*
 * Checks the schema validator through the exact messages it returns, and its pattern matcher and
 * number formatting through direct calls. Schemas and data are written as JSON text, parsed, and
 * passed to validate_schema, which appends to a list of errors that is empty for valid data. The
 * later tests generate large inputs and compare the validator's own work counters instead of
 * measuring time, so their results don't depend on the machine. They also cover the limits at
 * which endless references and very deep nesting are cut off with a message.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "src/vendor/schema.h"
#include "src/vendor/schema_pattern.h"
#include "tests/support/engine.h"

using engine::JsonValue;

namespace {

// The schema is passed twice, as the root in which $ref is looked up and as the schema to apply.
// The empty path makes messages about the top value begin with "/".
std::vector<std::string> check(const char* schema, const char* data) {
  JsonValue s = JsonValue::parse(schema), d = JsonValue::parse(data);
  std::vector<std::string> errors;
  engine::validate_schema(s, s, d, "", errors);
  return errors;
}

struct Case {
  const char* schema;
  const char* data;
  std::vector<std::string> errors;
};

}  // namespace

// Each row gives the complete list of messages in order, so an extra message fails as much as a
// missing one.
TEST(Schema, MessagesForEachKeyword) {
  // Several rows fix lenient behaviour: an unknown type name, a minLength of 2.0, a list under
  // "items" and an unsupported pattern all report nothing. Equality depends on the number's kind,
  // so 1 and 1.0 differ for const and uniqueItems, while 0.0 and -0.0 are duplicates. A $ref that
  // resolves replaces its sibling keywords, and one that doesn't resolve leaves them in force.
  // Length counts characters, so the two bytes of one accented letter count as 1.
  const Case cases[] = {
      {"false", "1", {"/: not allowed"}},
      {"true", "1", {}},
      {R"({"type":"integer","minimum":5})", R"("x")", {"/: must be integer"}},
      {R"({"type":["string","null"]})", "3", {"/: must be [string,null]"}},
      {R"({"type":"float"})", "{}", {}},
      {R"({"type":"integer"})", "2.0", {}},
      {R"({"enum":["a",1]})", R"("b")", {R"(/: must be equal to one of the allowed values ("a", 1))"}},
      {R"({"const":1})", "1.0", {"/: must be equal to constant 1"}},
      {R"({"minLength":2})", "\"\xc3\xa9\"", {"/: must NOT have fewer than 2 characters"}},
      {R"({"minLength":2.0})", R"("a")", {}},
      {R"({"minimum":0.5})", "0", {"/: must be >= 0.5"}},
      {R"({"maximum":1e21})", "1e22", {"/: must be <= 1000000000000000000000"}},
      {R"({"maximum":1.0})", "2", {"/: must be <= 1"}},
      {R"({"maximum":1e23})", "1e24", {"/: must be <= 100000000000000000000000"}},
      {R"({"minimum":1.5e-7})", "0", {"/: must be >= 0.00000015"}},
      {R"({"items":{"type":"string"}})", R"(["a",2])", {"/1: must be string"}},
      {R"({"items":[{"type":"string"}]})", "[1]", {}},
      {R"({"properties":{"a":{"properties":{"b":{"type":"number"}}}}})", R"({"a":{"b":"x"}})", {"/a/b: must be number"}},
      {R"({"uniqueItems":true})", "[1,2,1,2]", {"/: must NOT have duplicate items (item 2 is a duplicate)"}},
      {R"({"uniqueItems":true})", "[1,1.0]", {}},
      {R"({"uniqueItems":true})", "[1,0.0,-0.0]", {"/: must NOT have duplicate items (item 2 is a duplicate)"}},
      {R"({"uniqueItems":true})", R"([{"a":1,"b":[2]},{"b":[2],"a":1}])",
       {"/: must NOT have duplicate items (item 1 is a duplicate)"}},
      {R"({"uniqueItems":true})", R"([{"a":1,"b":2},{"a":2,"b":1},[1,2],[2,1],"1",true,null])", {}},
      {R"({"required":["a","b",3]})", "{}", {"/: must have required property 'a'", "/: must have required property 'b'"}},
      {R"({"properties":{"a":{}},"additionalProperties":false})", R"({"a":1,"c":2,"d":3})",
       {"/: must NOT have additional properties ('c')", "/: must NOT have additional properties ('d')"}},
      {R"({"additionalProperties":{"type":"string"}})", R"({"x/y":1})", {"/x/y: must be string"}},
      {R"({"oneOf":[{},{}]})", "1", {"/: must match exactly one schema in oneOf"}},
      {R"({"anyOf":[]})", "1", {"/: must match a schema in anyOf"}},
      {R"({"anyOf":[{"type":"string"},{"type":"number"}]})", "1", {}},
      {R"({"allOf":[{"type":"number"},{"minimum":3}]})", "1", {"/: must be >= 3"}},
      {R"({"not":{"type":"number"}})", "1", {"/: must NOT be valid"}},
      {R"({"if":{"type":"number"},"then":{"minimum":3},"else":{"type":"boolean"}})", "1", {"/: must be >= 3"}},
      {R"({"if":{"type":"number"},"then":{"minimum":3},"else":{"type":"boolean"}})", R"("s")", {"/: must be boolean"}},
      {R"({"then":{"minimum":3}})", "1", {}},
      {R"({"$ref":"#/definitions/x","minimum":3})", "1", {"/: must be >= 3"}},
      {R"({"$ref":"#/definitions/x","minimum":3,"definitions":{"x":{"type":"string"}}})", "1", {"/: must be string"}},
      {R"({"definitions":{"x":{"type":"string"}},"items":{"$ref":"#/definitions/x"}})", "[1]", {"/0: must be string"}},
      {R"({"pattern":"^\\d{3}$"})", R"("x")", {}},
      {R"({"pattern":"^[a-z]+$"})", R"("abC")", {R"(/: must match pattern "^[a-z]+$")"}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.schema, c.data), c.errors) << c.schema << " against " << c.data;
}

TEST(Schema, SelfReferenceStopsWithOneMessage) {
  EXPECT_EQ(check(R"({"allOf":[{"$ref":"#"}]})", "1"), std::vector<std::string>{"/: $ref recursion too deep"});
  // The cut has to come through the "not" as an error. Taken as an ordinary mismatch, it would be
  // inverted and the value would pass.
  EXPECT_EQ(check(R"({"not":{"$ref":"#"}})", "1"), std::vector<std::string>{"/: $ref recursion too deep"});
  // Recursion that descends into the data is bounded by the data and is not cut short.
  std::string deep = "1";
  // 400 levels are more than the number of references allowed without moving into the data, so
  // this passes only if descending starts that count afresh.
  for (int i = 0; i < 400; ++i) deep = "[" + deep + "]";
  EXPECT_EQ(check(R"({"anyOf":[{"type":"number"},{"items":{"$ref":"#"}}]})", deep.c_str()), std::vector<std::string>{});
  // Messages found before the cut stay (one per round of the loop), the cut comes last.
  auto errors = check(R"({"required":["a"],"allOf":[{"$ref":"#"}]})", "{}");
  // 257 rounds each report the missing property, and the cut adds one more message, which makes
  // 258.
  ASSERT_EQ(errors.size(), 258u);
  EXPECT_EQ(errors.front(), "/: must have required property 'a'");
  EXPECT_EQ(errors.back(), "/: $ref recursion too deep");
}

// The matcher has three results, and Unsupported is kept apart from a mismatch because the
// validator reports no error for a pattern it can't handle.
TEST(SchemaPattern, Table) {
  using engine::PatternResult;
  struct P {
    const char* pattern;
    const char* text;
    PatternResult want;
  };
  const auto M = PatternResult::Matches, N = PatternResult::DoesNotMatch, U = PatternResult::Unsupported;
  // Some rows fix rules that differ from common regex engines. A second star is a literal, so
  // "x**" needs a real "*" in the text and "^x**$" rejects "xx". A "$" anchors only at the end of
  // the pattern, "\n" written with a backslash means the letter n, and \s doesn't cover a carriage
  // return. An unclosed "[" and a reversed range match nothing, and a dot consumes a whole UTF-8
  // character.
  const P cases[] = {
      {"^[a-z]+$", "abc", M}, {"^[a-z]+$", "abC", N}, {"^[a-z]+$", "", N},
      {"abc", "xxabcxx", M},  {"^\\d{3}$", "123", U}, {"(a|b)", "a", U},
      {"a\\", "a", U},        {"a\\.b", "a.b", M},    {"a\\.b", "axb", N},
      {"a.b", "axb", M},      {"^\\s*$", " \t\n", M}, {"^\\s*$", " \r", N},
      {"[^0-9]", "12a", M},   {"[^0-9]", "", N},      {"[a-]", "-", M},
      {"[\\]]", "]", M},      {"^a?b", "b", M},       {"^a?b", "ab", M},
      {"^a*a$", "a", M},      {"^a*a$", "aaa", M},    {"$", "anything", M},
      {"", "x", M},           {"^", "x", M},          {"a$b", "a$b", M},
      {"x**", "x*", M},       {"x**", "xx*", M},      {"^x**$", "xx", N},
      {"\xc3\xa9", "caf\xc3\xa9", M}, {"^.$", "\xc3\xa9", M}, {"^[z-a]$", "m", N},
      {"[", "x", N},          {"\\n", "n", M},        {"^\\w+$", "a_1", M},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::pattern_matches(c.pattern, c.text), c.want) << c.pattern << " / " << c.text;
}

TEST(SchemaPattern, MatchHereIsAPrefixMatch) {
  // The flag in the calls below says whether the match must reach the end of the text. For "aab!"
  // the pattern consumes "aab" and leaves "!", so it matches without the flag and fails with it.
  const auto tokens = engine::compile_pattern("a+b?")->tokens;
  EXPECT_TRUE(engine::match_here(tokens, engine::decode_utf8("aab!"), false));
  EXPECT_FALSE(engine::match_here(tokens, engine::decode_utf8("aab!"), true));
  EXPECT_TRUE(engine::match_here(tokens, engine::decode_utf8("aab"), true));
  EXPECT_FALSE(engine::match_here(tokens, engine::decode_utf8("xaab"), false));  // never searches on
}

TEST(SchemaPattern, NoExponentialBacktracking) {
  // A backtracking search would need about 3000^9 steps for the first of these.
  EXPECT_EQ(engine::pattern_matches("a*a*a*a*a*a*a*a*a*b", std::string(3000, 'a')), engine::PatternResult::DoesNotMatch);
  EXPECT_EQ(engine::pattern_matches("^a+a+a+a+a+a+$", std::string(2000, 'a')), engine::PatternResult::Matches);
  // The group makes this pattern unsupported, so the classic nested repetition is turned down and
  // not searched.
  EXPECT_EQ(engine::pattern_matches("^(a+)+$", std::string(50, 'a') + "b"), engine::PatternResult::Unsupported);
}

TEST(Schema, NumbersPrintShortestPlainDecimal) {
  // The digits are the shortest that read back as the same double, padded with zeros in place of
  // an exponent. The last row can't be held exactly: 9007199254740993 is 2^53 + 1 and is rounded
  // to the even neighbour when the literal is read. The largest double shows 17 digits and 292
  // zeros, 309 places in all.
  const std::pair<double, std::string> cases[] = {
      {1.0, "1"},
      {0.0, "0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {1e-7, "0.0000001"},
      {1.5e-7, "0.00000015"},
      {1e21, "1000000000000000000000"},
      {1e23, "1" + std::string(23, '0')},
      {1e300, "1" + std::string(300, '0')},
      {-1.7976931348623157e308, "-17976931348623157" + std::string(292, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(engine::format_schema_number(value), want) << value;
}

namespace {

// Definitions d0 ... d{links-1}, each `keyword` over two references to the next one, and d{links}
// = `last`; the root refers to d0, or wraps that reference in a "not".
std::string chain(const char* keyword, int links, const char* last, bool under_not = false) {
  std::string defs;
  for (int i = 0; i < links; ++i)
    defs += fmt::format(R"("d{0}":{{"{1}":[{{"$ref":"#/definitions/d{2}"}},{{"$ref":"#/definitions/d{2}"}}]}},)", i,
                        keyword, i + 1);
  defs += fmt::format(R"("d{}":{})", links, last);
  const char* start = under_not ? R"("not":{"$ref":"#/definitions/d0"})" : R"("$ref":"#/definitions/d0")";
  return fmt::format(R"({{{},"definitions":{{{}}}}})", start, defs);
}

// Returns the validator's count of evaluations and leaves the messages in the caller's list, which
// is not cleared first.
size_t evaluations(const std::string& schema, const char* data, std::vector<std::string>& errors) {
  JsonValue s = JsonValue::parse(schema), d = JsonValue::parse(data);
  return engine::validate_schema(s, s, d, "", errors).evaluations;
}

}  // namespace

// Each definition is reached twice from the one before: a plain evaluation takes 2^links steps.
TEST(Schema, SharedDefinitionsCostLinearTime) {
  struct Chain {
    const char* keyword;
    const char* last;
    bool under_not;
    std::vector<std::string> errors;
  };
  // The rows cover both outcomes where the branches are only probed for a verdict, under anyOf,
  // oneOf and "not". The last row has a plain allOf that succeeds, so it has no messages to
  // repeat.
  const Chain chains[] = {
      {"anyOf", R"({"type":"string"})", false, {"/: must match a schema in anyOf"}},
      {"anyOf", R"({"type":"number"})", false, {}},
      {"oneOf", R"({"type":"number"})", false, {"/: must match exactly one schema in oneOf"}},
      {"allOf", R"({"type":"number"})", true, {"/: must NOT be valid"}},
      {"allOf", R"({"type":"string"})", true, {}},
      {"allOf", R"({"type":"number"})", false, {}},
  };
  for (const auto& c : chains) {
    // 254 links and the root's reference stay just within the bound of the $ref chain.
    std::vector<std::string> errors;
    const size_t steps = evaluations(chain(c.keyword, 254, c.last, c.under_not), "1", errors);
    EXPECT_EQ(errors, c.errors) << c.keyword << " " << c.last;
    // Allows about four evaluations per link, 1016 in all, where following each path separately
    // would take on the order of 2^254.
    EXPECT_LT(steps, 254u * 4) << c.keyword;
    std::vector<std::string> small_errors, large_errors;
    const size_t small = evaluations(chain(c.keyword, 50, c.last, c.under_not), "1", small_errors);
    const size_t large = evaluations(chain(c.keyword, 200, c.last, c.under_not), "1", large_errors);
    // The long chain has four times the links, so linear work grows about fourfold. The factor 8
    // leaves slack, yet quadratic work would grow sixteenfold and fail.
    EXPECT_LT(large, 8 * small) << c.keyword << ": " << small << " and " << large << " evaluations";
  }
  // A longer chain passes the bound of the $ref chain: the run stops there, as without sharing.
  std::vector<std::string> errors;
  evaluations(chain("anyOf", 1000, R"({"type":"string"})"), "1", errors);
  EXPECT_EQ(errors, std::vector<std::string>{"/: $ref recursion too deep"});
  // A shared definition evaluated into the caller's list repeats its messages each time.
  errors.clear();
  evaluations(chain("allOf", 3, R"({"minimum":5})"), "1", errors);
  // Three links double the paths three times, 2 * 2 * 2 = 8, and each path reports the failed
  // minimum. Reusing an earlier result must not drop these repeats when the messages themselves
  // are wanted.
  EXPECT_EQ(errors, std::vector<std::string>(8, "/: must be >= 5"));
}

// Elements are compared only with earlier ones of the same hash, not with every earlier one.
TEST(Schema, UniqueItemsCostLinearTime) {
  for (int n : {2000, 8000}) {
    std::string data = "[";
    // Each round adds a number, a string, an object and an array, all distinct from those of other
    // rounds. The items take indexes 0 to 4n - 1, so the closing 7 is item 4n and repeats the
    // number from round 7.
    for (int i = 0; i < n; ++i) data += fmt::format(R"({},"s{}",{{"k":{}}},[{}],)", i, i, i, i);
    data += "7]";
    JsonValue s = JsonValue::parse(R"({"uniqueItems":true})"), d = JsonValue::parse(data);
    std::vector<std::string> errors;
    const auto work = engine::validate_schema(s, s, d, "", errors);
    EXPECT_EQ(errors, std::vector<std::string>{fmt::format("/: must NOT have duplicate items (item {} is a duplicate)", 4 * n)});
    // One comparison is needed to confirm the real duplicate. The rest is room for chance hash
    // collisions: 20 for n = 2000 and 80 for n = 8000.
    EXPECT_LE(work.comparisons, 1u + static_cast<size_t>(n) / 100) << n;
  }
}

// "properties" and "required" with n names against an object of n members.
TEST(Schema, MemberLookupsCostLinearTime) {
  // Builds and validates an input of size n and returns how many members the validator visited in
  // its lookups.
  auto work = [](int n) {
    std::string names, props, members;
    for (int i = 0; i < n; ++i) {
      names += fmt::format(R"({}"p{}")", i ? "," : "", i);
      props += fmt::format(R"({}"p{}":{{"type":"number"}})", i ? "," : "", i);
      // The members are written in the reverse of the order the schema names them, so the two
      // texts don't line up.
      members += fmt::format(R"({}"p{}":{})", i ? "," : "", n - 1 - i, i);
    }
    // The extra required name "q" is absent from the data, so the count includes a lookup that
    // finds nothing.
    JsonValue s = JsonValue::parse(fmt::format(R"({{"required":[{},"q"],"properties":{{{}}}}})", names, props));
    JsonValue d = JsonValue::parse("{" + members + "}");
    std::vector<std::string> errors;
    const auto w = engine::validate_schema(s, s, d, "", errors);
    EXPECT_EQ(errors, std::vector<std::string>{"/: must have required property 'q'"});
    return w.scanned_members;
  };
  const size_t small = work(1000), large = work(4000);
  // Four times the size should cost about four times the visits. A scan of all members for each
  // name would cost sixteen times as many and break this bound.
  EXPECT_LT(large, 8 * small) << small << " and " << large << " members visited";
}

// 40 definitions in a ring of not/not/allOf links, closed by a "properties" that descends, against
// data nested 126 levels: about 15,000 nested evaluations, which once overflowed the stack.
TEST(Schema, DeepEvaluationEndsWithItsVerdict) {
  const std::string dir = std::string(FIXTURES_DIR) + "/schema/";
  // Runs in a separate process, so a stack overflow would show up as a bad exit code and not take
  // the test program down.
  auto r = testsupport::run_engine({"validate-schema", dir + "deep-chain.schema.json", dir + "deep-chain.data.json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // With five "not" in each of 200 links, the nesting passes the bound of 100,000 evaluations.
  std::string defs;
  for (int i = 0; i < 200; ++i)
    defs += fmt::format(R"("l{}":{{"not":{{"not":{{"not":{{"not":{{"allOf":[{{"$ref":"#/definitions/l{}"}}]}}}}}}}}}},)",
                        i, i + 1);
  // Closes the ring through a property, so each round moves one level into the data. The
  // references between two such moves stay below the limit on a $ref chain, which leaves the
  // nesting limit as the one to be reached.
  defs += R"("l200":{"properties":{"a":{"$ref":"#/definitions/l0"}}})";
  std::string data = "1";
  // A link nests at least five schemas, so 200 links over 126 levels make at least 200 * 5 * 126 =
  // 126,000 nested evaluations.
  for (int i = 0; i < 126; ++i) data = R"({"a":)" + data + "}";
  std::vector<std::string> errors;
  evaluations(fmt::format(R"({{"$ref":"#/definitions/l0","definitions":{{{}}}}})", defs), data.c_str(), errors);
  // The cut must be the only message, although it happens beneath many "not" keywords.
  ASSERT_EQ(errors.size(), 1u);
  // The path shows that the run was stopped well inside the data. The exact depth is left open, so
  // only the two ends of the message are checked.
  EXPECT_TRUE(errors[0].starts_with("/a/a/a/")) << errors[0];
  EXPECT_TRUE(errors[0].ends_with("/a: schema evaluation too deep")) << errors[0];
}
