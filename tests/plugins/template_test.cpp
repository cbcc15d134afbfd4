/*
 * Renders small templates against a fixed set of scopes and compares the results with tables of
 * expected output. JSON templates are parsed, rendered and compared in compact form, which checks
 * value types and key order as well as text. Text templates are compared as strings, with HTML
 * escaping switched on or off per row. Malformed templates must give one exact Spanish message
 * each, and the last tests go straight to the parser's depth limit and to path lookup through
 * several scopes.
 */
#include "plugins/template/template.h"

#include <gtest/gtest.h>

namespace plugins {
namespace {

using base::JsonValue;

JsonValue json(std::string_view text) { return base::parse_json(text).value(); }

// Holds one value of each kind that conditions and output treat differently: zero, an empty
// string, an empty list, an empty object, and markup with both quote styles. The scope has no
// index, so @index finds nothing at the top level.
TemplateScopes site_scope() {
  return {TemplateScope{json(R"({"site": {"n": 3, "f": 2.5, "tags": ["a", "b"], "o": {"a": 1}, "e": [], "eo": {},
                                 "z": 0, "s": "", "t": true, "v": "<a href=\"x\">'q'</a>"}})"),
                        std::nullopt}};
}

// A string holding just one double-brace tag, spaces around it allowed, becomes the value itself
// with its type: "{{ site.n }}" gives the number 3. Extra text, triple braces or a block keep it a
// string, so "n={{ site.n }}" gives "n=3". An object whose $each is a string becomes a list. A
// missing or non-list source gives [], a missing $item gives null per element, and a non-string
// $each is an ordinary key.
TEST(Template, JsonTemplates) {
  struct Case {
    const char* tmpl;
    const char* out;
  } cases[] = {
      {R"("{{ site.n }}")", "3"},
      {R"(" {{site.tags}} ")", R"(["a","b"])"},
      {R"("{{ nope }}")", "null"},
      {R"("n={{ site.n }}")", R"("n=3")"},
      {R"("{{ site.o }}")", R"({"a":1})"},
      {R"("{{{ site.o }}}")", R"("{\"a\":1}")"},
      {R"("{{ site.v }}")", R"("<a href=\"x\">'q'</a>")"},
      {R"("a {{ site.v }}")", R"("a <a href=\"x\">'q'</a>")"},
      {R"("{{#if site.t}}{{site.n}}{{/if}}")", R"("3")"},
      {R"({"$each": "site.tags", "$item": {"name": "{{ this }}", "pos": "{{ @index }}"}})",
       R"([{"name":"a","pos":0},{"name":"b","pos":1}])"},
      {R"({"$each": "site.missing", "$item": 1})", "[]"},
      {R"({"$each": "site.n", "$item": 1})", "[]"},
      {R"({"$each": "site.tags", "other": 1})", "[null,null]"},
      {R"({"$each": 1, "k": "{{ site.n }}"})", R"({"$each":1,"k":3})"},
      {R"({"z": [1, true, null, "{{ site.f }}"], "a": {"b": "{{ site.tags }}"}})",
       R"({"z":[1,true,null,2.5],"a":{"b":["a","b"]}})"},
  };
  for (const auto& c : cases) {
    auto r = render_template(json(c.tmpl), site_scope());
    ASSERT_TRUE(r) << c.tmpl << ": " << r.error();
    EXPECT_EQ(base::json_compact(*r), c.out) << c.tmpl;
  }
  // The keys are deliberately out of alphabetical order: a renderer that sorted them would put "a"
  // first.
  auto keys = render_template(json(R"({"z": 1, "a": 2})"), site_scope()).value();
  EXPECT_EQ(keys.begin().key(), "z");
  EXPECT_EQ(render_template(json(R"("{{ x")"), site_scope()).error(), "plantilla: falta }}");
}

// The separator goes between items and not after the last one, even with the word trailing. The
// rows are raw strings, so the backslash in sep="\n" reaches the template and is turned into a
// line break there. In conditions zero, an empty string, an empty list and a missing path are
// false, but an empty object is true.
TEST(Template, TextTemplates) {
  struct Case {
    const char* tmpl;
    const char* out;
    // Escaping touches double-brace output only, including serialized objects; triple braces stay
    // raw and single quotes are left alone.
    bool escape = false;
  } cases[] = {
      {R"({{#each site.tags sep=", "}}{{this}}{{/each}})", "a, b"},
      {R"({{#each site.tags sep="\n"}}{{this}}{{/each}})", "a\nb"},
      {R"({{#each site.tags sep="\t-"}}{{this}}{{/each}})", "a\t-b"},
      {R"({{#each site.tags sep="," trailing}}{{this}}{{/each}})", "a,b"},
      {R"({{#each site.tags sep="x}}{{this}}{{/each}})", "axb"},
      {R"({{#each site.tags}}{{@index}}={{this}}/{{ site.n }};{{/each}})", "0=a/3;1=b/3;"},
      {R"({{#each site.n}}x{{/each}})", ""},
      {R"({{#each site.tags}}{{#each site.tags}}{{this}}{{/each}}|{{/each}})", "ab|ab|"},
      {"{{#if site.tags}}y{{/if}}", "y"},
      {"{{#if site.e}}y{{/if}}", ""},
      {"{{#if site.eo}}y{{/if}}", "y"},
      {"{{#if site.z}}y{{/if}}", ""},
      {"{{#if site.s}}y{{/if}}", ""},
      {"{{#if nope}}y{{/if}}", ""},
      {"{{#if site.f}}y{{/if}}", "y"},
      {"{{ site.v }}", "&lt;a href=&quot;x&quot;&gt;'q'&lt;/a&gt;", true},
      {"{{{ site.v }}}", "<a href=\"x\">'q'</a>", true},
      {"{{ site.v }}", "<a href=\"x\">'q'</a>", false},
      {"{{ site.n }} {{ site.f }} {{ site.t }} {{ site.o }} {{ site.tags }} [{{ nope }}]",
       "3 2.5 true {\"a\":1} [\"a\",\"b\"] []"},
      {"{{ site.o }}", "{&quot;a&quot;:1}", true},
      {"{{#each}}", ""},
      {"{{@index}}", ""},
      {"{ a }} {{ site.o.a }}", "{ a }} 1"},
      {"{{ site.tags.0 }}|{{ site.n.x }}|{{ site..n }}", "||"},
      {"{{ this.site.n }}", "3"},
  };
  for (const auto& c : cases) {
    auto r = render_text_template(c.tmpl, site_scope(), c.escape);
    ASSERT_TRUE(r) << c.tmpl << ": " << r.error();
    EXPECT_EQ(*r, c.out) << c.tmpl;
  }
}

// A closing tag is matched against the innermost open block, so {{#each a}}{{/if}} fails on the
// {{/if}}. At the end of the input the block still open is reported.
TEST(Template, ParseErrors) {
  struct Case {
    const char* tmpl;
    const char* message;
  } cases[] = {
      {"{{ x", "plantilla: falta }}"},
      {"{{{ x }}", "plantilla: falta }}}"},
      {"{{#each a}}x", "plantilla: falta {{/each}}"},
      {"{{#if a}}{{#each b}}{{/each}}", "plantilla: falta {{/if}}"},
      {"{{/if}}", "plantilla: {{/if}} inesperado"},
      {"{{#each a}}{{/if}}", "plantilla: {{/if}} inesperado"},
      {"{{#if a}}{{/ each }}", "plantilla: {{/each}} inesperado"},
  };
  for (const auto& c : cases) {
    auto r = render_text_template(c.tmpl, site_scope(), false);
    ASSERT_FALSE(r) << c.tmpl;
    EXPECT_EQ(r.error(), c.message) << c.tmpl;
  }
}

// Exactly 128 levels still parse. The deep input closes none of its blocks and yet gets the depth
// message, so the limit is checked while blocks are being opened, before recursion could exhaust
// the stack.
TEST(Template, NestingIsCapped) {
  std::string ok, deep;
  for (int i = 0; i < 128; ++i) ok += "{{#if a}}";
  for (int i = 0; i < 128; ++i) ok += "{{/if}}";
  EXPECT_TRUE(parse_template(ok));
  for (int i = 0; i < 100000; ++i) deep += "{{#if a}}";
  EXPECT_EQ(parse_template(deep).error(), "plantilla: anidamiento demasiado profundo (más de 128 niveles)");
}

// Lookup starts at the last scope, and the first one holding the leading name decides, with no
// fallback afterwards. @index skips scopes without an index, so it finds 4 although the innermost
// scope has none.
TEST(Template, ResolvePath) {
  TemplateScopes scopes = site_scope();
  scopes.push_back(TemplateScope{json(R"({"site": {"n": 9}})"), 4});
  scopes.push_back(TemplateScope{json("\"s\""), std::nullopt});
  EXPECT_EQ(resolve_template_path("site.n", scopes), json("9"));
  EXPECT_EQ(resolve_template_path("site.tags", scopes), std::nullopt);  // the inner site has no tags
  EXPECT_EQ(resolve_template_path("@index", scopes), json("4"));
  EXPECT_EQ(resolve_template_path("this", scopes), json("\"s\""));
  EXPECT_EQ(resolve_template_path("this", {}), std::nullopt);
  EXPECT_EQ(resolve_template_path("@index", site_scope()), std::nullopt);
}

}  // namespace
}  // namespace plugins
