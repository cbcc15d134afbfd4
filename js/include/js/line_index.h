#pragma once
// Line starts of a text, for turning byte offsets into positions. Only "\n" breaks lines.
#include <string_view>
#include <vector>

#include "js/span.h"

namespace js {

struct LineCol {
  u32 line = 0;
  u32 column = 0;
};

class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  // 0-based line and 0-based column in UTF-16 code units (source maps).
  LineCol line_col_utf16(u32 offset) const;
  // 1-based line and 1-based column in characters (messages).
  LineCol line_col_chars(u32 offset) const;

  const std::vector<u32>& line_starts() const { return starts_; }
  std::string_view text() const { return text_; }

 private:
  LineCol locate(u32 offset, bool utf16) const;
  std::string_view text_;
  std::vector<u32> starts_;
};

}  // namespace js
