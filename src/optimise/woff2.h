// TrueType/OpenType to WOFF2: every table stored with its null transform, all table data in one
// Brotli stream (font mode), no metadata or private block.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FontTable {
  std::array<char, 4> tag;
  std::vector<std::uint8_t> data;
};

// "Less" when a's key is lower: 1 for glyf, 2 for loca, 0 for every other tag.
bool woff2_table_order(const FontTable& a, const FontTable& b);

std::expected<std::vector<std::uint8_t>, std::string> ttf_to_woff2(std::string_view font);

}  // namespace engine
