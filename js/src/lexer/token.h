#pragma once
// Tokens of the on-demand lexer (internal to the parser).
#include <cstdint>
#include <string_view>

#include "js/span.h"

namespace js::detail {

enum class Tok : std::uint8_t {
  Eof,
  Identifier,   // keywords included: see Token::kw and the Escaped flag
  PrivateName,  // #name; value excludes "#"
  Number,
  BigInt,
  String,
  Template,  // a template part; flags Tail (ends with "`") and Head (starts with "`")
  RegExp,
  JSXText,
  LBrace, RBrace, LParen, RParen, LBracket, RBracket,
  Dot, Ellipsis, Semicolon, Comma,
  Lt, Gt, LtEq, GtEq, EqEq, NotEq, EqEqEq, NotEqEq,
  Plus, Minus, Star, Percent, StarStar, PlusPlus, MinusMinus,
  Shl, Shr, UShr, Amp, Pipe, Caret, Bang, Tilde, AmpAmp, PipePipe, QQ,
  Question, QDot, Colon,
  Eq, PlusEq, MinusEq, StarEq, PercentEq, StarStarEq, ShlEq, ShrEq, UShrEq,
  AmpEq, PipeEq, CaretEq, AmpAmpEq, PipePipeEq, QQEq,
  Arrow, Slash, SlashEq, At,
};

// Reserved and contextual words, recognised by their cooked spelling.
enum class Kw : std::uint8_t {
  None,
  // reserved words
  Await, Break, Case, Catch, Class, Const, Continue, Debugger, Default, Delete, Do, Else, Enum,
  Export, Extends, False, Finally, For, Function, If, Import, In, Instanceof, New, Null, Return,
  Super, Switch, This, Throw, True, Try, Typeof, Var, Void, While, With, Yield,
  // reserved in strict mode
  Let, Static, Implements, Interface, Package, Private, Protected, Public,
  // contextual
  As, Async, From, Get, Of, Set, Target, Meta, Accessor, Arguments, Eval, Using, Constructor, Assert, Defer, Source,
};

inline bool is_reserved_always(Kw k) { return k >= Kw::Break && k <= Kw::With; }  // not await/yield
inline bool is_strict_reserved(Kw k) { return k >= Kw::Let && k <= Kw::Public; }

enum TokFlag : std::uint8_t {
  kNewlineBefore = 1,
  kEscaped = 2,      // identifier written with \u escapes
  kPureBefore = 4,   // a pure annotation stands right before the token
  kOctal = 8,        // string with a legacy octal / \8 \9 escape, or a legacy octal number
  kTail = 16,        // template part ending with "`"
  kHead = 32,        // template part starting with "`"
  kBadEscape = 64,   // template with an invalid escape (cooked absent)
};

struct Token {
  Tok kind = Tok::Eof;
  Kw kw = Kw::None;
  std::uint8_t flags = 0;
  u32 start = 0;
  u32 end = 0;
  u32 aux = 0;  // RegExp: offset of the flags; String/Template: offset of the first octal/bad escape
  double number = 0;
  std::string_view value;  // identifier name, string or template cooked value, RegExp pattern

  bool nl() const { return flags & kNewlineBefore; }
  bool is(Kw k) const { return kind == Tok::Identifier && kw == k && !(flags & kEscaped); }
  Span span() const { return {start, end}; }
};

}  // namespace js::detail
