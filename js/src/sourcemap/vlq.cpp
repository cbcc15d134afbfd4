/*
 * Packs signed integers into base64 digits and unpacks them again. The writer moves the sign into
 * the lowest bit and emits five bits at a time, lowest group first, adding 32 to a digit when more
 * follow. The reader finds each digit's value in a table inverted from the same alphabet.
 */
#include "js/src/sourcemap/vlq.h"

#include <array>

namespace js::sourcemap {
namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::array<std::int8_t, 256>& digit_values() {
  static const std::array<std::int8_t, 256> table = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kDigits[i])] = static_cast<std::int8_t>(i);
    return t;
  }();
  return table;
}

}  // namespace

void append_vlq(std::string& out, std::int64_t value) {
  // -17 becomes 17 * 2 + 1 = 35. Its low five bits are 3, plus 32 gives digit 35, 'j'; the
  // remaining 1 gives 'B', so the text is "jB".
  std::uint64_t v = value < 0 ? ((static_cast<std::uint64_t>(-(value + 1)) + 1) << 1) | 1
                              : static_cast<std::uint64_t>(value) << 1;
  do {
    unsigned digit = v & 31;
    v >>= 5;
    if (v != 0) digit |= 32;
    out.push_back(kDigits[digit]);
  } while (v != 0);
}

std::optional<std::int64_t> read_vlq(std::string_view text, std::size_t& pos) {
  const auto& values = digit_values();
  std::uint64_t v = 0;
  int shift = 0;
  while (true) {
    if (pos >= text.size()) return std::nullopt;
    // The position moves on before the digit is checked, so after a failure it is already past the
    // bad character.
    int d = values[static_cast<unsigned char>(text[pos++])];
    if (d < 0) return std::nullopt;
    v |= static_cast<std::uint64_t>(d & 31) << shift;
    // 33 bits carry a 32-bit magnitude and the sign; anything longer is not a 32-bit value.
    if (v >> 33) return std::nullopt;
    if (!(d & 32)) break;
    shift += 5;
    if (shift > 30) return std::nullopt;
  }
  std::int64_t magnitude = static_cast<std::int64_t>(v >> 1);
  return (v & 1) ? -magnitude : magnitude;
}

}  // namespace js::sourcemap
