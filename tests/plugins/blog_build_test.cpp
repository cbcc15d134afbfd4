// `engine build` of a static application with the blog plugin configured writes the data module
// into the project and the sitemap, robots file and feed into the output folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "plugins/util.h"
#include "tests/plugins/support_fixtures.h"
#include "tests/support/engine.h"

namespace fs = std::filesystem;

namespace {

std::string with_today(std::string text) {
  const std::string today = plugins::today_iso_date();
  for (std::size_t pos = 0; (pos = text.find(today, pos)) != std::string::npos;) text.replace(pos, today.size(), "{{TODAY}}");
  return text;
}

}  // namespace

TEST(BlogBuild, StaticBuildWritesTheBlogOutputs) {
  testsupport::TempDir tmp;
  fs::path app = tmp.path / "app";
  fs::copy(plugin_fixtures::fixture_path("blog_three/project"), app, fs::copy_options::recursive);
  fs::copy(fs::path(FIXTURES_DIR) / "plugins/app/pkg", app / "pkg", fs::copy_options::recursive);
  testsupport::spit(app / "index.html", "<!doctype html>\n<html>\n<body>\n<div id=\"app\"></div>\n</body>\n</html>\n");
  testsupport::spit(app / "src/app.ovn", "import { ARTICLES } from './data/blog.ovn';\nexport default ARTICLES;\n");
  auto config = testsupport::slurp(app / "orvane.json");
  config.replace(config.find('{'), 1, "{\n  \"name\": \"blog-app\",\n  \"mode\": \"static\",");
  testsupport::spit(app / "orvane.json", config);

  auto r = testsupport::run_engine({"build"}, app);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string expected = "blog_three/expected/";
  for (const char* file : {"src/data/blog.ovn", "dist/sitemap.xml", "dist/robots.txt", "dist/blog/rss.xml"}) {
    ASSERT_TRUE(fs::exists(app / file)) << file << "\n" << r.out << r.err;
    EXPECT_EQ(with_today(testsupport::slurp(app / file)),
              plugin_fixtures::read_file(plugin_fixtures::fixture_path(expected + file)))
        << file;
  }

  // A post that fails validation fails the build with the plugin's message.
  testsupport::spit(app / "content/blog/broken.mdx", "---\ntitle: x\n---\n");
  auto failed = testsupport::run_engine({"build"}, app);
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE((failed.out + failed.err).find("plugin orvane-blog: Invalid blog frontmatter in "), std::string::npos)
      << failed.out << failed.err;
}
