/*
 * Checks that marked regions of an HTML page are filled with JSON-LD scripts and a shell fragment,
 * both expanded as templates against a site data file. Cases write their options as JSON text,
 * context_with turns them into a PluginContext, and seo_transform_html returns either the new page
 * or an error to compare. The SeoInline fixture first writes data and template files to a scratch
 * folder, and its run() points the options at that data. A test that needs another site name must
 * call site() before run().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "plugins/registry.h"
#include "plugins/seo/seo.h"
#include "tests/support/run.h"

namespace plugins {
namespace {

namespace fs = std::filesystem;
using base::JsonValue;

// value() throws on text that does not parse, so a typo in a case fails its test at once.
JsonValue json(std::string_view text) { return base::parse_json(text).value(); }

const fs::path kFixtures = fs::path(FIXTURES_DIR) / "plugins";

// Relative paths in the options are resolved against root. Production is the default here and
// gives compact JSON; passing false gives indented output.
PluginContext context_with(std::string_view options, bool production = true, fs::path root = kFixtures / "seo_site") {
  PluginContext ctx;
  ctx.root = root.string();
  ctx.options = json(options);
  ctx.production = production;
  return ctx;
}

// A scratch project with site data {"name": ...} for the inline-template cases.
class SeoInline : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("seo_test_" + std::to_string(::getpid()));
    fs::create_directories(root / "seo");
    site("Acme");
    // Both ld files hold the same text, so the extension alone decides the outcome: the .json one
    // is embedded as an object, the .txt one as a quoted JSON string.
    std::ofstream(root / "seo/ld.json") << R"({"n": "{{ name }}"})";
    std::ofstream(root / "seo/ld.txt") << R"({"n": "{{ name }}"})";
    std::ofstream(root / "seo/bad.json") << "{";
  }
  void TearDown() override { fs::remove_all(root); }
  void site(std::string_view name) {
    // Dumping through JsonValue escapes quotes in the name. The temporary stream closes at the end
    // of the statement, so the file is complete before the next run reads it.
    std::ofstream(root / "site.json") << JsonValue::object({{"name", name}}).dump();
  }
  PluginResult<std::string> run(std::string options, const std::string& page, bool production = true) {
    JsonValue o = json(options);
    // Overwrites any "data" a case supplies, so a test of a missing data file has to bypass this
    // helper.
    o["data"] = "site.json";
    return seo_transform_html(context_with(o.dump(), production, root), page);
  }
  fs::path root;
};

TEST(SeoPage, FillsBothRegionsOfTheFixturePage) {
  const std::string page = testsupport::slurp(kFixtures / "seo_page.html");
  auto out = seo_transform_html(
      context_with(R"({"data": "src/data/site.json", "jsonLdFile": "seo/ld.json", "shellFile": "seo/shell.html"})", false),
      page);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, testsupport::slurp(kFixtures / "seo_page_expected.html"));
}

TEST_F(SeoInline, HeadRegion) {
  // The letters show what moves: "a" and "b" lie outside the markers and must survive, while "x"
  // is replaced.
  const std::string page = "a<!-- seo:head:start -->x<!-- seo:head:end -->b";
  // An array gives one script per element, and an empty one still leaves the surrounding
  // whitespace. The presence of jsonLd, not its value, decides whether the file is used: an
  // explicit null prints null although a file is named, and a jsonLdFile of 3 is ignored when
  // jsonLd is there.
  struct Case {
    const char* options;
    const char* region;
  } cases[] = {
      {R"({"jsonLd": {"@type": "WebSite", "name": "{{ name }}"}})",
       "\n  <script type=\"application/ld+json\">\n{\"@type\":\"WebSite\",\"name\":\"Acme\"}\n  </script>\n  "},
      {R"({"jsonLd": [{"a": 1}, {"b": 2}]})",
       "\n  <script type=\"application/ld+json\">\n{\"a\":1}\n  </script>\n"
       "  <script type=\"application/ld+json\">\n{\"b\":2}\n  </script>\n  "},
      {R"({"jsonLd": []})", "\n\n  "},
      {R"({"jsonLd": null, "jsonLdFile": "seo/ld.json"})", "\n  <script type=\"application/ld+json\">\nnull\n  </script>\n  "},
      {R"({"jsonLdFile": "seo/ld.json"})", "\n  <script type=\"application/ld+json\">\n{\"n\":\"Acme\"}\n  </script>\n  "},
      {R"({"jsonLdFile": "seo/ld.txt"})",
       "\n  <script type=\"application/ld+json\">\n\"{\\\"n\\\": \\\"Acme\\\"}\"\n  </script>\n  "},
      {R"({"jsonLd": "{{ name }}", "jsonLdFile": 3})", "\n  <script type=\"application/ld+json\">\n\"Acme\"\n  </script>\n  "},
  };
  for (const auto& c : cases) {
    auto out = run(c.options, page);
    ASSERT_TRUE(out) << c.options << ": " << out.error().message;
    EXPECT_EQ(*out, std::string("a<!-- seo:head:start -->") + c.region + "<!-- seo:head:end -->b") << c.options;
  }
  auto pretty = run(R"({"jsonLd": {"a": [1]}})", page, false);
  ASSERT_TRUE(pretty);
  EXPECT_NE(pretty->find("\n{\n  \"a\": [\n    1\n  ]\n}\n  </script>"), std::string::npos) << *pretty;
}

TEST_F(SeoInline, ScriptElementCannotBeClosedBySiteData) {
  site("</script><!--x <b>");
  auto out = run(R"({"jsonLd": {"name": "{{ name }}"}})", "<!-- seo:head:start --><!-- seo:head:end -->");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_NE(out->find(R"({"name":"<\/script><\u0021--x <b>"})"), std::string::npos) << *out;
  size_t closes = 0;
  for (size_t at = 0; (at = out->find("</script>", at)) != std::string::npos; ++at) ++closes;
  // The one closing tag left is that of the script element itself.
  EXPECT_EQ(closes, 1u);
}

TEST_F(SeoInline, ShellRegionAndMarkers) {
  // The same name is escaped according to where it lands: the shell is HTML and gets "A&lt;B", the
  // JSON-LD string keeps "A<B". The shell's trailing newlines are trimmed, and extra words in a
  // start marker, such as "keep", are accepted and preserved.
  site("A<B");
  auto out = run(R"({"shell": "<h1>{{ name }}</h1>\n\n", "jsonLd": "{{ name }}"})",
                 "<!-- seo:head:start --><!-- seo:head:end --><!-- seo:shell:start keep -->old\n<!-- seo:shell:end -->");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out,
            "<!-- seo:head:start -->\n  <script type=\"application/ld+json\">\n\"A<B\"\n  </script>\n  <!-- seo:head:end -->"
            "<!-- seo:shell:start keep -->\n<h1>A&lt;B</h1>\n  <!-- seo:shell:end -->");

  // A marker name that is not a string, here 5, falls back to the usual one, so the shell region
  // is still found.
  auto renamed = run(R"({"markers": {"head": "meta", "shell": 5}, "jsonLd": 1, "shell": "s"})",
                     "<!-- seo:meta:start -->x<!-- seo:meta:end --><!-- seo:shell:start -->y<!-- seo:shell:end -->");
  ASSERT_TRUE(renamed) << renamed.error().message;
  EXPECT_EQ(*renamed,
            "<!-- seo:meta:start -->\n  <script type=\"application/ld+json\">\n1\n  </script>\n  <!-- seo:meta:end -->"
            "<!-- seo:shell:start -->\ns\n  <!-- seo:shell:end -->");

  // With two pairs of the same name, the first is filled and the second keeps its content.
  auto only_first = run(R"({"shell": "n"})", "<!-- seo:shell:start -->1<!-- seo:shell:end -->"
                                              "<!-- seo:shell:start -->2<!-- seo:shell:end -->");
  ASSERT_TRUE(only_first);
  EXPECT_EQ(*only_first, "<!-- seo:shell:start -->\nn\n  <!-- seo:shell:end --><!-- seo:shell:start -->2<!-- seo:shell:end -->");
  // A shell that is not a string leaves the page alone, markers or not.
  EXPECT_EQ(run(R"({"shell": ["x"]})", "plain").value(), "plain");
  EXPECT_EQ(run("{}", "plain").value(), "plain");
}

TEST_F(SeoInline, Failures) {
  // Rows with an empty page show the order of checks: template and file errors are reported before
  // the markers are looked for. The "a.b" row shows that names match literally, since a pattern
  // would accept "axb". An end marker ahead of its start does not form a region.
  struct Case {
    std::string options;
    std::string page;
    std::string message;
  } cases[] = {
      {R"({"jsonLd": 1})", "<p>", "index.html: faltan los marcadores seo:head"},
      {R"({"jsonLd": 1, "markers": {"head": "meta"}})", "<!-- seo:head:start --><!-- seo:head:end -->",
       "index.html: faltan los marcadores seo:meta"},
      {R"({"jsonLd": 1, "markers": {"head": "a.b"}})", "<!-- seo:axb:start --><!-- seo:axb:end -->",
       "index.html: faltan los marcadores seo:a.b"},
      {R"({"shell": "x"})", "<!-- seo:shell:end --><!-- seo:shell:start -->", "index.html: faltan los marcadores seo:shell"},
      {R"({"shell": "{{#if name}}"})", "", "plantilla: falta {{/if}}"},
      {R"({"jsonLd": "{{ x"})", "", "plantilla: falta }}"},
      {R"({"jsonLdFile": "seo/none.json"})", "", (root / "seo/none.json").string() + ": No such file or directory"},
      {R"({"shellFile": "seo"})", "", (root / "seo").string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    auto out = run(c.options, c.page);
    ASSERT_FALSE(out) << c.options;
    EXPECT_EQ(out.error().name, "orvane-seo");
    EXPECT_EQ(out.error().message, c.message) << c.options;
  }
  auto bad = run(R"({"jsonLdFile": "seo/bad.json"})", "");
  ASSERT_FALSE(bad);
  // Just the path prefix is compared, as the rest is the JSON parser's own wording.
  EXPECT_TRUE(bad.error().message.starts_with((root / "seo/bad.json").string() + ": ")) << bad.error().message;
  // Calls the transform directly because run() would replace the data path. The options ask for no
  // region at all, yet the missing data file is still an error.
  auto no_data = seo_transform_html(context_with(R"({"data": "missing.json"})", true, root), "");
  ASSERT_FALSE(no_data);
  EXPECT_EQ(no_data.error().message, (root / "missing.json").string() + ": No such file or directory");
  // The dotted name does match itself, and the empty region gains the same newline and indentation
  // as a filled one.
  EXPECT_EQ(replace_seo_marker("<!-- seo:a.b:start --><!-- seo:a.b:end -->", "a.b", "r").value(),
            "<!-- seo:a.b:start -->\nr\n  <!-- seo:a.b:end -->");
}

TEST(SeoPlugin, Operations) {
  PluginHandle plugin = make_seo_plugin();
  EXPECT_EQ(plugin->name(), "orvane-seo");
  EXPECT_EQ(plugin->watch_patterns(), (std::vector<std::string>{"src/data/site.json", "seo/**"}));
  // This plugin generates nothing, even for an empty context; its work is done in transform_html.
  EXPECT_TRUE(plugin->generate(PluginContext{}).value().empty());
  // Without options the page passes through untouched, markers or not.
  EXPECT_EQ(plugin->transform_html(PluginContext{}, "<!-- seo:head:start -->x<!-- seo:head:end -->").value(),
            "<!-- seo:head:start -->x<!-- seo:head:end -->");
}

}  // namespace
}  // namespace plugins
