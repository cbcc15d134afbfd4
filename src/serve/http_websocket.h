// The WebSocket pieces of the reload channel: the handshake's accept value, the server's unmasked
// frames, and the reader of what a browser sends on the channel (masked frames, discarded but for
// Ping, which is answered).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace engine {

// Base64 of SHA-1(key + the RFC 6455 GUID).
std::string websocket_accept(std::string_view key);

// One final text frame, unmasked, with the shortest length form.
std::string websocket_text_frame(std::string_view payload);
// A Close frame, with the status code when one is given.
std::string websocket_close_frame(std::optional<std::uint16_t> code);
// The Pong answering a Ping: the same payload (at most 125 bytes).
std::string websocket_pong_frame(std::string_view payload);

// How a reload channel ended.
struct ChannelEnd {
  enum class Kind { CloseFrame, Disconnected, ProtocolError } kind = Kind::Disconnected;
  std::optional<std::uint16_t> code;  // the status code of the peer's Close frame, when it sent one
};

// Reads into the buffer; > 0 bytes read, 0 at the peer's end, < 0 on failure.
using ByteSource = std::function<ssize_t(char* buffer, std::size_t size)>;
// Receives the unmasked payload of each Ping; false when the answer could not be sent, which ends
// the channel as a disconnection.
using PingSink = std::function<bool(std::string_view payload)>;

// Reads frames until the peer sends Close, breaks the rules (unmasked frame, reserved bits or
// opcode, oversized or fragmented control frame, 64-bit length with the top bit set) or goes away.
// Payloads are discarded in pieces of at most 4096 bytes; Ping payloads go to `on_ping` when given.
ChannelEnd read_reload_channel(const ByteSource& source, const PingSink& on_ping = {});

}  // namespace engine
