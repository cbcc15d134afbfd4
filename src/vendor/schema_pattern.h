// The "pattern" keyword's own matcher: anchors, ".", literals, \d \s \w, bracket classes and the
// quantifiers ? * + on single items, over Unicode scalar values. Groups, alternation and counted
// repetition are unsupported. Matching costs tokens times text length, never exponential time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class PatternResult { Matches, DoesNotMatch, Unsupported };

struct PatternToken {
  enum class Kind { Any, Literal, Class } kind = Kind::Literal;
  char32_t literal = 0;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
  bool negated = false;
  char quantifier = 0;  // 0 (exactly once), '?', '*' or '+'
};

struct CompiledPattern {
  std::vector<PatternToken> tokens;
  bool anchored_start = false;
  bool anchored_end = false;
};

std::optional<CompiledPattern> compile_pattern(std::string_view pattern);
// Whether the tokens match a prefix of the text (the whole text with `anchored_end`).
bool match_here(const std::vector<PatternToken>& tokens, const std::vector<char32_t>& text, bool anchored_end);
PatternResult pattern_matches(std::string_view pattern, std::string_view text);

// Scalar values of a UTF-8 text (an invalid byte stands for itself).
std::vector<char32_t> decode_utf8(std::string_view text);

}  // namespace engine
