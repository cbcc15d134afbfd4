// The printer's output: token joins, layout, map tokens and identifiers; the entry point.
#include "js/src/codegen/printer.h"

#include <algorithm>
#include <array>

#include "js/src/codegen/number.h"
#include "js/src/codegen/quote.h"

namespace js {
namespace codegen {
namespace {

// Bytes that can belong to an identifier, keyword or number and would merge with a neighbour of
// the same kind. The backslash counts because a name may be written with a Unicode escape, and
// each byte from 0x80 up counts as part of a non-ASCII name without being decoded.
bool is_word_byte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
         u == '\\' || u >= 0x80;
}

// Words whose escaped spelling means something else than the plain one: printing the cooked name
// could turn an identifier into a keyword.
bool is_keyword_like(std::string_view name) {
  static constexpr std::array<std::string_view, 56> words = {
      "as",       "async",  "await",    "break",     "case",     "catch",     "class",  "const",
      "continue", "debugger", "default", "delete",   "do",       "else",      "enum",   "export",
      "extends",  "false",  "finally",  "for",       "from",     "function",  "get",    "if",
      "implements", "import", "in",     "instanceof", "interface", "let",    "meta",   "new",
      "null",     "of",     "package",  "private",   "protected", "public",   "return", "set",
      "static",   "super",  "switch",   "target",    "this",     "throw",     "true",   "try",
      "typeof",   "var",    "void",     "while",     "with",     "yield",     "accessor", "using"};
  for (std::string_view w : words)
    if (w == name) return true;
  return false;
}

}  // namespace

// A line index is needed just for map output, so one is built only when a map is asked for and the
// caller passed none. lines_ then points into own_lines_, a member of this object, so a copied or
// moved Printer would still point at the old one.
Printer::Printer(std::string_view source, const PrintOptions& options)
    : source_(source),
      minified_(options.minified),
      renames_(options.renames),
      map_(options.map),
      map_source_(options.map_source),
      lines_(options.input_lines) {
  // Room for the source plus an eighth: 800 input bytes reserve 916.
  out_.reserve(source.size() + source.size() / 8 + 16);
  if (map_ && !lines_) {
    own_lines_.emplace(source);
    lines_ = &*own_lines_;
  }
  // About one token per 16 input bytes on ordinary code.
  if (map_) map_->reserve_tokens(source.size() / 16);
}

// Moves the text out, so it has to be the last call on the printer.
std::string Printer::finish() { return std::move(out_); }

// ---------------------------------------------------------------------------------------------
// Output

void Printer::before_write() {
  // Writers call this after pushing a separating blank and before the text itself, so that the map
  // token points at the text and not at the blank.
  if (mark_offset_ != kNoOffset) emit_pending_mark();
}

// After a word, number or regexp a blank is always written; after other output the bytes on both
// sides decide. `return` then `x` gives `return x`, while `)` then `in` gives `)in`. A blank from
// space() is not doubled, since it sets last_ to Other and is no word byte.
void Printer::word(std::string_view w) {
  if (w.empty()) return;
  if (!out_.empty() && (last_ == Last::Word || last_ == Last::Number || last_ == Last::Regexp ||
                        (is_word_byte(out_.back()) && is_word_byte(w.front()))))
    out_.push_back(' ');
  before_write();
  out_ += w;
  last_ = Last::Word;
}

void Printer::punct(std::string_view p) {
  if (p.empty()) return;
  if (!out_.empty()) {
    char last = out_.back();
    char c = p.front();
    // Each pair here would read as another token or a comment if joined: `a+ +b` would become an
    // increment, `/` and `*` a block comment, `<` and `<` a shift, and `<!` before `--` or `-->`
    // an HTML-like comment.
    bool blank = (c == '+' && last == '+') || (c == '-' && last == '-') || (c == '/' && last == '/') ||
                 (c == '*' && last == '/') || (c == '!' && last == '<') || (c == '<' && last == '<') ||
                 (c == '>' && last == '-' && out_.size() >= 2 && out_[out_.size() - 2] == '-') ||
                 (last_ == Last::Regexp && is_word_byte(c));
    if (blank) out_.push_back(' ');
  }
  before_write();
  out_ += p;
  last_ = Last::Punct;
}

void Printer::word(const char* w) { word(std::string_view(w)); }
void Printer::punct(const char* p) { punct(std::string_view(p)); }

// A blank is needed only if the text itself starts with a word byte, so a quoted string follows a
// keyword directly, as in `return"x"`.
void Printer::raw(std::string_view text) {
  if (text.empty()) return;
  if (!out_.empty() && (last_ == Last::Word || last_ == Last::Number || last_ == Last::Regexp) &&
      is_word_byte(text.front()))
    out_.push_back(' ');
  before_write();
  out_ += text;
  last_ = Last::Other;
}

void Printer::regexp(std::string_view text) {
  // `//` would begin a line comment, `</` would look like a closing tag, and a word byte before
  // the slash is kept apart as well.
  if (!out_.empty() && (out_.back() == '/' || out_.back() == '<' || is_word_byte(out_.back()))) out_.push_back(' ');
  before_write();
  out_ += text;
  last_ = Last::Regexp;
}

void Printer::verbatim(std::string_view text) {
  if (text.empty()) return;
  before_write();
  out_ += text;
  // With Other, a word written next is still separated if this text ended in a word byte.
  last_ = Last::Other;
}

// The closing brace ends the last statement by itself, so the minified layout drops the waiting
// semicolon. The readable one writes it before the line break, and keeps an empty body as `{}`.
// The break uses the current indent, so dedent() comes before this call.
void Printer::close_brace() {
  if (minified_) {
    drop_semicolon();
  } else {
    flush_semicolon();
    if (out_.back() != '{') newline();
  }
  punct("}");
}

void Printer::space() {
  if (!minified_) {
    out_.push_back(' ');
    last_ = Last::Other;
  }
}

void Printer::newline() {
  if (minified_) return;
  if (out_.empty()) return;
  // A pending semicolon is not written here; flush_semicolon() must run first or the `;` would
  // land on the new line.
  out_.push_back('\n');
  out_.append(static_cast<std::size_t>(indent_) * 2, ' ');
  last_ = Last::Other;
}

void Printer::flush_semicolon() {
  if (!pending_semicolon_) return;
  pending_semicolon_ = false;
  // A map token that is already waiting attaches to this `;`, so the mark for the next statement
  // has to be set after the flush.
  before_write();
  out_.push_back(';');
  last_ = Last::Punct;
}

void Printer::print_number(double value) {
  std::string text;
  append_number(text, value);
  // The sign goes through punct() to get its join rules: subtracting -1 prints `a- -1`, not
  // `a--1`.
  if (text.front() == '-') {
    punct("-");
    text.erase(0, 1);
  }
  word(text);
  last_ = Last::Number;
}

void Printer::print_string(std::string_view value) {
  std::string text;
  append_quoted(text, value);
  raw(text);
}

// ---------------------------------------------------------------------------------------------
// Map tokens

void Printer::mark_at(u32 offset) {
  // Without an offset an earlier waiting mark stays in place; otherwise the newer mark replaces
  // it.
  if (offset == kNoOffset) return;
  mark_offset_ = offset;
  mark_name_ = {};
}

void Printer::mark_at(u32 offset, std::string_view name) {
  if (offset == kNoOffset) return;
  mark_offset_ = offset;
  // Only a view is kept, so the name must stay alive until the next write.
  mark_name_ = name;
}

// Original positions mostly move forward within a line, so the column is counted on from the last
// one instead of from the line start (minified inputs have very long lines).
LineCol Printer::source_position(u32 offset) {
  const std::vector<u32>& starts = lines_->line_starts();
  std::string_view text = lines_->text();
  // An offset past the end is left to the index and does not disturb the cached position.
  if (offset > text.size()) return lines_->line_col_utf16(offset);
  bool same_line = src_offset_ != kNoOffset && offset >= src_offset_ &&
                   (src_line_ + 1 >= starts.size() || offset < starts[src_line_ + 1]);
  if (!same_line) {
    src_line_ = static_cast<u32>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    src_offset_ = starts[src_line_];
    src_col_ = 0;
  }
  for (u32 i = src_offset_; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Columns are UTF-16 units: continuation bytes add nothing and a four-byte character adds two,
    // as it becomes a surrogate pair.
    if ((c & 0xC0) != 0x80) src_col_ += c >= 0xF0 ? 2 : 1;
  }
  src_offset_ = offset;
  return {src_line_, src_col_};
}

void Printer::emit_pending_mark() {
  // Generated positions advance by scanning what was written since the last token.
  std::size_t end = out_.size();
  // gen_cursor_ remembers how far the scan got, so each output byte is looked at once however many
  // tokens are added.
  for (std::size_t i = gen_cursor_; i < end; ++i) {
    unsigned char c = static_cast<unsigned char>(out_[i]);
    if (c == '\n') {
      ++gen_line_;
      gen_col_ = 0;
    } else if ((c & 0xC0) != 0x80) {
      gen_col_ += c >= 0xF0 ? 2 : 1;
    }
  }
  gen_cursor_ = end;
  LineCol src = source_position(mark_offset_);
  std::optional<u32> name;
  if (!mark_name_.empty()) name = map_->add_name(mark_name_);
  map_->add_token(gen_line_, gen_col_, Src{map_source_, src.line, src.column}, name);
  mark_offset_ = kNoOffset;
  mark_name_ = {};
}

// ---------------------------------------------------------------------------------------------
// Identifiers

std::string_view Printer::reference_name(const IdentifierReference* id) const {
  if (renames_) {
    std::string_view n = renames_->reference(id->reference_id);
    // An empty answer means the name was not changed.
    if (!n.empty()) return n;
  }
  return id->name;
}

std::string_view Printer::binding_name(const BindingIdentifier* id) const {
  if (renames_) {
    std::string_view n = renames_->symbol(id->symbol_id);
    if (!n.empty()) return n;
  }
  return id->name;
}

void Printer::print_name(const Node* id, std::string_view name) {
  mark(id);
  // An escape always makes the written form longer than the name.
  if (id->span.start != kNoOffset && id->span.end <= source_.size() && id->span.size() > name.size() &&
      is_keyword_like(name)) {
    std::string_view written = source_.substr(id->span.start, id->span.size());
    // The span of a private name includes its `#`, which makes it longer than the name without any
    // escape.
    if (written.front() != '#') {
      word(written);
      return;
    }
  }
  word(name);
}

void Printer::print_reference(const IdentifierReference* id) {
  std::string_view name = reference_name(id);
  // A leading `let` could be read as a declaration. The test must come before any output, because
  // it compares the current position with the recorded starts.
  bool wrap = id->name == "let" && (pos() == stmt_start || pos() == for_head_start);
  if (wrap) punct("(");
  if (name != id->name) {
    // The original name goes into the map only when the printed one differs.
    mark_named(id, id->name);
    word(name);
  } else {
    print_name(id, name);
  }
  if (wrap) punct(")");
}

void Printer::print_label(const LabelIdentifier* id) {
  // Labels are looked up by nesting depth, not by symbol.
  std::string_view name = renames_ ? renames_->label(id->depth) : std::string_view();
  if (!name.empty() && name != id->name) {
    mark_named(id, id->name);
    word(name);
  } else {
    print_name(id, id->name);
  }
}

void Printer::print_binding(const BindingIdentifier* id) {
  std::string_view name = binding_name(id);
  if (name != id->name) {
    mark_named(id, id->name);
    word(name);
  } else {
    print_name(id, name);
  }
}

// ---------------------------------------------------------------------------------------------
// Program

void Printer::print_program(const Program& p) {
  mark(&p);
  if (p.hashbang) {
    raw("#!");
    // Appended directly, because the rest of the line is part of the hashbang and needs no
    // joining.
    out_ += p.hashbang->text;
    if (!p.directives.empty() || !p.body.empty()) {
      // Written in the minified layout too: a hashbang runs to the end of its line and would
      // swallow the code after it.
      out_.push_back('\n');
      last_ = Last::Other;
    }
  }
  for (const Directive* d : p.directives) {
    flush_semicolon();
    newline();
    print_directive(d);
  }
  print_statement_list(p.body, true);
  if (minified_) {
    drop_semicolon();
  } else {
    flush_semicolon();
  }
  // A mark with no byte written after it has no output position, so it is dropped.
  mark_offset_ = kNoOffset;
}

}  // namespace codegen

// The source must be the text the program's spans refer to, since escaped names and map positions
// are read from it.
std::string print(const Program& program, std::string_view source, const PrintOptions& options) {
  codegen::Printer printer(source, options);
  printer.print_program(program);
  return printer.finish();
}

}  // namespace js
