// What a client can make the server hold: files streamed from their descriptor, the send and
// request-head deadlines, the bound on connections being answered, and the reload channel's Pong.
// The accept loop runs in this process with its limits lowered, so that no test waits for long.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <random>

#include "src/serve/server.h"
#include "tests/server/harness.h"

namespace servertest {
namespace {

using engine::ServerLimits;

// An accept loop on a fresh loopback port, serving `root`; it runs until the test process ends.
int start_server(const fs::path& root, ServerLimits limits, bool reload = false) {
  signal(SIGPIPE, SIG_IGN);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  engine::ConnectionContext ctx;
  ctx.root = std::make_shared<const fs::path>(fs::canonical(root));
  if (reload) {
    ctx.reload = std::make_shared<engine::ReloadState>();
    ctx.reload->clients = std::make_shared<engine::ReloadClients>();
  }
  std::thread(engine::accept_forever, fd, ctx, limits).detach();
  return ntohs(a.sin_port);
}

std::string random_bytes(size_t n) {
  std::mt19937 gen(42);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

std::string file_head(size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n";
}

// A client with a small receive buffer that asks for `target` and then reads nothing.
int stalled_download(int port, const std::string& target) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{15, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  send_text(fd, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
  return fd;
}

bool readable_within(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(limit.count())) == 1;
}

constexpr size_t kLarge = 32u << 20;  // far more than the socket buffers hold

TEST(ServerLimits, FilesLargerThanTheBufferAreSentByteForByte) {
  TempDir d;
  std::string bytes = random_bytes(3u << 20);
  d.write("big.bin", bytes);
  d.write("small.bin", bytes.substr(0, 20000));
  int port = start_server(d.path, {});
  ASSERT_GT(port, 0);
  EXPECT_TRUE(get(port, "/big.bin") == file_head(bytes.size()) + bytes);
  EXPECT_TRUE(get(port, "/small.bin") == file_head(20000) + bytes.substr(0, 20000));
  EXPECT_EQ(request(port, "HEAD /big.bin HTTP/1.1\r\n\r\n"), file_head(bytes.size()));
}

TEST(ServerLimits, AFileChangedDuringTheSendIsSentAsOpenedOrCutShort) {
  TempDir d;
  d.write("renamed.bin", std::string(kLarge, 'a'));
  d.write("cut.bin", std::string(kLarge, 'c'));
  int port = start_server(d.path, {});
  ASSERT_GT(port, 0);
  // Replaced by a rename: the old bytes, all of them.
  int fd = stalled_download(port, "/renamed.bin");
  std::string got = read_n(fd, 65536);
  d.write("new.bin", std::string(100, 'n'));
  fs::rename(d.path / "new.bin", d.path / "renamed.bin");
  got += read_all(fd);
  close(fd);
  EXPECT_EQ(got.size(), file_head(kLarge).size() + kLarge);
  EXPECT_EQ(got.find('n', file_head(kLarge).size()), std::string::npos);
  // Truncated: the answer ends early, never longer than announced and without waiting.
  fd = stalled_download(port, "/cut.bin");
  got = read_n(fd, 65536);
  fs::resize_file(d.path / "cut.bin", 0);
  auto start = std::chrono::steady_clock::now();
  got += read_all(fd);
  close(fd);
  EXPECT_TRUE(got.starts_with(file_head(kLarge)));
  EXPECT_LT(got.size(), file_head(kLarge).size() + kLarge);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ServerLimits, AStalledReaderIsDroppedAtTheSendDeadlineAndTheNextClientServed) {
  TempDir d;
  d.write("large.bin", std::string(kLarge, 'L'));
  d.write("index.html", "next");
  ServerLimits limits;
  limits.send_deadline = 300ms;
  limits.max_answering = 1;  // the next client is answered only once the stalled one is gone
  int port = start_server(d.path, limits);
  ASSERT_GT(port, 0);
  int stalled = stalled_download(port, "/large.bin");
  ASSERT_GE(stalled, 0);
  std::this_thread::sleep_for(100ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(body_of(get(port, "/")), "next");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The stalled client finds its connection ended, far short of the whole file.
  size_t total = read_all(stalled).size();
  close(stalled);
  EXPECT_LT(total, kLarge);
}

TEST(ServerLimits, ATricklingClientIsClosedAtTheHeadDeadlineWithoutHoldingAThread) {
  TempDir d;
  d.write("index.html", "home");
  ServerLimits limits;
  limits.head_deadline = 1500ms;
  limits.max_answering = 1;
  int port = start_server(d.path, limits);
  ASSERT_GT(port, 0);
  std::vector<int> tricklers;
  for (int i = 0; i < 3; ++i) tricklers.push_back(connect_to(port));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int i = 0; !stop && i < 100; ++i) {
      for (int fd : tricklers) (void)send(fd, "G", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(100ms);
    }
  });
  auto start = std::chrono::steady_clock::now();
  // Heads that are still arriving hold no answering thread: a whole request is answered at once.
  EXPECT_EQ(body_of(get(port, "/")), "home");
  EXPECT_FALSE(readable_within(tricklers[0], 0ms)) << "closed before its deadline";
  for (int fd : tricklers) {
    EXPECT_EQ(read_all(fd), "");
    close(fd);
  }
  auto waited = std::chrono::steady_clock::now() - start;
  stop = true;
  trickle.join();
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 5s);
}

TEST(ServerLimits, AtTheBoundANewConnectionIsAnsweredOnceOneEnds) {
  TempDir d;
  d.write("large.bin", std::string(kLarge, 'L'));
  d.write("index.html", "waited");
  ServerLimits limits;
  limits.max_answering = 2;
  int port = start_server(d.path, limits);
  ASSERT_GT(port, 0);
  int first = stalled_download(port, "/large.bin");
  int second = stalled_download(port, "/large.bin");
  ASSERT_TRUE(readable_within(first, 5s) && readable_within(second, 5s));
  int third = connect_to(port);  // completes in the listen queue
  ASSERT_GE(third, 0);
  send_text(third, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_FALSE(readable_within(third, 500ms)) << "answered beyond the bound";
  close(first);  // unread bytes: the server's send fails and its thread ends
  EXPECT_EQ(body_of(read_all(third)), "waited");
  close(third);
  close(second);
}

TEST(ServerLimits, APingOnTheReloadChannelGetsItsPong) {
  TempDir d;
  d.write("index.html", "x");
  int port = start_server(d.path, {}, /*reload=*/true);
  ASSERT_GT(port, 0);
  int fd = connect_to(port);
  send_text(fd,
            "GET /__orvane/dev/reload HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  ASSERT_TRUE(read_head(fd).starts_with("HTTP/1.1 101 Switching Protocols\r\n"));
  auto masked = [](unsigned char first, const std::string& payload) {
    std::string f{static_cast<char>(first), static_cast<char>(0x80 | payload.size()), 7, 1, 2, 3};
    for (size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ f[2 + i % 4]));
    return f;
  };
  std::string payload(125, 'p');
  payload.replace(0, 5, "hello");
  // A text frame is read and discarded; each Ping gets the Pong with its own payload.
  send_text(fd, masked(0x81, "ignored") + masked(0x89, "hello") + masked(0x89, "") + masked(0x89, payload));
  EXPECT_EQ(read_n(fd, 7), std::string("\x8a\x05hello", 7));
  EXPECT_EQ(read_n(fd, 2), std::string("\x8a\x00", 2));
  EXPECT_EQ(read_n(fd, 127), std::string("\x8a\x7d", 2) + payload);
  send_text(fd, masked(0x88, std::string("\x03\xe8", 2)));
  EXPECT_EQ(read_all(fd), std::string("\x88\x02\x03\xe8", 4));
  close(fd);
}

}  // namespace
}  // namespace servertest
