/*
 * Checks how build plugins are chosen from the configuration, how the hooks run them and how their
 * output reaches the disk. Most tests need no project: the configuration is inline JSON, and fake
 * plugins take the place of the list the host was created with. Hooks go through that list in
 * order and give up at the first error. The writer tests use a temporary folder, because they
 * depend on real file times and on a path blocked by a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "src/build/plugin_host.h"
#include "tests/support/engine.h"

using namespace engine;
using plugins::PluginContext;
using plugins::PluginError;
using plugins::PluginOutput;
using plugins::PluginResult;
using testsupport::slurp;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The root is fixed, so the tests can compare the derived paths as plain text.
AppConfig config(const char* json) { return AppConfig{"/proj", JsonValue::parse(json)}; }

// A plugin whose behaviour is set per test: it writes one output and appends its name to pages.
class FakePlugin : public plugins::Plugin {
 public:
  // With `fail` set, generate and transform_html return an error; emit ignores the flag.
  FakePlugin(std::string name, bool fail = false) : name_(std::move(name)), fail_(fail) {}
  std::string name() const override { return name_; }
  std::vector<std::string> watch_patterns() const override { return {}; }
  PluginResult<std::vector<PluginOutput>> generate(const PluginContext& ctx) const override {
    if (fail_) return std::unexpected(PluginError{name_, "cannot generate"});
    // The contents are the options the plugin was handed, as compact JSON. The last field picks
    // the base folder: true is the output folder, false the project root, as the writer test below
    // shows.
    return std::vector<PluginOutput>{{name_ + ".txt", plugins::to_bytes(base::json_compact(ctx.options)), true}};
  }
  PluginResult<std::vector<PluginOutput>> emit(const PluginContext&, const plugins::BundleOutput& b) const override {
    return std::vector<PluginOutput>{{name_ + ".js", plugins::to_bytes(b.js), false}};
  }
  PluginResult<std::string> transform_html(const PluginContext&, const std::string& page) const override {
    if (fail_) return std::unexpected(PluginError{name_, "bad page"});
    // Each plugin adds its tag at the end, so the finished page spells out the order in which they
    // ran.
    return page + "<" + name_ + ">";
  }

 private:
  std::string name_;
  bool fail_;
};

// The host is created the normal way first, so root, output folder and production flag still come
// from `json`; only the plugin list is replaced.
PluginHost host_of(std::vector<plugins::PluginHandle> ps, const char* json = "{}") {
  PluginHost h = create_build_plugins(config(json), true);
  h.plugins = std::move(ps);
  return h;
}

}  // namespace

// Unknown ids, values that are not strings and repeats are skipped without an error, and a repeat
// keeps its first place. Ids are case-sensitive, so "ORVANE-MDX" is unknown. Only a top-level
// "plugins" array counts.
TEST(PluginHost, CreatesKnownIdsOnceInOrder) {
  struct Case {
    const char* json;
    std::vector<std::string> want;
  } cases[] = {
      {R"({"plugins":["orvane-seo","orvane-mdx","orvane-seo"]})", {"orvane-seo", "orvane-mdx"}},
      {R"({"plugins":["orvane-style","nope",3,null,"ORVANE-MDX","orvane-blog","orvane-icons"]})",
       {"orvane-style", "orvane-blog", "orvane-icons"}},
      {R"({})", {}},
      {R"({"plugins":"orvane-seo"})", {}},
      {R"({"build":{"plugins":["orvane-seo"]}})", {}},
      {R"([1])", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(plugin_names(create_build_plugins(config(c.json), true).plugins), c.want) << c.json;

  // Unlike the plugin list, the output folder may also be given under "build".
  PluginHost h = create_build_plugins(config(R"({"build":{"outDir":"site"}})"), false);
  EXPECT_EQ(h.root, "/proj");
  EXPECT_EQ(h.out_dir, "/proj/site");
  EXPECT_FALSE(h.production);
  EXPECT_EQ(create_build_plugins(config("{}"), true).out_dir, "/proj/dist");
  // The path is normalised: the "." part and the trailing slashes of "site/./x//" disappear.
  EXPECT_EQ(create_build_plugins(config(R"({"outDir":"site/./x//"})"), true).out_dir, "/proj/site/x");
}

// Options are looked up by the plugin's name. A missing entry, or a "pluginOptions" that is not an
// object, gives null, so a plugin must be ready for null options.
TEST(PluginHost, ContextOptionsComeFromTopLevelPluginOptions) {
  auto a = std::make_shared<FakePlugin>("a");
  auto opts = [&](const char* json) { return base::json_compact(plugin_context(host_of({a}, json), a).options); };
  EXPECT_EQ(opts(R"({"pluginOptions":{"a":{"x":1},"b":2}})"), R"({"x":1})");
  EXPECT_EQ(opts(R"({"pluginOptions":{"b":2}})"), "null");
  EXPECT_EQ(opts(R"({"pluginOptions":["a"]})"), "null");
  EXPECT_EQ(opts(R"({"build":{"pluginOptions":{"a":1}}})"), "null");
  PluginContext ctx = plugin_context(host_of({a}, R"({"k":true})"), a);
  EXPECT_EQ(ctx.root, "/proj");
  EXPECT_EQ(ctx.out_dir, "/proj/dist");
  EXPECT_TRUE(ctx.production);
  EXPECT_EQ(base::json_compact(ctx.config), R"({"k":true})");
}

TEST(PluginHost, HooksFilterAndStopAtTheFirstError) {
  auto a = std::make_shared<FakePlugin>("a"), b = std::make_shared<FakePlugin>("b");
  auto bad = std::make_shared<FakePlugin>("bad", true);
  PluginHost h = host_of({a, b});
  auto all = run_generate_hook(h);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].first, "a");
  EXPECT_EQ((*all)[1].second[0].path, "b.txt");
  // The optional last argument limits the hook to the plugin of that name. A name that matches
  // none gives an empty list, not an error.
  auto only_b = run_generate_hook(h, "b");
  ASSERT_TRUE(only_b);
  ASSERT_EQ(only_b->size(), 1u);
  EXPECT_EQ((*only_b)[0].first, "b");
  EXPECT_TRUE(run_generate_hook(h, "zzz")->empty());

  plugins::BundleOutput bundle;
  bundle.js = "x()";
  auto emitted = run_emit_hook(h, bundle, "a");
  ASSERT_TRUE(emitted);
  EXPECT_EQ((*emitted)[0].second[0].contents, plugins::to_bytes("x()"));

  // "a" has already succeeded when "bad" fails, yet the result holds only the error, so its output
  // is not handed on.
  auto failed = run_generate_hook(host_of({a, bad, b}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "plugin bad: cannot generate");

  // Each plugin receives the page the one before it returned: "<p>" becomes "<p><a>", then
  // "<p><a><b>".
  EXPECT_EQ(*run_transform_html_hook(h, "<p>"), "<p><a><b>");
  EXPECT_EQ(run_transform_html_hook(host_of({a, bad, b}), "<p>").error().message, "bad page");
  PluginHost empty = host_of({});
  EXPECT_EQ(*run_transform_html_hook(empty, "<p> x"), "<p> x");
  EXPECT_TRUE(run_generate_hook(empty)->empty());
  EXPECT_TRUE(run_emit_hook(empty, bundle)->empty());
}

// The check goes by whole path parts. Any ".." part is refused, even in "a/..", which would stay
// inside, while "..." and "a..b" are ordinary names. A leading "/" is refused too; empty and "."
// parts pass.
TEST(PluginHost, SafeRelativePaths) {
  for (const char* ok : {"a/b.js", "./a.js", "a//b", ".", "", "a/./b", "...", "a..b/c"})
    EXPECT_TRUE(is_safe_relative_path(ok)) << ok;
  for (const char* bad : {"/a.js", "../a.js", "a/../../b", "a/..", "..", "//x"})
    EXPECT_FALSE(is_safe_relative_path(bad)) << bad;
}

// The result is true when the file was written and false when it already held the same bytes;
// missing folders are created on the way.
TEST(PluginOutputWriter, WritesOnceThenLeavesEqualFilesAlone) {
  TempDir t;
  const std::string root = t.path.string(), out = (t.path / "dist").string();
  PluginOutput o{"deep/er/a.js", plugins::to_bytes("one"), true};
  EXPECT_EQ(write_plugin_output(root, out, o), true);
  EXPECT_EQ(slurp(t.path / "dist/deep/er/a.js"), "one");
  struct stat before{}, after{};
  stat((t.path / "dist/deep/er/a.js").c_str(), &before);
  EXPECT_EQ(write_plugin_output(root, out, o), false);
  stat((t.path / "dist/deep/er/a.js").c_str(), &after);
  // A rewrite in place would move the modification time, and a replacement by rename would change
  // the inode, so both are compared.
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_ino, after.st_ino);

  EXPECT_EQ(write_plugin_output(root, out, PluginOutput{"./b.js", plugins::to_bytes("b"), false}), true);
  EXPECT_EQ(slurp(t.path / "b.js"), "b");

  for (const char* bad : {"/a.js", "../a.js", "a/../../b"}) {
    auto r = write_plugin_output(root, out, PluginOutput{bad, {}, true});
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), std::string("plugin output path escapes the project: ") + bad);
  }
  // A plain file stands where the output needs a folder. The message starts with that file's path,
  // not with the path of the output.
  testsupport::spit(t.path / "file", "x");
  auto blocked = write_plugin_output(root, out, PluginOutput{"file/x.js", {}, false});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with((t.path / "file").string() + ": ")) << blocked.error();
}
