/*
 * Checks the frontmatter parser through tables of input and expected result: first how a document
 * is split into frontmatter and body, then which value each YAML form yields, then the exact error
 * texts. Values are compared as compact JSON, so key order and number form are part of the
 * expectation. The later tests cover limits: the nesting depth, and the cost of looking for
 * duplicate keys, which is measured with a counter instead of a clock.
 */
#include "plugins/frontmatter/frontmatter.h"

#include <gtest/gtest.h>

namespace plugins {
namespace {

using base::JsonValue;

// A block wrapped in delimiters, parsed as "p.mdx".
std::expected<FrontmatterDoc, std::string> block(const std::string& yaml) {
  // A line break is added before the closing delimiter, so text that already ends in one gets an
  // extra blank line at its end.
  return parse_frontmatter("---\n" + yaml + "\n---\n", "p.mdx");
}

TEST(Frontmatter, SplitsTheDocument) {
  // A document without frontmatter is not an error: present is false, the frontmatter is an empty
  // object and the body is the whole text. The opening --- must stand on the very first line, with
  // at most a byte order mark before it and blanks after it. Line breaks are normalized either
  // way, so "a\r\rb" comes back as "a\n\nb".
  struct Case {
    std::string doc;
    const char* frontmatter;
    std::string body;
    bool present;
  } cases[] = {
      {"---\ntitle: Hola\n---\ncuerpo", R"({"title":"Hola"})", "cuerpo", true},
      {"---\r\na: 1\r\n---\r\nx", R"({"a":1})", "x", true},
      {"\xEF\xBB\xBF---\na: 1\n---\nx", R"({"a":1})", "x", true},
      {"---   \t\na: 1\n---  \n\nx", R"({"a":1})", "\nx", true},
      {"---\n---\n", "{}", "", true},
      {"---\na: 1\n...", R"({"a":1})", "", true},
      {"---\n# only a comment\n\n---\nb", "{}", "b", true},
      {"\n---\na: 1\n---\n", "{}", "\n---\na: 1\n---\n", false},
      {"--- # x\na: 1\n---\n", "{}", "--- # x\na: 1\n---\n", false},
      {"----\na: 1\n---\n", "{}", "----\na: 1\n---\n", false},
      {"---", "{}", "---", false},
      {"a\r\rb", "{}", "a\n\nb", false},
  };
  for (const auto& c : cases) {
    auto r = parse_frontmatter(c.doc, "p.mdx");
    ASSERT_TRUE(r) << c.doc << ": " << r.error();
    EXPECT_EQ(base::json_compact(r->frontmatter), c.frontmatter) << c.doc;
    EXPECT_EQ(r->body, c.body) << c.doc;
    EXPECT_EQ(r->present, c.present) << c.doc;
  }
}

// Text that fits no special form stays a string, as 0x10 and yes do. A flow mapping lets the last
// duplicate win but keeps the key's first position, so {a: 1, b: 2, a: 3} gives a=3 before b=2. A
// block mapping rejects duplicates, as the message tests show.
TEST(Frontmatter, Values) {
  // The number rows mark the limits. 8999999999999999 stays an integer while 9000000000000000
  // becomes a floating-point value, 1e400 overflows and is printed as null, and -1e-400 underflows
  // to a plain 0.
  struct Case {
    // In a folded block (">") a single line break becomes a blank and n blank lines become n line
    // breaks, so "a, b, two blank lines, c" gives "a b\n\nc\n". The "-" sign drops the final line
    // break.
    const char* yaml;
    const char* json;
  } cases[] = {
      {"tags: [a, 2, true, ~, 'b c']", R"({"tags":["a",2,true,null,"b c"]})"},
      {"t: [a,,b]", R"({"t":["a",null,"b"]})"},
      {"t: [a, b,]", R"({"t":["a","b"]})"},
      {"t: []", R"({"t":[]})"},
      {"m: {a: 1, b: [x, y], c: {d: e}}", R"({"m":{"a":1,"b":["x","y"],"c":{"d":"e"}}})"},
      {"m: {a: 1, a: 2}", R"({"m":{"a":2}})"},
      {"m: {a: 1, b: 2, a: 3}", R"({"m":{"a":3,"b":2}})"},
      {"m: {a: }", R"({"m":{"a":null}})"},
      {"m: {\"k:x\": 'v'}", R"({"m":{"k:x":"v"}})"},
      {"n: 007", R"({"n":7})"},
      {"n: 1.50", R"({"n":1.5})"},
      {"n: 1e400", R"({"n":null})"},
      {"n: -1e-400", R"({"n":0})"},
      {"n: 0x10", R"({"n":"0x10"})"},
      {"n: yes", R"({"n":"yes"})"},
      {"n: \"12\"", R"({"n":"12"})"},
      {"n: +5", R"({"n":5})"},
      {"n: .5", R"({"n":0.5})"},
      {"n: 9000000000000000", R"({"n":9e+15})"},
      {"n: 8999999999999999", R"({"n":8999999999999999})"},
      {"a: ~\nb: Null\nc:\nd: TRUE\ne: False", R"({"a":null,"b":null,"c":null,"d":true,"e":false})"},
      {"tags:\n- a\n- b", R"({"tags":["a","b"]})"},
      {"tags:\n  - a\n  - b", R"({"tags":["a","b"]})"},
      {"- name: a\n  v: 1\n- name: b", R"([{"name":"a","v":1},{"name":"b"}])"},
      {"-\n  a: 1\n- x", R"([{"a":1},"x"])"},
      {"a:\n  b:\n    c: 1\n  d: 2\ne: 3", R"({"a":{"b":{"c":1},"d":2},"e":3})"},
      {"d: a long\n  text here", R"({"d":"a long text here"})"},
      {"a: 1\n  b: 2", R"({"a":"1 b: 2"})"},
      {"q: \"a long\n  text\"", R"({"q":"a long text"})"},
      {"t: |\n  x\n\n  y\nz: 1", R"({"t":"x\n\ny\n","z":1})"},
      {"t: |-\n  x\n\n  y\nz: 1", R"({"t":"x\n\ny","z":1})"},
      {"t: >\n  x\n\n  y\nz: 1", R"({"t":"x\ny\n","z":1})"},
      {"t: >\n  a\n  b\n\n\n  c", R"({"t":"a b\n\nc\n"})"},
      {"t: |+\n  x\n", R"({"t":"x\n\n\n"})"},
      {"t: |\nz: 1", R"({"t":"\n","z":1})"},
      {"t: |-\nz: 1", R"({"t":"","z":1})"},
      {"t: |2\n   x # not a comment  \n    y", R"({"t":"x # not a comment  \n y\n"})"},
      {"- |\n  x\n- y", R"(["x\n","y"])"},
      {"url: /docs/#a", R"({"url":"/docs/#a"})"},
      {"a: b # note", R"({"a":"b"})"},
      {"a: 'x # y'", R"({"a":"x # y"})"},
      {"a: \"x \\\" # y\" # z", R"({"a":"x \" # y"})"},
      {"a: it's # c", R"({"a":"it's"})"},
      {"a: b&c", R"({"a":"b&c"})"},
      {"a: & x", R"({"a":"& x"})"},
      {"\"quoted key\": 1\n'it''s': 2\n-x: 3", R"({"quoted key":1,"it's":2,"-x":3})"},
      {"- a\n  - b", R"(["a - b"])"},
      {"a: 'it''s'", R"({"a":"it's"})"},
      {"e: \"\\0\\b\\f\\n\\r\\t\\u00e9\\x41\\ud800\\u12\\q\\\\\"", "{\"e\":\"\\u0000\\b\\f\\n\\r\\téA\xEF\xBF\xBDu12q\\\\\"}"},
      {"e: \"\\\"\"", R"({"e":"\""})"},
      {"  a: 1\n  b: 2", R"({"a":1,"b":2})"},
      {"a:  \u00a0x", R"({"a":"x"})"},
      {"a:\n \tb: 1", R"({"a":{"b":1}})"},
  };
  for (const auto& c : cases) {
    auto r = block(c.yaml);
    ASSERT_TRUE(r) << c.yaml << ": " << r.error();
    EXPECT_EQ(base::json_compact(r->frontmatter), c.json) << c.yaml;
  }
}

// Keys keep the order of the text instead of being sorted, so z stays first. A number with no
// fractional part is stored as an integer even when written 2.0.
TEST(Frontmatter, KeepsKeyOrderAndNumberKinds) {
  auto r = block("z: 1\na: 2.0\nm: 2.5");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->frontmatter.begin().key(), "z");
  EXPECT_TRUE(r->frontmatter["a"].is_number_integer());
  EXPECT_TRUE(r->frontmatter["m"].is_number_float());
}

TEST(Frontmatter, Messages) {
  struct Case {
    std::string doc;
    const char* message;
  } cases[] = {
      {"---\na: 1\n", "p.mdx: el frontmatter empieza con --- pero no tiene cierre ---"},
      {"---\na: 1\n  ---\n", "p.mdx: el frontmatter empieza con --- pero no tiene cierre ---"},
      {"---\na: 1\n\t# c\n---\n", "p.mdx:2: los tabuladores no están permitidos para indentar en YAML"},
      {"---\n\t\n---\n", "p.mdx:1: los tabuladores no están permitidos para indentar en YAML"},
      {"---\nt: |\n    x\n  y\n---\n", "p.mdx:3: indentación inconsistente en el bloque"},
      {"---\n  a: 1\nb: 2\n---\n", "p.mdx:2: contenido inesperado (¿indentación incorrecta?)"},
      {"---\ntitle\n---\n", "p.mdx:1: se esperaba \"clave: valor\", se encontró \"title\""},
      {"---\na:1\n---\n", "p.mdx:1: se esperaba \"clave: valor\", se encontró \"a:1\""},
      {"---\na: 1\na: 2\n---\n", "p.mdx:2: clave duplicada \"a\""},
      {"---\na:\n    b: 1\n  c: 2\n---\n", "p.mdx:3: indentación inesperada"},
      {"---\na:b: c\n---\n", "p.mdx:1: se esperaba \"clave: valor\", se encontró \"a:b: c\""},
      {"---\nl:\n  - a\n    - b\n  -c\n---\n", "p.mdx:4: indentación inesperada"},
      {"---\na: &anchor x\n---\n", "p.mdx:1: YAML avanzado no soportado (\"&anchor x\"): usa escalares, listas y mapas simples"},
      {"---\na: *ref\n---\n", "p.mdx:1: YAML avanzado no soportado (\"*ref\"): usa escalares, listas y mapas simples"},
      {"---\na: !tag x\n---\n", "p.mdx:1: YAML avanzado no soportado (\"!tag x\"): usa escalares, listas y mapas simples"},
      {"---\nx: 1\ntitle: \"x\" y\n---\n", "línea 2: texto inesperado tras el valor: \"y\""},
      {"---\nt: [a, b\n---\n", "línea 1: lista en línea sin cerrar ]"},
      {"---\nt: [a b c\n  d]\n---\n", "línea 1: lista en línea sin cerrar ]"},
      {"---\nt: {a: 1\n---\n", "línea 1: mapa en línea sin cerrar }"},
      {"---\nt: [\"a\" b]\n---\n", "línea 1: se esperaba \",\" o \"]\" en la lista en línea"},
      {"---\nt: {a: \"1\" 2}\n---\n", "línea 1: se esperaba \",\" o \"}\" en el mapa en línea"},
      {"---\nt: {a}\n---\n", "línea 1: se esperaba \":\" en el mapa en línea"},
      {"---\nt: {a\n---\n", "línea 1: se esperaba \":\" en el mapa en línea"},
      {"---\nt: \"abc\n---\n", "línea 1: cadena sin cerrar (\")"},
      {"---\nt: ['abc]\n---\n", "línea 1: cadena sin cerrar (')"},
      {"---\nt: \"abc\\\"\n---\n", "línea 1: cadena sin cerrar (\")"},
  };
  for (const auto& c : cases) {
    auto r = parse_frontmatter(c.doc, "p.mdx");
    ASSERT_FALSE(r) << c.doc;
    EXPECT_EQ(r.error(), c.message) << c.doc;
  }
}

// The parser has to stop at a fixed depth, because 100000 open brackets would otherwise be
// followed level by level. The limit is tested from both sides, for flow and for block
// collections.
TEST(Frontmatter, DeepNestingStopsWithAMessage) {
  std::string deep = "t: " + std::string(100000, '[');
  auto flow = block(deep);
  ASSERT_FALSE(flow);
  EXPECT_EQ(flow.error(), "línea 1: anidamiento demasiado profundo (más de 128 niveles)");
  // Exactly 128 nested lists are still accepted.
  EXPECT_TRUE(block("t: " + std::string(128, '[') + std::string(128, ']')));

  // Writes the given number of "k:" lines, each one blank deeper, and a final "k: 1". nested(2)
  // gives "k:\n k:\n  k: 1", three mappings in all.
  auto nested = [](int levels) {
    std::string yaml;
    for (int i = 0; i < levels; ++i) yaml += std::string(i, ' ') + "k:\n";
    return yaml + std::string(levels, ' ') + "k: 1";
  };
  EXPECT_TRUE(block(nested(127)));
  auto too_deep = block(nested(128));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "p.mdx:129: anidamiento demasiado profundo (más de 128 niveles)");
}

// The duplicate-key check of block and flow mappings: N and 4N keys cost at most 8 times the work.
TEST(Frontmatter, DuplicateKeyCheckIsLinear) {
  // Returns the key probes spent on one parse. The counter keeps running across calls, so the
  // value from before is subtracted. The size check makes sure that all keys were really read.
  auto work = [](const std::string& yaml, std::size_t keys) {
    const std::size_t before = detail::frontmatter_key_probes();
    auto r = block(yaml);
    EXPECT_TRUE(r && r->frontmatter.begin()->size() == keys) << (r ? "" : r.error());
    return detail::frontmatter_key_probes() - before;
  };
  auto block_keys = [](std::size_t n) {
    std::string yaml = "m:\n";
    for (std::size_t i = 0; i < n; ++i) yaml += "  k" + std::to_string(i) + ": 1\n";
    return yaml;
  };
  auto flow_keys = [](std::size_t n) {
    std::string yaml = "m: {";
    // The separator goes before each key except the first, giving "m: {k0: 1, k1: 1}".
    for (std::size_t i = 0; i < n; ++i) yaml += (i ? ", k" : "k") + std::to_string(i) + ": 1";
    return yaml + "}";
  };
  // The two lambdas have different types; the unary plus turns both into the same function pointer
  // type, which the list in the loop needs.
  for (auto make : {+block_keys, +flow_keys}) {
    const std::size_t small = work(make(5000), 5000), large = work(make(20000), 20000);
    // Without this check a counter that stays at 0 would be reported merely as a failed
    // comparison.
    EXPECT_GT(small, 0u);
    // Four times the keys should cost about 4 times the probes when the work is linear and about
    // 16 times when it is quadratic. The bound of 8 lies between the two.
    EXPECT_LT(large, 8 * small);
  }
  // The quick lookup must still find a real duplicate and name the line of the second key.
  auto dup = block("m:\n  a: 1\n  b: 2\n  a: 3");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "p.mdx:4: clave duplicada \"a\"");
}

TEST(Frontmatter, NormalizeNewlines) {
  // A carriage return with its line feed counts as one break and a lone one as a break too, so
  // "\n\r\r\n" after c becomes three.
  EXPECT_EQ(normalize_newlines("a\r\nb\rc\n\r\r\n"), "a\nb\nc\n\n\n");
}

}  // namespace
}  // namespace plugins
