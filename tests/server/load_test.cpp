// The server under pressure: a bounded wrk run, descriptor exhaustion, a closed standard output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/core/fsutil.h"
#include "tests/server/harness.h"

namespace servertest {
namespace {

// Leaves sin_port at zero so the kernel picks an unused loopback port at bind, then reads the
// choice back with getsockname. The socket is closed before returning because the server has to
// bind that number itself.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

TEST(Load, WrkAgainstPreviewHasNoErrors) {
  auto wrk = engine::find_in_path("wrk");
  if (!wrk) {
    // With CI set, even to an empty value, a missing wrk fails the test instead of skipping it.
    if (std::getenv("CI")) FAIL() << "wrk missing: scripts/setup installs it";
    GTEST_SKIP() << "wrk not installed";
  }
  TempDir p;
  p.write("orvane.json", "{}");
  p.write("dist/index.html", "<html></html>");
  p.write("dist/file.txt", std::string(10240, 'w'));
  Server server({"preview", "--port", "0"}, p.path);
  ASSERT_GT(server.port(), 0) << server.log();
  // The outer timeout ends a hung run after 30 seconds, well past the 3 seconds of load.
  // "Connection: close" makes requests open fresh connections, so accepting is under load too.
  auto r = testsupport::run({"/usr/bin/timeout", "30", wrk->string(), "-t2", "-c32", "-d3s", "--timeout", "5s", "-H",
                             "Connection: close", "http://127.0.0.1:" + std::to_string(server.port()) + "/file.txt"},
                            p.path);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // wrk prints these two lines when it has counted such failures, so their absence is the pass
  // condition.
  EXPECT_EQ(r.out.find("Socket errors"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Non-2xx"), std::string::npos) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(([0-9]+) requests in)"))) << r.out;
  EXPECT_GT(std::stoi(m[1]), 1000) << r.out;
  EXPECT_EQ(body_of(get(server.port(), "/file.txt")).size(), 10240u);
}

TEST(Load, RunningOutOfDescriptorsBacksOffAndRecovers) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime's thread start-up misbehaves when the process has no descriptor left.
  GTEST_SKIP() << "not meaningful under AddressSanitizer";
#endif
  TempDir p;
  p.write("index.html", "ok");
  int port = free_port();
  // The shell lowers its own limit to 32 and then execs, so the server inherits the limit.
  // ENGINE_BIN arrives as $0, the first argument after the script.
  Server server({"/bin/sh", "-c", "ulimit -n 32 && exec \"$0\" --port " + std::to_string(port), ENGINE_BIN}, p.path,
                {}, /*program_is_first_arg=*/true);
  ASSERT_TRUE(server.wait_for("serving")) << server.log();
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i)
    if (int fd = connect_to(port); fd >= 0) idle.push_back(fd);
  auto count_errors = [&] {
    std::string log = server.log();
    size_t errors = 0;
    for (size_t at = log.find("accept error: Too many open files"); at != std::string::npos;
         at = log.find("accept error: Too many open files", at + 1))
      ++errors;
    return errors;
  };
  // A loaded machine may take a while to reach the first failed accept; wait for it, then watch
  // the loop for a fixed second: backing off keeps it to a few lines, spinning would not.
  size_t first = 0;
  // Polls for up to 100 × 100 ms, about ten seconds.
  for (int i = 0; i < 100 && (first = count_errors()) == 0; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_GE(first, 1u) << server.log();
  std::this_thread::sleep_for(1s);
  EXPECT_LE(count_errors() - first, 30u) << "the accept loop spins";
  // Closing the 40 idle clients lets the server free descriptors; the loop below then allows it
  // time to accept again.
  for (int fd : idle) close(fd);
  std::string answer;
  for (int i = 0; i < 50 && status_line(answer) != "HTTP/1.1 200 OK"; ++i) {
    std::this_thread::sleep_for(100ms);
    answer = get(port, "/");
  }
  EXPECT_EQ(body_of(answer), "ok");
}

// `true` exits without reading, so the pipe behind the server's standard output loses its reader.
// Writes there then fail, and the server must go on answering.
TEST(Load, ClosedStandardOutputDoesNotStopTheServer) {
  TempDir p;
  p.write("index.html", "still here");
  int port = free_port();
  Server server({"/bin/sh", "-c", "\"$0\" --port " + std::to_string(port) + " | true", ENGINE_BIN}, p.path, {},
                /*program_is_first_arg=*/true);
  std::string answer;
  for (int i = 0; i < 100 && status_line(answer) != "HTTP/1.1 200 OK"; ++i) {
    std::this_thread::sleep_for(50ms);
    answer = get(port, "/");
  }
  EXPECT_EQ(body_of(answer), "still here");
  // The pause gives output from the earlier requests time to hit the closed pipe before asking
  // again.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(body_of(get(port, "/")), "still here");
  // A negative pid signals the whole process group, which reaches the server behind the shell's
  // pipeline.
  kill(-server.pid(), SIGKILL);
}

}  // namespace
}  // namespace servertest
