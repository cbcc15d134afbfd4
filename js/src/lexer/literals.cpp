// Literal tokens: numbers, strings, template parts and the RegExp reading of "/".
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "js/src/lexer/error.h"
#include "js/src/lexer/lexer.h"
#include "js/unicode.h"

namespace js::detail {

namespace {

// Gives -1 for anything that is not a hex digit, including the 0 that at() returns past the end,
// so digit loops stop at the end of the text without a bounds check.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 0x20 folds "A" to "F" onto "a" to "f", so one range test covers both cases.
  c |= 0x20;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Expects the separators to be gone already, since from_chars stops at the first character it
// cannot use.
double parse_decimal(std::string_view digits) {
  double v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // from_chars leaves v untouched when the value is out of range, which would turn 1e999 into 0.
  // strtod gives infinity for overflow and zero or a tiny value for underflow. It needs a
  // terminated string, hence the copy.
  if (r.ec == std::errc::result_out_of_range) {
    std::string copy(digits);
    return std::strtod(copy.c_str(), nullptr);
  }
  return v;
}

}  // namespace

// Starts at pos_ and leaves it after the literal. Three forms are tried in turn: a 0x, 0o or 0b
// prefix, a leading zero followed by a digit, then plain decimal. Each form calls finish before it
// returns, so the check on what follows the number applies to all of them.
void Lexer::lex_number(Token& t) {
  u32 s = pos_;
  t.kind = Tok::Number;
  bool has_sep = false;
  auto digits = [&](int radix) {
    // digits with single separators between them; returns the count
    int count = 0;
    bool last_sep = false;
    for (;;) {
      unsigned char c = at(pos_);
      if (c == '_') {
        // A separator needs a digit before it in the same run, so 0x_1 and 1__2 both fail here.
        // One at the end of a run is caught after the loop.
        if (count == 0 || last_sep) fail({pos_, pos_ + 1}, "numeric separators are only allowed between digits");
        last_sep = true;
        has_sep = true;
        ++pos_;
        continue;
      }
      int v = hex_value(c);
      // hex_value also accepts letters, so the radix test is what ends the run: in 1e5 the "e"
      // reads as 14 and stops a decimal run, leaving the exponent to the caller.
      if (v < 0 || v >= radix) break;
      last_sep = false;
      ++count;
      ++pos_;
    }
    if (last_sep) fail({pos_ - 1, pos_}, "numeric separators are only allowed between digits");
    return count;
  };
  // Takes the BigInt suffix if there is one, then rejects a digit or identifier character touching
  // the literal, so 3in is an error and not 3 followed by "in". A backslash counts too, as it can
  // begin an escaped identifier.
  auto finish = [&](bool allow_bigint) {
    if (at(pos_) == 'n') {
      if (!allow_bigint) fail({s, pos_ + 1}, "invalid BigInt literal");
      ++pos_;
      t.kind = Tok::BigInt;
    }
    unsigned char c = at(pos_);
    if (is_digit(c) || c == '\\' || (c < 0x80 && (std::isalpha(c) || c == '_' || c == '$'))) {
      fail({pos_, pos_ + 1}, "an identifier cannot start right after a number");
    }
    if (c >= 0x80) {
      unsigned len;
      char32_t cp = decode_at(pos_, len);
      if (unicode::is_id_start(cp)) fail({pos_, pos_ + len}, "an identifier cannot start right after a number");
    }
  };

  unsigned char c0 = at(pos_);
  // The 0x20 bit makes 0X, 0O and 0B match their lowercase forms.
  unsigned char c1 = at(pos_ + 1) | 0x20;
  if (c0 == '0' && (c1 == 'x' || c1 == 'o' || c1 == 'b')) {
    int radix = c1 == 'x' ? 16 : c1 == 'o' ? 8 : 2;
    pos_ += 2;
    u32 ds = pos_;
    if (digits(radix) == 0) fail({s, pos_}, "missing digits after the number prefix");
    // The end of the digits is saved before finish, which may step over an "n" that must not be
    // read as a digit.
    u32 de = pos_;
    finish(true);
    double v = 0;
    std::uint64_t iv = 0;
    bool exact = true;
    for (u32 i = ds; i < de; ++i) {
      int d = hex_value(at(i));
      // Separators are still in the source range; hex_value gives -1 for them and they are
      // skipped.
      if (d < 0) continue;
      if (exact && iv > (UINT64_MAX >> 4)) exact = false;
      if (exact) iv = iv * radix + d;
      else v = v * radix + d;
      // Every integer up to 2^53 has an exact double. Beyond that the running value moves to v and
      // later digits are added in floating point. Fourteen hex F digits make 2^56 - 1, so the
      // switch happens at the fourteenth.
      if (exact && iv > (std::uint64_t(1) << 53)) {
        exact = false;
        v = static_cast<double>(iv);
        iv = 0;
        // continue in double; for hex use exact parsing below
      }
    }
    if (exact) {
      v = static_cast<double>(iv);
    } else if (radix == 16) {
      // Adding digits one by one in a double can round at each step, so a long hex literal is
      // parsed again in one go. The chars_format::hex form takes bare digits, without 0x or
      // separators.
      std::string h;
      for (u32 i = ds; i < de; ++i)
        if (at(i) != '_') h += static_cast<char>(at(i));
      std::from_chars(h.data(), h.data() + h.size(), v, std::chars_format::hex);
    }
    t.number = v;
    return;
  }
  if (c0 == '0' && is_digit(at(pos_ + 1))) {
    // legacy octal (all digits < 8) or a decimal with a leading zero; sloppy mode only
    t.flags |= kOctal;
    u32 i = pos_ + 1;
    bool octal = true;
    while (is_digit(at(i))) {
      // A single 8 or 9 makes the whole literal decimal: 017 is 15, but 018 is 18.
      if (at(i) >= '8') octal = false;
      ++i;
    }
    if (at(i) == '_') fail({i, i + 1}, "numeric separators are not allowed in legacy octal literals");
    if (octal) {
      double v = 0;
      for (u32 k = pos_ + 1; k < i; ++k) v = v * 8 + (at(k) - '0');
      // The octal form ends with its digits, so a "." after it is left for the next token. Only
      // the decimal form below goes on to a fraction or exponent.
      pos_ = i;
      finish(false);
      t.number = v;
      return;
    }
    pos_ = i;
    if (at(pos_) == '.') {
      ++pos_;
      digits(10);
    }
    if ((at(pos_) | 0x20) == 'e') {
      u32 e = pos_;
      ++pos_;
      if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
      if (digits(10) == 0) fail({e, pos_}, "missing exponent digits");
    }
    finish(false);
    t.number = parse_decimal(text_.substr(s, pos_ - s));
    return;
  }
  bool is_integer = true;
  if (c0 != '.') {
    // Checked separately because the digit run would accept 0_1, where the separator does stand
    // between two digits.
    if (c0 == '0' && at(pos_ + 1) == '_') fail({pos_ + 1, pos_ + 2}, "numeric separators are not allowed after a leading 0");
    digits(10);
  }
  if (at(pos_) == '.') {
    is_integer = false;
    ++pos_;
    if (at(pos_) == '_') fail({pos_, pos_ + 1}, "numeric separators are only allowed between digits");
    digits(10);
  }
  if ((at(pos_) | 0x20) == 'e') {
    is_integer = false;
    u32 e = pos_;
    ++pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    if (digits(10) == 0) fail({e, pos_}, "missing exponent digits");
  }
  u32 end = pos_;
  // The suffix is allowed only without a fraction or exponent: 10n passes, while 1.5n and 1e3n
  // fail.
  finish(is_integer);
  std::string_view raw = text_.substr(s, end - s);
  // At most 15 digits stay below 10^15, which is under 2^53, so the integer sum converts to a
  // double exactly and the general parser is not needed.
  if (is_integer && !has_sep && raw.size() <= 15) {
    std::uint64_t v = 0;
    for (char ch : raw) v = v * 10 + static_cast<unsigned>(ch - '0');
    t.number = static_cast<double>(v);
    return;
  }
  if (has_sep) {
    scratch_.clear();
    for (char ch : raw)
      if (ch != '_') scratch_ += ch;
    t.number = parse_decimal(scratch_);
  } else {
    t.number = parse_decimal(raw);
  }
}

// Reads one escape after a backslash at pos_ - 1 into `out`. Returns false for an escape that is
// invalid in a template (strings fail instead).
bool Lexer::read_escape(std::string& out, bool in_template, u32& first_bad, bool& octal) {
  u32 bs = pos_ - 1;
  unsigned char c = at(pos_);
  auto bad = [&](u32 end, const char* msg) -> bool {
    if (!in_template) fail({bs, end}, msg);
    if (first_bad == kNoOffset) first_bad = bs;
    return false;
  };
  switch (c) {
    // A backslash before a line break is a line continuation: the break is consumed and nothing is
    // added. CR LF counts as one break.
    case '\n': ++pos_; return true;
    case '\r': ++pos_; if (at(pos_) == '\n') ++pos_; return true;
    case 'n': ++pos_; out += '\n'; return true;
    case 't': ++pos_; out += '\t'; return true;
    case 'r': ++pos_; out += '\r'; return true;
    case 'b': ++pos_; out += '\b'; return true;
    case 'f': ++pos_; out += '\f'; return true;
    case 'v': ++pos_; out += '\v'; return true;
    case '0':
      // \0 is the NUL character only when no digit follows; \01 and \08 go on to the octal
      // handling.
      if (!is_digit(at(pos_ + 1))) {
        ++pos_;
        out += '\0';
        return true;
      }
      [[fallthrough]];
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      if (in_template) {
        ++pos_;
        return bad(pos_, "octal escapes are not allowed in templates");
      }
      octal = true;
      if (first_bad == kNoOffset) first_bad = bs;
      int v = c - '0';
      ++pos_;
      // Keeps the value within 255: \377 uses all three digits, while \400 is read as \40 followed
      // by a plain "0".
      int max_digits = c <= '3' ? 2 : 1;
      for (int k = 0; k < max_digits && at(pos_) >= '0' && at(pos_) <= '7'; ++k) v = v * 8 + (at(pos_++) - '0');
      unicode::append_utf8(static_cast<char32_t>(v), out);
      return true;
    }
    case '8': case '9':
      ++pos_;
      if (in_template) return bad(pos_, "`\\8` and `\\9` are not allowed in templates");
      octal = true;
      if (first_bad == kNoOffset) first_bad = bs;
      out += static_cast<char>(c);
      return true;
    case 'x': {
      int h1 = hex_value(at(pos_ + 1)), h2 = h1 >= 0 ? hex_value(at(pos_ + 2)) : -1;
      if (h1 < 0 || h2 < 0) {
        ++pos_;
        return bad(pos_, "invalid hexadecimal escape");
      }
      pos_ += 3;
      unicode::append_utf8(static_cast<char32_t>(h1 * 16 + h2), out);
      return true;
    }
    case 'u': {
      auto read_u = [&](char32_t& v) -> bool {
        ++pos_;  // past 'u'
        v = 0;
        if (at(pos_) == '{') {
          ++pos_;
          int n = 0;
          while (hex_value(at(pos_)) >= 0) {
            v = v * 16 + hex_value(at(pos_));
            // Tested after each digit, so v cannot overflow however many digits the braces hold;
            // leading zeros remain allowed.
            if (v > 0x10FFFF) return false;
            ++pos_;
            ++n;
          }
          if (!n || at(pos_) != '}') return false;
          ++pos_;
          return true;
        }
        for (int k = 0; k < 4; ++k) {
          int h = hex_value(at(pos_));
          if (h < 0) return false;
          v = v * 16 + h;
          ++pos_;
        }
        return true;
      };
      char32_t v;
      if (!read_u(v)) return bad(pos_, "invalid Unicode escape");
      if (v >= 0xD800 && v <= 0xDBFF && at(pos_) == '\\' && at(pos_ + 1) == 'u') {
        u32 save = pos_;
        ++pos_;
        char32_t lo;
        if (read_u(lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
          v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
        } else {
          // The second escape was not a low surrogate, so it is put back and read again as an
          // escape of its own, with its own error if it is malformed.
          pos_ = save;
        }
      }
      if (v >= 0xD800 && v <= 0xDFFF) {  // lone surrogate, kept as WTF-8
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
      } else {
        unicode::append_utf8(v, out);
      }
      return true;
    }
    default:
      if (c >= 0x80) {
        unsigned len;
        char32_t cp = decode_at(pos_, len);
        // U+2028 and U+2029 are line breaks too, so after a backslash they are dropped like the
        // others.
        if (cp != 0x2028 && cp != 0x2029) out.append(text_.substr(pos_, len));
        pos_ += len;
        return true;
      }
      // at() gives 0 both past the end and for a real NUL byte, so the position decides which it
      // is. This fails for templates as well, since there is no text left to scan.
      if (pos_ >= size_) fail({bs, bs + 1}, "unterminated literal");
      out += static_cast<char>(c);
      ++pos_;
      return true;
  }
}

// Starts on the opening quote and leaves pos_ after the closing one. Without escapes the value is
// a view into the source; otherwise it is built in scratch_ and copied to the arena, because
// scratch_ is reused by later tokens.
void Lexer::lex_string(Token& t, char quote) {
  u32 s = pos_;
  ++pos_;
  u32 i = pos_;
  // fast path: no escapes, no line breaks
  for (;;) {
    if (i >= size_) fail({s, s + 1}, "unterminated string literal");
    unsigned char c = at(i);
    if (c == static_cast<unsigned char>(quote)) {
      t.kind = Tok::String;
      t.value = text_.substr(pos_, i - pos_);
      pos_ = i + 1;
      return;
    }
    if (c == '\\' || c == '\n' || c == '\r') break;
    ++i;
  }
  // Keeps the plain text already scanned and continues from the character that stopped the fast
  // path.
  scratch_.assign(text_.substr(pos_, i - pos_));
  pos_ = i;
  u32 first_octal = kNoOffset;
  bool octal = false;
  for (;;) {
    if (pos_ >= size_) fail({s, s + 1}, "unterminated string literal");
    unsigned char c = at(pos_);
    if (c == static_cast<unsigned char>(quote)) {
      ++pos_;
      break;
    }
    if (c == '\n' || c == '\r') fail({s, s + 1}, "unterminated string literal");
    if (c == '\\') {
      ++pos_;
      // The result can be ignored: with in_template false, a bad escape fails instead of returning
      // false.
      read_escape(scratch_, false, first_octal, octal);
      continue;
    }
    scratch_ += static_cast<char>(c);
    ++pos_;
  }
  t.kind = Tok::String;
  t.value = arena_.copy_string(scratch_);
  if (octal) {
    t.flags |= kOctal;
    // aux is the offset of the first octal-style escape, and is set only together with kOctal.
    t.aux = first_octal;
  }
}

// Needs t.start set beforehand, for the error range, and kTail clear, because the flag decides how
// much closing text is skipped.
void Lexer::lex_template_part(Token& t, u32 content_start) {
  pos_ = content_start;
  t.kind = Tok::Template;
  u32 first_bad = kNoOffset;
  bool octal = false;
  bool cooked_differs = false;
  scratch_.clear();
  // Start of the source text not yet copied to scratch_. It is flushed before each escape or CR,
  // so ordinary characters are appended in runs.
  u32 run = pos_;
  for (;;) {
    if (pos_ >= size_) fail({t.start, t.start + 1}, "unterminated template literal");
    unsigned char c = at(pos_);
    if (c == '`') {
      t.flags |= kTail;
      break;
    }
    if (c == '$' && at(pos_ + 1) == '{') break;
    if (c == '\\') {
      scratch_.append(text_.substr(run, pos_ - run));
      ++pos_;
      // An invalid escape does not stop the scan. It is recorded in first_bad and the end of the
      // part is still found, so the raw range stays usable.
      read_escape(scratch_, true, first_bad, octal);
      run = pos_;
      cooked_differs = true;
      continue;
    }
    if (c == '\r') {
      scratch_.append(text_.substr(run, pos_ - run));
      // The cooked value has LF for CR and for CR LF, while the raw range keeps the source bytes.
      scratch_ += '\n';
      ++pos_;
      if (at(pos_) == '\n') ++pos_;
      run = pos_;
      cooked_differs = true;
      continue;
    }
    ++pos_;
  }
  u32 content_end = pos_;
  // Steps over the closing backtick, or over both characters of "${".
  pos_ += (t.flags & kTail) ? 1 : 2;
  t.aux = content_end;  // the raw text is [content_start, content_end)
  if (first_bad != kNoOffset) {
    t.flags |= kBadEscape;
    // With kBadEscape, number carries the offset of the first bad escape and value is empty. A
    // double holds any u32 exactly.
    t.number = first_bad;
    t.value = {};
  } else if (cooked_differs) {
    scratch_.append(text_.substr(run, content_end - run));
    t.value = arena_.copy_string(scratch_);
  } else {
    t.value = text_.substr(content_start, content_end - content_start);
  }
}

Token Lexer::rescan_template(const Token& brace) {
  Token t;
  t.flags = brace.flags & kNewlineBefore;
  t.start = brace.start;
  // Scanning restarts right after the brace, so it does not matter how far pos_ had moved since
  // that token was read.
  lex_template_part(t, brace.start + 1);
  t.end = pos_;
  return t;
}

Token Lexer::rescan_regexp(const Token& slash) {
  Token t;
  t.flags = slash.flags & (kNewlineBefore | kPureBefore);
  t.start = slash.start;
  // Restarting one character after the slash means that for a "/=" token the "=" becomes part of
  // the pattern.
  pos_ = slash.start + 1;
  // Inside [...] a slash does not end the literal: /[/]/g has the pattern [/] and the flags g.
  bool in_class = false;
  for (;;) {
    if (pos_ >= size_) fail({t.start, t.start + 1}, "unterminated regular expression");
    unsigned char c = at(pos_);
    // The three-byte test matches U+2028 and U+2029 in UTF-8 (E2 80 A8 and E2 80 A9), which end a
    // line just as LF and CR do.
    if (c == '\n' || c == '\r' ||
        (c == 0xE2 && at(pos_ + 1) == 0x80 && (at(pos_ + 2) == 0xA8 || at(pos_ + 2) == 0xA9)))
      fail({t.start, t.start + 1}, "unterminated regular expression");
    if (c == '\\') {
      ++pos_;
      unsigned char d = at(pos_);
      // A backslash cannot hide a line break or the end of the text, so the same tests are
      // repeated for the escaped character.
      if (d == '\n' || d == '\r' || pos_ >= size_ ||
          (d == 0xE2 && at(pos_ + 1) == 0x80 && (at(pos_ + 2) == 0xA8 || at(pos_ + 2) == 0xA9)))
        fail({t.start, t.start + 1}, "unterminated regular expression");
      unsigned len = 1;
      // The whole escaped character is skipped, so an escaped "/", "[" or "]" does not affect
      // in_class or end the pattern.
      if (d >= 0x80) decode_at(pos_, len);
      pos_ += len;
      continue;
    }
    if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) break;
    ++pos_;
  }
  t.value = text_.substr(t.start + 1, pos_ - t.start - 1);
  ++pos_;
  // aux marks where the flags begin; they run to t.end and are empty when the two are equal. Only
  // their characters are checked here, not whether a flag is known or repeated.
  t.aux = pos_;
  // flags: identifier parts
  for (;;) {
    unsigned char c = at(pos_);
    if (c == '\\') fail({pos_, pos_ + 1}, "invalid regular expression flags");
    if (c < 0x80) {
      if (!(std::isalnum(c) || c == '_' || c == '$')) break;
      ++pos_;
    } else {
      unsigned len;
      char32_t cp = decode_at(pos_, len);
      if (!unicode::is_id_continue(cp)) break;
      pos_ += len;
    }
  }
  t.kind = Tok::RegExp;
  t.end = pos_;
  return t;
}

}  // namespace js::detail
