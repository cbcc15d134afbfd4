// The plain server and preview end to end: real processes on loopback, raw-socket requests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/server/harness.h"

namespace servertest {
namespace {

// Starts engine processes and compares their raw answers, exit codes and log lines with expected
// text. The folder built here holds ordinary files beside awkward ones: odd names, a pipe, and
// links that stay inside, leave the root or loop. One group of tests shares a single such folder
// and server process, so what one test adds or breaks there reaches the next; the others start
// their own. Tests of start-up failures wait for the exit before they read the log.
struct Site {
  TempDir dir;
  // Must stay declared after dir: members are initialised in declaration order, and this path is
  // built from dir.path.
  fs::path root = dir.path / "site";
  Site() {
    dir.write("site/index.html", "<html><body>home</body></html>");
    dir.write("site/docs/index.html", "docs");
    dir.write("site/a b.txt", "blank");
    dir.write("site/100%", "percent");
    dir.write("site/app.js", "export const x = 1;\n");
    dir.write("site/data.json", "{\"a\":1}");
    dir.write("site/x.MJS", "m");
    dir.write("site/empty.txt", "");
    dir.write("site/big.bin", std::string(1234, 'b'));
    dir.write("outside.txt", "secret");
    fs::create_symlink(dir.path / "outside.txt", root / "link_out");
    fs::create_symlink(root / "a b.txt", root / "link_in.txt");
    mkfifo((root / "pipe").c_str(), 0644);
    fs::create_symlink("docs/../a b.txt", root / "rel_link");
    fs::create_directories(dir.path / "elsewhere");
    testsupport::spit(dir.path / "elsewhere/index.html", "elsewhere");
    // Leads from site up to the elsewhere folder beside it. That folder has its own index.html, so
    // a 403 for /dir_out cannot be confused with a missing page.
    fs::create_symlink("../elsewhere", root / "dir_out");
    fs::create_symlink("loop_b", root / "loop_a");
    fs::create_symlink("loop_a", root / "loop_b");
  }
};

class PlainServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site = new Site();
    // Port 0 lets the kernel choose a free port; port() then learns it from the log, or gives 0
    // after ten seconds.
    server = new Server({"--port", "0", "--dir", site->root.string()}, site->dir.path);
    ASSERT_GT(server->port(), 0) << server->log();
  }
  static void TearDownTestSuite() {
    // The server goes first: its destructor kills and reaps the process, so nothing is still
    // serving the folder when the Site destructor removes it.
    delete server;
    delete site;
  }
  static Site* site;
  static Server* server;
};
Site* PlainServer::site = nullptr;
Server* PlainServer::server = nullptr;

TEST_F(PlainServer, AnswersFilesWithTheirTypesAndClosesEveryConnection) {
  // An existing file outside the root gives 403, a missing one there 404. Links are followed
  // before dot segments are applied: /dir_out/../site/a%20b.txt goes to elsewhere, up to its
  // parent and back into site, hence 200. A percent sign without two hex digits stays as it is, so
  // /100% finds the file 100%, and a decoded zero byte does not cut the name short to a b.txt.
  struct Case {
    std::string target, status, type, body;
  } cases[] = {
      {"/", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "<html><body>home</body></html>"},
      {"/docs", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "docs"},
      {"/a%20b.txt", "HTTP/1.1 200 OK", "text/plain; charset=utf-8", "blank"},
      {"/100%", "HTTP/1.1 200 OK", "application/octet-stream", "percent"},
      {"/x%zz", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
      {"/app.js?v=3", "HTTP/1.1 200 OK", "text/javascript; charset=utf-8", "export const x = 1;\n"},
      {"/data.json#frag", "HTTP/1.1 200 OK", "application/json; charset=utf-8", "{\"a\":1}"},
      {"/x.MJS", "HTTP/1.1 200 OK", "application/octet-stream", "m"},
      {"/empty.txt", "HTTP/1.1 200 OK", "text/plain; charset=utf-8", ""},
      {"/link_in.txt", "HTTP/1.1 200 OK", "text/plain; charset=utf-8", "blank"},
      {"/rel_link", "HTTP/1.1 200 OK", "text/plain; charset=utf-8", "blank"},
      {"/docs/", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "docs"},
      {"/./docs/./index.html", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "docs"},
      {"/docs/../a%20b.txt", "HTTP/1.1 200 OK", "text/plain; charset=utf-8", "blank"},
      {"//a%20b.txt", "HTTP/1.1 200 OK", "text/plain; charset=utf-8", "blank"},
      {"/a%20b.txt/", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
      {"/a%20b.txt/x", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
      {"/loop_a", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
      {"/missing.txt", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
      // Ways out of the root: dot segments raw and encoded, an encoded slash, a link.
      {"/../outside.txt", "HTTP/1.1 403 Forbidden", "text/plain; charset=utf-8", "Forbidden"},
      {"/%2e%2e/outside.txt", "HTTP/1.1 403 Forbidden", "text/plain; charset=utf-8", "Forbidden"},
      {"/docs/..%2f..%2foutside.txt", "HTTP/1.1 403 Forbidden", "text/plain; charset=utf-8", "Forbidden"},
      {"/%2e%2e/nothing-here.txt", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
      {"/link_out", "HTTP/1.1 403 Forbidden", "text/plain; charset=utf-8", "Forbidden"},
      {"/dir_out", "HTTP/1.1 403 Forbidden", "text/plain; charset=utf-8", "Forbidden"},
      {"/dir_out/../site/a%20b.txt", "HTTP/1.1 200 OK", "text/plain; charset=utf-8", "blank"},
      {"/a%20b.txt%00.html", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
      // Never opened for reading: it would block the answer for ever.
      {"/pipe", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"},
  };
  for (const auto& c : cases) {
    std::string answer = get(server->port(), c.target);
    // The whole answer is compared, so an added, missing or reordered header fails too. For /docs
    // the length is 4, for /empty.txt 0.
    std::string expected = c.status + "\r\nContent-Type: " + c.type + "\r\nContent-Length: " +
                           std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n" + c.body;
    EXPECT_EQ(answer, expected) << c.target;
  }
}

// The length is that of the 1234-byte file, as a GET would announce it, and the exact comparison
// fails if even one body byte follows the head.
TEST_F(PlainServer, HeadCarriesTheLengthButNoBody) {
  std::string answer = request(server->port(), "HEAD /big.bin HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(answer,
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1234\r\nConnection: close\r\n\r\n");
}

// Method names are case-sensitive, so lower-case get is refused like POST. The length 18 counts
// the characters of the text Method Not Allowed.
TEST_F(PlainServer, RefusesOtherMethods) {
  for (std::string method : {"get", "POST", "DELETE"}) {
    std::string answer = request(server->port(), method + " /index.html HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(answer,
              "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 18\r\n"
              "Connection: close\r\n\r\nMethod Not Allowed")
        << method;
  }
}

TEST_F(PlainServer, AnswersOnlyRequestsForThisMachine) {
  const std::string refused =
      "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 58\r\nConnection: "
      "close\r\n\r\nForbidden: this server only answers requests for localhost";
  for (std::string host : {"evil.example", "evil.example:80", "localhost.evil.example", "127.0.0.1.nip.io", "[::2]"})
    EXPECT_EQ(request(server->port(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n"), refused) << host;
  for (std::string host : {"localhost", "LOCALHOST:8080", "app.localhost", "127.0.0.1", "127.0.0.5:1", "[::1]:4173"})
    EXPECT_EQ(status_line(request(server->port(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n")), "HTTP/1.1 200 OK")
        << host;
  EXPECT_EQ(status_line(request(server->port(), "GET / HTTP/1.0\r\n\r\n")), "HTTP/1.1 200 OK");
}

TEST_F(PlainServer, WaitsForARequestSentInPieces) {
  int fd = connect_to(server->port());
  send_text(fd, "GET /a%20b.txt HT");
  // Gives the first piece time to be read by itself, yet stays well under the ten seconds after
  // which an unfinished request is dropped.
  std::this_thread::sleep_for(1s);
  send_text(fd, "TP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(body_of(read_all(fd)), "blank");
  close(fd);
}

TEST_F(PlainServer, SurvivesBadClients) {
  // Headers far beyond the read limit: the later ones are never read, the answer still arrives.
  std::string huge = "GET /a%20b.txt HTTP/1.1\r\nHost: localhost\r\nX-Pad: " + std::string(20000, 'p') + "\r\n\r\n";
  EXPECT_EQ(body_of(request(server->port(), huge)), "blank");
  // Garbage and an empty request.
  EXPECT_EQ(status_line(request(server->port(), std::string("\x01\x02\xff\r\n\r\n", 7))),
            "HTTP/1.1 405 Method Not Allowed");
  int fd = connect_to(server->port());
  // Closes only the sending side: the server sees the end of input with no request at all, while
  // its answer can still come back on the same socket.
  shutdown(fd, SHUT_WR);
  EXPECT_EQ(status_line(read_all(fd)), "HTTP/1.1 405 Method Not Allowed");
  close(fd);
  // A client that goes away in the middle of a large answer.
  site->dir.write("site/large.bin", std::string(8 << 20, 'L'));
  for (int i = 0; i < 5; ++i) {
    int c = connect_to(server->port());
    send_text(c, "GET /large.bin HTTP/1.1\r\n\r\n");
    char buf[100];
    (void)recv(c, buf, sizeof buf, 0);
    close(c);
  }
  EXPECT_EQ(body_of(get(server->port(), "/a%20b.txt")), "blank");
}

TEST_F(PlainServer, ThousandsOfRequestsLeakNoThreadOrDescriptor) {
  // One request goes first so that whatever the server sets up on first use is already in the
  // counts taken below.
  ASSERT_EQ(body_of(get(server->port(), "/a%20b.txt")), "blank");
  std::this_thread::sleep_for(300ms);
  int fds = count_fds(server->pid()), threads = count_threads(server->pid());
  // Odd rounds ask for a file that exists and even ones for a missing one, so a leak on either
  // path would add up over 1500 requests.
  for (int i = 0; i < 3000; ++i) {
    std::string answer = get(server->port(), i % 2 ? "/a%20b.txt" : "/missing");
    ASSERT_EQ(status_line(answer), i % 2 ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") << i;
  }
  // Connection threads end shortly after their answer.
  int now_fds = 0, now_threads = 0;
  // Polls up to 200 times with 50 ms between, about ten seconds, and stops as soon as both counts
  // are back to the starting level.
  for (int i = 0; i < 200; ++i) {
    now_fds = count_fds(server->pid());
    now_threads = count_threads(server->pid());
    if (now_fds <= fds && now_threads <= threads) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LE(now_fds, fds);
  EXPECT_LE(now_threads, threads);
}

// One client sends nothing, the other a byte a second; its 31 characters would take half a minute
// and still lack the closing blank line. The 15-second receive timeout of connect_to ends a read
// if the server never closes, and the 14-second limits then fail.
TEST(ServerStart, SilentAndTricklingClientsAreDroppedTenSecondsAfterTheAccept) {
  Site site;
  Server server({"--port", "0", "--dir", site.root.string()}, site.dir.path);
  ASSERT_GT(server.port(), 0);
  int fd = connect_to(server.port());
  int trickler = connect_to(server.port());
  // Taken after both connects, so the measured wait can be a little under ten seconds; the lower
  // bound of 9 allows for that.
  auto start = std::chrono::steady_clock::now();
  // A byte a second never lets a receive time out: only the deadline in total ends it.
  std::thread trickle([&] {
    for (char c : std::string("GET / HTTP/1.1\r\nHost: localhost"))
      if (send(trickler, &c, 1, MSG_NOSIGNAL) != 1 || std::chrono::steady_clock::now() - start > 14s) break;
      else std::this_thread::sleep_for(1s);
  });
  std::string got = read_all(fd);  // blocks until the server closes
  auto waited = std::chrono::steady_clock::now() - start;
  std::string trickled = read_all(trickler);
  auto trickler_waited = std::chrono::steady_clock::now() - start;
  // The thread must end before trickler is closed, or it could send on a descriptor number already
  // reused.
  trickle.join();
  close(fd);
  close(trickler);
  EXPECT_EQ(got, "");
  EXPECT_GE(waited, 9s);
  EXPECT_LT(waited, 14s);
  EXPECT_EQ(trickled, "");
  EXPECT_LT(trickler_waited, 14s);
  EXPECT_EQ(body_of(get(server.port(), "/a%20b.txt")), "blank");
}

TEST(ServerStart, ReportsFoldersAndPortsItCannotUse) {
  Site site;
  Server missing({"--port", "0", "--dir", "nope"}, site.dir.path);
  // Waiting for the exit first means the log, which holds both output streams, is complete when it
  // is searched.
  EXPECT_EQ(missing.wait_exit(), 1);
  EXPECT_NE(missing.log().find("ERROR [Engine] cannot access directory 'nope': No such file or directory"),
            std::string::npos)
      << missing.log();

  // Stays alive to the end of the test, so the port is still taken when the second server asks for
  // it.
  Server first({"--port", "0", "--dir", site.root.string()}, site.dir.path);
  int port = first.port();
  ASSERT_GT(port, 0);
  EXPECT_NE(first.log().find("serving " + site.root.string() + " at http://localhost:"), std::string::npos);
  Server second({"--port", std::to_string(port), "--dir", site.root.string()}, site.dir.path);
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_NE(second.log().find("ERROR [Listen] failed to bind 127.0.0.1:" + std::to_string(port) +
                              ": Address already in use"),
            std::string::npos)
      << second.log();

  Server bad_option({"--port", "99999"}, site.dir.path);
  EXPECT_EQ(bad_option.wait_exit(), 1);
  EXPECT_NE(bad_option.log().find("ERROR [Engine] invalid port: 99999"), std::string::npos);
}

// The extra word foo does not stop the server from starting. The expected path is canonical
// because a temporary folder may itself be reached through a link.
TEST(ServerStart, PlainServerServesTheCurrentFolderByDefault) {
  Site site;
  Server server({"foo", "--port", "0"}, site.root);
  ASSERT_GT(server.port(), 0) << server.log();
  EXPECT_NE(server.log().find("serving " + fs::canonical(site.root).string() + " at"), std::string::npos);
  EXPECT_EQ(server.log().find("hot-reload"), std::string::npos);
  EXPECT_EQ(status_line(get(server.port(), "/__orvane/dev-reload.js")), "HTTP/1.1 404 Not Found");
}

// A configuration and a ready output folder, so preview can run with no build before it.
struct Project {
  TempDir dir;
  Project() {
    dir.write("orvane.json", "{\"outDir\":\"dist\"}");
    dir.write("dist/index.html", "<html><body>built</body></html>");
  }
};

TEST(Preview, ServesTheOutputFolderWithoutHostCheck) {
  Project p;
  Server server({"preview", "--port", "0"}, p.dir.path);
  ASSERT_GT(server.port(), 0) << server.log();
  // This line shows the requested port, 0; the real one comes from the separate serving line that
  // port() looks for.
  EXPECT_NE(server.log().find("LOG [Serve] Serving dist/ at http://127.0.0.1:0/ (production-like, no hot reload)"),
            std::string::npos)
      << server.log();
  EXPECT_EQ(body_of(request(server.port(), "GET / HTTP/1.1\r\nHost: preview.example\r\n\r\n")),
            "<html><body>built</body></html>");
  EXPECT_EQ(status_line(get(server.port(), "/__orvane/dev-reload.js")), "HTTP/1.1 404 Not Found");
}

TEST(Preview, EveryAddressUnder127IsLoopbackAndGivesNoWarning) {
  Project p;
  Server server({"preview", "--port", "0", "--host", "127.0.0.5"}, p.dir.path);
  ASSERT_GT(server.port(), 0) << server.log();
  EXPECT_NE(server.log().find("Serving dist/ at http://127.0.0.5:0/"), std::string::npos) << server.log();
  EXPECT_EQ(server.log().find("WARN"), std::string::npos) << server.log();
}

TEST(Preview, BindsIpv6LoopbackAndBracketsItInTheUrl) {
  Project p;
  Server server({"serve", "--port", "0", "--host", "0:0::1"}, p.dir.path);  // written in its standard form
  int port = server.port();
  ASSERT_GT(port, 0) << server.log();
  // 0:0::1 is a longer spelling of ::1. The brackets keep the colons of the address apart from the
  // one before the port.
  EXPECT_NE(server.log().find("Serving dist/ at http://[::1]:0/ (production-like, no hot reload)"), std::string::npos);
  EXPECT_EQ(server.log().find("WARN"), std::string::npos);
  int fd = connect_to(port, "::1");
  ASSERT_GE(fd, 0);
  send_text(fd, "GET / HTTP/1.1\r\nHost: [::1]\r\n\r\n");
  EXPECT_EQ(body_of(read_all(fd)), "<html><body>built</body></html>");
  close(fd);
}

TEST(Preview, ReportsWhatIsMissing) {
  Project p;
  Server no_out({"preview", "--dir", "site"}, p.dir.path);
  EXPECT_EQ(no_out.wait_exit(), 1);
  EXPECT_NE(no_out.log().find("ERROR [Serve] Build output not found at site/. Run 'orvane build' first."),
            std::string::npos);
  // Creates the folder that was missing above, but without an index.html, so the same command now
  // gets one check further.
  p.dir.write("site/other.html", "x");
  Server no_entry({"preview", "--dir", "site"}, p.dir.path);
  EXPECT_EQ(no_entry.wait_exit(), 1);
  EXPECT_NE(no_entry.log().find("ERROR [Serve] site/index.html not found. Run 'orvane build' or check orvane.json "
                                "entry/outDir."),
            std::string::npos);
  // A public address warns; this one belongs to no interface here, so the bind then fails.
  Server remote({"preview", "--port", "0", "--host", "192.0.2.1"}, p.dir.path);
  EXPECT_EQ(remote.wait_exit(), 1);
  EXPECT_NE(remote.log().find("WARN [Serve] listening on 192.0.2.1: other machines can reach this server (no TLS, no "
                              "auth); put a proxy in front for the internet"),
            std::string::npos);
  EXPECT_NE(remote.log().find("ERROR [Listen] failed to bind 192.0.2.1:0: Cannot assign requested address"),
            std::string::npos)
      << remote.log();
  TempDir empty;
  Server no_config({"preview"}, empty.path);
  EXPECT_EQ(no_config.wait_exit(), 1);
  EXPECT_NE(no_config.log().find("ERROR [Serve] orvane.json not found in the current directory."), std::string::npos);
}

// The configured folder must be one the build could have written; --dir is the user's own choice.
TEST(Preview, ServesOnlyAnOutputFolderFromTheConfiguration) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"outDir":"."})", "ERROR [Serve] orvane.json outDir must be a folder inside the project (got '.')"},
      {R"({"outDir":"public"})",
       "ERROR [Serve] orvane.json outDir must not overlap the project's source folders (got 'public')"},
      {R"({"outDir":".git"})",
       "ERROR [Serve] outDir '.git' would overwrite the Git repository .git: choose a folder used only for build "
       "output"},
      {R"({"outDir":"up"})",
       "ERROR [Serve] outDir 'up' would overwrite the project folder: choose a folder used only for build output"},
  };
  // Each refused folder has an index.html, also up, which links to the project itself, so the
  // refusal comes from the folder check and not from a missing page.
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("orvane.json", c.json);
    dir.write("index.html", "<p>source</p>");
    dir.write("public/index.html", "<p>source</p>");
    dir.write(".git/index.html", "<p>source</p>");
    std::filesystem::create_directory_symlink(".", dir.path / "up");
    Server refused({"preview", "--port", "0"}, dir.path);
    EXPECT_EQ(refused.wait_exit(), 1) << c.json;
    EXPECT_NE(refused.log().find(c.want), std::string::npos) << refused.log();
    // The same bad configuration with --dir gets past the outDir check and fails only because the
    // chosen folder does not exist.
    Server chosen({"preview", "--dir", "missing"}, dir.path);
    EXPECT_EQ(chosen.wait_exit(), 1);
    EXPECT_NE(chosen.log().find("ERROR [Serve] Build output not found at missing/."), std::string::npos)
        << chosen.log();
  }
  Project p;
  // Replaces the configuration written by Project. The dot after the slash still means dist, so it
  // is accepted, and the log repeats it as written: dist/./.
  p.dir.write("orvane.json", R"({"outDir":"dist/."})");
  Server server({"preview", "--port", "0"}, p.dir.path);
  ASSERT_GT(server.port(), 0) << server.log();
  EXPECT_NE(server.log().find("LOG [Serve] Serving dist/./ at http://127.0.0.1:0/"), std::string::npos) << server.log();
  EXPECT_EQ(body_of(get(server.port(), "/")), "<html><body>built</body></html>");
}

}  // namespace
}  // namespace servertest
