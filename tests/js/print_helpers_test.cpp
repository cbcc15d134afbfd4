/*
 * Compares the number and string writers of the code generator with fixed tables. Each case
 * appends to an empty string and must match byte for byte, and finite numbers must also read back
 * through strtod to the same double, so a table entry that lost precision would fail too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "js/src/codegen/number.h"
#include "js/src/codegen/quote.h"

namespace {

// The shorter spelling wins: 1000 becomes 1e3, three characters against four, while 100 stays
// because 1e2 saves nothing. 1.5e-7 becomes 15e-8, since moving the point into the exponent drops
// a character.
TEST(PrintNumber, ShortestRoundTrip) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},         {1, "1"},          {100, "100"},        {1000, "1e3"},      {0.5, ".5"},
      {1e-7, "1e-7"},   {1.5e-7, "15e-8"}, {123.456, "123.456"}, {0.001, ".001"},   {1e21, "1e21"},
      {1e100, "1e100"}, {255, "255"},      {12345678, "12345678"}, {1.2e6, "12e5"}, {0.1 + 0.2, ".30000000000000004"},
      {std::numeric_limits<double>::infinity(), "1e999"}, {5e-324, "5e-324"},
      {1.7976931348623157e308, "17976931348623157e292"}, {9007199254740993.0, "9007199254740992"},
      // Integers below 2^53 take a shorter road; the choice of form must not change.
      {9007199254740991.0, "9007199254740991"}, {123000, "123e3"}, {1e15, "1e15"}, {-1000, "-1e3"}, {10, "10"},
  };
  for (const auto& c : cases) {
    std::string out;
    js::codegen::append_number(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
    if (!std::isinf(c.value)) {
      EXPECT_EQ(std::strtod((out[0] == '.' ? "0" + out : out).c_str(), nullptr), c.value);
    }
  }
}

// A NUL is written \0 unless a digit follows: NUL then 1 gives \x001, as \01 would read as an
// octal escape.
TEST(PrintString, DoubleQuotesAndEscapes) {
  struct Case {
    std::string value;
    const char* text;
  } cases[] = {
      {"plain", "\"plain\""},
      {"it's \"q\" \\", "\"it's \\\"q\\\" \\\\\""},
      {"a\nb\rc\td\be\vf\fg", "\"a\\nb\\rc\\td\\be\\vf\\fg\""},
      {std::string("\0x", 2), "\"\\0x\""},
      {std::string("\0" "1", 2), "\"\\x001\""},
      {"\x01\x1f\x7f", "\"\\x01\\x1F\\x7F\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"é€😀 ${`}", "\"é€😀 ${`}\""},
      {"\xED\xA0\x80-\xED\xBF\xBF", "\"\\uD800-\\uDFFF\""},
      {"</script><!--", "\"</script><!--\""},
  };
  for (const auto& c : cases) {
    std::string out;
    js::codegen::append_quoted(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

}  // namespace
