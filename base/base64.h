// Base64 with the standard alphabet and "=" padding (inlined WebAssembly, inline source maps,
// the WebSocket handshake).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

std::string base64_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace base
