// The line tests of the markdown block parser, shared with the list and element scanners.
// Internal to plugins/markdown*.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

#include "plugins/markdown/markdown.h"

namespace plugins::markdown::detail {

bool is_blank_line(std::string_view line);

struct FenceOpen {
  std::string_view marker;
  std::string_view info;
  std::size_t indent = 0;
};
std::optional<FenceOpen> parse_fence_open(std::string_view line);
bool is_fence_close(std::string_view line, std::string_view marker);

struct AtxHeading {
  int level = 0;
  std::string text;  // closing sequence removed, trimmed
};
std::optional<AtxHeading> parse_atx_heading(std::string_view line);
bool is_thematic_break(std::string_view line);
bool is_blockquote_line(std::string_view line);

struct ListMarker {
  std::size_t indent = 0;
  std::string_view marker, spacing, content;
  bool ordered() const { return marker.size() > 1 || (marker[0] >= '0' && marker[0] <= '9'); }
  char key() const { return marker.back(); }
};
std::optional<ListMarker> match_list_item(std::string_view line);

std::size_t leading_columns(std::string_view line);
// Removes up to `columns` columns of indentation; a tab that carries past them leaves the excess
// as spaces, so the result may be a new text (kept in `store`).
std::string_view strip_indent(std::string_view line, std::size_t columns, std::deque<std::string>& store);

// A tag standing alone on lines index.., possibly spanning up to 30 of them.
struct ElementStart {
  Tag tag;
  std::size_t line_count = 0;
};
bool looks_like_element_start(std::string_view line);
std::expected<std::optional<ElementStart>, std::string> parse_element_start(const std::vector<std::string_view>& lines,
                                                                            std::size_t index, std::size_t line_no);
std::expected<bool, std::string> interrupts_paragraph(std::string_view line, std::size_t line_no);

std::vector<std::string> split_table_row(std::string_view line);

}  // namespace plugins::markdown::detail
