// The lexer core: trivia and comments, identifiers and keywords, punctuators, JSX readings.
#include "js/src/lexer/lexer.h"

#include <cstring>
#include <iterator>

#include "js/src/lexer/error.h"
#include "js/unicode.h"

namespace js::detail {

namespace {

// Bits, so one table entry can hold several properties of a byte.
enum : unsigned char { kIdStartAscii = 1, kIdPartAscii = 2, kDigit = 4 };

// Built at compile time. The backslash and bytes from 0x80 up stay zero, so code that accepts
// escapes or non-ASCII names has to test for them separately.
struct CharTable {
  unsigned char t[256] = {};
  constexpr CharTable() {
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdStartAscii | kIdPartAscii;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdStartAscii | kIdPartAscii;
    t[int('_')] = t[int('$')] = kIdStartAscii | kIdPartAscii;
    // Digits may continue a name but not start one.
    for (int c = '0'; c <= '9'; ++c) t[c] = kIdPartAscii | kDigit;
  }
};
constexpr CharTable kChars;

bool ascii_id_part(unsigned char c) { return kChars.t[c] & kIdPartAscii; }
bool ascii_id_start(unsigned char c) { return kChars.t[c] & kIdStartAscii; }

// Trims ASCII blanks at both ends and compares the rest exactly; text that is all blanks becomes
// empty.
bool trimmed_equals(std::string_view s, std::string_view want) {
  std::size_t b = 0, e = s.size();
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return s.substr(b, e - b) == want;
}

}  // namespace

// The list mixes reserved words with contextual ones such as `of` and `get`, so a result other
// than None does not by itself mean the word is unusable as a name.
Kw keyword_of(std::string_view n) {
  struct Entry {
    std::string_view name;
    Kw kw;
  };
  static constexpr Entry entries[] = {
      {"await", Kw::Await}, {"break", Kw::Break}, {"case", Kw::Case}, {"catch", Kw::Catch},
      {"class", Kw::Class}, {"const", Kw::Const}, {"continue", Kw::Continue},
      {"debugger", Kw::Debugger}, {"default", Kw::Default}, {"delete", Kw::Delete}, {"do", Kw::Do},
      {"else", Kw::Else}, {"enum", Kw::Enum}, {"export", Kw::Export}, {"extends", Kw::Extends},
      {"false", Kw::False}, {"finally", Kw::Finally}, {"for", Kw::For}, {"function", Kw::Function},
      {"if", Kw::If}, {"import", Kw::Import}, {"in", Kw::In}, {"instanceof", Kw::Instanceof},
      {"new", Kw::New}, {"null", Kw::Null}, {"return", Kw::Return}, {"super", Kw::Super},
      {"switch", Kw::Switch}, {"this", Kw::This}, {"throw", Kw::Throw}, {"true", Kw::True},
      {"try", Kw::Try}, {"typeof", Kw::Typeof}, {"var", Kw::Var}, {"void", Kw::Void},
      {"while", Kw::While}, {"with", Kw::With}, {"yield", Kw::Yield}, {"let", Kw::Let},
      {"static", Kw::Static}, {"implements", Kw::Implements}, {"interface", Kw::Interface},
      {"package", Kw::Package}, {"private", Kw::Private}, {"protected", Kw::Protected},
      {"public", Kw::Public}, {"as", Kw::As}, {"async", Kw::Async}, {"from", Kw::From},
      {"get", Kw::Get}, {"of", Kw::Of}, {"set", Kw::Set}, {"target", Kw::Target},
      {"meta", Kw::Meta}, {"accessor", Kw::Accessor}, {"arguments", Kw::Arguments},
      {"eval", Kw::Eval}, {"using", Kw::Using}, {"constructor", Kw::Constructor},
      {"assert", Kw::Assert}, {"defer", Kw::Defer}, {"source", Kw::Source},
  };
  // buckets by (first letter, length), built once: a lookup compares at most a few words
  struct Buckets {
    // Twelve slots per letter cover lengths 0 to 11; the extra last entry closes the final bucket.
    // The indexes are bytes, so the table must stay below 256 words.
    unsigned char begin[26 * 12 + 1];
    Entry sorted[std::size(entries)];
  };
  static const Buckets buckets = [] {
    Buckets b{};
    std::size_t k = 0;
    for (int bucket = 0; bucket < 26 * 12; ++bucket) {
      b.begin[bucket] = static_cast<unsigned char>(k);
      // `let` falls in bucket 11 * 12 + 3 = 135. A word longer than 11 letters would run into the
      // next letter's buckets.
      for (const Entry& e : entries)
        if ((e.name[0] - 'a') * 12 + static_cast<int>(e.name.size()) == bucket) b.sorted[k++] = e;
    }
    b.begin[26 * 12] = static_cast<unsigned char>(k);
    return b;
  }();
  // These bounds match the shortest and longest words in the table, `do` and `constructor`, and
  // must change along with it. They also keep an empty name from being indexed below.
  if (n.size() < 2 || n.size() > 11) return Kw::None;
  // The subtraction is unsigned, so capitals, `_` and `$` wrap to large numbers and fail the same
  // test as bytes above `z`.
  unsigned c = static_cast<unsigned char>(n[0]) - 'a';
  if (c >= 26) return Kw::None;
  unsigned bucket = c * 12 + static_cast<unsigned>(n.size());
  // Words in one bucket have the same length as n, so comparing n.size() bytes is a full
  // comparison.
  for (unsigned i = buckets.begin[bucket]; i < buckets.begin[bucket + 1]; ++i)
    if (std::memcmp(buckets.sorted[i].name.data(), n.data(), n.size()) == 0) return buckets.sorted[i].kw;
  return Kw::None;
}

// Token values are slices of the text or strings copied to the arena, so both must outlive the
// tokens.
Lexer::Lexer(std::string_view text, Arena& arena, std::vector<Comment>& comments, bool html_comments)
    : text_(text), size_(static_cast<u32>(text.size())), arena_(arena), comments_(comments),
      html_comments_(html_comments) {}

char32_t Lexer::decode_at(u32 i, unsigned& len) const {
  unicode::Decoded d = unicode::decode_utf8(text_, i);
  // A length of at least one means that callers stepping by len move forward.
  len = d.len ? d.len : 1;  // the text was validated up front
  return d.cp;
}

void Lexer::add_comment(CommentKind kind, u32 start, u32 end) {
  std::string_view body = text_.substr(start, end - start);
  std::string_view inner = body;
  if (kind == CommentKind::Block) inner = body.substr(2, body.size() - 4);
  else if (kind == CommentKind::Line) inner = body.substr(2);
  bool pure = trimmed_equals(inner, "#__PURE__") || trimmed_equals(inner, "@__PURE__");
  bool legal = (!inner.empty() && inner[0] == '!') || inner.find("@license") != std::string_view::npos ||
               inner.find("@preserve") != std::string_view::npos;
  comments_.push_back({kind, {start, end}, pure, legal});
}

// Expects pos_ behind the opener. It stops before the line terminator and leaves that to
// skip_trivia(), which records it as a newline before the token.
void Lexer::skip_line_comment(u32 start, CommentKind kind) {
  u32 i = pos_;
  while (i < size_) {
    unsigned char c = at(i);
    if (c == '\n' || c == '\r') break;
    if (c == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) break;
    ++i;
  }
  pos_ = i;
  add_comment(kind, start, i);
}

void Lexer::skip_block_comment(u32 start, Token& t) {
  u32 i = pos_;
  for (;;) {
    // Jumps from star to star, as only a star can begin the end of the comment.
    const void* star = i < size_ ? std::memchr(text_.data() + i, '*', size_ - i) : nullptr;
    u32 stop = star ? static_cast<u32>(static_cast<const char*>(star) - text_.data()) : size_;
    // A line break inside a block comment counts as a newline before the next token. Once the flag
    // is set, the later stretches need no scan.
    if (!(t.flags & kNewlineBefore)) {
      for (u32 j = i; j < stop; ++j) {
        unsigned char c = at(j);
        if (c == '\n' || c == '\r' || (c == 0xE2 && at(j + 1) == 0x80 && (at(j + 2) == 0xA8 || at(j + 2) == 0xA9))) {
          t.flags |= kNewlineBefore;
          break;
        }
      }
    }
    // The error points at the two opening characters, not at the end of the input.
    if (!star) fail({start, start + 2}, "unterminated comment");
    if (at(stop + 1) == '/') {
      pos_ = stop + 2;
      break;
    }
    i = stop + 1;
  }
  add_comment(CommentKind::Block, start, pos_);
  if (comments_.back().pure) t.flags |= kPureBefore;
}

void Lexer::skip_trivia(Token& t) {
  // Taken before the loop moves pos_, so `-->` also counts as a comment on the first line, after
  // nothing but blanks and comments.
  bool at_input_start = pos_ == 0;
  for (;;) {
    unsigned char c = at(pos_);
    switch (c) {
      case ' ': case '\t': case '\v': case '\f':
        ++pos_;
        continue;
      case '\n': case '\r':
        ++pos_;
        t.flags |= kNewlineBefore;
        continue;
      case '/':
        if (at(pos_ + 1) == '/') {
          u32 s = pos_;
          pos_ += 2;
          skip_line_comment(s, CommentKind::Line);
          if (comments_.back().pure) t.flags |= kPureBefore;
          continue;
        }
        if (at(pos_ + 1) == '*') {
          u32 s = pos_;
          pos_ += 2;
          skip_block_comment(s, t);
          continue;
        }
        return;
      case '<':
        if (at(pos_ + 1) == '!' && at(pos_ + 2) == '-' && at(pos_ + 3) == '-') {
          if (!html_comments_) {
            // The text is then left to be read as operators, and the flag records that a comment
            // would have been seen here in the other mode.
            saw_html_comment_ = true;
            return;
          }
          u32 s = pos_;
          pos_ += 4;
          skip_line_comment(s, CommentKind::HtmlOpen);
          continue;
        }
        return;
      case '-':
        // Only at the start of a line is this a comment; in `x-->0` it is a decrement followed by
        // a comparison.
        if (at(pos_ + 1) == '-' && at(pos_ + 2) == '>' && ((t.flags & kNewlineBefore) || at_input_start)) {
          if (!html_comments_) {
            saw_html_comment_ = true;
            return;
          }
          u32 s = pos_;
          pos_ += 3;
          skip_line_comment(s, CommentKind::HtmlClose);
          continue;
        }
        return;
      default:
        if (c < 0x80) return;
        {
          unsigned len;
          char32_t cp = decode_at(pos_, len);
          // These two separators end a line just like `\n`; other non-ASCII characters are skipped
          // only if they are whitespace.
          if (cp == 0x2028 || cp == 0x2029) {
            t.flags |= kNewlineBefore;
          } else if (!unicode::is_es_whitespace(cp)) {
            return;
          }
          pos_ += len;
        }
    }
  }
}

// Reads one token in ordinary code, choosing the reader by its first byte. The span starts after
// the trivia, whose effects stay on the token as flags. A `/` comes out as Slash or SlashEq, never
// as a regular expression, since that choice depends on the grammar.
Token Lexer::next() {
  Token t;
  skip_trivia(t);
  t.start = pos_;
  if (pos_ >= size_) {
    t.kind = Tok::Eof;
    t.end = pos_;
    return t;
  }
  unsigned char c = at(pos_);
  // Anything non-ASCII is tried as a name; lex_identifier() rejects characters that cannot start
  // one.
  if (ascii_id_start(c) || c == '\\' || c >= 0x80) {
    lex_identifier(t, false);
  } else if (kChars.t[c] & kDigit || (c == '.' && (kChars.t[at(pos_ + 1)] & kDigit))) {
    // A dot followed by a digit also begins a number, as in `.5`.
    lex_number(t);
  } else if (c == '"' || c == '\'') {
    lex_string(t, static_cast<char>(c));
  } else if (c == '`') {
    t.flags |= kHead;
    lex_template_part(t, pos_ + 1);
  } else if (c == '#') {
    u32 s = pos_;
    ++pos_;
    unsigned char d = at(pos_);
    // The name must follow at once, so `# x` is an error. The token's span includes the `#`, but
    // its value does not.
    if (!(ascii_id_start(d) || d == '\\' || d >= 0x80)) fail({s, s + 1}, "unexpected character `#`");
    lex_identifier(t, true);
    t.start = s;
  } else {
    lex_punct(t);
  }
  t.end = pos_;
  return t;
}

// --- identifiers ----------------------------------------------------------------------------

char32_t Lexer::read_identifier_escape(u32 at_pos) {
  // pos_ is at the backslash
  if (at(pos_ + 1) != 'u') fail({at_pos, at_pos + 1}, "invalid escape in identifier");
  pos_ += 2;
  char32_t v = 0;
  if (at(pos_) == '{') {
    ++pos_;
    int digits = 0;
    while (std::isxdigit(at(pos_))) {
      // Setting bit 0x20 makes the letter lower case: `F` becomes `f`, and 'f' - 'a' + 10 is 15.
      v = v * 16 + (std::isdigit(at(pos_)) ? at(pos_) - '0' : (at(pos_) | 0x20) - 'a' + 10);
      // Tested after each digit, so a long run of digits is refused before v can overflow.
      if (v > 0x10FFFF) fail({at_pos, pos_}, "invalid Unicode escape");
      ++pos_;
      ++digits;
    }
    if (!digits || at(pos_) != '}') fail({at_pos, pos_}, "invalid Unicode escape");
    ++pos_;
  } else {
    for (int k = 0; k < 4; ++k) {
      if (!std::isxdigit(at(pos_))) fail({at_pos, pos_}, "invalid Unicode escape");
      v = v * 16 + (std::isdigit(at(pos_)) ? at(pos_) - '0' : (at(pos_) | 0x20) - 'a' + 10);
      ++pos_;
    }
  }
  return v;
}

// Appends identifier-part characters at pos_ to `cooked` (when escaped) and reports whether any
// were escaped. JSX names also take "-".
bool Lexer::lex_identifier_rest(std::string& cooked, bool& escaped, bool jsx) {
  for (;;) {
    unsigned char c = at(pos_);
    if (ascii_id_part(c) || (jsx && c == '-')) {
      // Nothing is collected before the first escape, so a caller that may meet one has to pass
      // the text so far in `cooked` with `escaped` already true.
      if (escaped) cooked += static_cast<char>(c);
      ++pos_;
    } else if (c == '\\' && !jsx) {
      u32 s = pos_;
      char32_t v = read_identifier_escape(s);
      if (!(unicode::is_id_continue(v) || v == '$' || v == 0x200C || v == 0x200D))
        fail({s, pos_}, "invalid identifier escape");
      escaped = true;
      unicode::append_utf8(v, cooked);
    } else if (c >= 0x80) {
      unsigned len;
      char32_t v = decode_at(pos_, len);
      // Not an error: a character such as a no-break space simply ends the name, and the next
      // token deals with it.
      if (!(unicode::is_id_continue(v) || v == 0x200C || v == 0x200D)) return escaped;
      if (escaped) cooked.append(text_.substr(pos_, len));
      pos_ += len;
    } else {
      return escaped;
    }
  }
}

void Lexer::lex_identifier(Token& t, bool private_name) {
  u32 s = pos_;
  unsigned char c = at(pos_);
  bool escaped = false;
  scratch_.clear();
  // Most names are plain ASCII and end here as a slice of the source, without decoding or copying.
  // A backslash or a non-ASCII byte leads on to the slow path.
  if (ascii_id_start(c)) {
    ++pos_;
    while (ascii_id_part(at(pos_))) ++pos_;
    c = at(pos_);
    if (c != '\\' && c < 0x80) {
      t.kind = private_name ? Tok::PrivateName : Tok::Identifier;
      t.value = text_.substr(s, pos_ - s);
      if (!private_name) t.kw = keyword_of(t.value);
      return;
    }
  } else if (c == '\\') {
    char32_t v = read_identifier_escape(s);
    // The first character has stricter rules, so an escaped digit is refused here although it
    // could appear later in the name.
    if (!(unicode::is_id_start(v) || v == '$' || v == '_')) fail({s, pos_}, "invalid identifier escape");
    escaped = true;
    unicode::append_utf8(v, scratch_);
  } else {
    unsigned len;
    char32_t v = decode_at(pos_, len);
    if (!unicode::is_id_start(v)) {
      fail({s, s + len}, "unexpected character");
    }
    pos_ += len;
  }
  // slow path: read the rest without cooking; cook from the start once an escape shows up
  if (!escaped) {
    for (;;) {
      unsigned char d = at(pos_);
      if (ascii_id_part(d)) {
        ++pos_;
      } else if (d >= 0x80) {
        unsigned len;
        char32_t v = decode_at(pos_, len);
        if (!(unicode::is_id_continue(v) || v == 0x200C || v == 0x200D)) break;
        pos_ += len;
      } else {
        break;
      }
    }
    if (at(pos_) == '\\') {
      scratch_.assign(text_.substr(s, pos_ - s));
      escaped = true;
      lex_identifier_rest(scratch_, escaped, false);
    }
  } else {
    lex_identifier_rest(scratch_, escaped, false);
  }
  t.kind = private_name ? Tok::PrivateName : Tok::Identifier;
  if (escaped) {
    t.flags |= kEscaped;
    // scratch_ is cleared for the next name, so the value needs its own copy in the arena.
    t.value = arena_.copy_string(scratch_);
  } else {
    t.value = text_.substr(s, pos_ - s);
  }
  if (!private_name) t.kw = keyword_of(t.value);
}

// Checks a whole string. Escapes are not understood, so a backslash fails, and reserved words are
// not excluded: `class` passes.
bool Lexer::is_identifier_text(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    unicode::Decoded d = unicode::decode_utf8(name, i);
    if (!d.len) return false;
    bool ok = i == 0 ? (unicode::is_id_start(d.cp) || d.cp == '$' || d.cp == '_')
                     : (unicode::is_id_continue(d.cp) || d.cp == '$' || d.cp == 0x200C || d.cp == 0x200D);
    if (!ok) return false;
    i += d.len;
  }
  return true;
}

// --- punctuators ----------------------------------------------------------------------------

void Lexer::lex_punct(Token& t) {
  // Takes the longest operator that matches, so within a case the longer forms are tested before
  // the shorter ones.
  unsigned char c = at(pos_);
  unsigned char c1 = at(pos_ + 1);
  unsigned char c2 = at(pos_ + 2);
  auto set = [&](Tok k, u32 len) {
    t.kind = k;
    pos_ += len;
  };
  switch (c) {
    case '{': return set(Tok::LBrace, 1);
    case '}': return set(Tok::RBrace, 1);
    case '(': return set(Tok::LParen, 1);
    case ')': return set(Tok::RParen, 1);
    case '[': return set(Tok::LBracket, 1);
    case ']': return set(Tok::RBracket, 1);
    case ';': return set(Tok::Semicolon, 1);
    case ',': return set(Tok::Comma, 1);
    case ':': return set(Tok::Colon, 1);
    case '~': return set(Tok::Tilde, 1);
    case '@': return set(Tok::At, 1);
    case '.':
      // Two dots alone give two Dot tokens.
      if (c1 == '.' && c2 == '.') return set(Tok::Ellipsis, 3);
      return set(Tok::Dot, 1);
    case '<':
      if (c1 == '<') return c2 == '=' ? set(Tok::ShlEq, 3) : set(Tok::Shl, 2);
      if (c1 == '=') return set(Tok::LtEq, 2);
      return set(Tok::Lt, 1);
    case '>':
      if (c1 == '>') {
        // Looks one byte further than the others, as `>>>=` is the only operator of four
        // characters.
        if (c2 == '>') return at(pos_ + 3) == '=' ? set(Tok::UShrEq, 4) : set(Tok::UShr, 3);
        return c2 == '=' ? set(Tok::ShrEq, 3) : set(Tok::Shr, 2);
      }
      if (c1 == '=') return set(Tok::GtEq, 2);
      return set(Tok::Gt, 1);
    case '=':
      if (c1 == '=') return c2 == '=' ? set(Tok::EqEqEq, 3) : set(Tok::EqEq, 2);
      if (c1 == '>') return set(Tok::Arrow, 2);
      return set(Tok::Eq, 1);
    case '!':
      if (c1 == '=') return c2 == '=' ? set(Tok::NotEqEq, 3) : set(Tok::NotEq, 2);
      return set(Tok::Bang, 1);
    case '+':
      if (c1 == '+') return set(Tok::PlusPlus, 2);
      if (c1 == '=') return set(Tok::PlusEq, 2);
      return set(Tok::Plus, 1);
    case '-':
      if (c1 == '-') return set(Tok::MinusMinus, 2);
      if (c1 == '=') return set(Tok::MinusEq, 2);
      return set(Tok::Minus, 1);
    case '*':
      if (c1 == '*') return c2 == '=' ? set(Tok::StarStarEq, 3) : set(Tok::StarStar, 2);
      if (c1 == '=') return set(Tok::StarEq, 2);
      return set(Tok::Star, 1);
    case '%':
      return c1 == '=' ? set(Tok::PercentEq, 2) : set(Tok::Percent, 1);
    case '/':
      return c1 == '=' ? set(Tok::SlashEq, 2) : set(Tok::Slash, 1);
    case '&':
      if (c1 == '&') return c2 == '=' ? set(Tok::AmpAmpEq, 3) : set(Tok::AmpAmp, 2);
      if (c1 == '=') return set(Tok::AmpEq, 2);
      return set(Tok::Amp, 1);
    case '|':
      if (c1 == '|') return c2 == '=' ? set(Tok::PipePipeEq, 3) : set(Tok::PipePipe, 2);
      if (c1 == '=') return set(Tok::PipeEq, 2);
      return set(Tok::Pipe, 1);
    case '^':
      return c1 == '=' ? set(Tok::CaretEq, 2) : set(Tok::Caret, 1);
    case '?':
      if (c1 == '?') return c2 == '=' ? set(Tok::QQEq, 3) : set(Tok::QQ, 2);
      // In `a?.5:1` the digit makes this a conditional with the number `.5`, not an optional
      // chain.
      if (c1 == '.' && !(kChars.t[c2] & kDigit)) return set(Tok::QDot, 2);
      return set(Tok::Question, 1);
    default:
      break;
  }
  std::string shown(1, static_cast<char>(c));
  // Control characters are left out of the message. Coming from next(), the byte shown below is
  // ASCII, as higher ones go to lex_identifier().
  if (c < 0x20 || c == 0x7F) fail({pos_, pos_ + 1}, "unexpected character");
  fail({pos_, pos_ + 1}, "unexpected character `" + shown + "`");
}

// --- JSX ------------------------------------------------------------------------------------

Token Lexer::next_jsx_child() {
  // Skips no trivia: between tags, blanks, line breaks and `//` are all text. `a {b}` gives the
  // text `a ` first and then LBrace.
  Token t;
  t.start = pos_;
  if (pos_ >= size_) {
    t.kind = Tok::Eof;
    t.end = pos_;
    return t;
  }
  u32 i = pos_;
  while (i < size_) {
    unsigned char c = at(i);
    if (c == '{' || c == '<') break;
    if (c == '>') fail({i, i + 1}, "unexpected token `>` in JSX text", "write `{'>'}` or `&gt;`");
    if (c == '}') fail({i, i + 1}, "unexpected token `}` in JSX text", "write `{'}'}` or `&rbrace;`");
    ++i;
  }
  if (i > pos_) {
    t.kind = Tok::JSXText;
    // The raw source slice, with entities such as `&gt;` not yet decoded.
    t.value = text_.substr(pos_, i - pos_);
    pos_ = i;
  } else {
    // The loop stopped at once, so this byte is `{` or `<`; it is consumed alone, and what follows
    // is left to the caller's next read.
    t.kind = at(i) == '{' ? Tok::LBrace : Tok::Lt;
    pos_ = i + 1;
  }
  t.end = pos_;
  return t;
}

Token Lexer::next_jsx_tag() {
  Token t;
  // Inside a tag, blanks and comments may stand between the parts and are skipped as in ordinary
  // code.
  skip_trivia(t);
  t.start = pos_;
  unsigned char c = at(pos_);
  if (pos_ >= size_) {
    t.kind = Tok::Eof;
  } else if (ascii_id_start(c) || c >= 0x80) {
    u32 s = pos_;
    if (c >= 0x80) {
      unsigned len;
      char32_t v = decode_at(pos_, len);
      if (!unicode::is_id_start(v)) fail({s, s + len}, "unexpected character");
      pos_ += len;
    } else {
      ++pos_;
    }
    bool escaped = false;
    scratch_.clear();
    // Hyphens are part of the name here, so `data-id` is one token. Escapes are not accepted,
    // which leaves scratch_ empty and the value a slice of the source.
    lex_identifier_rest(scratch_, escaped, true);
    t.kind = Tok::Identifier;
    t.value = text_.substr(s, pos_ - s);
    t.kw = keyword_of(t.value);
  } else if (c == '"' || c == '\'') {
    // The string runs to the next quote of the same kind. A backslash has no special meaning and
    // line breaks are allowed; the value is the raw text between the quotes.
    const void* q = std::memchr(text_.data() + pos_ + 1, c, size_ - pos_ - 1);
    if (!q) fail({pos_, pos_ + 1}, "unterminated string literal");
    u32 e = static_cast<u32>(static_cast<const char*>(q) - text_.data());
    t.kind = Tok::String;
    t.value = text_.substr(pos_ + 1, e - pos_ - 1);
    pos_ = e + 1;
  } else {
    Tok k;
    // Single characters only, so `/>` arrives as Slash and Gt, and a `>` that closes a tag never
    // merges with a `=` or `>` after it.
    switch (c) {
      case '<': k = Tok::Lt; break;
      case '>': k = Tok::Gt; break;
      case '/': k = Tok::Slash; break;
      case '=': k = Tok::Eq; break;
      case '{': k = Tok::LBrace; break;
      case '}': k = Tok::RBrace; break;
      case ':': k = Tok::Colon; break;
      case '.': k = Tok::Dot; break;
      default: fail({pos_, pos_ + 1}, std::string("unexpected token `") + static_cast<char>(c) + "`");
    }
    t.kind = k;
    ++pos_;
  }
  t.end = pos_;
  return t;
}

}  // namespace js::detail
