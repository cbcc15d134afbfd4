/*
 * Turns a pattern into a flat list of tokens and tests that list against text decoded to code
 * points. pattern_matches drives the run: it compiles first, gives up on an unsupported pattern,
 * then decodes the text and reads the answer from a table row with one entry per start position.
 * Pattern and text go through the same decoder, so a non-ASCII character is one item on both
 * sides. No state is kept between calls, so each call compiles its pattern again.
 */
#include "src/vendor/schema_pattern.h"

#include <algorithm>

namespace engine {

std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = p[i];
    // The count of leading one bits in the first byte gives the sequence length; 0 marks a byte
    // that cannot start a sequence.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // A sequence cut off by the end of the text also falls back to its single byte, which keeps
    // p[i + k] below in bounds and the loop moving.
    if (len == 0 || i + len > n) {
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each further byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

namespace {

// The last branch serves "w" without testing for it, so callers must pass only d, s or w.
PatternToken shorthand(char32_t c) {
  PatternToken t;
  t.kind = PatternToken::Kind::Class;
  if (c == 'd') t.ranges = {{'0', '9'}};
  else if (c == 's') t.ranges = {{' ', ' '}, {'\t', '\t'}, {'\n', '\n'}};
  else t.ranges = {{'a', 'z'}, {'A', 'Z'}, {'0', '9'}, {'_', '_'}};
  return t;
}

bool token_matches(const PatternToken& t, char32_t c) {
  switch (t.kind) {
    case PatternToken::Kind::Any: return true;
    case PatternToken::Kind::Literal: return t.literal == c;
    case PatternToken::Kind::Class: {
      bool in = false;
      for (auto [lo, hi] : t.ranges)
        if (c >= lo && c <= hi) { in = true; break; }
      return in != t.negated;
    }
  }
  return false;
}

// The backtracking search of the definition, computed as a table instead: row ti holds, for every
// text position, whether the tokens from ti on match there. Rows are filled from the last token
// back, so the search costs O(tokens x length) with two rows of memory, and gives the same answers
// as trying the quantifiers' counts one by one. The result is the first row: whether the whole
// token list matches at each start position.
std::vector<char> match_rows(const std::vector<PatternToken>& tokens, const std::vector<char32_t>& t,
                             bool anchored_end) {
  const size_t n = t.size();
  std::vector<char> next(n + 1), cur(n + 1), star(n + 2);
  // This seed row stands for "no tokens left": any position will do, or only the end of the text
  // when anchored. An empty token list returns it as is.
  for (size_t pos = 0; pos <= n; ++pos) next[pos] = pos == n || !anchored_end;
  for (size_t ti = tokens.size(); ti-- > 0;) {
    const PatternToken& tok = tokens[ti];
    // The bounds test comes first, so at pos == n the callers below never reach t[n] or next[n +
    // 1].
    auto here = [&](size_t pos) { return pos < n && token_matches(tok, t[pos]); };
    switch (tok.quantifier) {
      case 0:
        for (size_t pos = 0; pos <= n; ++pos) cur[pos] = here(pos) && next[pos + 1];
        break;
      case '?':
        for (size_t pos = 0; pos <= n; ++pos) cur[pos] = (here(pos) && next[pos + 1]) || next[pos];
        break;
      default:  // '*' and '+': star[pos] = zero or more matches from pos, then the rest
        star[n] = next[n];
        // Runs from the end because star[pos] needs star[pos + 1]. For "a*$" on "aab" only star[3]
        // is true, since the "b" stops the run of matches from 0.
        for (size_t pos = n; pos-- > 0;) star[pos] = next[pos] || (here(pos) && star[pos + 1]);
        for (size_t pos = 0; pos <= n; ++pos)
          cur[pos] = tok.quantifier == '*' ? star[pos] : here(pos) && star[pos + 1];
        break;
    }
    // Row ti becomes the "rest" for token ti - 1; the old row is scratch space and is fully
    // overwritten.
    std::swap(cur, next);
  }
  return next;
}

}  // namespace

bool match_here(const std::vector<PatternToken>& tokens, const std::vector<char32_t>& text, bool anchored_end) {
  return match_rows(tokens, text, anchored_end)[0] != 0;
}

std::optional<CompiledPattern> compile_pattern(std::string_view pattern) {
  std::vector<char32_t> p = decode_utf8(pattern);
  CompiledPattern out;
  size_t i = 0;
  if (!p.empty() && p[0] == '^') out.anchored_start = true, i = 1;
  while (i < p.size()) {
    char32_t c = p[i];
    PatternToken tok;
    // Only a final "$" is an anchor; elsewhere it falls through to the literal branch.
    if (c == '$' && i + 1 == p.size()) {
      out.anchored_end = true;
      break;
    }
    if (c == '(' || c == ')' || c == '{' || c == '|' || c == '}') return std::nullopt;
    if (c == '.') {
      tok.kind = PatternToken::Kind::Any;
      ++i;
    } else if (c == '\\') {
      if (i + 1 == p.size()) return std::nullopt;
      char32_t e = p[i + 1];
      if (e == 'd' || e == 's' || e == 'w') tok = shorthand(e);
      else tok.literal = e;
      i += 2;
    } else if (c == '[') {
      tok.kind = PatternToken::Kind::Class;
      ++i;
      if (i < p.size() && p[i] == '^') tok.negated = true, ++i;
      while (i < p.size() && p[i] != ']') {
        char32_t cur = p[i];
        if (cur == '\\' && i + 1 < p.size()) cur = p[++i];
        // A "-" forms a range only with an end character before "]": "[a-z]" gives one range,
        // while "[a-]" gives the two single characters "a" and "-".
        if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
          tok.ranges.emplace_back(cur, p[i + 2]);
          i += 3;
        } else {
          tok.ranges.emplace_back(cur, cur);
          ++i;
        }
      }
      if (i < p.size()) ++i;  // the closing "]"
    } else {
      tok.literal = c;
      ++i;
    }
    if (i < p.size() && (p[i] == '?' || p[i] == '*' || p[i] == '+')) tok.quantifier = static_cast<char>(p[i++]);
    out.tokens.push_back(std::move(tok));
  }
  return out;
}

PatternResult pattern_matches(std::string_view pattern, std::string_view text) {
  auto compiled = compile_pattern(pattern);
  if (!compiled) return PatternResult::Unsupported;
  const std::vector<char> starts = match_rows(compiled->tokens, decode_utf8(text), compiled->anchored_end);
  // The row has an entry for position n too, so starts[0] exists for empty text and an unanchored
  // pattern may match emptily at the end.
  const bool found = compiled->anchored_start ? starts[0] != 0
                                              : std::find(starts.begin(), starts.end(), 1) != starts.end();
  return found ? PatternResult::Matches : PatternResult::DoesNotMatch;
}

}  // namespace engine
