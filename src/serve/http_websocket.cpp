/*
 * Builds the server's WebSocket frames and reads a peer's frames until the channel ends. The three
 * frame builders share one encoder and differ in the first byte, which joins the final-frame bit
 * and the opcode. The reader takes its bytes from a callback and hands Ping payloads to another,
 * so it never touches a socket itself. It keeps nothing between frames, and each frame has to be
 * consumed to its last byte before the next header can be found.
 */
#include "src/serve/http_websocket.h"

#include <openssl/evp.h>

#include "base/base64.h"

namespace engine {
namespace {

// Fixed by the protocol: the browser computes the same hash and refuses the handshake if one byte
// differs.
constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::size_t kDiscardChunk = 4096;

// Lengths up to 125 fit the second byte; 126 and 127 there announce two or eight length bytes,
// high byte first. A payload of 300 bytes gives 126, 1, 44. The top bit of the second byte stays
// clear, which marks the frame as unmasked.
std::string frame(unsigned char first, std::string_view payload) {
  std::string out;
  out.push_back(static_cast<char>(first));
  std::size_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<char>(n));
  } else if (n < 65536) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> shift) & 0xFF));
  }
  out.append(payload);
  return out;
}

// Fills exactly `size` bytes; false when the peer ends or a read fails first.
bool read_exact(const ByteSource& source, char* out, std::size_t size, bool& failed) {
  // A source may return less than asked, so this loops; size 0 succeeds without calling it, as for
  // an empty Ping.
  while (size > 0) {
    ssize_t n = source(out, size);
    if (n <= 0) {
      failed = n < 0;
      return false;
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string websocket_accept(std::string_view key) {
  std::string input(key);
  input.append(kGuid);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &len, EVP_sha1(), nullptr) != 1) return {};
  return base::base64_encode(std::span<const std::uint8_t>(digest, len));
}

std::string websocket_text_frame(std::string_view payload) { return frame(0x81, payload); }

std::string websocket_close_frame(std::optional<std::uint16_t> code) {
  std::string payload;
  if (code) {
    // The code goes high byte first: 1001 becomes 0x03, 0xE9.
    payload.push_back(static_cast<char>(*code >> 8));
    payload.push_back(static_cast<char>(*code & 0xFF));
  }
  return frame(0x88, payload);
}

std::string websocket_pong_frame(std::string_view payload) { return frame(0x8A, payload); }

ChannelEnd read_reload_channel(const ByteSource& source, const PingSink& on_ping) {
  using Kind = ChannelEnd::Kind;
  const ChannelEnd protocol_error{Kind::ProtocolError, std::nullopt};
  const ChannelEnd gone{Kind::Disconnected, std::nullopt};
  char buf[kDiscardChunk];
  for (;;) {
    bool failed = false;
    unsigned char head[2];
    if (!read_exact(source, reinterpret_cast<char*>(head), 2, failed)) return gone;
    bool fin = head[0] & 0x80;
    unsigned opcode = head[0] & 0x0F;
    bool masked = head[1] & 0x80;
    std::uint64_t length = head[1] & 0x7F;
    if ((head[0] & 0x70) != 0 || !masked) return protocol_error;
    bool control = opcode >= 0x8;
    if (!(opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA))) return protocol_error;
    // This has to precede the extended length: it ensures that a Close or Ping payload has its
    // length in the header and fits `buf` whole.
    if (control && (!fin || length > 125)) return protocol_error;
    if (length == 126 || length == 127) {
      unsigned char ext[8];
      std::size_t size = length == 126 ? 2 : 8;
      if (!read_exact(source, reinterpret_cast<char*>(ext), size, failed)) return gone;
      length = 0;
      // Joins the bytes high first: 0x01, 0x2C gives 1 * 256 + 44 = 300.
      for (std::size_t i = 0; i < size; ++i) length = (length << 8) | ext[i];
      if (size == 8 && (length >> 63) != 0) return protocol_error;
    }
    unsigned char mask[4];
    if (!read_exact(source, reinterpret_cast<char*>(mask), 4, failed)) return gone;
    if (opcode == 0x8) {
      // A Close payload is at most 125 bytes (checked above); its first two bytes are the code.
      if (!read_exact(source, buf, static_cast<std::size_t>(length), failed)) return gone;
      ChannelEnd end{Kind::CloseFrame, std::nullopt};
      if (length == 1) return protocol_error;
      if (length >= 2) {
        unsigned char b0 = static_cast<unsigned char>(buf[0]) ^ mask[0];
        unsigned char b1 = static_cast<unsigned char>(buf[1]) ^ mask[1];
        end.code = static_cast<std::uint16_t>((b0 << 8) | b1);
      }
      return end;
    }
    // Without a sink, a Ping is skipped by the loop below like any data frame.
    if (opcode == 0x9 && on_ping) {
      if (!read_exact(source, buf, static_cast<std::size_t>(length), failed)) return gone;
      for (std::size_t i = 0; i < length; ++i) buf[i] = static_cast<char>(buf[i] ^ mask[i % 4]);
      if (!on_ping(std::string_view(buf, static_cast<std::size_t>(length)))) return gone;
      continue;
    }
    // Unwanted payloads are not unmasked, but they must be read, or their bytes would be taken for
    // the next header.
    while (length > 0) {
      std::size_t piece = length < kDiscardChunk ? static_cast<std::size_t>(length) : kDiscardChunk;
      if (!read_exact(source, buf, piece, failed)) return gone;
      length -= piece;
    }
  }
}

}  // namespace engine
