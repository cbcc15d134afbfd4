// RegExp literal validation: flags, and the pattern grammar with the legacy (Annex B) reading
// unless the u or v flag asks for the strict Unicode reading.
#include "js/src/lexer/regexp.h"

#include <string>
#include <utility>
#include <vector>

#include "js/src/unicode/tables.h"
#include "js/unicode.h"

namespace js::detail {

namespace {

// Checks a RegExp literal's flags and pattern and gives back at most one problem; it builds no
// tree. check_regexp reads the flags, then hands the pattern to a recursive descent validator
// whose methods share one cursor, i_, and signal a problem by throwing a RegexpError, which
// check_regexp turns into a RegexpProblem. A prescan counts the capture groups before parsing
// starts, since escapes such as \1 and \k are read differently depending on groups that may stand
// later. Named references are gathered during the parse and resolved after it. Classes take a
// separate path under the v flag.
struct RegexpError {
  u32 offset;
  std::string message;
};

class PatternValidator {
 public:
  // The v flag brings the strict Unicode rules with it, so u_ is true for either flag and a test
  // of u_ covers both; v_ marks what v adds on top.
  PatternValidator(std::string_view p, bool unicode, bool sets, u32 max_depth)
      : p_(p), u_(unicode || sets), v_(sets), max_depth_(max_depth) {}

  void run() {
    // Must come first: the parse reads groups_ and has_named_ while the cursor may still be left
    // of the groups they describe, as in \1(a).
    prescan();
    disjunction();
    // At the outermost level a disjunction stops at the end or at a `)` that no group opened, so
    // input left over here is an error.
    if (i_ < p_.size()) {
      if (p_[i_] == ')') error("unmatched `)`");
      error("unexpected character");
    }
    // Resolved after the parse because \k<a>(?<a>x) refers forward. The stored offset points at
    // the name, so the error lands on the reference and not at the pattern's end.
    for (const auto& ref : named_refs_) {
      bool found = false;
      for (std::string_view n : all_names_)
        if (n == ref.first) found = true;
      if (!found) throw RegexpError{ref.second, "invalid named reference"};
    }
  }

 private:
  [[noreturn]] void error(const char* msg) { throw RegexpError{static_cast<u32>(i_), msg}; }
  bool eof() const { return i_ >= p_.size(); }
  // Gives NUL past the end, so callers can look ahead without bounds checks. A NUL byte in the
  // pattern looks the same, so loops that must tell the two apart also ask eof().
  char peek(std::size_t k = 0) const { return i_ + k < p_.size() ? p_[i_ + k] : '\0'; }

  void prescan() {
    bool in_class = false;
    for (std::size_t k = 0; k < p_.size(); ++k) {
      char c = p_[k];
      // Skipping the escaped character keeps \( from counting as a group and \] from closing the
      // class.
      if (c == '\\') {
        ++k;
        continue;
      }
      if (in_class) {
        if (c == ']') in_class = false;
        continue;
      }
      if (c == '[') in_class = true;
      else if (c == '(') {
        if (k + 1 < p_.size() && p_[k + 1] == '?') {
          // The lookbehinds (?<= and (?<! share their first three characters with a named group
          // but capture nothing. For (a)(?:b)(?<n>c) groups_ ends at 2.
          if (k + 2 < p_.size() && p_[k + 2] == '<' && k + 3 < p_.size() && p_[k + 3] != '=' && p_[k + 3] != '!') {
            ++groups_;
            has_named_ = true;
          }
        } else {
          ++groups_;
        }
      }
    }
  }

  // name scopes: one vector of names per open alternative
  void disjunction() {
    // Names seen in the alternatives at this level. Two alternatives may reuse a name, since a
    // match goes through one of them; the union holds it once, because passing it up twice would
    // make add_name report a duplicate.
    std::vector<std::string_view> union_names;
    for (;;) {
      alt_names_.emplace_back();
      alternative();
      for (std::string_view n : alt_names_.back()) {
        bool dup = false;
        for (std::string_view m : union_names) dup = dup || m == n;
        if (!dup) union_names.push_back(n);
      }
      alt_names_.pop_back();
      if (peek() != '|' || eof()) break;
      ++i_;
    }
    // This disjunction's own scopes are popped by now, so back() is the enclosing alternative,
    // where the names must not clash with its other groups: (?:(?<a>x)|(?<a>y))(?<a>z) fails at
    // the last name. The outermost disjunction has no enclosing scope.
    if (!alt_names_.empty())
      for (std::string_view n : union_names) add_name(n, true);
  }

  void add_name(std::string_view n, bool report) {
    auto& cur = alt_names_.back();
    for (std::string_view m : cur)
      if (m == n) {
        // The name is a view into p_, so pointer subtraction recovers its offset in the pattern; a
        // name copied elsewhere would break this.
        if (report) throw RegexpError{static_cast<u32>(n.data() - p_.data()), "duplicate capture group name"};
        return;
      }
    cur.push_back(n);
  }

  void alternative() {
    while (!eof() && peek() != '|' && peek() != ')') term();
  }

  // Recognises a braced quantifier at the cursor. With `consume` false it only looks and leaves i_
  // alone, which lets term() decide whether a legacy `{` is literal. False means the braces form
  // no quantifier, as in {a} or {,5}.
  bool try_quantifier_braces(bool consume) {
    // {n}, {n,}, {n,m}
    std::size_t k = i_ + 1;
    auto digits = [&](unsigned long long& v) {
      std::size_t s = k;
      v = 0;
      while (k < p_.size() && p_[k] >= '0' && p_[k] <= '9') {
        // Growth stops once v reaches 10^12, so a long digit run cannot overflow, while k still
        // moves past every digit.
        if (v < 1000000000000ULL) v = v * 10 + (p_[k] - '0');
        ++k;
      }
      return k > s;
    };
    unsigned long long lo, hi;
    if (!digits(lo)) return false;
    bool has_hi = false;
    hi = lo;
    if (k < p_.size() && p_[k] == ',') {
      ++k;
      has_hi = digits(hi);
      // {3,} has no upper bound, so the largest value stands in and the order check below passes.
      if (!has_hi) hi = ~0ULL;
    }
    if (k >= p_.size() || p_[k] != '}') return false;
    if (consume) {
      if (hi < lo) error("numbers out of order in quantifier");
      i_ = k + 1;
    }
    return true;
  }

  bool at_quantifier() {
    char c = peek();
    if (c == '*' || c == '+' || c == '?') return true;
    if (c == '{') return try_quantifier_braces(false);
    return false;
  }

  void quantifier() {
    char c = peek();
    if (c == '{') try_quantifier_braces(true);
    else ++i_;
    // The `?` of a lazy quantifier is taken here; left alone, it would start the next term and
    // fail as nothing to repeat.
    if (peek() == '?') ++i_;
  }

  void term() {
    char c = peek();
    switch (c) {
      case '^': case '$':
        ++i_;
        if (at_quantifier()) error("nothing to repeat");
        return;
      case '\\':
        if (peek(1) == 'b' || peek(1) == 'B') {
          i_ += 2;
          if (at_quantifier()) error("nothing to repeat");
          return;
        }
        atom_escape();
        break;
      case '(': {
        Nest nest(*this, i_);
        ++i_;
        bool quantifiable = true;
        if (peek() == '?') {
          char d = peek(1);
          if (d == '=' || d == '!') {
            i_ += 2;
            // Legacy patterns may repeat a lookahead, as in (?=a)*; under u or v that is an error.
            // A lookbehind takes no quantifier in either mode.
            quantifiable = !u_;
          } else if (d == '<' && (peek(2) == '=' || peek(2) == '!')) {
            i_ += 3;
            quantifiable = false;
          } else if (d == '<') {
            i_ += 2;
            std::string_view name = group_name();
            // Registered before the body is parsed, so a group nested in its own namesake,
            // (?<a>(?<a>x)), is caught as a duplicate.
            add_name(name, true);
            all_names_.push_back(name);
          } else if (d == ':') {
            i_ += 2;
          } else {
            ++i_;
            modifiers();
          }
        }
        disjunction();
        if (peek() != ')') error("unterminated group");
        ++i_;
        if (!quantifiable && at_quantifier()) error("invalid quantifier");
        break;
      }
      case ')':
        return;
      case '[':
        char_class();
        break;
      case '*': case '+': case '?':
        error("nothing to repeat");
      case '{':
        // In the legacy reading {a} starts with a literal brace, but braces that form a valid
        // quantifier, such as {2}, have nothing before them to repeat and fail.
        if (u_ || try_quantifier_braces(false)) error("nothing to repeat");
        ++i_;
        break;
      case '}': case ']':
        if (u_) error("lone quantifier brackets");
        ++i_;
        break;
      default:
        advance_char();
        break;
    }
    if (at_quantifier()) quantifier();
  }

  void modifiers() {
    // (?ims-ims: ... )
    std::string seen;
    bool minus = false;
    int add = 0, remove = 0;
    while (!eof() && peek() != ':') {
      char c = peek();
      if (c == '-') {
        if (minus) error("invalid group");
        minus = true;
        ++i_;
        continue;
      }
      if (c != 'i' && c != 'm' && c != 's') error("invalid group");
      // `seen` covers both sides of the minus, so (?i-i:x) is rejected as well as (?ii:x).
      if (seen.find(c) != std::string::npos) error("repeated flag in modifiers");
      seen += c;
      (minus ? remove : add)++;
      ++i_;
    }
    if (eof()) error("invalid group");
    // A lone minus, as in (?-:x), names no flag; (?i-:x) passes because one side is enough.
    if (add + remove == 0) error("invalid group");
    ++i_;
  }

  std::string_view group_name() {
    std::size_t s = i_;
    bool first = true;
    while (!eof() && peek() != '>') {
      char32_t cp;
      if (peek() == '\\') {
        if (peek(1) != 'u') error("invalid capture group name");
        i_ += 2;
        cp = unicode_escape_value(true);
      } else {
        unicode::Decoded d = unicode::decode_utf8(p_, i_);
        if (!d.len) error("invalid capture group name");
        cp = d.cp;
        i_ += d.len;
      }
      bool ok = first ? (unicode::is_id_start(cp) || cp == '$' || cp == '_')
                      : (unicode::is_id_continue(cp) || cp == '$' || cp == 0x200C || cp == 0x200D);
      if (!ok) error("invalid capture group name");
      first = false;
    }
    // `first` is still set when no character was read, which rejects the empty name in (?<>x).
    if (eof() || first) error("invalid capture group name");
    std::string_view name = p_.substr(s, i_ - s);
    ++i_;
    return name;
  }

  // Reads four hex digits at the cursor. On failure i_ stays at the offending character, not where
  // the digits began, so a caller that falls back must restore it.
  char32_t hex4(bool& ok) {
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = peek();
      int h = std::isxdigit(static_cast<unsigned char>(c)) ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10) : -1;
      if (h < 0) {
        ok = false;
        return 0;
      }
      v = v * 16 + h;
      ++i_;
    }
    ok = true;
    return v;
  }

  // after "\u"; in Unicode mode (or for group names) also \u{...} and surrogate pairs
  char32_t unicode_escape_value(bool unicode_forms) {
    if (unicode_forms && peek() == '{') {
      ++i_;
      char32_t v = 0;
      int n = 0;
      while (std::isxdigit(static_cast<unsigned char>(peek()))) {
        char c = peek();
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
        // Checked after each digit, so v cannot overflow however many digits follow, and leading
        // zeros are accepted.
        if (v > 0x10FFFF) error("invalid Unicode escape");
        ++i_;
        ++n;
      }
      if (!n || peek() != '}') error("invalid Unicode escape");
      ++i_;
      return v;
    }
    bool ok;
    std::size_t s = i_;
    char32_t v = hex4(ok);
    if (!ok) {
      if (u_ || unicode_forms) error("invalid Unicode escape");
      i_ = s;
      return 'u';
    }
    if (unicode_forms && v >= 0xD800 && v <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      std::size_t save = i_;
      i_ += 2;
      char32_t lo = hex4(ok);
      if (ok && lo >= 0xDC00 && lo <= 0xDFFF) return 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
      i_ = save;
    }
    return v;
  }

  void advance_char() {
    unicode::Decoded d = unicode::decode_utf8(p_, i_);
    i_ += d.len ? d.len : 1;
  }

  // at "{" after \p or \P; returns whether it names a property of strings. Problems are reported
  // at the backslash.
  bool property_escape(bool negated) {
    // Both callers stand just past \p or \P, so two back is the backslash.
    std::size_t escape_start = i_ - 2;
    auto bad = [&]() { throw RegexpError{static_cast<u32>(escape_start), "invalid property name"}; };
    if (peek() != '{') bad();
    ++i_;
    std::size_t s = i_;
    while (!eof() && peek() != '}') ++i_;
    if (eof()) bad();
    std::string_view body = p_.substr(s, i_ - s);
    ++i_;
    std::size_t eq = body.find('=');
    using namespace js::unicode;
    // With `=`, only the category and script properties are accepted; an unknown value, or a value
    // under another name, ends in bad().
    if (eq != std::string_view::npos) {
      std::string_view name = body.substr(0, eq), value = body.substr(eq + 1);
      if (name == "General_Category" || name == "gc") {
        if (is_known_property_value(kGeneralCategoryValues, value)) return false;
      } else if (name == "Script" || name == "sc" || name == "Script_Extensions" || name == "scx") {
        if (is_known_property_value(kScriptValues, value)) return false;
      }
      bad();
    }
    if (is_known_property_value(kGeneralCategoryValues, body) || is_known_property_value(kBinaryProperties, body))
      return false;
    // properties of strings exist only under the v flag, and \P cannot take their complement
    if (v_ && !negated && is_known_property_value(kStringProperties, body)) return true;
    throw RegexpError{static_cast<u32>(escape_start), "invalid property name"};
  }

  // A legacy octal escape without the u flag takes at most three digits and stays below 0400:
  // "\101" is "A", "\400" is "\40" then "0".
  void legacy_octal_escape() {
    auto octal = [&] { return peek() >= '0' && peek() <= '7'; };
    // The first digit decides whether a third one fits: octal 377 is 255, while octal 400 would be
    // 256.
    const bool zero_to_three = peek() <= '3';
    ++i_;
    if (octal()) {
      ++i_;
      if (zero_to_three && octal()) ++i_;
    }
  }

  // after a backslash, in a class or outside one; returns whether it was a class escape (\d, \p ...)
  bool escape_common(bool in_class) {
    ++i_;  // the backslash
    if (eof()) error("\\ at end of pattern");
    char c = peek();
    switch (c) {
      case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        ++i_;
        return true;
      case 'p': case 'P':
        if (u_) {
          ++i_;
          // The result can be dropped here: under the v flag, class contents come through
          // set_operand, which handles \p itself and keeps the answer.
          property_escape(c == 'P');
          return true;
        }
        ++i_;
        return false;
      case 'f': case 'n': case 'r': case 't': case 'v':
        ++i_;
        return false;
      case 'c': {
        char d = peek(1);
        if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
          i_ += 2;
          return false;
        }
        if (!u_ && in_class && ((d >= '0' && d <= '9') || d == '_')) {
          i_ += 2;
          return false;
        }
        if (u_) error("invalid escape");
        return false;  // the backslash stands for itself; `c` is read next
      }
      case 'x': {
        ++i_;
        if (std::isxdigit(static_cast<unsigned char>(peek())) && std::isxdigit(static_cast<unsigned char>(peek(1)))) {
          i_ += 2;
        } else if (u_) {
          error("invalid escape");
        }
        return false;
      }
      case 'u':
        ++i_;
        unicode_escape_value(u_);
        return false;
      case '0':
        if (u_) {
          ++i_;
          if (std::isdigit(static_cast<unsigned char>(peek()))) error("invalid decimal escape");
        } else {
          legacy_octal_escape();
        }
        return false;
      case 'k':
        if (u_ && in_class) error("invalid escape");
        // Without the u flag, \k is a named reference only if the pattern has a named group
        // somewhere; otherwise it is a plain k.
        if (u_ || has_named_) {
          ++i_;
          if (peek() != '<') error("invalid named reference");
          ++i_;
          std::size_t s = i_;
          std::string_view name = group_name();
          if (!in_class) named_refs_.push_back({name, static_cast<u32>(s)});
          return false;
        }
        ++i_;
        return false;
      case '-':
        if (u_ && !in_class) error("invalid escape");
        ++i_;
        return false;
      case 'b':
        if (in_class) {
          ++i_;
          return false;
        }
        ++i_;
        return false;
      case 'B':
        if (in_class && u_) error("invalid class escape");
        ++i_;
        return false;
      default:
        if (c >= '1' && c <= '9') {
          std::size_t s = i_;
          unsigned long long n = 0;
          while (std::isdigit(static_cast<unsigned char>(peek()))) {
            if (n < 100000) n = n * 10 + (peek() - '0');
            ++i_;
          }
          if (in_class) {
            if (u_) error("invalid class escape");
            // The digit run was read as a back reference, which a class does not have, so go back
            // and read it as octal: [\18] is \1 and then 8.
            i_ = s;
            if (c <= '7') legacy_octal_escape();
            else ++i_;  // \8 and \9 stand for the digit itself
            return false;
          }
          // groups_ covers the whole pattern, so \2(a)(b) is a valid forward reference. Without
          // the u flag, \12 in a pattern with one group takes just the first digit and leaves the
          // 2 to be read as a character.
          if (n > groups_) {
            if (u_) error("invalid back reference");
            i_ = s + 1;  // legacy octal or identity
          }
          return false;
        }
        if (u_) {
          // identity escapes: syntax characters and "/"
          if (std::string_view("^$\\.*+?()[]{}|/").find(c) == std::string_view::npos) error("invalid escape");
          ++i_;
          return false;
        }
        if (!u_ && c == 'k') {
          ++i_;
          return false;
        }
        advance_char();
        return false;
    }
  }

  void atom_escape() { escape_common(false); }

  // one class atom; returns its code point, or -1 for a class escape (\d ...)
  long class_atom() {
    if (eof()) error("unterminated character class");
    if (peek() == '\\') {
      std::size_t s = i_;
      bool cls = escape_common(true);
      if (cls) return -1;
      // compute a value for range checks from the consumed text
      std::string_view t = p_.substr(s, i_ - s);
      if (t.size() == 1) return '\\';  // "\c" legacy: backslash alone
      char e = t[1];
      switch (e) {
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'v': return '\v';
        case 'b': return '\b';
        case '-': return '-';
        // A control escape keeps the low five bits of its letter: J is 0x4A, so \cJ gives 10.
        case 'c': return t.size() > 2 ? (t[2] & 31) : '\\';
        case 'x':
          if (t.size() == 4) return std::stol(std::string(t.substr(2)), nullptr, 16);
          return 'x';
        case 'u': {
          if (t.size() >= 6 && t[2] == '{') return std::stol(std::string(t.substr(3, t.size() - 4)), nullptr, 16);
          if (t.size() == 6) return std::stol(std::string(t.substr(2, 4)), nullptr, 16);
          if (t.size() == 12) {
            long hi = std::stol(std::string(t.substr(2, 4)), nullptr, 16);
            long lo = std::stol(std::string(t.substr(8, 4)), nullptr, 16);
            return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
          }
          return 'u';
        }
        case '0': {
          long v = 0;
          for (std::size_t k = 2; k < t.size(); ++k) v = v * 8 + (t[k] - '0');
          return v;
        }
        default: {
          if (e >= '1' && e <= '9') {
            long v = 0;
            bool oct = true;
            for (std::size_t k = 1; k < t.size(); ++k) {
              if (t[k] > '7') oct = false;
              v = v * 8 + (t[k] - '0');
            }
            return oct ? v : e;
          }
          unicode::Decoded d = unicode::decode_utf8(t, 1);
          return d.len ? d.cp : e;
        }
      }
    }
    unicode::Decoded d = unicode::decode_utf8(p_, i_);
    i_ += d.len ? d.len : 1;
    return d.len ? d.cp : 0;
  }

  void char_class() {
    ++i_;  // [
    if (v_) {
      class_set(i_ - 1);
      return;
    }
    if (peek() == '^') ++i_;
    // Without the u flag a class holds UTF-16 units: a character beyond U+FFFF is two atoms, of
    // which only the first can end a range and only the second can start one.
    long pending_low = -1;
    auto atom = [&]() -> long {
      if (pending_low >= 0) return std::exchange(pending_low, -1);
      long a = class_atom();
      if (u_ || a <= 0xFFFF) return a;
      // U+1F600 yields 0xD83D as the first atom and holds back 0xDE00 as the second.
      pending_low = 0xDC00 + ((a - 0x10000) & 0x3FF);
      return 0xD800 + ((a - 0x10000) >> 10);
    };
    while (pending_low >= 0 || (!eof() && peek() != ']')) {
      long a = atom();
      // While a low half is pending, it stands between `a` and the hyphen, so `a` cannot start a
      // range. A hyphen right before `]` is literal, as in [a-].
      if (pending_low < 0 && peek() == '-' && peek(1) != ']' && i_ + 1 < p_.size()) {
        ++i_;
        long b = atom();
        if (a < 0 || b < 0) {
          // The legacy [\d-z] is no range: the hyphen is a literal and both ends stand alone.
          if (u_) error("invalid character class range");
          continue;
        }
        if (a > b) error("range out of order in character class");
      }
    }
    if (eof()) error("unterminated character class");
    ++i_;
  }

  // ---- classes under the v flag: the ClassSetExpression grammar ----
  // A class holds one union, or one chain of `&&` operands, or one chain of `--` operands; the
  // operators never mix and never sit beside a union without a nested class around it.

  struct SetOperand {
    bool single;       // one ClassSetCharacter, which may start a range
    char32_t cp;       // its code point
    bool strings;      // may match a string of other than one code point
  };

  bool at_double(char c) const { return peek() == c && peek(1) == c; }

  // after "[" at `open`; reads the class up to its "]" and returns whether it may contain strings
  bool class_set(std::size_t open) {
    Nest nest(*this, open);
    bool negated = peek() == '^';
    if (negated) ++i_;
    bool strings = class_set_contents();
    ++i_;  // ]
    // A complement is taken over single characters, so a negated class may not hold strings. The
    // error points at the `[`, not at the operand that brought the strings in.
    if (negated && strings) throw RegexpError{static_cast<u32>(open), "negated character class may contain strings"};
    return !negated && strings;
  }

  [[noreturn]] void set_operation_error() {
    if (eof()) error("unterminated character class");
    error("invalid set operation in character class");
  }

  // stops at the class's "]"
  bool class_set_contents() {
    if (peek() == ']') return false;
    SetOperand first = set_operand();
    if (at_double('&')) {
      bool strings = first.strings;
      while (at_double('&')) {
        i_ += 2;
        if (peek() == '&') error("invalid set operation in character class");
        // An intersection can hold a string only if each operand can. The operand must be read
        // first: with `strings &&` in front, a false value would skip the call and leave its text
        // unread.
        strings = set_operand().strings && strings;
      }
      if (peek() != ']') set_operation_error();
      return strings;
    }
    if (at_double('-')) {
      while (at_double('-')) {
        i_ += 2;
        set_operand();
      }
      if (peek() != ']') set_operation_error();
      // Subtraction only removes, so the first operand alone decides whether strings remain
      // possible.
      return first.strings;
    }
    bool strings = false;
    for (SetOperand cur = first;;) {
      // Only a single character can start a range. A `--` is left for the check below, which
      // refuses it beside a union, so [a-z--b] fails.
      if (cur.single && peek() == '-' && peek(1) != '-') {
        std::size_t dash = i_++;
        if (eof() || peek() == ']')
          throw RegexpError{static_cast<u32>(dash), "invalid set operation in character class"};
        std::size_t hi_at = i_;
        char32_t hi = set_character("invalid character class range");
        if (cur.cp > hi) throw RegexpError{static_cast<u32>(hi_at), "range out of order in character class"};
      } else {
        strings = strings || cur.strings;
      }
      if (peek() == ']') return strings;
      if (eof() || at_double('&') || at_double('-')) set_operation_error();
      cur = set_operand();
    }
  }

  SetOperand set_operand() {
    if (eof()) error("unterminated character class");
    if (peek() == '[') {
      std::size_t open = i_++;
      return {false, 0, class_set(open)};
    }
    if (peek() == '\\') {
      char d = peek(1);
      if (d == 'q') return {false, 0, string_disjunction()};
      if (d == 'd' || d == 'D' || d == 's' || d == 'S' || d == 'w' || d == 'W') {
        i_ += 2;
        return {false, 0, false};
      }
      if (d == 'p' || d == 'P') {
        i_ += 2;
        return {false, 0, property_escape(d == 'P')};
      }
    }
    char32_t cp = set_character("invalid character class range");
    return {true, cp, false};
  }

  // \q{a|bc|}: may contain strings unless every alternative is one character
  bool string_disjunction() {
    std::size_t start = i_;
    if (peek(2) != '{') error("invalid escape");
    i_ += 3;
    bool strings = false;
    std::size_t length = 0;
    for (;;) {
      if (eof()) throw RegexpError{static_cast<u32>(start), "unterminated class string disjunction"};
      char c = peek();
      if (c == '|' || c == '}') {
        // Each alternative is judged as it closes: \q{ab|c} may match a string because of ab, and
        // \q{} because of its empty alternative, while \q{a|b} may not.
        strings = strings || length != 1;
        length = 0;
        ++i_;
        if (c == '}') return strings;
        continue;
      }
      set_character("invalid escape");
      ++length;
    }
  }

  // one ClassSetCharacter; a class escape (\d, \p{...}) there is an error with `class_escape_error`
  char32_t set_character(const char* class_escape_error) {
    if (eof()) error("unterminated character class");
    char c = peek();
    if (c == '\\') {
      char d = peek(1);
      if (d == 'b') {
        i_ += 2;
        return '\b';
      }
      // Punctuation that a class may escape under the v flag. It is matched here because
      // escape_common, the hyphen aside, would refuse it as an invalid escape.
      if (std::string_view("&-!#%,:;<=>@`~").find(d) != std::string_view::npos) {
        i_ += 2;
        return static_cast<unsigned char>(d);
      }
      // The cursor is still on the backslash, so the error lands there. Past this test, class_atom
      // cannot return its -1 for a class escape.
      if (std::string_view("dDsSwWpPq").find(d) != std::string_view::npos) error(class_escape_error);
      return static_cast<char32_t>(class_atom());
    }
    if (std::string_view("()[]{}/-|").find(c) != std::string_view::npos)
      error("invalid character in character class");
    // These characters are reserved when doubled: [a!!b] fails while [a!b] passes.
    if (std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos && peek(1) == c)
      error("invalid set operation in character class");
    unicode::Decoded d = unicode::decode_utf8(p_, i_);
    i_ += d.len ? d.len : 1;
    return d.len ? d.cp : static_cast<unsigned char>(c);
  }

  // nesting of groups and classes is bounded, so a deep pattern is an error and not a deep stack
  struct Nest {
    PatternValidator& v;
    Nest(PatternValidator& validator, std::size_t at) : v(validator) {
      // A limit of 2 accepts two open levels and rejects the third. A constructor that throws gets
      // no destructor call, so depth_ stays raised, but the throw also ends the validation.
      if (++v.depth_ > v.max_depth_)
        throw RegexpError{static_cast<u32>(at),
                          "nesting too deep (more than " + std::to_string(v.max_depth_) + " levels)"};
    }
    ~Nest() { --v.depth_; }
  };

  std::string_view p_;
  bool u_;
  bool v_;
  u32 max_depth_;
  u32 depth_ = 0;
  std::size_t i_ = 0;
  // Capture groups in the whole pattern, counted by prescan and fixed from then on.
  unsigned long long groups_ = 0;
  bool has_named_ = false;
  std::vector<std::vector<std::string_view>> alt_names_;
  // Names of the groups parsed so far, whatever their scope; \k may refer to any of them.
  std::vector<std::string_view> all_names_;
  std::vector<std::pair<std::string_view, u32>> named_refs_;
};

}  // namespace

std::optional<RegexpProblem> check_regexp(std::string_view pattern, std::string_view flags, u32 max_depth) {
  bool seen[128] = {};
  bool u = false, v = false;
  std::size_t second_mode_flag = 0;
  for (std::size_t k = 0; k < flags.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(flags[k]);
    if (c >= 128 || std::string_view("dgimsuvy").find(static_cast<char>(c)) == std::string_view::npos)
      return RegexpProblem{true, static_cast<u32>(k), "invalid regular expression flag"};
    if (seen[c]) return RegexpProblem{true, static_cast<u32>(k), "duplicate regular expression flag"};
    seen[c] = true;
    if (c == 'u' || c == 'v') {
      // Repeated flags were refused above, so finding u or v already set means this is the other
      // one: for "guv" k is 2.
      if (u || v) second_mode_flag = k;
      (c == 'u' ? u : v) = true;
    }
  }
  // the error sits on the flag that made the pair
  if (u && v) return RegexpProblem{true, static_cast<u32>(second_mode_flag), "the `u` and `v` flags cannot be combined"};
  try {
    // A validator serves one run, since its cursor and counters are not reset.
    PatternValidator(pattern, u, v, max_depth).run();
  } catch (const RegexpError& e) {
    return RegexpProblem{false, e.offset, "invalid regular expression: " + e.message};
  }
  return std::nullopt;
}

}  // namespace js::detail
