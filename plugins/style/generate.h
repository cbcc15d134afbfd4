// Generation: class candidates into rules, and the whole layered stylesheet.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/style/types.h"

namespace plugins::style {

// The rules that style one candidate: none, one, or one plus a copy per breakpoint.
std::vector<StyleRule> resolve_candidate(std::string_view candidate, const StyleTheme& theme);

// Time spent in each phase of one generation, for the benchmark.
struct GenerateTimings {
  double read_ms = 0, scan_ms = 0, resolve_ms = 0, sort_ms = 0, print_ms = 0, minify_ms = 0;
  std::size_t files = 0, bytes = 0, candidates = 0, rules = 0;
};

// The stylesheet text, or "{path}: {reason}" for an include file that cannot be read.
std::expected<std::string, std::string> generate_stylesheet(const StyleTheme& theme, const StyleOptions& options,
                                                            const std::string& root,
                                                            GenerateTimings* timings = nullptr);

}  // namespace plugins::style
