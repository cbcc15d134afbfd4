// Stylesheets built from hostile candidates next to ordinary ones, read by independent readers:
// lightningcss in strict mode, and headless Chromium on a built page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/style/generate.h"
#include "src/core/fsutil.h"
#include "style_test_util.h"
#include "tests/support/engine.h"
#include "tests/support/oracle.h"

namespace {

using namespace plugins::style;
namespace fs = std::filesystem;

// Classes whose rules must come out whole and unchanged whatever stands next to them. Between
// them they reach the utilities, a keyframes block, the palette tokens and the registrations.
const std::vector<std::string> ORDINARY = {
    "p-4",      "text-sky-700", "md:hover:bg-red-500/50", "w-[calc(100%-2rem)]", "before:content-['a:_b']",
    "ring",     "animate-spin", "translate-x-4",          "2xl:p-4",             "group-hover/item:flex",
    "not-first:p-1", "[&_p]:p-1"};

// Each of these once broke the stylesheet or a rule after it; "\xC2\x85" is U+0085.
const std::vector<std::string> HOSTILE = {
    "w-[calc(100%-2rem]",  "w-[[10px]",       "w-[url(x]",       "[--x:(]",          "content-['x]",
    "w-[10px\\]",          "[color:red\\]",   "content-['a']",   "before:[content:'/*']",
    "[&/]:[&*]:flex",      "[&*]:[&/]:flex",  "[--x:a\xC2\x85_b]", "content-['a\xC2\x85" "b']",
    "[--x:a\nb]",          "[--x:a\tb]",      "w-[1px_\xC2\xA0]", "not-md:flex",     "nth-(--n):flex",
    "min-(--x):flex",      "max-(--x):flex",  "@(--x):flex",     "supports-(--x):flex",
    "has-md:flex",         "in-md:flex",      "min-[]:flex",     "[color:red}*{display:none]",
    "[--x:a/*b]",          "bg-(--x/*)",      "content-['\\']",  "[--y:a\\\\]",      "[content:'*/']",
    "before:content-['it\\'s']", "[&_a[x='/*']]:flex", "w-[calc((1px)]", "w-[calc(1px))]", "[--x:[(])]",
    "aria-[x='a\"b']:flex", "[@media_x/*y]:flex",
    // Selectors and conditions that a parser refuses, each of which would void its own rule.
    "nth-foo:flex",        "nth-[a]:flex",    "data-[=]:flex",   "[&>]:flex",        "[&_>]:flex",
    "min-[foo]:flex",      "max-[50%]:flex",  "@[foo]:flex",     "[.]:flex",         "[#]:flex",
    "[#1]:flex",           "[&.]:flex",       "[&,]:flex",       "has-[.a,]:flex",   "[&[data-x=1]]:flex",
    "[color:red!important]!", "[--x:a!b]",  "[&*]:flex",       "[@&/]:flex",
    "bg-(--x/y)",          "@md/card!x:flex", "[&:nth-child(foo)]:flex", "[&:dir()]:flex", "[@supports_foo]:flex",
    "[@media_foo_bar]:flex"};

// Builds one stylesheet from the default theme, handing the candidates over as the safelist rather
// than through source files. A failed generation marks the running test as failed through
// EXPECT_TRUE but does not stop it: the caller gets an empty string and carries on.
std::string sheet(const std::vector<std::string>& classes, bool minify) {
  StyleOptions options;
  options.safelist = classes;
  options.minify = minify;
  auto text = generate_stylesheet(default_theme(), options, "/nonexistent");
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

// Writes two sheets per output form, one from ORDINARY alone and one from ORDINARY followed by
// HOSTILE, and leaves the verdict to a node script. Both sheets share the ordinary classes, so the
// first serves as the baseline for the second. The form is part of the file name, which lets all
// four files sit in one temporary directory.
TEST(OracleStyleSheet, HostileCandidatesLeaveEveryOtherRuleWhole) {
  REQUIRE_ORACLE(testsupport::kOracleModules / "lightningcss");
  testsupport::TempDir dir;
  auto mixed = ORDINARY;
  mixed.insert(mixed.end(), HOSTILE.begin(), HOSTILE.end());
  // The script path and the oracle directory come first, then the sheets in pairs, baseline before
  // mixed: clean.pretty, hostile.pretty, clean.min, hostile.min. Keep that order when adding a
  // form, since the files are passed by position.
  std::vector<std::string> args = {"node", (fs::path(ENGINE_SOURCE_DIR) / "tests/style/stylesheet_oracle.mjs").string(),
                                   testsupport::kOracleScripts.string()};
  for (bool minify : {false, true}) {
    std::string form = minify ? "min" : "pretty";
    testsupport::spit(dir.path / ("clean." + form + ".css"), sheet(ORDINARY, minify));
    testsupport::spit(dir.path / ("hostile." + form + ".css"), sheet(mixed, minify));
    args.push_back((dir.path / ("clean." + form + ".css")).string());
    args.push_back((dir.path / ("hostile." + form + ".css")).string());
  }
  auto r = testsupport::run(args, dir.path);
  EXPECT_EQ(r.code, 0) << r.err;
  // The exit code alone is not enough: the output must be exactly one OK line, so a script that
  // ends early with code 0 but prints nothing still fails here.
  EXPECT_EQ(r.out, "OK\n") << r.err;
  // Blanks inside a quoted text survive minification, also when the class name holds quotes.
  EXPECT_NE(sheet(mixed, true).find("--os-content:'a: b'"), std::string::npos);
}

// Runs the whole path a user would: a static project is built by the engine, then its page is
// opened in the browser that REQUIRE_BROWSER binds to the name chromium.
TEST(OracleStyleBrowser, OrdinaryClassesApplyNextToHostileOnes) {REQUIRE_BROWSER(chromium);
  testsupport::TempDir app;
  std::string hostile;
  // HTML splits a class attribute at whitespace, so a candidate holding a newline or tab would
  // arrive as two other classes. Those two entries are left to the stylesheet test above.
  for (const auto& c : HOSTILE)
    if (c.find_first_of("\n\t") == std::string::npos) hostile += "<i class=\"" + c + "\"></i>\n";
  testsupport::spit(app.path / "orvane.json",
                    R"({"name": "hostile", "mode": "static", "plugins": ["orvane-style"],)"
                    R"( "pluginOptions": {"orvane-style": {"src": ["index.html"]}}})");
  // Paragraph t takes its colour from the utility class, while c reads the same palette token
  // directly through var(), which resolves only if the stylesheet defines that token. Paragraph b
  // carries the quoted content with an underscore. The hostile elements stand before all three.
  testsupport::spit(app.path / "index.html",
                    "<!doctype html>\n<html><head><link rel=\"stylesheet\" href=\"assets/css/app.css\"></head>\n"
                    "<body>\n" + hostile +
                        "<p id=\"t\" class=\"p-4 text-sky-700\">x</p>\n"
                        "<p id=\"c\" style=\"color: var(--color-sky-700)\">x</p>\n"
                        "<p id=\"b\" class=\"before:content-['a:_b']\">x</p>\n</body></html>\n");
  fs::copy(fs::path(FIXTURES_DIR) / "plugins/app/pkg", app.path / "pkg", fs::copy_options::recursive);
  auto built = testsupport::run_engine({"build"}, app.path);
  // Fatal on purpose: without a finished build there is no dist/index.html for the next step to
  // open.
  ASSERT_EQ(built.code, 0) << built.out << built.err;
  // The timeout command ends a browser run that hangs after 120 seconds and then exits with 124,
  // so a hang shows up as a failed exit code instead of blocking the suite.
  auto r = testsupport::run({"/usr/bin/timeout", "120", "node",
                             (fs::path(ENGINE_SOURCE_DIR) / "tests/style/hostile_page.mjs").string(),
                             "file://" + (app.path / "dist/index.html").string(),
                             testsupport::kOracleScripts.string(), chromium->string()},
                            app.path);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "OK\n") << r.err;
}

}  // namespace
