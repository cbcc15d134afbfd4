// The markdown dialect: blocks, inlines, tags, URLs, entities, headings and nesting limits.
#include <gtest/gtest.h>

#include <functional>

#include "plugins/markdown/markdown.h"

namespace md = plugins::markdown;

namespace {

// Renders a whole document the way the MDX compiler does: blocks joined with "\n".
std::expected<std::string, std::string> render(std::string_view text, const md::MarkdownOptions& options = {}) {
  // One context must serve both passes. parse_blocks stores the link definitions it meets there,
  // and render_block looks them up while expanding inlines, so a fresh context for rendering would
  // leave "[x][foo bar]" as plain text.
  md::MarkdownContext ctx(options);
  auto blocks = md::parse_blocks(md::split_lines(text), 0, ctx);
  if (!blocks) return std::unexpected(blocks.error());
  std::string out;
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    // Parsing and rendering can each fail. The first block that fails to render ends the call, and
    // the HTML gathered so far is dropped in favour of the error.
    auto html = md::render_block((*blocks)[i], ctx);
    if (!html) return std::unexpected(html.error());
    if (i > 0) out += "\n";
    out += *html;
  }
  return out;
}

// Folds success and failure into one string, so a table row can expect either HTML or a message
// after "ERROR: " in the same column.
std::string html(std::string_view text) {
  auto r = render(text);
  return r ? *r : "ERROR: " + r.error();
}

struct Case {
  const char* markdown;
  const char* html;
};

TEST(Markdown, Blocks) {
  // Some rows differ by one character because that character decides the block. A change of marker
  // ends a list: "- a\n+ b" gives two lists, and so does "1. a\n2) b", where the second carries
  // start="2" while a start of 1 is left out. An ordered list may interrupt a paragraph when it
  // begins at 1, so "para\n2. x" stays one paragraph. A blank line between items makes the list
  // loose and wraps each item in a paragraph.
  const Case cases[] = {
      {"# foo ##", "<h1>foo</h1>"},
      {"#foo", "<p>#foo</p>"},
      {"####### x", "<p>####### x</p>"},
      {"# ###", "<h1></h1>"},
      {"````\n```\n````", "<pre><code>```\n</code></pre>"},
      {"``` a`b\nx", "<p>``` a`b\nx</p>"},
      {"```sh extra\nls\n```", "<pre><code class=\"language-sh\">ls\n</code></pre>"},
      {"```\n```", "<pre><code></code></pre>"},
      {"Title\n===", "<h1>Title</h1>"},
      {"a\nb\n---", "<h2>a b</h2>"},
      {"a\n\n---", "<p>a</p>\n<hr/>"},
      {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"},
      {"- a\n\n- b", "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>"},
      {"- a\n+ b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>"},
      {"1. a\n2) b", "<ol>\n<li>a</li>\n</ol>\n<ol start=\"2\">\n<li>b</li>\n</ol>"},
      {"3. x", "<ol start=\"3\">\n<li>x</li>\n</ol>"},
      {"para\n2. x", "<p>para\n2. x</p>"},
      {"para\n1. x", "<p>para</p>\n<ol>\n<li>x</li>\n</ol>"},
      {"para\n- x", "<p>para</p>\n<ul>\n<li>x</li>\n</ul>"},
      {"- a\n  - b\n- c", "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n<li>c</li>\n</ul>"},
      {"> a\nlazy\n\nout", "<blockquote>\n<p>a\nlazy</p>\n</blockquote>\n<p>out</p>"},
      {">", "<blockquote></blockquote>"},
      {"<Note>\n\ntext\n\n</Note>", "ERROR: línea 1: componente MDX desconocido <Note> (regístralo en components)"},
      {"<Note>\n\ntext", "ERROR: línea 1: <Note> sin etiqueta de cierre </Note>"},
      {"<!-- x -->", "<p>&lt;!-- x --&gt;</p>"},
      {"<div>text</div>", "<p><div>text</div></p>"},
      {"<br>", "<br/>"},
      {"<div>\na\n\nb\n</div>", "<div><p>a</p><p>b</p></div>"},
      {"<div>\n  <div>\n    x\n  </div>\n</div>", "<div><div><p>x</p></div></div>"},
      {"| a | b |\n|:--|--:|\n| 1 |",
       "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n<tbody>\n"
       "<tr>\n<td align=\"left\">1</td>\n<td align=\"right\"></td>\n</tr>\n</tbody>\n</table>"},
      {"| a |\n|---|", "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>"},
      {"[Foo  Bar]: </u> 'T'\n[foo bar]: /other\n\n[x][foo bar]", "<p><a href=\"/u\" title=\"T\">x</a></p>"},
      {"***", "<hr/>"},
      {" - - -", "<hr/>"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed markdown tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(html(c.markdown), c.html) << c.markdown;
}

TEST(Markdown, BlankBeforeSurvivesLinkDefinitions) {
  md::MarkdownOptions options;
  md::MarkdownContext ctx(options);
  auto blocks = md::parse_blocks(md::split_lines("a\n\n[x]: /y\npara"), 0, ctx);
  ASSERT_TRUE(blocks);
  // Has to be an ASSERT, since the checks below index the second block.
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_TRUE((*blocks)[1].blank_before);
  EXPECT_EQ((*blocks)[1].line, 4u);
}

TEST(Markdown, Inlines) {
  // Delimiters pair up as far as they match and the rest stays text: "**a*" gives a literal star
  // and then an em. Links do not nest, so in "[a [b](/c)](/d)" the outer one wins and the inner
  // source is kept as text, while an image inside a link is allowed. In the row for "&#0;" the
  // expected literal is split before "b" because a hex escape would otherwise take that letter as
  // another digit.
  const Case cases[] = {
      {"*a*", "<p><em>a</em></p>"},
      {"**a**", "<p><strong>a</strong></p>"},
      {"***a***", "<p><em><strong>a</strong></em></p>"},
      {"**a*", "<p>*<em>a</em></p>"},
      {"snake_case_name", "<p>snake_case_name</p>"},
      {"~~a~~", "<p><del>a</del></p>"},
      {"~a~ ~~~a~~~", "<p>~a~ ~~~a~~~</p>"},
      {"a  \nb", "<p>a<br/>\nb</p>"},
      {"a\\\nb", "<p>a<br/>\nb</p>"},
      {"a \nb", "<p>a\nb</p>"},
      {"` a b `", "<p><code>a b</code></p>"},
      {"`a", "<p>`a</p>"},
      {"a &lt; b &copy;", "<p>a &lt; b ©</p>"},
      {"&bogus;", "<p>&amp;bogus;</p>"},
      {"a&#0;b", "<p>a\xEF\xBF\xBD" "b</p>"},
      {"[x](/a b)", "<p>[x](/a b)</p>"},
      {"[x](</a b>)", "<p><a href=\"/a%20b\">x</a></p>"},
      {"[y]", "<p>[y]</p>"},
      {"[a [b](/c)](/d)", "<p><a href=\"/d\">a [b](/c)</a></p>"},
      {"[![i](/i.png)](/d)", "<p><a href=\"/d\"><img src=\"/i.png\" alt=\"i\"/></a></p>"},
      {"![*big* cat](/c.png \"T\")", "<p><img src=\"/c.png\" alt=\"big cat\" title=\"T\"/></p>"},
      {"<b>x</b>", "<p><b>x</b></p>"},
      {"</b>", "ERROR: línea 1: </b> sin etiqueta de apertura"},
      {"<b>x", "ERROR: línea 1: etiqueta <b> sin cerrar en el párrafo"},
      {"a <Foo/>", "ERROR: línea 1: componente MDX desconocido <Foo> (regístralo en components)"},
      {"a <!-- x -->", "<p>a &lt;!-- x --&gt;</p>"},
      {"x <a b></a>", "<p>x <a b=\"\"></a></p>"},
      {"x <x y>", "ERROR: línea 1: etiqueta <x> sin cerrar en el párrafo"},
      {"<me@x.org> <mailto:me@x.org> <a b@c.d>",
       "<p><a href=\"mailto:me@x.org\">me@x.org</a> <a href=\"mailto:me@x.org\">mailto:me@x.org</a> &lt;a "
       "b@c.d&gt;</p>"},
      {"[x](javascript:alert(1))", "ERROR: línea 1: URL con esquema no permitido \"javascript:\" (javascript:alert(1))"},
      {"[x](HTTP://x)", "<p><a href=\"HTTP://x\">x</a></p>"},
      {"[x](<100%>) [y](%41) [z](é)",
       "<p><a href=\"100%25\">x</a> <a href=\"%41\">y</a> <a href=\"%C3%A9\">z</a></p>"},
      {"![x](data:image/png;base64,AA) ", "<p><img src=\"data:image/png;base64,AA\" alt=\"x\"/></p>"},
      {"It's \"q\"", "<p>It&#x27;s &quot;q&quot;</p>"},
      {"<img src=\"a\" />", "<img src=\"a\"/>"},
      {"x <span/> y", "<p>x <span></span> y</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(html(c.markdown), c.html) << c.markdown;
}

TEST(Markdown, ReferenceLinks) {
  // Covers the three reference forms: full, shortcut and collapsed. Lookup ignores case, so
  // "[ref][]" finds "Ref", but the visible text keeps the case it was written in.
  EXPECT_EQ(html("[Ref]: /r \"t\"\n\n[x][Ref] and [Ref] and [ref][]"),
            "<p><a href=\"/r\" title=\"t\">x</a> and <a href=\"/r\" title=\"t\">Ref</a> and <a href=\"/r\" "
            "title=\"t\">ref</a></p>");
}

TEST(Markdown, LongLabelsAreLookedUpLikeShortOnes) {
  // The definition uses the Kelvin sign U+212A, three bytes that lower to a plain "k". Any length
  // limit must therefore apply to the normalized label and not to the raw bytes: 5000 spaces
  // followed by "k" still shrink to that one character and match, while "kk" does not.
  EXPECT_EQ(html("[\xE2\x84\xAA]: /k\n\n[  K \n  ] [" + std::string(5000, ' ') + "k] [kk]"),
            "<p><a href=\"/k\">  K\n</a> <a href=\"/k\">" + std::string(5000, ' ') + "k</a> [kk]</p>");
  // No definition matches, so 3000 balanced brackets come back as text. They exceed the 128-level
  // limit without an error because no link is built from them.
  EXPECT_EQ(html(std::string(3000, '[') + std::string(3000, ']')), "<p>" + std::string(3000, '[') + std::string(3000, ']') + "</p>");
}

TEST(Markdown, Tags) {
  // The result has two layers: the outer one fails on a real error, and the inner one is empty
  // when the text is simply not a tag. Both must be checked before the attributes are read. The
  // last argument is the line number quoted in messages.
  auto t = md::parse_tag("<Callout type=\"tip\" open>", 0, 1);
  ASSERT_TRUE(t && *t);
  ASSERT_EQ((*t)->attributes.size(), 2u);
  EXPECT_EQ(std::get<std::string>((*t)->attributes[0].value), "tip");
  EXPECT_EQ(std::get<bool>((*t)->attributes[1].value), true);

  auto x = md::parse_tag(R"(<X n={3} s={'it\'s'} j={"a\u0041"} z={null} a="1" a="2">)", 0, 1);
  ASSERT_TRUE(x && *x);
  const auto& a = (*x)->attributes;
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(std::get<double>(a[0].value), 3.0);
  EXPECT_EQ(std::get<std::string>(a[1].value), "it's");
  EXPECT_EQ(std::get<std::string>(a[2].value), "aA");
  EXPECT_TRUE(std::holds_alternative<md::Null>(a[3].value));
  EXPECT_EQ(std::get<std::string>(a[4].value), "2");

  // A braced value must be a literal; a call is an error that names the attribute and the line
  // passed in, 7.
  auto bad = md::parse_tag("<X f={foo()}>", 0, 7);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "línea 7: expresión JS no soportada en el atributo f={} (usa un literal)");

  // An unquoted value means this is not a tag. That is a success with an empty inner result, so
  // the caller can treat the text as ordinary characters.
  auto none = md::parse_tag("<a b=c>", 0, 1);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // className is written as class, a false value drops the attribute, and 2.0 prints without a
  // fraction.
  md::Attributes list{{"className", std::string("x")}, {"hidden", false}, {"data-n", 2.0}};
  EXPECT_EQ(md::render_attributes(list), " class=\"x\" data-n=\"2\"");
}

TEST(Markdown, TextHelpers) {
  // An unknown name is left as written, while a number that is no valid character, such as the
  // surrogate D800, becomes U+FFFD.
  EXPECT_EQ(md::decode_entities("&copy; &#169; &#xA9; &nosuch; &#xD800;"),
            "\xC2\xA9 \xC2\xA9 \xC2\xA9 &nosuch; \xEF\xBF\xBD");
  EXPECT_EQ(md::normalize_label("  Foo\t\nBAR  "), "foo bar");
  // Lowering depends on position: a capital sigma at the end of a word becomes the final form, so
  // mapping each character alone would not pass.
  EXPECT_EQ(md::normalize_label("ΑΣ"), "ας");
  // Entities are decoded once. "&amp;lt;" becomes "&lt;" and must not go on to become "<".
  EXPECT_EQ(md::html_to_text("<b>a</b> &amp;lt; &#x27;"), "a &lt; '");
  EXPECT_EQ(md::sanitize_url("a b", 1, false).value(), "a%20b");
}

TEST(Markdown, HeadingIdsAndToc) {
  md::MarkdownOptions options;
  // Returns the same id for each level-one heading to force collisions, and nullopt for other
  // levels, which leaves the heading bare and out of the table of contents.
  options.heading_hook = [](int level, const std::string& text) -> std::optional<std::vector<std::pair<std::string, std::string>>> {
    if (level != 1) return std::nullopt;
    return std::vector<std::pair<std::string, std::string>>{{"id", "intro"}, {"class", "c"}};
  };
  md::MarkdownContext ctx(options);
  auto blocks = md::parse_blocks(md::split_lines("# *Hi*\n# Intro\n# Intro\n## Intro"), 0, ctx);
  ASSERT_TRUE(blocks);
  std::vector<std::string> out;
  // Blocks go through the shared context in document order, which gives the repeated id its
  // suffixes: intro, intro-2, intro-3.
  for (const auto& b : *blocks) out.push_back(md::render_block(b, ctx).value());
  EXPECT_EQ(out[0], "<h1 id=\"intro\" class=\"c\"><em>Hi</em></h1>");
  EXPECT_EQ(out[1], "<h1 id=\"intro-2\" class=\"c\">Intro</h1>");
  EXPECT_EQ(out[2], "<h1 id=\"intro-3\" class=\"c\">Intro</h1>");
  EXPECT_EQ(out[3], "<h2>Intro</h2>");
  // Four headings give three entries, since the hook declined the level-two one. The stored text
  // is plain, "Hi" without its emphasis.
  ASSERT_EQ(ctx.toc.size(), 3u);
  EXPECT_EQ(ctx.toc[0].text, "Hi");
  EXPECT_EQ(ctx.toc[2].id, "intro-3");
}

// Openers that fail to become links, unclosed code spans, emphasis runs and unclosed braced
// attributes: N and 4N bytes of each
// cost the inline renderer at most 8 times the characters and pieces visited, with the same
// result as ever (here checked on a few characters of it).
TEST(Markdown, InlineRenderingIsLinear) {
  md::MarkdownOptions options;
  md::MarkdownContext ctx(options);
  // render_inline is called directly here, with no block pass to collect definitions, so the link
  // and the longest label length, 1 for "a", are set by hand.
  ctx.links["a"] = {"/a", std::nullopt};
  ctx.longest_label = 1;
  // Appends whole units until the size is reached, so the text may exceed the request by less than
  // one unit.
  auto repeated = [](std::string_view unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
  };
  auto code_runs = [](std::size_t bytes) {
    std::string out;
    // Run lengths cycle through 2, 3, up to 64, then 1. Each run finds its equal 64 runs later, so
    // a search for the closer passes many runs of the wrong length.
    for (std::size_t k = 1; out.size() < bytes; ++k) out += std::string(k % 64 + 1, '`') + "x ";
    return out;
  };
  auto nested_emphasis = [&](std::size_t bytes) { return repeated("*a ", bytes / 2) + repeated(" b*", bytes / 2); };
  struct Input {
    std::function<std::string(std::size_t)> make;
    std::string_view starts;
  } inputs[] = {
      {[&](std::size_t n) { return repeated("![a](", n); }, "![a]("},
      {[&](std::size_t n) { return repeated("[a](", n); }, "[a]("},
      {[&](std::size_t n) { return repeated("[a](<", n); }, "[a](&lt;"},
      {[&](std::size_t n) { return repeated("[a](b (", n); }, "[a](b ("},
      {[&](std::size_t n) { return repeated("[a][", n); }, "[a][[a]["},
      {[&](std::size_t n) { return repeated("[[[[", n); }, "[[[["},
      {[&](std::size_t n) { return repeated("](", n); }, "]("},
      {code_runs, "<code>x ```x"},
      {[&](std::size_t n) { return repeated("*a **b _c __d ~~e ", n); }, "*a **b _c"},
      {nested_emphasis, "<em>a <em>a"},
      {[&](std::size_t n) { return repeated("<a b={x ", n); }, "&lt;a b={x"},
  };
  for (const auto& input : inputs) {
    std::size_t work[2];
    for (int k = 0; k < 2; ++k) {
      // The second text is four times the first. Linear work then grows about 4 times and
      // quadratic work about 16, and the bound of 8 lies between them.
      const std::string text = input.make(k ? 80000 : 20000);
      // The counter is cumulative, so the cost of one call is the difference around it.
      const std::size_t before = md::detail::inline_steps_so_far();
      auto out = md::render_inline(text, ctx, 1, false);
      work[k] = md::detail::inline_steps_so_far() - before;
      ASSERT_TRUE(out) << text.substr(0, 20);
      EXPECT_TRUE(out->starts_with(input.starts)) << out->substr(0, 40);
    }
    // Requires more than one step per input byte, so that a counter which barely moves cannot make
    // the ratio below meaningless.
    EXPECT_GT(work[0], 20000u) << input.starts;
    EXPECT_LT(work[1], 8 * work[0]) << input.starts;
  }
}

TEST(Markdown, DeepNestingFailsCleanly) {
  const std::string deep_error = "ERROR: línea 1: anidamiento demasiado profundo (más de 128 niveles)";
  EXPECT_EQ(html(std::string(100000, '>')), deep_error);
  std::string list;
  for (int i = 0; i < 100000; ++i) list += "- ";
  // The final "x" matters: a line of dashes and spaces alone would be a thematic break, as " - -
  // -" is in the block cases, and would not nest.
  list += "x";
  EXPECT_EQ(html(list), deep_error);
  // Openers that never close build no nested element, so they come back as text however many there
  // are.
  EXPECT_EQ(html(std::string(100000, '[')), "<p>" + std::string(100000, '[') + "</p>");
  std::string images;
  for (int i = 0; i < 100000; ++i) images += "![";
  EXPECT_EQ(html(images), "<p>" + images + "</p>");
  std::string nested_images;
  for (int i = 0; i < 200; ++i) nested_images += "![";
  nested_images += "x";
  // With matching closers the 200 images really nest, so here the limit applies, unlike the
  // unclosed ones above.
  for (int i = 0; i < 200; ++i) nested_images += "](/i)";
  EXPECT_EQ(html(nested_images), deep_error);
  std::string divs;
  for (int i = 0; i < 200; ++i) divs += "<div>\n";
  for (int i = 0; i < 200; ++i) divs += "</div>\n";
  EXPECT_EQ(html(divs), "ERROR: línea 129: anidamiento demasiado profundo (más de 128 niveles)");
  std::string quotes;
  for (int i = 0; i < 100; ++i) quotes += ">";
  // 100 levels are within the limit. Twelve characters are the length of "<blockquote>", enough to
  // tell the result from an "ERROR: " string.
  EXPECT_EQ(html(quotes + " x").substr(0, 12), "<blockquote>");
}

}  // namespace
