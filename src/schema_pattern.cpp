/*
 * Matches text against a small subset of regular expressions. pattern_matches compiles the pattern
 * into a flat list of tokens, decodes the text to code points and lets Matcher walk both. Syntax
 * outside the subset makes compile_pattern return nothing, which is reported as Unsupported and so
 * stays distinct from a failed match.
 */
#include "src/schema_pattern.h"

namespace engine {

// Both patterns and texts pass through here, so positions count code points, not bytes: C3 A9
// becomes the single value (3 << 6) | 0x29 = 0xE9. A byte that can't start a sequence, or whose
// sequence would run past the end, is kept as its own value.
std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = p[i];
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

namespace {

// Callers pass 'd', 's' or 'w'; the last branch serves 'w'.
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
      // Turns the result round for a negated class, so an empty negated class matches any
      // character.
      return in != t.negated;
    }
  }
  return false;
}

// Backtracking over (token, position) with failed states remembered; the memo is shared by every
// start position of an unanchored search, so the whole search is O(tokens x length).
class Matcher {
 public:
  Matcher(const CompiledPattern& p, const std::vector<char32_t>& text)
      : p_(p), t_(text), failed_((p.tokens.size() + 1) * (text.size() + 1), false) {}

  // Whether the tokens from `ti` on match the text from `pos` on. Tokens without a quantifier have
  // a single way to match and are handled in the loop; the others go to quantified, which calls
  // back here for the rest of the pattern.
  bool match_here(size_t ti, size_t pos) {
    while (true) {
      if (ti == p_.tokens.size()) return pos == t_.size() || !p_.anchored_end;
      const PatternToken& tok = p_.tokens[ti];
      if (tok.quantifier == 0) {
        if (pos < t_.size() && token_matches(tok, t_[pos])) { ++ti, ++pos; continue; }
        return false;
      }
      // One slot per pair of token and position: with a text of 3 characters, token 2 at position
      // 1 has key 2 * 4 + 1 = 9. The extra column is for the position at the end of the text.
      size_t key = ti * (t_.size() + 1) + pos;
      if (failed_[key]) return false;
      bool ok = quantified(ti, pos, tok);
      // Failures alone are stored, as a success ends the search. The result depends on nothing but
      // the pair, so it also holds for later start positions.
      if (!ok) failed_[key] = true;
      return ok;
    }
  }

 private:
  // Greedy: the longest run is tried first, then shorter ones until the rest of the pattern fits.
  bool quantified(size_t ti, size_t pos, const PatternToken& tok) {
    if (tok.quantifier == '?') {
      if (pos < t_.size() && token_matches(tok, t_[pos]) && match_here(ti + 1, pos + 1)) return true;
      return match_here(ti + 1, pos);
    }
    size_t count = 0;
    while (pos + count < t_.size() && token_matches(tok, t_[pos + count])) ++count;
    size_t min = tok.quantifier == '+' ? 1 : 0;
    if (count < min) return false;
    // The decrement happens in the test, so with count 3 and min 1 the values tried are 3, 2 and
    // 1. Counting down this way also reaches 0 without an unsigned comparison that can't fail.
    for (size_t k = count + 1; k-- > min;)
      if (match_here(ti + 1, pos + k)) return true;
    return false;
  }

  // References, so the pattern and the text must outlive the matcher.
  const CompiledPattern& p_;
  const std::vector<char32_t>& t_;
  std::vector<bool> failed_;
};

}  // namespace

std::optional<CompiledPattern> compile_pattern(std::string_view pattern) {
  std::vector<char32_t> p = decode_utf8(pattern);
  CompiledPattern out;
  size_t i = 0;
  if (!p.empty() && p[0] == '^') out.anchored_start = true, i = 1;
  while (i < p.size()) {
    char32_t c = p[i];
    PatternToken tok;
    // "$" is an anchor just at the very end; elsewhere it is an ordinary character.
    if (c == '$' && i + 1 == p.size()) {
      out.anchored_end = true;
      break;
    }
    // Groups, alternation and counted repetition are not supported. Their escaped forms are, since
    // "\(" enters the backslash branch instead.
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
        // A range needs an end character other than "]" after the hyphen, so "[a-]" holds "a" and
        // "-".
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
    // Binds to the token just read. A "*" at the start of a pattern has no token before it and was
    // already taken as a literal.
    if (i < p.size() && (p[i] == '?' || p[i] == '*' || p[i] == '+')) tok.quantifier = static_cast<char>(p[i++]);
    out.tokens.push_back(std::move(tok));
  }
  return out;
}

PatternResult pattern_matches(std::string_view pattern, std::string_view text) {
  auto compiled = compile_pattern(pattern);
  if (!compiled) return PatternResult::Unsupported;
  std::vector<char32_t> t = decode_utf8(text);
  Matcher m(*compiled, t);
  if (compiled->anchored_start) return m.match_here(0, 0) ? PatternResult::Matches : PatternResult::DoesNotMatch;
  // Includes the position after the last character, where a pattern such as "$" matches.
  for (size_t start = 0; start <= t.size(); ++start)
    if (m.match_here(0, start)) return PatternResult::Matches;
  return PatternResult::DoesNotMatch;
}

}  // namespace engine
