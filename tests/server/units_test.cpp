// The server's parsers and wire formats, one table per rule.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "src/serve/dev.h"
#include "src/serve/http_request.h"
#include "src/serve/http_response.h"
#include "src/serve/http_websocket.h"
#include "src/serve/module_wrap.h"
#include "src/serve/reload.h"
#include "tests/support/run.h"

namespace engine {
namespace {

// Names compare without regard to case and values lose surrounding blanks, but a blank before the
// colon spoils the match. The search stops at the empty line, accepts bare newlines and takes the
// first of duplicate headers. A missing header and an empty one both give "", so callers can't
// tell them apart.
TEST(HttpRequest, HeaderValueLooksOnlyAtTheHead) {
  struct Case {
    std::string head, name, value;
  } cases[] = {
      {"GET / HTTP/1.1\r\nUpgrade:websocket\r\n\r\n", "upgrade", "websocket"},
      {"GET / HTTP/1.1\r\nUPGRADE:   websocket  \r\n\r\n", "Upgrade", "websocket"},
      {"GET / HTTP/1.1\r\nUpgrade : websocket\r\n\r\n", "upgrade", ""},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nUpgrade: websocket\r\n", "upgrade", ""},
      {"GET / HTTP/1.1\nSec-Fetch-Dest: Script\nX: y\n\n", "sec-fetch-dest", "Script"},
      {"GET / HTTP/1.1\r\nX: 1\r\nX: 2\r\n\r\n", "x", "1"},
      {"GET / HTTP/1.1\r\nX: \xff\r\n\r\n", "x", "\xEF\xBF\xBD"},
      {"GET / HTTP/1.1\r\nX:\r\n\r\n", "x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(header_value(c.head, c.name), c.value) << c.head;
}

// The two splitters differ on purpose. parse_request_line treats a run of blanks or tabs as one
// separator and gives "/" when the target is missing, while split_gate_line cuts at single blanks
// and leaves a missing piece empty.
TEST(HttpRequest, RequestLineAndPath) {
  EXPECT_EQ(parse_request_line("GET  /a\tHTTP/1.1\r\n").method, "GET");
  EXPECT_EQ(parse_request_line("GET  /a\tHTTP/1.1\r\n").target, "/a");
  EXPECT_EQ(parse_request_line("GET").target, "/");
  EXPECT_EQ(parse_request_line("").method, "");
  EXPECT_EQ(split_gate_line("GET  /x HTTP/1.1\r\n").target, "");  // single blanks: the second piece is empty
  EXPECT_EQ(split_gate_line("POST /x").method, "POST");
  // The path ends at the first ? or #. Valid escapes are decoded once and broken ones such as %zz
  // or %4 stay as written; a plus sign is not a blank. Dot segments are not resolved, so
  // "/%2e%2e/x" comes out as "/../x" and callers must expect that.
  struct Case {
    std::string target, path;
  } cases[] = {
      {"/a%20b.txt", "/a b.txt"}, {"/100%", "/100%"},      {"/x%zz", "/x%zz"},   {"/a+b", "/a+b"},
      {"/%2e%2e/x", "/../x"},     {"/p?q=%20#f", "/p"},    {"/a#b?c", "/a"},     {"/%2F", "//"},
      {"/%ff", "/\xEF\xBF\xBD"},  {"/%C3%A9", "/\xC3\xA9"}, {"/%4", "/%4"},       {"%", "%"},
  };
  for (const auto& c : cases) EXPECT_EQ(request_path(c.target), c.path) << c.target;
}

// The number of replacement characters matters. E2 82 is a valid start of a three-byte sequence,
// so the two bytes share one replacement. In ED A0 80 the second byte may not follow ED, so the
// bytes fail one by one and give three.
TEST(HttpRequest, Utf8LossyReplacesEachBrokenSequence) {
  EXPECT_EQ(utf8_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(utf8_lossy("\xC3"), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xE2\x82x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                // an overlong
}

// The type comes from the text after the last dot of the file name, compared with case. Thus
// "a/b.tar.gz" is looked up as gz and "x.MJS" is unknown, while the dot in "a.d/b" belongs to the
// folder. Unknown names fall back to application/octet-stream.
TEST(HttpResponse, MimeTable) {
  struct Case {
    std::string path, type;
  } cases[] = {
      {"a/index.html", "text/html; charset=utf-8"},  {"x.ovn", "text/javascript; charset=utf-8"},
      {"x.map", "application/json; charset=utf-8"},   {"x.webmanifest", "application/manifest+json; charset=utf-8"},
      {"f.woff2", "font/woff2"},                      {"feed.atom", "application/xml; charset=utf-8"},
      {"a.jpeg", "image/jpeg"},                       {"a/b.tar.gz", "application/octet-stream"},
      {"a/.env", "application/octet-stream"},         {"x.MJS", "application/octet-stream"},
      {"INDEX.HTML", "application/octet-stream"},     {"a.htm", "application/octet-stream"},
      {"a.tsx", "application/octet-stream"},          {"a.d/b", "application/octet-stream"},
      {"notes.md", "text/markdown; charset=utf-8"},   {"favicon.ico", "image/x-icon"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_for_path(c.path), c.type) << c.path;
}

// The second argument is one more host to accept beside the loopback names. A port is optional but
// must be numeric, and an IPv6 address needs its brackets.
TEST(HttpRequest, HostRule) {
  for (std::string ok : {"localhost", "LocalHost:1", "a.b.localhost", "127.0.0.1", "127.1.2.3:80", "[::1]", "[::1]:9",
                         "10.0.0.7:80"})
    EXPECT_TRUE(is_allowed_host(ok, "10.0.0.7")) << ok;
  for (std::string bad : {"evil.example", "localhost.evil", "127.0.0.1.evil", "localhost:x", "[::2]", "::1",
                          "128.0.0.1", "[::1", "0x7f.0.0.1"})
    EXPECT_FALSE(is_allowed_host(bad, "10.0.0.7")) << bad;
}

std::string fixture(const std::string& name) { return testsupport::slurp(std::string(FIXTURES_DIR) + "/server/" + name); }

// The default export carries the whole value in compact form. A key also becomes a named export
// when it is a plain ASCII identifier and not a reserved word, since `export var class` would not
// parse.
TEST(ModuleWrap, JsonBecomesAModuleWithSafeNamedExports) {
  auto m = wrap_json_module("/p/data.json", R"({"title":"Hi","max-items":3,"class":"x","$ref":1})");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, fixture("json_module.js"));
  EXPECT_EQ(*wrap_json_module("/p/a.json", "[1, 2]"), "var __json = [1,2];\nexport default __json;\n");
  EXPECT_EQ(*wrap_json_module("/p/a.json", "{}"), "var __json = {};\nexport default __json;\n");
  // "Default" passes because reserved words are compared with case. "2nd" starts with a digit,
  // "private" and "eval" are barred in module code, and "é" is left out although JavaScript would
  // allow it; they stay reachable through the default export.
  EXPECT_EQ(*wrap_json_module("/p/a.json", R"({"Default":1,"_":2,"2nd":3,"private":4,"eval":5,"é":6})"),
            "var __json = {\"Default\":1,\"_\":2,\"2nd\":3,\"private\":4,\"eval\":5,\"é\":6};\nexport default __json;\n"
            "export var Default = __json[\"Default\"];\nexport var _ = __json[\"_\"];\n");
  auto bad = wrap_json_module("/p/bad.json", "{\"a\":}");
  ASSERT_FALSE(bad);
  // In {"a":} the closing brace is the sixth character of the first line, hence 1:6. The position
  // belongs in that prefix, so the next check rejects a message that spells out a line again.
  EXPECT_TRUE(bad.error().starts_with("/p/bad.json:1:6: invalid JSON: ")) << bad.error();
  EXPECT_EQ(bad.error().find("line"), std::string::npos) << bad.error();
}

// The raw literal keeps both backslashes, and the ordinary literal joined to it adds real LF and
// CRLF endings, so escaping of backslashes, quotes and line breaks is covered together.
TEST(ModuleWrap, CssIsCarriedIntactWithItsProjectId) {
  std::string css = R"(a::after { content: "\\"; })" "\nb {}\r\n";
  EXPECT_EQ(wrap_css_module("/p/src/theme.css", css, "/p"), fixture("css_module.js"));
  // A file outside the project root keeps its full path as id.
  EXPECT_NE(wrap_css_module("/elsewhere/t.css", "", "/p").find("const id = \"/elsewhere/t.css\";"), std::string::npos);
}

// The search for </body> respects case and takes the last match, so markup quoted earlier in the
// page is not split. Without a match, as with <BODY>, the element goes at the end.
TEST(Reload, ScriptElementGoesBeforeTheLastBodyClose) {
  const std::string el = "<script src=\"/__orvane/dev-reload.js\"></script>";
  EXPECT_EQ(inject_reload_script("<body>a</body>b</body>c"), "<body>a</body>b" + el + "\n</body>c");
  EXPECT_EQ(inject_reload_script("<p>x"), "<p>x" + el + "\n");
  EXPECT_EQ(inject_reload_script("<BODY></BODY>"), "<BODY></BODY>" + el + "\n");
}

// The list stops at three names, but count still holds the full number, here 5. Quotes,
// backslashes and control characters must be escaped to keep the message valid JSON.
TEST(Reload, MessageCarriesThreeFilesAndTheCount) {
  EXPECT_EQ(reload_message({"a", "b\t\"q\"\\", "c\x01", "d", "e"}),
            "{\"type\":\"reload\",\"files\":[\"a\",\"b\\t\\\"q\\\"\\\\\",\"c\\u0001\"],\"count\":5}");
  EXPECT_EQ(reload_message({}), "{\"type\":\"reload\",\"files\":[],\"count\":0}");
}

// A refusal beats the environment, and a recognised word in the environment beats the request;
// unknown words such as "maybe" leave the request in force. The switch is trimmed and ignores
// case. The delay is stricter: digits with an optional plus, no blanks or unit, and 300 when it
// fails to parse or exceeds 64 bits.
TEST(Reload, SettingsFromTheEnvironment) {
  struct Case {
    const char* reload;
    const char* debounce;
    bool refused, requested;
    bool enabled;
    std::uint64_t ms;
  } cases[] = {
      {nullptr, nullptr, false, false, false, 300}, {" Yes ", nullptr, false, false, true, 300},
      {"1", nullptr, true, false, false, 300},      {"maybe", nullptr, false, true, true, 300},
      {"FALSE", nullptr, false, true, false, 300},  {"no", "+50", false, true, false, 50},
      {nullptr, "50ms", false, true, true, 300},    {nullptr, " 50", false, true, true, 300},
      {nullptr, "-5", false, true, true, 300},      {nullptr, "0", false, true, true, 0},
      {nullptr, "+", false, true, true, 300},       {nullptr, "", false, true, true, 300},
      {nullptr, "18446744073709551615", false, true, true, 18446744073709551615ULL},
      {nullptr, "18446744073709551616", false, true, true, 300},
  };
  for (const auto& c : cases) {
    // The rows share one process environment, so a null must actively unset the variable or the
    // previous row's value would carry over.
    if (c.reload) setenv("ORVANE_DEV_RELOAD", c.reload, 1); else unsetenv("ORVANE_DEV_RELOAD");
    if (c.debounce) setenv("ORVANE_DEV_RELOAD_DEBOUNCE_MS", c.debounce, 1); else unsetenv("ORVANE_DEV_RELOAD_DEBOUNCE_MS");
    ReloadSettings s = reload_settings_from_env(c.refused, c.requested);
    EXPECT_EQ(s.enabled, c.enabled) << (c.reload ? c.reload : "-") << " " << (c.debounce ? c.debounce : "-");
    EXPECT_EQ(s.debounce_ms, c.ms) << (c.debounce ? c.debounce : "-");
  }
  unsetenv("ORVANE_DEV_RELOAD");
  unsetenv("ORVANE_DEV_RELOAD_DEBOUNCE_MS");
}

// The key and its answer are the sample pair from the WebSocket standard. Lengths up to 125 fit
// the second byte; 200 needs marker 0x7e and two bytes (00 c8), making 4 + 200 = 204 bytes; 70000
// needs 0x7f and eight bytes ending in 01 11 70.
TEST(WebSocket, AcceptValueAndFrames) {
  EXPECT_EQ(websocket_accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // The explicit lengths matter in this test: several expected frames contain zero bytes, at which
  // a plain literal would end.
  EXPECT_EQ(websocket_text_frame("hi"), std::string("\x81\x02hi", 4));
  std::string f200 = websocket_text_frame(std::string(200, 'x'));
  EXPECT_EQ(f200.substr(0, 4), std::string("\x81\x7e\x00\xc8", 4));
  EXPECT_EQ(f200.size(), 204u);
  std::string f70k = websocket_text_frame(std::string(70000, 'x'));
  EXPECT_EQ(f70k.substr(0, 10), std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10));
  EXPECT_EQ(websocket_close_frame(1000), std::string("\x88\x02\x03\xe8", 4));
  EXPECT_EQ(websocket_close_frame(std::nullopt), std::string("\x88\x00", 2));
}

// Feeds the bytes to the reader at most three at a time, so headers and payloads arrive split.
// Once they run out the callback returns 0, which the reader sees as the end of the stream.
ChannelEnd read_channel(const std::string& bytes) {
  size_t pos = 0;
  return read_reload_channel([&](char* buf, size_t size) -> ssize_t {
    size_t n = std::min<size_t>(size, std::min<size_t>(3, bytes.size() - pos));  // short reads on purpose
    std::memcpy(buf, bytes.data() + pos, n);
    pos += n;
    return static_cast<ssize_t>(n);
  });
}

// Builds a frame as a client sends it, with the mask bit set and the payload XORed with a
// repeating four-byte mask. From 126 bytes the length takes two bytes, high one first: 5000 is
// 0x1388, so 0x13 then 0x88. Payloads must stay below 65536 bytes, as the eight-byte form is not
// built.
std::string masked(unsigned char first, std::string payload) {
  std::string f;
  f.push_back(static_cast<char>(first));
  const char mask[4] = {1, 2, 3, 4};
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(0x80 | payload.size()));
  } else {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xFF));
  }
  f.append(mask, 4);
  for (size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
  return f;
}

TEST(WebSocket, ChannelReaderEndsOnCloseErrorsOrDisconnect) {
  using K = ChannelEnd::Kind;
  // The reader has to pass over a short text, a long text and a ping before it reaches the close
  // frame with code 1000.
  ChannelEnd close_1000 = read_channel(masked(0x81, "hello") + masked(0x81, std::string(5000, 'x')) +
                                       masked(0x89, "") + masked(0x88, std::string("\x03\xe8", 2)));
  EXPECT_EQ(close_1000.kind, K::CloseFrame);
  EXPECT_EQ(close_1000.code, 1000);
  ChannelEnd bare_close = read_channel(masked(0x88, ""));
  EXPECT_EQ(bare_close.kind, K::CloseFrame);
  EXPECT_FALSE(bare_close.code);
  // In order: an unmasked frame, a reserved bit, an undefined opcode, a ping without its final
  // bit, a close payload too short for a code, and a ping above the 125-byte limit for control
  // frames.
  for (std::string bad : {std::string("\x81\x02hi", 4), masked(0xC1, "x"), masked(0x83, "x"), masked(0x09, "x"),
                          masked(0x88, "x"), masked(0x89, std::string(126, 'p'))})
    EXPECT_EQ(read_channel(bad).kind, K::ProtocolError);
  // The full frame has 2 + 4 + 3 = 9 bytes, so five bytes end inside the mask. A cut frame counts
  // as a disconnect, not a protocol error.
  EXPECT_EQ(read_channel(masked(0x81, "abc").substr(0, 5)).kind, K::Disconnected);
  EXPECT_EQ(read_channel("").kind, K::Disconnected);
}

// Uses two socket pairs, one filled until it accepts no more and one empty. The broadcast must
// return the number of clients reached and remove the stalled one from the list.
TEST(Reload, BroadcastDropsAStalledChannelWithoutWaiting) {
  int stalled[2], live[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stalled), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, live), 0);
  int small = 4096;
  // A small send buffer lets the loop below fill the socket quickly; it ends at the first chunk
  // that can't be sent whole.
  setsockopt(stalled[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string filler(1 << 16, 'f');
  while (send_all_nonblocking(stalled[0], filler)) {
  }
  ReloadClients clients;
  clients.entries = {{stalled[0], 1}, {live[0], 2}};
  auto start = std::chrono::steady_clock::now();
  std::string frame = websocket_text_frame(reload_message({"a.html"}));
  EXPECT_EQ(broadcast_frame(clients, frame), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_EQ(clients.entries.size(), 1u);
  EXPECT_EQ(clients.entries[0].id, 2u);
  char buf[256];
  ssize_t n = recv(live[1], buf, sizeof buf, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))), frame);
  close(live[0]);
  close(live[1]);
  close(stalled[1]);
}

TEST(DevGlob, Table) {
  struct Case {
    std::string pattern, path;
    bool match;
  } cases[] = {
      {"**/*.mdx", "post.mdx", true},          {"**/*.mdx", "content/blog/a.mdx", true},
      {"src/*.js", "src/a.js", true},          {"src/*.js", "src/a/b.js", false},
      {"seo/**", "seo/x/y.json", true},        {"?.txt", "/.txt", false},
      {"?.txt", "a.txt", true},                {"**/index.html", "index.html", true},
      {"**/index.html", "src/index.html", true}, {"**/index.html", "src/myindex.html", true},
      {"./src/**", "src/App.ovn", true},       {"././src/*.ovn", "src/App.ovn", true},
      {"src/**/*.ovn", "src/App.ovn", true},   {"src/**/*.ovn", "src/a/b/App.ovn", true},
      {"src/**/*.ovn", "lib/App.ovn", false},  {"orvane.json", "orvane.json", true},
      {"orvane.json", "a/orvane.json", false}, {"*", "", true},
      {"Src/*", "src/a", false},               {"a*b*c*d*e*f*g", std::string(40, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(dev_matches_pattern(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

}  // namespace
}  // namespace engine
