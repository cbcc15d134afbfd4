// Byte offsets to line and column positions.
#include "js/line_index.h"

#include <algorithm>

namespace js {

// Turns byte offsets into line and column positions. The constructor records where each line
// starts, in ascending order, so locate can find the line by binary search and then count
// characters from its start. The public methods differ in column unit and in counting from 0 or 1.
LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts_.push_back(static_cast<u32>(i + 1));
}

static bool is_boundary(std::string_view text, std::size_t pos) {
  return pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

LineCol LineIndex::locate(u32 offset, bool utf16) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  u32 line = static_cast<u32>(it - starts_.begin()) - 1;
  u32 start = starts_[line];
  u32 end = std::min<std::size_t>(offset, text_.size());
  if (end < start) return {line, 0};
  if (!is_boundary(text_, start) || !is_boundary(text_, end)) return {line, end - start};
  u32 col = 0;
  for (u32 i = start; i < end; ++i) {
    unsigned char c = static_cast<unsigned char>(text_[i]);
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte of 0xF0 or more starts a character beyond U+FFFF, which takes two UTF-16 units.
    col += (utf16 && c >= 0xF0) ? 2 : 1;
  }
  return {line, col};
}

LineCol LineIndex::line_col_utf16(u32 offset) const { return locate(offset, true); }

LineCol LineIndex::line_col_chars(u32 offset) const {
  LineCol lc = locate(offset, false);
  return {lc.line + 1, lc.column + 1};
}

}  // namespace js
