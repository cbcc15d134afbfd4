// Base64 VLQ as the "mappings" text uses it: sign in the low bit, five value bits per digit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace js::sourcemap {

void append_vlq(std::string& out, std::int64_t value);

// Reads one value at `pos` and advances it. No value on a bad digit, a truncated value or one
// outside the 32-bit range.
std::optional<std::int64_t> read_vlq(std::string_view text, std::size_t& pos);

}  // namespace js::sourcemap
