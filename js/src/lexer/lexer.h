#pragma once
// The on-demand lexer: the parser asks for one token at a time and says which reading of "/",
// "}" and "<" it needs (RegExp, template continuation, JSX), so the lexer keeps no token queue.
#include <string>
#include <string_view>
#include <vector>

#include "js/arena.h"
#include "js/parse.h"
#include "js/src/lexer/token.h"

namespace js::detail {

class Lexer {
 public:
  Lexer(std::string_view text, Arena& arena, std::vector<Comment>& comments, bool html_comments);

  // The next token after `pos` in the ordinary (expression-operator) reading.
  Token next();
  // Re-reads a "/" or "/=" token at `start` as a RegExp literal.
  Token rescan_regexp(const Token& slash);
  // Re-reads a "}" token as the continuation of a template.
  Token rescan_template(const Token& brace);
  // JSX readings. Children text up to "{" or "<" (or the token itself when it is one of them).
  Token next_jsx_child();
  // Inside a tag: names may contain "-", strings are raw; punctuators are single characters.
  Token next_jsx_tag();

  struct State {
    u32 pos;
    std::size_t comments;
  };
  State save() const { return {pos_, comments_.size()}; }
  void restore(State s) {
    pos_ = s.pos;
    comments_.resize(s.comments);
  }
  u32 pos() const { return pos_; }
  void reset_to(u32 pos) { pos_ = pos; }
  std::string_view text() const { return text_; }
  // Whether a script would have read an HTML-like comment where this reading (a module's) lexed
  // operators instead; set even on a path the parser later backed out of.
  bool saw_html_comment() const { return saw_html_comment_; }

  // Decoded name of an identifier-like source range; throws on bad escapes.
  static bool is_identifier_text(std::string_view name);

 private:
  void skip_trivia(Token& t);
  void skip_block_comment(u32 start, Token& t);
  void skip_line_comment(u32 start, CommentKind kind);
  void add_comment(CommentKind kind, u32 start, u32 end);
  void lex_identifier(Token& t, bool private_name);
  bool lex_identifier_rest(std::string& cooked, bool& escaped, bool jsx);
  char32_t read_identifier_escape(u32 at);
  void lex_number(Token& t);
  void lex_string(Token& t, char quote);
  void lex_template_part(Token& t, u32 content_start);
  bool read_escape(std::string& out, bool in_template, u32& first_bad, bool& octal);
  void lex_punct(Token& t);

  unsigned char at(u32 i) const { return i < size_ ? static_cast<unsigned char>(text_[i]) : 0; }
  char32_t decode_at(u32 i, unsigned& len) const;

  std::string_view text_;
  u32 size_;
  u32 pos_ = 0;
  Arena& arena_;
  std::vector<Comment>& comments_;
  bool html_comments_;
  bool saw_html_comment_ = false;
  std::string scratch_;
};

// Keyword of an identifier spelling.
Kw keyword_of(std::string_view name);

}  // namespace js::detail
