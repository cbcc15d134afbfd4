// engine dev end to end: module wrapping, the reload routes, the WebSocket channel and the watcher.
#include <gtest/gtest.h>

#include "tests/server/harness.h"

namespace servertest {
namespace {

// The files cover what dev treats differently: a page, a script, a stylesheet, JSON with an object
// and with a list, an upper-case extension, and JSON that breaks at column 6. Tests pass --port 0
// and read the port actually bound from the server.
struct DevProject {
  TempDir dir;
  explicit DevProject(const std::string& config = "{\"port\": 4173}") {
    dir.write("orvane.json", config);
    dir.write("index.html", "<html><body>dev</body></html>");
    dir.write("src/App.ovn", "export default 1;\n");
    dir.write("src/theme.css", "body { color: red; }\n");
    dir.write("data.json", "{\"title\":\"Hi\",\"private\":true}");
    dir.write("DATA2.JSON", "[1]");
    dir.write("bad.json", "{\"a\":}");
  }
};

const std::vector<std::string> kFastWatch{"ORVANE_DEV_RELOAD_DEBOUNCE_MS=50", "ORVANE_LOG_LEVEL=debug"};

// Each line in extra must end with CRLF, because it is placed just before the blank line that ends
// the headers. The key is the sample from RFC 6455, which makes the expected Sec-WebSocket-Accept
// a known constant.
std::string handshake(const std::string& extra = "", const std::string& target = "/__orvane/dev/reload?clientKind=browser") {
  return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n";
}

// The reload routes' refusals use the word Error as the reason phrase whatever the status: 405
// gives "HTTP/1.1 405 Error" with the message as body and a Content-Length of 18.
std::string error_form(int status, const std::string& message) {
  return "HTTP/1.1 " + std::to_string(status) + " Error\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(message.size()) + "\r\nConnection: close\r\n\r\n" + message;
}

// Opens a reload channel and waits until the server has registered it.
int open_channel(Server& server, int expected_open) {
  int fd = connect_to(server.port());
  send_text(fd, handshake());
  std::string head = read_head(fd);
  EXPECT_EQ(head,
            "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
  // The 101 response alone does not show that the client is on the list, and a change made too
  // early could miss it. expected_open counts this channel too, and the caller must close the
  // returned descriptor.
  EXPECT_TRUE(server.wait_for("browser connected \\(" + std::to_string(expected_open) + " open\\)"));
  return fd;
}

// One server frame: (first byte, payload).
std::pair<int, std::string> read_frame(int fd) {
  std::string h = read_n(fd, 2);
  // A connection that ends before the two header bytes gives -1, which no real first byte can
  // equal.
  if (h.size() < 2) return {-1, ""};
  // The top bit of the second byte is the mask flag, not part of the length.
  size_t len = static_cast<unsigned char>(h[1]) & 0x7F;
  // The value 126 means the real length follows in two bytes, high byte first: 0x01 0x2C is 300.
  if (len == 126) {
    std::string ext = read_n(fd, 2);
    len = (static_cast<unsigned char>(ext[0]) << 8) | static_cast<unsigned char>(ext[1]);
  }
  return {static_cast<unsigned char>(h[0]), read_n(fd, len)};
}

// A closed connection also counts as readable, so a false result means that neither data nor a
// hang-up arrived in time.
bool readable_within(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// The same URL gives a JavaScript module or the plain file depending on Sec-Fetch-Dest; the
// header's name and value are both matched without regard to case.
TEST(DevServer, WrapsJsonAndCssForScriptRequestsOnly) {
  DevProject p;
  Server server({"dev", "--port", "0", "--no-reload"}, p.dir.path);
  ASSERT_GT(server.port(), 0) << server.log();
  const std::string script = "Sec-Fetch-Dest: Script\r\n";
  // Each key becomes a named export unless it is a reserved word: "export var private" would be a
  // syntax error in a module, so that key is reachable through the default export only. The length
  // is 44 + 23 + 36 = 103 bytes.
  EXPECT_EQ(get(server.port(), "/data.json", script),
            "HTTP/1.1 200 OK\r\nContent-Type: text/javascript; charset=utf-8\r\nContent-Length: 103\r\n"
            "Connection: close\r\n\r\nvar __json = {\"title\":\"Hi\",\"private\":true};\nexport default __json;\n"
            "export var title = __json[\"title\"];\n");
  EXPECT_EQ(body_of(get(server.port(), "/data.json")), "{\"title\":\"Hi\",\"private\":true}");
  // A list has no keys, so just the default export remains; the upper-case extension is still
  // recognized.
  EXPECT_EQ(body_of(get(server.port(), "/DATA2.JSON", script)), "var __json = [1];\nexport default __json;\n");
  std::string css = get(server.port(), "/src/theme.css", "sec-fetch-dest: script\r\n");
  EXPECT_NE(css.find("const id = \"src/theme.css\";"), std::string::npos) << css;
  EXPECT_EQ(body_of(get(server.port(), "/src/theme.css", "Sec-Fetch-Dest: style\r\n")), "body { color: red; }\n");
  std::string bad = get(server.port(), "/bad.json", script);
  EXPECT_EQ(status_line(bad), "HTTP/1.1 500 Internal Server Error");
  // The position 1:6 is the closing brace where a value was expected. The path is made canonical
  // because the server reports the resolved folder, and the temporary folder may lie behind a
  // symlink.
  std::string message = fs::canonical(p.dir.path).string() + "/bad.json:1:6: invalid JSON: ";
  EXPECT_TRUE(body_of(bad).starts_with(message)) << bad;
  // wait_for takes a regular expression, so every special character of the path is escaped first;
  // bad.json becomes bad\.json.
  EXPECT_TRUE(server.wait_for("ERROR \\[Loader\\] " + std::regex_replace(message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)")));
  // Reload refused: no reload routes, pages unchanged, no hot-reload line, no watcher without plugins.
  EXPECT_EQ(body_of(get(server.port(), "/")), "<html><body>dev</body></html>");
  EXPECT_EQ(status_line(get(server.port(), "/__orvane/dev-reload.js")), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(status_line(request(server.port(), handshake())), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(server.log().find("hot-reload"), std::string::npos);
  EXPECT_EQ(server.log().find("watching"), std::string::npos);
}

TEST(DevServer, HotReloadRoutesAndTheirRefusals) {
  DevProject p("{\"hotReload\": true}");
  // The extra --help must not keep dev from starting.
  Server server({"dev", "--port", "0", "--help"}, p.dir.path, kFastWatch);
  ASSERT_GT(server.port(), 0) << server.log();
  EXPECT_TRUE(server.wait_for("LOG \\[Listen\\] dev hot-reload enabled \\(browser; ORVANE_DEV_RELOAD=0 or --no-reload disables\\)"));
  std::string script = get(server.port(), "/__orvane/dev-reload.js");
  EXPECT_EQ(status_line(script), "HTTP/1.1 200 OK");
  EXPECT_NE(script.find("Content-Type: text/javascript; charset=utf-8"), std::string::npos);
  EXPECT_NE(script.find("/__orvane/dev/reload?clientKind="), std::string::npos);
  EXPECT_EQ(body_of(get(server.port(), "/./index.html")),
            "<html><body>dev<script src=\"/__orvane/dev-reload.js\"></script>\n</body></html>");
  // HEAD announces the length of the page with the script tag already inserted, 29 bytes of page
  // plus 48 for the tag and its line break, but sends no body.
  std::string head = request(server.port(), "HEAD /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(head, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 77\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(request_until_length(server.port(), "POST /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n"),
            error_form(405, "Method Not Allowed"));
  EXPECT_EQ(request_until_length(server.port(), "GET /__orvane/dev/reload HTTP/1.1\r\nHost: localhost\r\n\r\n"),
            error_form(400, "Expected WebSocket upgrade"));
  // The upgrade value in mixed case is accepted, so the request gets as far as the check for the
  // key.
  EXPECT_EQ(request_until_length(server.port(), "GET /__orvane/dev/reload HTTP/1.1\r\nUpgrade: WebSocket\r\n\r\n"),
            error_form(400, "Missing Sec-WebSocket-Key"));
  // The first clientKind wins over later ones and is lowercased before the comparison, hence
  // desktop in the message.
  EXPECT_EQ(request_until_length(server.port(), handshake("", "/__orvane/dev/reload?clientKind=DESKTOP&clientKind=browser")),
            error_form(403, "Reload WebSocket is not available for clientKind=desktop"));
  EXPECT_EQ(request_until_length(server.port(), handshake("Origin: http://evil.example\r\n")),
            error_form(403, "Reload WebSocket is not available for origin http://evil.example"));
  // The Host check covers ordinary pages as well as the reload route, so a foreign name pointed at
  // this machine gets no content.
  EXPECT_EQ(request(server.port(), "GET / HTTP/1.1\r\nHost: rebound.example\r\n\r\n").find("HTTP/1.1 403 Forbidden"), 0u);
  // Accepted variants of the handshake.
  for (std::string extra : {std::string("Origin: http://LOCALHOST\r\n"), std::string()}) {
    // An unknown client kind is accepted, the origin's host is compared without regard to case,
    // and a missing Origin is no obstacle.
    int fd = connect_to(server.port());
    send_text(fd, handshake(extra, "/__orvane/dev/reload?clientKind=other"));
    EXPECT_EQ(status_line(read_head(fd)), "HTTP/1.1 101 Switching Protocols") << extra;
    close(fd);
  }
}

// Follows two browsers through a single change, a batch of changes, a clean goodbye, and then
// changes with nobody connected.
TEST(DevServer, OneChangeBatchSendsOneReloadMessageToEveryBrowser) {
  DevProject p;
  Server server({"dev", "--port", "0"}, p.dir.path, kFastWatch);
  ASSERT_GT(server.port(), 0) << server.log();
  ASSERT_TRUE(server.wait_for("LOG \\[Watch\\] watching " + fs::canonical(p.dir.path).string() +
                              " \\(debounce 50ms\\); browser WebSocket /__orvane/dev/reload"));
  int a = open_channel(server, 1);
  int b = open_channel(server, 2);
  std::this_thread::sleep_for(500ms);  // past the first poll, which only records the tree
  p.dir.write("src/App.ovn", "export default 2;\n");
  for (int fd : {a, b}) {
    auto [first, payload] = read_frame(fd);
    // 0x81 is a text frame that is complete in itself, without continuation frames.
    EXPECT_EQ(first, 0x81);
    EXPECT_EQ(payload, "{\"type\":\"reload\",\"files\":[\"src/App.ovn\"],\"count\":1}");
  }
  EXPECT_TRUE(server.wait_for("LOG \\[Watch\\] changed src/App.ovn"));
  EXPECT_TRUE(server.wait_for("reload sent to 2 browsers, [0-9]+ ms after save"));
  EXPECT_FALSE(readable_within(a, 1200)) << "a second message for the same change";

  // Five files in one batch; unwatched places stay quiet.
  for (std::string f : {"src/e.js", "src/d.js", "src/c.js", "src/b.js", "src/a.js"}) p.dir.write(f, "1");
  // These writes fall next to the batch, so a count of 5 below shows that node_modules, Markdown
  // and hidden folders are not watched.
  p.dir.write("node_modules/x/index.html", "x");
  p.dir.write("README.md", "x");
  p.dir.write(".hidden/a.html", "x");
  auto [first, payload] = read_frame(a);
  // The names are sorted and cut to three while count keeps the full number. The files were
  // written from e to a, yet a, b and c are listed, and the log adds the other two as (+2 more).
  EXPECT_EQ(payload, "{\"type\":\"reload\",\"files\":[\"src/a.js\",\"src/b.js\",\"src/c.js\"],\"count\":5}");
  EXPECT_TRUE(server.wait_for("changed src/a.js, src/b.js, src/c.js \\(\\+2 more\\)"));
  (void)read_frame(b);

  // A browser that says goodbye gets its Close echoed and leaves the list.
  for (int fd : {a, b}) {
    // A masked Close frame: 0x88 is the opcode, 0x82 is the mask bit with length 2, then comes the
    // mask 1 2 3 4. The status 1000 is 0x03E8, and each of its bytes is XORed with the matching
    // mask byte, as clients must do.
    const unsigned char close_1000[] = {0x88, 0x82, 1, 2, 3, 4, 0x03 ^ 1, 0xE8 ^ 2};
    send_text(fd, std::string_view(reinterpret_cast<const char*>(close_1000), sizeof close_1000));
    auto [op, code] = read_frame(fd);
    EXPECT_EQ(op, 0x88);
    EXPECT_EQ(code, std::string("\x03\xe8", 2));
    // read_all returns when the peer closes, so an empty result shows that nothing followed the
    // echoed Close.
    EXPECT_EQ(read_all(fd), "");  // then the server closes
    close(fd);
  }
  std::this_thread::sleep_for(200ms);
  p.dir.write("index.html", "<html><body>again</body></html>");
  EXPECT_TRUE(server.wait_for("WARN \\[Watch\\] no browser is connected to hot-reload: open or refresh the page so it "
                              "loads /__orvane/dev-reload.js"))
      << server.log();
  // Deleting a watched file is a change too.
  std::this_thread::sleep_for(200ms);
  // The pause before this keeps the deletion out of the index.html batch; in a shared batch the
  // log line would not begin with src/e.js.
  fs::remove(p.dir.path / "src/e.js");
  EXPECT_TRUE(server.wait_for("changed src/e.js"));
}

// RFC 6455 requires clients to mask their frames. The length byte 0x02 lacks the mask bit, so the
// server must answer with Close and status 0x03EA, which is 1002, protocol error.
TEST(DevServer, UnmaskedFrameGetsProtocolErrorClose) {
  DevProject p;
  Server server({"dev", "--port", "0"}, p.dir.path, kFastWatch);
  ASSERT_GT(server.port(), 0);
  int fd = open_channel(server, 1);
  send_text(fd, std::string("\x81\x02hi", 4));
  auto [op, code] = read_frame(fd);
  EXPECT_EQ(op, 0x88);
  EXPECT_EQ(code, std::string("\x03\xea", 2));
  close(fd);
}

// hotReload false in the configuration beats both the --reload flag and the environment variable.
// The second half checks that dev exits with 1 in a folder without orvane.json.
TEST(DevServer, ConfigurationRefusingReloadWins) {
  DevProject p("{\"hotReload\": false}");
  Server server({"dev", "--port", "0", "--reload"}, p.dir.path, {"ORVANE_DEV_RELOAD=1"});
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(status_line(get(server.port(), "/__orvane/dev-reload.js")), "HTTP/1.1 404 Not Found");
  TempDir empty;
  Server no_config({"dev", "--port", "0"}, empty.path);
  EXPECT_EQ(no_config.wait_exit(), 1);
  EXPECT_NE(no_config.log().find("ERROR [Dev] orvane.json not found in the current directory."), std::string::npos);
}

// The value is accepted with spaces around it. Reload and module wrapping are separate: the plain
// server gains the reload script but still sends JSON untouched.
TEST(PlainServerReload, EnvironmentTurnsItOn) {
  DevProject p;
  Server server({"--port", "0"}, p.dir.path, {"ORVANE_DEV_RELOAD= yes "});
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(status_line(get(server.port(), "/__orvane/dev-reload.js")), "HTTP/1.1 200 OK");
  // No dev state: JSON stays JSON even for script requests.
  EXPECT_EQ(body_of(get(server.port(), "/data.json", "Sec-Fetch-Dest: script\r\n")), "{\"title\":\"Hi\",\"private\":true}");
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// A file with the same path as the plugin's output lies on disk, so each request shows which one
// wins. The generated sheet must contain just the classes used in the source, and must follow when
// the source changes from flex to grid.
TEST(DevServer, StylePluginOutputIsServedFromMemoryAndRegenerated) {
  DevProject p(R"({"plugins":["orvane-style"],"pluginOptions":{"orvane-style":{}}})");
  p.dir.write("assets/css/app.css", "on disk");
  p.dir.write("src/App.ovn", "export default () => <div class=\"flex\"></div>;\n");
  Server server({"dev", "--port", "0", "--no-reload"}, p.dir.path, kFastWatch);
  ASSERT_GT(server.port(), 0) << server.log();
  std::string log = server.log();
  EXPECT_NE(log.find("LOG [Plugins] build plugins: orvane-style"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(LOG \[Plugins\] orvane-style: 1 generated file\(s\) in [0-9]+ ms)"))) << log;
  EXPECT_EQ(log.find("hot-reload"), std::string::npos);
  // The watcher runs for the plugins even without hot reload.
  ASSERT_TRUE(server.wait_for("watching "));
  std::string css = get(server.port(), "/assets/css/app.css");
  EXPECT_NE(css.find("Content-Type: text/css; charset=utf-8"), std::string::npos);
  EXPECT_NE(body_of(css).find(".flex"), std::string::npos) << css;
  EXPECT_EQ(body_of(css).find(".grid"), std::string::npos);
  EXPECT_FALSE(fs::exists(p.dir.path / "dist"));
  // The watcher's first poll only records the tree, so an earlier write would be taken as the
  // starting state and not as a change.
  std::this_thread::sleep_for(500ms);
  p.dir.write("src/App.ovn", "export default () => <div class=\"grid\"></div>;\n");
  ASSERT_TRUE(server.wait_for("changed src/App.ovn"));
  std::string again;
  // The change can be logged before the new sheet is ready, so the request is repeated for up to
  // 100 rounds of 50 ms, about 5 seconds.
  for (int i = 0; i < 100 && body_of(again).find(".grid") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    again = get(server.port(), "/assets/css/app.css");
  }
  EXPECT_NE(body_of(again).find(".grid"), std::string::npos) << again;
  // Regeneration must leave the user's own file alone.
  EXPECT_EQ(testsupport::slurp(p.dir.path / "assets/css/app.css"), "on disk");
}

}  // namespace
}  // namespace servertest
