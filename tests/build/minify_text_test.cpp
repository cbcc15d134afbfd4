/*
 * Tables of input and expected output pin the exact bytes that the CSS and HTML minifiers return,
 * and a separate test does the same for JSON compaction. The HTML rows also cover the other two: a
 * closed style element comes out with minified CSS, and a JSON script comes out compacted. Broken
 * markup and CSS still yield text, while JSON that does not parse yields no value.
 */
#include <gtest/gtest.h>

#include "src/minify/minify_text.h"

using engine::compact_json_text;
using engine::minify_css;
using engine::minify_html;

namespace {

struct Case {
  const char* in;
  const char* want;
};

}  // namespace

TEST(MinifyCss, Table) {
  const Case cases[] = {
      {"a  {  color  :  red  ;  }", "a{color :red}"},
      {"h1 , h2 ,\n h3 { margin: 0 }", "h1,h2,h3{margin:0}"},
      {"a{width:calc(1px + 2px)}", "a{width:calc(1px + 2px)}"},
      {"@media screen and (min-width: 10px) { a { b: c } }", "@media screen and (min-width:10px){a{b:c}}"},
      {"a { content: \"x \\\" /* y */  z\" }", "a{content:\"x \\\" /* y */  z\"}"},
      {"a{content:'unterminated  ; }", "a{content:'unterminated  ; }"},
      {"a{b:c} /* unterminated", "a{b:c}"},
      {"a/**/b", "a b"},
      {"a/*/b*/c", "a c"},
      {"/*!licence*/a{b:c}", "a{b:c}"},
      {"a{background:url(  img/a b.png  )}", "a{background:url(img/a b.png)}"},
      {"a{background:URL( x.png )}", "a{background:url(x.png)}"},
      {"a{background:my-url( x.png )}", "a{background:my-url(x.png)}"},
      {"a{background:url( \"x.png\" )}", "a{background:url(\"x.png\")}"},
      {"a{b:url(x;y/*z*/)}", "a{b:url(x;y/*z*/)}"},
      {"a{b:c;d:e;}", "a{b:c;d:e}"},
      {"a{content:\";\"}", "a{content:\";\"}"},
      {"a{b:c;;}", "a{b:c;}"},
      {"a :hover{x:y}", "a :hover{x:y}"},
      {"", ""},
      {" /* only */ \n\t ", ""},
      {"a{b:\xc2\xa0}", "a{b:\xc2\xa0}"},                   // a no-break space is no white space
      {"\xc2\xa0" "a{}", "\xc2\xa0" "a{}"},
      {"a{b:c\x0b d}", "a{b:c\x0b d}"},                     // nor is a vertical tab
      {"\xc3\xa9url(x)", "\xc3\xa9url(x)"},                 // after a letter: no URL function
      {".a\\'b { x: 'c  d' }", ".a\\'b{x:'c  d'}"},       // an escaped quote opens no string
      {".a\\/\\*b{x:y} .c{x:z}", ".a\\/\\*b{x:y}.c{x:z}"},  // nor an escaped "/" a comment
      {".a\\  .b{x:y}", ".a\\  .b{x:y}"},                  // an escaped blank, then a combinator
      {".a\\; .b\\:  x{y:z}", ".a\\; .b\\: x{y:z}"},
      {"a{b:c\\;}", "a{b:c\\;}"},
  };
  for (const auto& c : cases) EXPECT_EQ(minify_css(c.in), c.want) << c.in;
}

// White space between two tags vanishes, while a run between words or between text and a tag
// shrinks to one blank. Elements are matched by their whole name, so "<prefix>" gets none of the
// treatment of "<pre>". In a JSON script "</b>" is written "<\/b>", which means the same to a JSON
// parser but no longer looks like a closing tag.
TEST(MinifyHtml, Table) {
  const Case cases[] = {
      {"<!doctype html>\n<html>", "<!doctype html><html>"},
      {"<p>one   two</p>", "<p>one two</p>"},
      {"<b>a</b> <i>b</i>", "<b>a</b><i>b</i>"},
      {"<p>a <!-- c --> b</p>", "<p>a b</p>"},
      {"<p>keep</p><!-- unterminated <p>gone</p>", "<p>keep</p>"},
      {"<div class=\"a   b\">x</div>", "<div class=\"a b\">x</div>"},
      {"<PRE>\n  a   b\n</PRE>", "<PRE>\n  a   b\n</PRE>"},
      {"<prefix>  a  </prefix>", "<prefix> a </prefix>"},
      {"<scripts>  a  </scripts>", "<scripts> a </scripts>"},
      {"<p>x</p>  <style> a { b : c } </style>  <p>y</p>", "<p>x</p><style>a{b :c}</style><p>y</p>"},
      {"<style> a { b: c }", "<style> a { b: c }"},
      {"<script>  if (a  <  b) {}  </script>  text", "<script>  if (a  <  b) {}  </script>text"},
      {"<script type=\"application/ld+json\">\n { \"a\" : \"<b>x</b>\" , \"n\": 1.10 }\n</script>",
       "<script type=\"application/ld+json\">{\"a\":\"<b>x<\\/b>\",\"n\":1.10}</script>"},
      {"<script type=\"application/json\">{ bad json }</script>", "<script type=\"application/json\">{ bad json }</script>"},
      {"<script>a</scripts>b", "<script>a</scripts>b"},   // the closing name is not checked after it
      {"<textarea>  x  </textarea>", "<textarea>  x  </textarea>"},
      {"<td>\xc2\xa0</td>", "<td>\xc2\xa0</td>"},
      {"", ""},
      {" \n\t ", ""},
      {"  <p>  </p>  ", "<p></p>"},
      {"a\n<b>", "a <b>"},
  };
  for (const auto& c : cases) EXPECT_EQ(minify_html(c.in), c.want) << c.in;
}

// Going through a double would round 12345678901234567890, which is above 2^53, and turn 1.10 into
// 1.1. Escapes and repeated keys must survive as well.
TEST(CompactJson, StringsAndNumbersStayAsWritten) {
  EXPECT_EQ(compact_json_text("{ \"id\": 12345678901234567890, \"v\": 1.10, \"s\": \"\\u00e9\" }"),
            "{\"id\":12345678901234567890,\"v\":1.10,\"s\":\"\\u00e9\"}");
  EXPECT_EQ(compact_json_text("{\"a\":1,\"a\":2}"), "{\"a\":1,\"a\":2}");
  EXPECT_EQ(compact_json_text("[\"a \\\" b\" ]"), "[\"a \\\" b\"]");
  EXPECT_EQ(compact_json_text("{"), std::nullopt);
}
