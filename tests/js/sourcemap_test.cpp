/*
 * Tests source maps from the digits up: the VLQ number codec, the builder, the JSON writer and
 * reader, and the composition of a minified map with the map of the bundle beneath it. Expected
 * tokens are built with the tok overloads, and their lines and columns count from 0. The round
 * trip sends builder output through writer and reader and expects it back unchanged.
 */
#include <gtest/gtest.h>

#include <random>

#include "js/sourcemap.h"
#include "js/src/sourcemap/vlq.h"

namespace {

// The overloads differ in whether a source and a name are present. Presence has its own flag
// because index 0 is a valid source and a valid name.
js::MapToken tok(std::uint32_t gl, std::uint32_t gc) { return {gl, gc, false, 0, 0, 0, false, 0}; }
js::MapToken tok(std::uint32_t gl, std::uint32_t gc, std::uint32_t s, std::uint32_t sl, std::uint32_t sc) {
  return {gl, gc, true, s, sl, sc, false, 0};
}
js::MapToken tok(std::uint32_t gl, std::uint32_t gc, std::uint32_t s, std::uint32_t sl, std::uint32_t sc,
                 std::uint32_t name) {
  return {gl, gc, true, s, sl, sc, true, name};
}

TEST(SourceMapVlq, RoundTripsAndRejectsBadDigits) {
  // 15 is the largest value that fits one digit and 16 the first that needs two; the last value
  // goes beyond the signed 32-bit range.
  for (std::int64_t v : {0LL, 1LL, -1LL, 15LL, 16LL, -16LL, 1000LL, 2147483647LL, -2147483647LL, 4294967295LL}) {
    std::string s;
    js::sourcemap::append_vlq(s, v);
    std::size_t pos = 0;
    auto back = js::sourcemap::read_vlq(s, pos);
    ASSERT_TRUE(back) << v;
    EXPECT_EQ(*back, v);
    EXPECT_EQ(pos, s.size());
  }
  std::string s;
  // The sign takes the lowest bit, so 16 becomes 32: five low zero bits plus the continuation bit
  // give digit 32, `g`, and the remaining 1 gives `B`.
  js::sourcemap::append_vlq(s, 16);
  EXPECT_EQ(s, "gB");
  // In turn: a continuation with nothing after it, a character outside the alphabet, and two runs
  // that carry more than the 33 bits the largest value above needs.
  for (std::string_view bad : {"g", "!", "gggggggggB", "///////A"}) {
    std::size_t pos = 0;
    EXPECT_FALSE(js::sourcemap::read_vlq(bad, pos)) << bad;
  }
}

TEST(SourceMapBuilder, SourcesNamesAndFirstTokenPerPosition) {
  js::SourceMapBuilder b;
  EXPECT_EQ(b.add_source("src/a.js", "let a;"), 0u);
  EXPECT_EQ(b.add_source("src/b.js", std::nullopt), 1u);
  // A known source keeps its index and its first contents; "other" is dropped, as the check on
  // contents[0] confirms.
  EXPECT_EQ(b.add_source("src/a.js", "other"), 0u);
  EXPECT_EQ(b.add_name("x"), 0u);
  EXPECT_EQ(b.add_name("y"), 1u);
  EXPECT_EQ(b.add_name("x"), 0u);
  b.add_token(1, 4, js::Src{1, 2, 3}, std::nullopt);
  b.add_token(0, 5, js::Src{0, 0, 5}, 1);
  b.add_token(1, 4, js::Src{0, 9, 9}, std::nullopt);  // same position: the first one stays
  b.add_token(0, 0, std::nullopt, 0);                 // no source: the name is dropped
  // Tokens went in out of order; the finished map has them sorted by generated line, then column.
  js::SourceMap m = b.finish();
  EXPECT_EQ(m.sources, (std::vector<std::string>{"src/a.js", "src/b.js"}));
  ASSERT_EQ(m.contents.size(), 2u);
  EXPECT_EQ(m.contents[0], "let a;");
  EXPECT_FALSE(m.contents[1]);
  EXPECT_EQ(m.tokens, (std::vector<js::MapToken>{tok(0, 0), tok(0, 5, 0, 0, 5, 1), tok(1, 4, 1, 2, 3)}));
}

TEST(SourceMapWriter, LayoutAndEscapes) {
  js::SourceMap m;
  m.sources = {"a\"b\\.js", "c.js"};
  m.contents = {std::nullopt, std::string("x\n\t\x01é\u2028")};
  m.names = {"foo"};
  m.tokens = {tok(0, 0, 0, 0, 0), tok(0, 4, 0, 0, 4, 0), tok(2, 1), tok(2, 3, 1, 5, 2, 0)};
  EXPECT_EQ(js::write_json(m),
            "{\"version\":3,\"sources\":[\"a\\\"b\\\\.js\",\"c.js\"],"
            "\"sourcesContent\":[null,\"x\\n\\t\\u0001é\u2028\"],\"names\":[\"foo\"],"
            "\"mappings\":\"AAAA,IAAIA;;C,ECKFA\"}");
  // When no source has contents, the sourcesContent key is left out altogether.
  m.contents = {std::nullopt, std::nullopt};
  m.tokens.clear();
  EXPECT_EQ(js::write_json(m), "{\"version\":3,\"sources\":[\"a\\\"b\\\\.js\",\"c.js\"],\"names\":[\"foo\"],\"mappings\":\"\"}");
}

TEST(SourceMapReader, InvertsTheWriter) {
  // A fixed seed gives the same maps on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    js::SourceMapBuilder b;
    b.add_source("one.js", "text \"1\"\n");
    b.add_source("two.js", std::nullopt);
    for (int i = 0; i < 5; ++i) b.add_name("n" + std::to_string(i));
    for (int i = 0; i < 40; ++i) {
      std::uint32_t gl = rng() % 6, gc = rng() % 80;
      // 0 is a token without source, 1 one with a source, 2 one with source and name. A name
      // without a source is not generated, as the builder would drop it.
      int kind = rng() % 3;
      std::optional<js::Src> src;
      if (kind) src = js::Src{static_cast<std::uint32_t>(rng() % 2), static_cast<std::uint32_t>(rng() % 30),
                              static_cast<std::uint32_t>(rng() % 90)};
      std::optional<std::uint32_t> name;
      if (kind == 2) name = static_cast<std::uint32_t>(rng() % 5);
      b.add_token(gl, gc, src, name);
    }
    js::SourceMap m = b.finish();
    auto back = js::read_json(js::write_json(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sources, m.sources);
    EXPECT_EQ(back->contents, m.contents);
    EXPECT_EQ(back->names, m.names);
    EXPECT_EQ(back->tokens, m.tokens);
  }
}

TEST(SourceMapReader, RejectsMalformedInput) {
  const char* bad[] = {
      "",
      "[]",
      "{\"version\":2,\"sources\":[],\"mappings\":\"\"}",
      "{\"sources\":[],\"mappings\":\"\"}",
      "{\"version\":3,\"mappings\":\"\"}",
      "{\"version\":3,\"sources\":[],\"mappings\":\"AAAA\"}",                        // source out of range
      "{\"version\":3,\"sources\":[\"a\"],\"names\":[],\"mappings\":\"AAAAA\"}",     // name out of range
      "{\"version\":3,\"sources\":[\"a\"],\"mappings\":\"AA\"}",                     // two fields
      "{\"version\":3,\"sources\":[\"a\"],\"mappings\":\"D\"}",                      // negative column
      "{\"version\":3,\"sources\":[\"a\"],\"mappings\":\"A*\"}",
      "{\"version\":3,\"sources\":[\"a\"],\"sourcesContent\":[],\"mappings\":\"\"}",  // length mismatch
      "{\"version\":3,\"sources\":[\"a\"],\"mappings\":\"\"} x",
      "{\"version\":3,\"sources\":[\"a\\q\"],\"mappings\":\"\"}",
      "{\"version\":3,\"sources\":[\"a\"],\"mappings\":\"\",\"x\":[[[[[[[[[[[[[[[[[[[",
  };
  for (const char* s : bad) EXPECT_FALSE(js::read_json(s)) << s;
  // Unbounded recursion could exhaust the stack on 100000 open brackets; the reader has to return
  // a refusal instead.
  std::string deep = "{\"x\":" + std::string(100000, '[');
  EXPECT_FALSE(js::read_json(deep));
  // Accepted here: surrounding blanks, keys in another order, unknown keys with nested values, and
  // missing names and sourcesContent. A surrogate pair becomes one character, and a lone surrogate
  // is kept as its three-byte form.
  auto ok = js::read_json(
      " {\"file\":\"x\",\"version\":3,\"sources\":[\"\\ud83d\\ude00\",\"\\ud800\"],\"x_ext\":{\"a\":[1,-2.5e3,null]},"
      "\"mappings\":\";;AAAA\"} ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->sources[0], "\U0001F600");
  EXPECT_EQ(ok->sources[1], "\xED\xA0\x80");
  EXPECT_EQ(ok->tokens, (std::vector<js::MapToken>{tok(2, 0, 0, 0, 0)}));
}

js::SourceMap link_map() {
  // Bundle lines: 0 holds runs from a.js at columns 0 and 10, line 1 a token without source,
  // line 2 a run from b.js starting at column 4.
  js::SourceMap link;
  link.sources = {"a.js", "b.js"};
  link.contents = {std::string("A"), std::nullopt};
  link.names = {"linked"};
  link.tokens = {tok(0, 0, 0, 3, 0), tok(0, 10, 0, 7, 2, 0), tok(1, 0), tok(2, 4, 1, 0, 0)};
  return link;
}

TEST(SourceMapCompose, TracesEachTokenToItsRun) {
  js::SourceMap minified;
  minified.sources = {"bundle.jsx"};
  minified.contents = {std::nullopt};
  minified.names = {"a", "b"};
  minified.tokens = {
      tok(0, 0, 0, 0, 5, 0),   // inside the first run: its start, the minified name
      tok(0, 3, 0, 0, 10),     // exactly the second run: its start and the link name
      tok(0, 6, 0, 0, 99, 1),  // past the last run of the line: the last run
      tok(0, 8, 0, 1, 0),      // link token without source: generated position only
      tok(0, 9, 0, 2, 1, 1),   // left of the line's first token: that first token
      tok(0, 12, 0, 5, 0),     // line without link tokens
      tok(0, 14),              // no source
  };
  auto r = js::compose(minified, link_map());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sources, (std::vector<std::string>{"a.js", "b.js"}));
  EXPECT_EQ(r->contents, (std::vector<std::optional<std::string>>{std::string("A"), std::nullopt}));
  // Names are listed by first use in the result. The token at column 6 has the name b, but its
  // run's "linked" wins, so b first appears with the token at column 9, whose run has no name.
  EXPECT_EQ(r->names, (std::vector<std::string>{"a", "linked", "b"}));
  // A token gets the start of its run with no offset added: bundle position 0:5 lies in the run
  // from 0:0 and maps to 3:0, not 3:5.
  EXPECT_EQ(r->tokens, (std::vector<js::MapToken>{tok(0, 0, 0, 3, 0, 0), tok(0, 3, 0, 7, 2, 1), tok(0, 6, 0, 7, 2, 1),
                                                  tok(0, 8), tok(0, 9, 1, 0, 0, 2), tok(0, 12), tok(0, 14)}));
  // The link map describes a single bundle, so a minified map with two sources is refused.
  minified.sources.push_back("second.js");
  EXPECT_FALSE(js::compose(minified, link_map()));
}

}  // namespace
