// Parser plumbing: tokens, automatic semicolons, function contexts, the program and its goals.
#include <string>

#include "js/src/parser/parser.h"

namespace js::detail {

// Holds the parser's current token and context and runs a whole program through them. advance
// replaces tok_ and leaves the end of the consumed token in prev_end_, which closes node spans.
// Lists are built on the shared stack scratch_: a caller notes its size, pushes, then takes
// everything above that mark. parse_program handles a hashbang, loads the first token and hands
// over to parse_directives_and_body. The goal sets the starting context: a module is strict with
// await as an operator, and CommonJS starts as if inside a function.
Parser::Parser(Arena& arena, std::string_view text, Goal goal, bool jsx, u32 max_depth,
               std::vector<Comment>& comments)
    : arena_(arena), text_(text), goal_(goal), jsx_(jsx), max_depth_(max_depth),
      lexer_(text, arena, comments, goal != Goal::Module) {
  ctx_.strict = goal == Goal::Module;
  ctx_.await_reserved = goal == Goal::Module;
  ctx_.await_expr = goal == Goal::Module;
  ctx_.in_function = goal == Goal::CommonJS;
}

void Parser::advance() {
  prev_end_ = tok_.end;
  tok_ = lexer_.next();
}

// Reads one token ahead by saving and restoring the lexer; tok_ and prev_end_ stay as they were.
Token Parser::peek() {
  Lexer::State s = lexer_.save();
  Token t = lexer_.next();
  lexer_.restore(s);
  return t;
}

std::string_view Parser::token_text(const Token& t) const { return text_.substr(t.start, t.end - t.start); }

void Parser::unexpected(const Token& t) {
  if (t.kind == Tok::Eof) fail({t.start, t.start}, "unexpected end of input");
  if (t.kind == Tok::At) fail(t.span(), "decorators are not supported");
  if (t.kind == Tok::Lt && !jsx_) {
    // `<` where an expression may start reads as JSX
    fail(t.span(), "unexpected token `<`");
  }
  std::string_view s = token_text(t);
  if (s.size() > 40) s = s.substr(0, 40);
  if (t.kind == Tok::String) fail(t.span(), "unexpected string");
  if (t.kind == Tok::Template) fail(t.span(), "unexpected template");
  if (t.kind == Tok::Number || t.kind == Tok::BigInt) fail(t.span(), "unexpected number");
  fail(t.span(), "unexpected token `" + std::string(s) + "`");
}

void Parser::unexpected() { unexpected(tok_); }

void Parser::expect(Tok k) {
  if (tok_.kind != k) unexpected();
  advance();
}

void Parser::expect_kw(Kw k) {
  if (!tok_.is(k)) unexpected();
  advance();
}

void Parser::consume_semicolon() {
  if (tok_.kind == Tok::Semicolon) {
    advance();
    return;
  }
  // Automatic semicolon: nothing is consumed, and the statement ends before `}`, at the end of
  // input, or where a line break precedes the current token. `a b` on one line fails at `b`.
  if (tok_.kind == Tok::RBrace || tok_.kind == Tok::Eof || tok_.nl()) return;
  unexpected();
}

void Parser::too_deep() {
  fail(tok_.span(), "nesting too deep (more than " + std::to_string(max_depth_) + " levels)");
}

Parser::FunctionState Parser::enter_function() {
  FunctionState s{ctx_, label_base_, iteration_, switches_, yield_await_pos_, in_allowed_};
  in_allowed_ = true;
  // Outer labels stay in the vector but fall below the new base, which hides them from the
  // function's body.
  label_base_ = labels_.size();
  iteration_ = 0;
  switches_ = 0;
  yield_await_pos_ = kNoOffset;
  ++ctx_.function_depth;
  return s;
}

void Parser::leave_function(const FunctionState& s) {
  ctx_ = s.ctx;
  // Cut back to this function's own base before label_base_ is restored; with the outer base, the
  // enclosing function's labels would be dropped too.
  labels_.resize(label_base_);
  label_base_ = s.label_base;
  iteration_ = s.iteration;
  switches_ = s.switches;
  yield_await_pos_ = s.yield_await_pos;
  in_allowed_ = s.in_allowed;
}

Program* Parser::parse_program() {
  Program* program = arena_.make<Program>();
  program->kind = NodeKind::Program;
  program->goal = goal_;
  if (text_.size() >= 2 && text_[0] == '#' && text_[1] == '!') {
    u32 i = 2;
    while (i < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '\n' || c == '\r') break;
      if (c == 0xE2 && i + 2 < text_.size() && static_cast<unsigned char>(text_[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text_[i + 2]) == 0xA8 || static_cast<unsigned char>(text_[i + 2]) == 0xA9))
        break;
      ++i;
    }
    // The line break stays outside the node: for `#!x` and a newline, i is 3, the span is 0 to 3
    // and the text is `x`.
    Hashbang* h = node<Hashbang>(Span{0, i});
    h->text = text_.substr(2, i - 2);
    program->hashbang = h;
    lexer_.reset_to(i);
  }
  tok_ = lexer_.next();
  std::size_t base = scratch_.size();
  parse_directives_and_body(base, program->directives, false, nullptr);
  if (!at(Tok::Eof)) unexpected();
  program->body = take<Statement>(base);
  program->span = {0, static_cast<u32>(text_.size())};
  program->reference_hint = references_made_;
  program->binding_hint = bindings_made_;
  program->scope_hint = scopes_made_;
  if (!classes_.empty()) classes_.clear();
  return program;
}

// A directive prologue, then statements up to "}" or the end. For a function body (or the
// program) a "use strict" directive switches strict mode on for what follows.
void Parser::parse_directives_and_body(std::size_t base, List<Directive*>& directives, bool function_body,
                                       bool* use_strict) {
  // make_string checks octal escapes against the strictness at the time it runs, so strings ahead
  // of a "use strict" directive pass there and are remembered here.
  std::vector<u32> octal_positions;
  Statement* first_statement = nullptr;  // the statement that ended the prologue
  auto at_end = [&] { return at(Tok::Eof) || (function_body && at(Tok::RBrace)); };
  while (!at_end() && at(Tok::String)) {
    Token str = tok_;
    Statement* s = parse_statement_list_item();
    auto* es = s->try_as<ExpressionStatement>();
    if (!es || !es->expression->is<StringLiteral>() || es->expression->span.start != str.start) {
      first_statement = s;  // a string that starts a longer expression: the prologue is over
      break;
    }
    Directive* d = node<Directive>(s->span);
    d->expression = es->expression->as<StringLiteral>();
    // Raw text between the quotes, escapes left undecoded, so a directive that spells "use strict"
    // with an escape does not match below.
    d->raw = text_.substr(str.start + 1, str.end - str.start - 2);
    scratch_.push_back(d);
    if (str.flags & kOctal) octal_positions.push_back(str.aux);
    if (d->raw == "use strict") {
      // Reported even in code that is strict already: a function with non-simple parameters may
      // not have the directive at all.
      if (use_strict) *use_strict = true;
      if (!ctx_.strict) {
        ctx_.strict = true;
        // escapes met before the directive are errors too
        if (!octal_positions.empty())
          fail({octal_positions[0], octal_positions[0] + 2}, "octal escape sequences are not allowed in strict mode");
      }
    }
  }
  // The directives leave the stack before the first statement is pushed, so the body's statements
  // start again at base.
  directives = take<Directive>(base);
  if (first_statement) scratch_.push_back(first_statement);
  while (!at_end()) scratch_.push_back(parse_statement_list_item());
}

}  // namespace js::detail
