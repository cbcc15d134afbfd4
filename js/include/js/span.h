#pragma once
// Byte positions in a source text. Every offset is a u32 and spans are half-open, so a text is at
// most 2^32 - 2 bytes long and UINT32_MAX stays free as a sentinel.
#include <cstdint>
#include <limits>

namespace js {

using u32 = std::uint32_t;

inline constexpr u32 kNoOffset = std::numeric_limits<u32>::max();

struct Span {
  u32 start = 0;
  u32 end = 0;

  constexpr u32 size() const { return end - start; }
  constexpr bool empty() const { return start == end; }
  constexpr bool contains(u32 offset) const { return offset >= start && offset < end; }
  friend constexpr bool operator==(Span, Span) = default;
};

}  // namespace js
