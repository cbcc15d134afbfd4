// Routing and regeneration of dev with stand-in plugins, in process over a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "src/serve/dev.h"
#include "src/serve/server.h"
#include "tests/server/harness.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using servertest::TempDir;

// The counters are atomic because answer_request runs on its own thread. The tests hold them
// through a shared pointer, so they stay readable after the plugin set has been replaced.
struct Calls {
  std::atomic<int> generate{0}, transform_html{0};
};

// The start of a source file picks how transform ends: declined, failed, thrown or a module. This
// lets one plugin cover each path a request can take.
class FakePlugin : public plugins::Plugin {
 public:
  explicit FakePlugin(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
  std::string name() const override { return "fake"; }
  // Given in upper case and without a dot, while the fixture has both .MDX and .mdx files, so
  // matching has to ignore case.
  std::vector<std::string> extensions() const override { return {"MDX"}; }
  plugins::PluginResult<std::optional<plugins::PluginModule>> transform(const plugins::PluginContext& ctx,
                                                                        const std::string& path,
                                                                        const std::string& source) const override {
    if (source.starts_with("decline")) return std::optional<plugins::PluginModule>{};
    // The message ends in a line break on purpose; the response body is expected without it.
    if (source.starts_with("fail")) return std::unexpected(plugins::PluginError{"fake", "boom\n"});
    if (source.starts_with("throw")) throw std::runtime_error("unexpected");
    // The byte count makes the result predictable: "# hello" has 7 bytes, so the module exports 7.
    return plugins::PluginModule{"export default " + std::to_string(source.size()) + "; // " + ctx.root, {}};
  }
  plugins::PluginResult<std::vector<plugins::PluginOutput>> generate(const plugins::PluginContext&) const override {
    // The true flag marks outputs kept in memory and false one that is written into the project.
    // The path starting with ../ must be refused without losing the others.
    ++calls_->generate;
    return std::vector<plugins::PluginOutput>{
        {"assets/css/app.css", plugins::to_bytes("from-memory"), true},
        {"gen/page.html", plugins::to_bytes("<body>g</body>"), true},
        {"../escape.js", plugins::to_bytes("x"), true},
        {"src/generated.js", plugins::to_bytes("export const g = 1;\n"), false},
    };
  }
  // Adds the fifth file of the reported total; the refused path is counted in that total as well.
  plugins::PluginResult<std::vector<plugins::PluginOutput>> emit(const plugins::PluginContext&,
                                                                 const plugins::BundleOutput&) const override {
    return std::vector<plugins::PluginOutput>{{"emitted.txt", plugins::to_bytes("emitted"), true}};
  }
  plugins::PluginResult<std::string> transform_html(const plugins::PluginContext&, const std::string& page) const override {
    ++calls_->transform_html;
    return page + "<!--fake-->";
  }
  std::vector<std::string> watch_patterns() const override { return {"src/**/*.ovn"}; }

 private:
  std::shared_ptr<Calls> calls_;
};

// Its generate fails each time with a two-line message, which shows that one plugin's failure does
// not stop the others, and its pattern covers the configuration file alone.
class ConfigOnlyPlugin : public plugins::Plugin {
 public:
  explicit ConfigOnlyPlugin(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
  std::string name() const override { return "config-only"; }
  plugins::PluginResult<std::vector<plugins::PluginOutput>> generate(const plugins::PluginContext&) const override {
    ++calls_->generate;
    return std::unexpected(plugins::PluginError{"config-only", "first line\n  second line"});
  }
  std::vector<std::string> watch_patterns() const override { return {"orvane.json"}; }

 private:
  std::shared_ptr<Calls> calls_;
};

// Builds a project on disk and a dev state around the two plugins. Setting it up runs no
// generator; the tests call regenerate_plugins themselves, so the counters start at 0.
struct Fixture {
  TempDir dir;
  fs::path root;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<Calls> config_calls = std::make_shared<Calls>();
  std::shared_ptr<DevState> dev;
  Fixture() {
    dir.write("orvane.json", "{\"entry\":\"index.html\"}");
    dir.write("index.html", "<html><body>entry</body></html>");
    dir.write("other.html", "<p>other</p>");
    dir.write("assets/css/app.css", "from-disk");
    dir.write("post.MDX", "# hello");
    dir.write("declined.mdx", "decline me");
    dir.write("failing.mdx", "fail");
    dir.write("throwing.mdx", "throw");
    root = fs::canonical(dir.path);
    PluginHost host;
    host.plugins = {std::make_shared<FakePlugin>(calls), std::make_shared<ConfigOnlyPlugin>(config_calls)};
    host.root = root.string();
    host.out_dir = (root / "dist").string();
    dev = make_dev_state(root.string(), std::move(host), "index.html");
  }

  // Passes one request to answer_request over a socket pair and returns the whole response.
  // Reading goes on while the thread writes, so a long answer cannot block on a full buffer, and
  // it ends when answer_request closes its side. Each line in headers must end with CRLF.
  std::string ask(const std::string& target, bool reload = false, const std::string& headers = "") {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ConnectionContext ctx;
    ctx.root = std::make_shared<const fs::path>(root);
    ctx.dev = dev;
    if (reload) {
      // Reload needs just the state and an empty client list here, because the tests look at the
      // inserted script and open no channel.
      ctx.reload = std::make_shared<ReloadState>();
      ctx.reload->clients = std::make_shared<ReloadClients>();
    }
    ctx.fd = sv[0];
    std::thread t(answer_request, ctx, "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n");
    std::string answer = servertest::read_all(sv[1]);
    t.join();
    close(sv[1]);
    return answer;
  }
};

TEST(DevRouting, GeneratedOutputsComeFromMemoryFirst) {
  Fixture f;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Without a list of changed paths every plugin runs; the result names only those that succeeded,
  // so config-only is absent.
  auto ran = regenerate_plugins(*f.dev, std::nullopt);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ran, std::vector<std::string>{"fake"});
  EXPECT_NE(out.find("LOG [Plugins] fake: 5 generated file(s) in "), std::string::npos) << out;
  EXPECT_NE(err.find("ERROR [Plugins] fake: output path escapes the project: ../escape.js"), std::string::npos) << err;
  EXPECT_NE(err.find("ERROR [Plugins] plugin config-only: first line"), std::string::npos) << err;
  // Each line of a plugin's error gets its own log prefix, and the indentation of the second line
  // survives.
  EXPECT_NE(err.find("ERROR [Plugins]   second line"), std::string::npos) << err;
  EXPECT_EQ(testsupport::slurp(f.root / "src/generated.js"), "export const g = 1;\n");
  EXPECT_FALSE(fs::exists(f.root / "dist"));
  EXPECT_FALSE(fs::exists(f.dir.path.parent_path() / "escape.js"));

  EXPECT_EQ(servertest::body_of(f.ask("/assets/css/app.css")), "from-memory");
  EXPECT_EQ(servertest::body_of(f.ask("/emitted.txt")), "emitted");
  // A generated page gets the reload script like a page from disk, but not the transform_html
  // comment, because it is not the entry page.
  EXPECT_EQ(servertest::body_of(f.ask("/gen/page.html", true)),
            "<body>g<script src=\"/__orvane/dev-reload.js\"></script>\n</body>");
  EXPECT_NE(f.ask("/gen/page.html").find("Content-Type: text/html; charset=utf-8"), std::string::npos);
}

// Files with a claimed extension go through the plugin even without Sec-Fetch-Dest, unlike JSON
// and CSS. Declining, failing and throwing must each produce an answer, and the final request
// shows that the state still works after an exception.
TEST(DevRouting, PluginClaimedExtensionsGoThroughTransform) {
  Fixture f;
  std::string ok = f.ask("/post.MDX");
  EXPECT_EQ(servertest::status_line(ok), "HTTP/1.1 200 OK");
  EXPECT_NE(ok.find("Content-Type: text/javascript; charset=utf-8"), std::string::npos);
  EXPECT_EQ(servertest::body_of(ok), "export default 7; // " + f.root.string());
  testing::internal::CaptureStderr();
  std::string declined = f.ask("/declined.mdx", false, "Sec-Fetch-Dest: script\r\n");
  std::string failing = f.ask("/failing.mdx");
  std::string thrown = f.ask("/throwing.mdx");
  std::string err = testing::internal::GetCapturedStderr();
  // Declining is an error for the request, not a fallback to the file's raw text, and the message
  // names the full path.
  EXPECT_EQ(servertest::body_of(declined), (f.root / "declined.mdx").string() + ": plugin fake declined to load this file");
  EXPECT_EQ(servertest::status_line(failing), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(servertest::body_of(failing), "plugin fake: boom");
  EXPECT_NE(err.find("ERROR [Loader] plugin fake: boom"), std::string::npos) << err;
  EXPECT_EQ(servertest::status_line(thrown), "HTTP/1.1 500 Internal Server Error");
  EXPECT_NE(err.find("ERROR [Http] request failed: unexpected"), std::string::npos) << err;
  EXPECT_EQ(servertest::status_line(f.ask("/post.MDX")), "HTTP/1.1 200 OK");
}

TEST(DevRouting, OnlyTheEntryPageGoesThroughTransformHtml) {
  Fixture f;
  for (std::string target : {"/", "/index.html", "/./index.html"})
    EXPECT_EQ(servertest::body_of(f.ask(target)), "<html><body>entry</body></html><!--fake-->") << target;
  EXPECT_EQ(servertest::body_of(f.ask("/", true)),
            "<html><body>entry<script src=\"/__orvane/dev-reload.js\"></script>\n</body></html><!--fake-->");
  EXPECT_EQ(servertest::body_of(f.ask("/other.html")), "<p>other</p>");
  // Both the requested path and the configured entry are normalized before they are compared, so
  // ./index.html still matches /.
  f.dev->entry = "./index.html";
  EXPECT_EQ(servertest::body_of(f.ask("/")), "<html><body>entry</body></html><!--fake-->");
}

TEST(DevRegeneration, ChangedPathsPickThePlugins) {
  Fixture f;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(regenerate_plugins(*f.dev, std::vector<std::string>{"src/App.ovn"}), std::vector<std::string>{"fake"});
  EXPECT_EQ(f.config_calls->generate, 0);
  EXPECT_TRUE(regenerate_plugins(*f.dev, std::vector<std::string>{"README.md"}).empty());
  EXPECT_EQ(f.calls->generate, 1);
  // A broken orvane.json keeps the plugin set and still runs every plugin.
  f.dir.write("orvane.json", "{ broken");
  regenerate_plugins(*f.dev, std::vector<std::string>{"orvane.json"});
  // The fake plugin's pattern does not cover orvane.json, so its second run shows that a
  // configuration change runs the whole set.
  EXPECT_EQ(f.calls->generate, 2);
  EXPECT_EQ(f.config_calls->generate, 1);
  // A valid one replaces the set and the entry name.
  f.dir.write("orvane.json", "{\"plugins\":[\"nope\"],\"entry\":\"other.html\"}");
  // The unrelated a.txt in the same batch must not hide the configuration change. The new set
  // names an unknown plugin and so ends up empty, which is why the log shows empty parentheses.
  regenerate_plugins(*f.dev, std::vector<std::string>{"a.txt", "orvane.json"});
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // First and last position agree when the text appears once, so the broken configuration before
  // it must not have logged a reload.
  EXPECT_EQ(out.find("orvane.json changed"), out.rfind("orvane.json changed")) << out;
  EXPECT_NE(out.find("LOG [Plugins] orvane.json changed: build plugins reloaded ()"), std::string::npos) << out;
  EXPECT_FALSE(has_build_plugins(*f.dev));
  EXPECT_EQ(f.dev->entry, "other.html");
  // Still 2, because the replaced plugins are not run again after the switch.
  EXPECT_EQ(f.calls->generate, 2);
  // Outputs of plugins that are gone stay served.
  EXPECT_TRUE(f.dev->generated.contains("/assets/css/app.css"));
}

}  // namespace
}  // namespace engine
