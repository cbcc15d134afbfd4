#pragma once
// The printer's state and the pieces its statement, expression and JSX parts share: the output
// with its token-join rules, pending semicolons, map tokens and the context positions that decide
// where an expression must be wrapped in parentheses.
#include <optional>
#include <string>
#include <string_view>

#include "js/ast.h"
#include "js/print.h"

namespace js::codegen {

// Binding strength, weakest first. An expression is wrapped when its own level is below the
// level its position asks for.
enum class Level : std::uint8_t {
  Lowest,
  Comma,
  Assign,  // assignment, arrow functions, yield
  Conditional,
  Coalesce,
  LogicalOr,
  LogicalAnd,
  BitOr,
  BitXor,
  BitAnd,
  Equals,
  Compare,
  Shift,
  Add,
  Multiply,
  Exponent,
  Prefix,
  Postfix,
  New,
  Call,
  Member,
};

inline Level next(Level l) { return static_cast<Level>(static_cast<int>(l) + 1); }

// Context flags passed down an expression.
enum : unsigned {
  kNoIn = 1,          // inside a for-loop head: a bare `in` would end the head
  kNewArgs = 2,       // a `new` without arguments must still print "()" (member object, callee, tag)
};

Level level_of(BinaryOp op);
Level level_of(LogicalOp op);
// The level of an expression as printed (parentheses in the source are looked through).
Level level_of(const Node* e);
// Looks through source parentheses.
const Node* unparen(const Node* e);

class Printer {
 public:
  Printer(std::string_view source, const PrintOptions& options);
  std::string finish();

  void print_program(const Program& p);

  // statements (print_statements.cpp)
  void print_statement(const Node* s);
  void print_statement_list(List<Statement*> list, bool prologue);
  [[gnu::noinline]] void print_block(List<Statement*> body, const Node* node);
  void print_body(const Node* s);  // a statement in a nested position (if, loops, labels)
  [[gnu::noinline]] void print_variable_declaration(const VariableDeclaration* d, unsigned flags);
  [[gnu::noinline]] void print_function(const Function* f, bool as_expression);
  [[gnu::noinline]] void print_class(const Class* c);
  [[gnu::noinline]] void print_function_body(const FunctionBody* b);
  [[gnu::noinline]] void print_import(const ImportDeclaration* d);
  [[gnu::noinline]] void print_export(const Node* s);
  void print_module_name(const Node* n);
  void print_attributes(List<ImportAttribute*> attributes);

  // expressions (print_expressions.cpp)
  void print_expr(const Node* e, Level level, unsigned flags = 0);
  [[gnu::noinline]] void print_binary_chain(const Node* e, Level level, unsigned flags);
  [[gnu::noinline]] void print_bigint(const BigIntLiteral* b);
  [[gnu::noinline]] void print_regexp(const RegExpLiteral* r);
  [[gnu::noinline]] void print_private_name(const PrivateIdentifier* p);
  [[gnu::noinline]] void print_private_in(const PrivateInExpression* p, Level level, unsigned no_in);
  [[gnu::noinline]] void print_sequence_items(const SequenceExpression* s, unsigned flags, bool first);
  [[gnu::noinline]] void print_directive(const Directive* d);
  [[gnu::noinline]] void print_member_chain(const Node* e, Level level, unsigned flags);
  [[gnu::noinline]] void print_arguments(List<Expression*> args);
  [[gnu::noinline]] void print_new(const NewExpression* n, Level level, unsigned flags);
  [[gnu::noinline]] void print_arrow(const ArrowFunctionExpression* a, unsigned flags);
  [[gnu::noinline]] void print_params(const FormalParameters* p);
  [[gnu::noinline]] void print_pattern(const Node* p);  // binding patterns and assignment targets
  template <class ArrayLike>
  void print_array_pattern(const ArrayLike* a);
  [[gnu::noinline]] void print_property_key(const Node* key, bool computed);
  [[gnu::noinline]] void print_object(const ObjectExpression* o);
  [[gnu::noinline]] void print_method_like(const Node* key, bool computed, const Function* f, MethodKind kind, bool is_static);
  [[gnu::noinline]] void print_template(const TemplateLiteral* t);
  [[gnu::noinline]] void print_number(double value);
  [[gnu::noinline]] void print_string(std::string_view value);

  // JSX (print_jsx.cpp)
  [[gnu::noinline]] void print_jsx_element(const JSXElement* e);
  [[gnu::noinline]] void print_jsx_fragment(const JSXFragment* f);
  [[gnu::noinline]] void print_jsx_name(const Node* n);
  [[gnu::noinline]] void print_jsx_child(const Node* c);

  // identifiers (printer.cpp)
  [[gnu::noinline]] void print_reference(const IdentifierReference* id);
  [[gnu::noinline]] void print_binding(const BindingIdentifier* id);
  [[gnu::noinline]] void print_name(const Node* id, std::string_view name);  // IdentifierName, labels, JSX names
  void print_label(const LabelIdentifier* id);
  std::string_view reference_name(const IdentifierReference* id) const;
  std::string_view binding_name(const BindingIdentifier* id) const;

  // output primitives
  void word(std::string_view w);      // identifiers, keywords, numbers: spaced from a preceding word
  void punct(std::string_view p);     // operators and punctuation, with the join rules
  // Literal spellings go through a pointer: a view temporary per call site would take stack
  // space in every recursive frame under the sanitizers.
  void word(const char* w);
  void punct(const char* p);
  void raw(std::string_view text);    // text that cannot merge with what precedes it
  void regexp(std::string_view text);
  void verbatim(std::string_view text);  // template and JSX text: written as is, never spaced
  void close_brace();                 // "}" of a block, class or function body
  void space();                       // a blank in the readable layout only
  void comma() {
    punct(",");
    space();
  }
  void newline();                     // a line break in the readable layout only
  void indent() { ++indent_; }
  void dedent() { --indent_; }
  void semicolon_pending() { pending_semicolon_ = true; }
  void flush_semicolon();
  void drop_semicolon() { pending_semicolon_ = false; }
  void mark(const Node* n) {
    if (map_) mark_at(n->span.start);
  }
  void mark_named(const Node* n, std::string_view original) {
    if (map_) mark_at(n->span.start, original);
  }
  std::size_t pos() const { return out_.size(); }
  std::string_view out_view() const { return out_; }
  bool minified() const { return minified_; }

  // Output positions where the next expression begins a statement, a concise arrow body, an
  // `export default` expression or a for-loop head. An object literal, function or class printed
  // there would be read as something else and is wrapped.
  std::size_t stmt_start = std::string::npos;
  std::size_t arrow_body_start = std::string::npos;
  std::size_t export_default_start = std::string::npos;
  std::size_t for_head_start = std::string::npos;

 private:
  enum class Last : std::uint8_t { None, Word, Number, Regexp, Punct, Other };
  void before_write();
  void mark_at(u32 offset);
  void mark_at(u32 offset, std::string_view name);
  void emit_pending_mark();
  LineCol source_position(u32 offset);

  std::string_view source_;
  std::string out_;
  bool minified_;
  const Renames* renames_;
  SourceMapBuilder* map_;
  u32 map_source_;
  const LineIndex* lines_;
  std::optional<LineIndex> own_lines_;
  int indent_ = 0;
  bool pending_semicolon_ = false;
  Last last_ = Last::None;

  // The map token waiting for the next written byte, and the generated position cursor.
  u32 mark_offset_ = kNoOffset;
  std::string_view mark_name_;
  std::size_t gen_cursor_ = 0;
  u32 gen_line_ = 0, gen_col_ = 0;
  u32 src_offset_ = kNoOffset, src_line_ = 0, src_col_ = 0;  // the last original position
};

}  // namespace js::codegen
