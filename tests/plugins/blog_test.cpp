// The blog plugin: posts, validation, ordering, and its outputs byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "plugins/blog/blog.h"
#include "plugins/registry.h"
#include "plugins/util.h"
#include "tests/plugins/support_fixtures.h"

namespace fs = std::filesystem;
using base::JsonValue;
using plugin_fixtures::read_file;
using plugin_fixtures::write_file;

namespace {

// Builds the plugin context from the project's own orvane.json, the way these tests hand it to the
// blog code. The order matters: the options are cut out of c.config, so the config has to be
// parsed first. A file that does not parse leaves a default JsonValue and raises no error.
plugins::PluginContext context_for(const fs::path& root) {
  plugins::PluginContext c;
  c.root = root.string();
  c.out_dir = (root / "dist").string();
  auto config = base::parse_json(read_file(root / "orvane.json"));
  c.config = config ? *config : JsonValue();
  c.options = plugins::plugin_options(c.config, "orvane-blog");
  return c;
}

std::string text_of(const plugins::PluginOutput& o) { return std::string(o.contents.begin(), o.contents.end()); }

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches at every
// position and the loop would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

// A scratch project: orvane.json with the given blog options and the given posts.
struct Project {
  fs::path root;
  explicit Project(const std::string& name, const std::string& blog_options = "{}") {
    // The process id keeps parallel test runs apart, and remove_all clears what an aborted run
    // left behind. Two projects with the same name in one process share a directory, so the first
    // must be destroyed before the second is built, as the loops below do by declaring it in their
    // body.
    root = fs::temp_directory_path() / ("engine_blog_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "content/blog");
    write_file(root / "orvane.json", "{\"pluginOptions\": {\"orvane-blog\": " + blog_options + "}}");
  }
  ~Project() { fs::remove_all(root); }
  void post(const std::string& file, const std::string& text) { write_file(root / "content/blog" / file, text); }
  // Reads orvane.json from disk again on each call, so a test can add posts between two calls and
  // compare the results.
  plugins::PluginResult<std::vector<plugins::PluginOutput>> generate() const {
    return plugins::blog_generate(context_for(root));
  }
};

// The extra text lands inside the frontmatter, ahead of the closing ---, so it has to be whole
// lines ending in a line break, such as "draft: true\n".
std::string post_text(const std::string& slug, const std::string& date, const std::string& extra = "") {
  return "---\ntitle: T " + slug + "\ndescription: D\ndate: " + date + "\nauthor: A\nslug: " + slug + "\n" + extra +
         "---\nBody of " + slug + ".\n";
}

// Generates the fixture's project and compares each output with its file under expected/. Outputs
// meant for the output directory are looked up under expected/dist/, the others directly under
// expected/.
void check_fixture_blog(const std::string& name) {
  fs::path project = plugin_fixtures::fixture_path(name + "/project");
  auto outputs = plugins::blog_generate(context_for(project));
  ASSERT_TRUE(outputs) << outputs.error().display();
  // The order counts, because outputs are matched by index. The flag tells whether the path is
  // relative to the output directory (true) or to the project root (false).
  std::vector<std::pair<std::string, bool>> expected_paths = {
      {"src/data/blog.ovn", false}, {"sitemap.xml", true}, {"robots.txt", true}, {"blog/rss.xml", true}};
  ASSERT_EQ(outputs->size(), expected_paths.size());
  const std::string today = plugins::today_iso_date();
  for (std::size_t i = 0; i < outputs->size(); ++i) {
    const auto& out = (*outputs)[i];
    EXPECT_EQ(out.in_out_dir, expected_paths[i].second) << out.path;
    std::string expected_name = name + "/expected/" + (out.in_out_dir ? "dist/" : "") + out.path;
    if (out.path == "src/data/blog.ovn" && name == "blog_three") expected_name = name + "/expected/src/data/blog.ovn";
    // Entries without a date carry today's date; the fixtures spell it {{TODAY}}.
    std::string actual = replace_all(text_of(out), today, "{{TODAY}}");
    plugin_fixtures::expect_matches_fixture(actual, expected_name);
    // The external tools get the text as generated, with the real date, and not the copy that
    // holds the {{TODAY}} marker.
    if (out.path.ends_with(".xml")) plugin_fixtures::expect_tool_accepts("xmllint --noout", text_of(out), ".xml");
    // The module contains export statements, so it is handed to node with the .mjs suffix, which
    // makes node parse it as an ES module.
    if (out.path.ends_with(".ovn")) plugin_fixtures::expect_tool_accepts("node --check", text_of(out), ".mjs");
  }
}

}  // namespace

TEST(Blog, OnePostFixture) { check_fixture_blog("blog_one"); }

TEST(Blog, ThreePostFixture) { check_fixture_blog("blog_three"); }

TEST(Blog, PluginOperations) {
  auto plugin = plugins::make_blog_plugin();
  EXPECT_EQ(plugin->name(), "orvane-blog");
  EXPECT_EQ(plugin->watch_patterns(), (std::vector<std::string>{"content/blog/**/*.mdx", "src/data/site.json"}));
  EXPECT_EQ(plugin->transform_html({}, "<p>x</p>").value(), "<p>x</p>");
  EXPECT_TRUE(plugin->extensions().empty());
}

// One post breaks many rules at once, which pins both the wording and the order of the joined
// messages. The order is the validator's own and not the post's: title comes first although the
// post has no title line. A null coverImage is accepted, while a null draft is reported.
TEST(Blog, ValidationMessages) {
  Project p("invalid");
  p.post("a.mdx", "---\ndescription: D\nauthor: \"\"\nslug: Hello-World\ntags: [1]\ndraft: null\nintro: 3\n"
                  "coverImage: null\nreadTime: 5\n---\nx\n");
  auto r = p.generate();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "plugin orvane-blog: Invalid blog frontmatter in " + (p.root / "content/blog/a.mdx").string() +
                ": title: title is required; author: author is required; date: date must be ISO format YYYY-MM-DD; "
                "slug: slug must be kebab-case; tags: expected array of strings; draft: expected boolean; intro: "
                "expected object; readTime: expected string");
  // A date without zero padding and a date given as a list end in the same message.
  for (const char* bad : {"2024-1-5", "[2024]"}) {
    Project q("date");
    q.post("x.mdx", post_text("x", bad));
    EXPECT_NE(q.generate().error().message.find("date: date must be ISO format YYYY-MM-DD"), std::string::npos) << bad;
  }
  // The date 2024-13-45 is no calendar day but has the required digit pattern. The exact
  // comparison shows that the slug is the sole complaint, so the date check covers the form and
  // not the calendar.
  for (const char* bad : {"hello--world", "-hello"}) {
    Project q("slug");
    q.post("x.mdx", "---\ntitle: T\ndescription: D\ndate: 2024-13-45\nauthor: A\nslug: " + std::string(bad) + "\n---\n");
    EXPECT_EQ(q.generate().error().message,
              "Invalid blog frontmatter in " + (q.root / "content/blog/x.mdx").string() + ": slug: slug must be kebab-case");
  }
  // Nested fields are reported with their dotted path, and paragraphs comes before heading even
  // though the post lists heading first.
  Project intro("intro");
  intro.post("x.mdx", post_text("x", "2024-01-01", "intro:\n  heading: null\n  paragraphs: [1]\n"));
  EXPECT_NE(intro.generate().error().message.find(
                "intro.paragraphs: expected array of strings; intro.heading: expected string"),
            std::string::npos);
}

// Posts come newest first, and the two dated 2024-05-01 come out as a, then b, although b was
// written first. The text file and the post in the subfolder are left out; d is dated 2025-01-01
// and would otherwise lead the list.
TEST(Blog, OrderDuplicatesAndDrafts) {
  Project p("order");
  p.post("b.mdx", post_text("b", "2024-05-01"));
  p.post("a.mdx", post_text("a", "2024-05-01"));
  p.post("c.mdx", post_text("c", "2024-06-01", "draft: true\n"));
  p.post("notes.txt", "ignored");
  fs::create_directories(p.root / "content/blog/sub");
  write_file(p.root / "content/blog/sub/d.mdx", post_text("d", "2025-01-01"));
  auto ctx = context_for(p.root);
  auto posts = plugins::load_blog_posts(ctx, plugins::read_folder_texts(p.root / "content/blog", ".mdx"), "content/blog");
  ASSERT_TRUE(posts);
  ASSERT_EQ(posts->size(), 3u);
  // The draft is loaded and takes part in the ordering; it is left out later, when the sitemap is
  // written.
  EXPECT_EQ((*posts)[0]["slug"], "c");
  EXPECT_EQ((*posts)[1]["slug"], "a");
  EXPECT_EQ((*posts)[2]["slug"], "b");
  auto out = p.generate();
  ASSERT_TRUE(out);
  std::string sitemap = text_of((*out)[1]);
  // The "<" ties the match to the end of the address, so a longer slug starting with c would not
  // count.
  EXPECT_EQ(sitemap.find("/blog/c<"), std::string::npos);
  // The blog page takes the date of the newest published post, 2024-05-01, and not the draft's
  // 2024-06-01.
  EXPECT_NE(sitemap.find("<loc>/blog</loc>\n    <lastmod>2024-05-01</lastmod>"), std::string::npos);
  EXPECT_NE(sitemap.find("<loc>/</loc>"), std::string::npos);
  // The new post is a draft in a file of another name, yet its slug still collides with that of
  // a.mdx, so drafts count in the duplicate check.
  p.post("z.mdx", post_text("a", "2020-01-01", "draft: true\n"));
  auto dup = p.generate();
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message, "slug duplicado \"a\"");
}

// A slug that differs from the file name is reported on standard error but does not stop
// generation.
TEST(Blog, SlugWarningGoesToStandardError) {
  Project p("warn");
  p.post("hello.mdx", post_text("hola", "2024-01-01"));
  testing::internal::CaptureStderr();
  auto out = p.generate();
  // The captured text is fetched before the assertion, so a failing ASSERT cannot leave standard
  // error redirected.
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out);
  EXPECT_EQ(err, "orvane-blog: aviso: content/blog/hello.mdx tiene slug \"hola\" distinto del nombre del archivo\n");
}

TEST(Blog, NoPostsAndSwitchedOffOutputs) {
  // Shows the three forms of an output option: false drops the output, a string sets its path, and
  // true keeps the default path. The origin's trailing slashes are removed before paths are
  // appended.
  Project p("empty", R"({"outputs": {"rss": false, "robots": "r/robots.txt", "sitemap": true}, "site": {"origin": "https://x.org///"}})");
  auto out = p.generate();
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ(text_of((*out)[0]),
            "/**\n * GENERADO por el plugin orvane-blog desde content/blog/*.mdx (no editar a mano; se regenera en cada "
            "build y en dev).\n * Por post: frontmatter validado + toc + readingMinutes + html (artículo ya compilado "
            "desde MDX).\n */\nexport const POSTS = [];\n");
  EXPECT_EQ((*out)[1].path, "sitemap.xml");
  // With no post to take a date from, both sitemap entries carry today's date.
  const std::string today = plugins::today_iso_date();
  EXPECT_EQ(text_of((*out)[1]),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url>\n    <loc>https://x.org/</loc>\n    <lastmod>" + today +
                "</lastmod>\n    <changefreq>weekly</changefreq>\n    <priority>1.0</priority>\n  </url>\n"
                "  <url>\n    <loc>https://x.org/blog</loc>\n    <lastmod>" + today +
                "</lastmod>\n    <changefreq>weekly</changefreq>\n    <priority>0.8</priority>\n  </url>\n</urlset>\n");
  EXPECT_EQ((*out)[2].path, "r/robots.txt");
  EXPECT_EQ(text_of((*out)[2]), "User-agent: *\nAllow: /\n\n\nSitemap: https://x.org/sitemap.xml\n");
}

TEST(Blog, FeedWithoutPostsAndEscapedText) {
  Project p("feed", R"({"outputs": {"sitemap": false, "robots": false}})");
  auto empty = p.generate();
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 2u);
  std::string feed = text_of((*empty)[1]);
  EXPECT_NE(feed.find("<lastBuildDate>" + plugins::rfc822_date(plugins::today_iso_date()) + "</lastBuildDate>"),
            std::string::npos);
  // The project sets no site options, so the text in front of " Blog" is empty and the blank
  // remains.
  EXPECT_NE(feed.find("<title> Blog</title>"), std::string::npos);
  EXPECT_TRUE(feed.ends_with("    \n  </channel>\n</rss>"));
  // The frontmatter holds the escape \b, which YAML double quotes turn into a backspace character.
  // XML 1.0 does not allow that character, so the feed drops it, while "&" is kept as an entity.
  p.post("x.mdx", "---\ntitle: \"a\\bb & c\"\ndescription: D\ndate: 2024-01-01\nauthor: A\nslug: x\n---\n");
  auto one = p.generate();
  ASSERT_TRUE(one) << one.error().display();
  feed = text_of((*one)[1]);
  EXPECT_NE(feed.find("<title>ab &amp; c</title>"), std::string::npos);
  EXPECT_NE(feed.find("  <author>A</author>\n  \n</item>"), std::string::npos);
  plugin_fixtures::expect_tool_accepts("xmllint --noout", feed, ".xml");
}

// The name is written straight into "export const NAME = ...", so it must be one plain identifier.
// The cases cover a hyphen, text that would end the declaration and add a statement, a reserved
// word and an empty name.
TEST(Blog, ExportNameMustBeAnIdentifier) {
  for (const char* bad : {"my-posts", "a = 1; import(\"x\")", "default", ""}) {
    Project p("export", std::string("{\"exportName\": ") + JsonValue(bad).dump() + "}");
    auto r = p.generate();
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().display(),
              "plugin orvane-blog: exportName: \"" + std::string(bad) + "\" no es un identificador de JavaScript válido");
  }
  Project ok("export_ok", R"({"exportName": "$posts_2", "contentDir": "posts*/x"})");
  fs::create_directories(ok.root / "posts*/x");
  auto r = ok.generate();
  ASSERT_TRUE(r);
  EXPECT_NE(text_of((*r)[0]).find("desde posts*\\/x/*.mdx"), std::string::npos);
  EXPECT_NE(text_of((*r)[0]).find("export const $posts_2 = [];"), std::string::npos);
}

// Posts in sourceDir that differ from the ones in content/blog are returned as extra outputs.
// same.mdx is identical and gives none, old.mdx changed and new.mdx is absent from content/blog,
// so two mirrored posts and the four usual outputs make six.
TEST(Blog, SourceDirMirrorsChangedPosts) {
  Project p("mirror", R"({"sourceDir": "drafts"})");
  p.post("same.mdx", post_text("same", "2024-01-01"));
  p.post("old.mdx", post_text("old", "2024-01-01"));
  write_file(p.root / "drafts/same.mdx", post_text("same", "2024-01-01"));
  write_file(p.root / "drafts/old.mdx", post_text("old", "2024-02-02"));
  write_file(p.root / "drafts/new.mdx", post_text("new", "2024-03-03"));
  auto r = p.generate();
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 6u);
  EXPECT_EQ((*r)[0].path, "content/blog/new.mdx");
  EXPECT_EQ((*r)[1].path, "content/blog/old.mdx");
  EXPECT_FALSE((*r)[0].in_out_dir);
  // The data module sits behind the two mirrored posts and is built from the drafts text, hence
  // the newer date.
  EXPECT_NE(text_of((*r)[2]).find("\"date\": \"2024-02-02\""), std::string::npos);
}

TEST(Blog, SiteDataErrors) {
  Project p("site", R"({"data": "src/data/missing.json"})");
  auto r = p.generate();
  ASSERT_FALSE(r);
  // Only the path in front is compared; the reason that follows it is left open.
  EXPECT_TRUE(r.error().message.starts_with((p.root / "src/data/missing.json").string() + ": ")) << r.error().message;
}

TEST(Blog, DeeplyNestedPostFailsWithItsPath) {
  Project p("deep");
  p.post("x.mdx", post_text("x", "2024-01-01") + std::string(100000, '>'));
  auto r = p.generate();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "content/blog/x.mdx: línea 2: anidamiento demasiado profundo (más de 128 niveles)");
}
