// The reload channel's frame reader on arbitrary bytes, delivered in pieces of varying size: it
// always ends (close, protocol error or end of input) and never reads past what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/serve/http_websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 7 + 1;
  size_t pos = 1;
  engine::ChannelEnd end = engine::read_reload_channel([&](char* buf, size_t want) -> ssize_t {
    if (want == 0) std::abort();
    size_t n = std::min({want, piece, size - pos});
    std::memcpy(buf, data + pos, n);
    pos += n;
    return static_cast<ssize_t>(n);
  });
  if (pos > size) std::abort();
  if (end.kind == engine::ChannelEnd::Kind::CloseFrame) (void)engine::websocket_close_frame(end.code);
  return 0;
}
