/*
 * Turns the lexer's tokens into arena-allocated tree nodes, with methods that read tok_, call
 * advance() and return a node or throw. A node made from a start offset ends at prev_end_, so it
 * must be created after its last token has been consumed. Child lists grow on the shared scratch_
 * stack above a remembered base, and take() copies them out. Expressions may be reread later as
 * patterns; errors that hang on that choice wait in cover_. Context, labels and loop counters
 * describe the current function and are swapped at its boundaries.
 */
#pragma once
// The recursive-descent parser (internal). One instance parses one text under one goal; the first
// syntax error unwinds as SyntaxError to parse().
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "js/arena.h"
#include "js/ast.h"
#include "js/parse.h"
#include "js/src/lexer/error.h"
#include "js/src/lexer/lexer.h"

namespace js::detail {

class Parser {
 public:
  Parser(Arena& arena, std::string_view text, Goal goal, bool jsx, u32 max_depth,
         std::vector<Comment>& comments);

  Program* parse_program();

  // parse() reads this after parse_program() has returned or thrown, so on an error it holds what
  // was set up to that point.
  ParseFlags flags;
  // When the module attempt of an unambiguous parse fails, this decides whether its error stands
  // or the text is read again as a script.
  bool saw_module_syntax = false;  // import/export declaration or import.meta met so far
  bool saw_html_comment() const { return lexer_.saw_html_comment(); }

 private:
  // --- context ----------------------------------------------------------------------------
  struct Ctx {
    bool strict = false;
    bool await_expr = false;      // `await` is an operator
    bool yield_expr = false;      // `yield` is an operator
    bool await_reserved = false;  // `await` is no identifier (module, async code, static block)
    bool in_function = false;     // `return` allowed
    bool super_call = false;
    bool super_prop = false;
    bool new_target = false;
    bool in_field_init = false;  // `arguments` forbidden
    // Refuses `await` as a reference and forbids `for await`, even where the surrounding code
    // permits them.
    bool in_static_block = false;
    // Zero outside functions. Import and export declarations require that, and it is how a `for
    // await` is known to be top-level.
    u32 function_depth = 0;
  };
  // One label whose body is being read. The two offsets let mark_loop_labels() follow a chain of
  // labels down to a loop without looking at the tree.
  struct LabelEntry {
    std::string_view name;
    // False when pushed; the loop sets it before reading its body, so that a `continue` inside
    // already sees it.
    bool loop;
    u32 label_start;  // where the labelled statement starts
    u32 body_start;   // where its body starts
  };
  void mark_loop_labels(u32 loop_start);
  struct FunctionState {  // saved and reset at every function boundary
    Ctx ctx;
    // Lookups stop at the base, so a `break` in an inner function cannot reach a label of the
    // outer one, although its entry is still on the stack.
    std::size_t label_base;
    u32 iteration;
    u32 switches;
    u32 yield_await_pos;
    bool in_allowed;
  };
  // The returned state has to be handed to leave_function() once the function has been read.
  FunctionState enter_function();
  void leave_function(const FunctionState& s);

  // --- tokens ------------------------------------------------------------------------------
  void advance();
  // Leaves tok_ as the current token, so a caller that decides on what follows still has to
  // advance() over the keyword.
  Token peek();
  // Keywords have kind Identifier as well, with kw set, so telling them apart needs at_kw().
  bool at(Tok k) const { return tok_.kind == k; }
  bool at_kw(Kw k) const { return tok_.is(k); }
  bool eat(Tok k) {
    if (tok_.kind != k) return false;
    advance();
    return true;
  }
  void expect(Tok k);
  void expect_kw(Kw k);
  [[noreturn]] void unexpected();
  [[noreturn]] void unexpected(const Token& t);
  // Called before the statement node is made, so that a written semicolon falls inside the node's
  // span.
  void consume_semicolon();
  std::string_view token_text(const Token& t) const;

  template <class T>
  T* node(u32 start) {
    return node<T>(Span{start, prev_end_});
  }
  // Nodes obtained straight from arena_.make() bypass this, so their makers must set kind and span
  // themselves.
  template <class T>
  T* node(Span span) {
    T* n = arena_.make<T>();
    n->kind = T::kKind;
    n->span = span;
    // Counts nodes created, not nodes kept: a reference turned into an arrow parameter also adds a
    // binding.
    if constexpr (std::is_same_v<T, IdentifierReference>) ++references_made_;
    if constexpr (std::is_same_v<T, BindingIdentifier>) ++bindings_made_;
    if constexpr (std::is_same_v<T, Function> || std::is_same_v<T, ArrowFunctionExpression> ||
                  std::is_same_v<T, BlockStatement> || std::is_same_v<T, ForStatement> ||
                  std::is_same_v<T, ForInStatement> || std::is_same_v<T, ForOfStatement> ||
                  std::is_same_v<T, SwitchStatement> || std::is_same_v<T, CatchClause> ||
                  std::is_same_v<T, Class> || std::is_same_v<T, StaticBlock> || std::is_same_v<T, WithStatement>)
      ++scopes_made_;
    return n;
  }
  // base is the scratch_ size before the first child was pushed. With base 2 and size 5, entries 2
  // to 4 are copied and the stack shrinks to 2. The cast is unchecked, so the caller must have
  // pushed only T nodes or nulls above base.
  template <class T>
  List<T*> take(std::size_t base) {
    std::size_t n = scratch_.size() - base;
    if (n == 0) return {};
    // Filled at once from the scratch list: no zeroing first.
    T** out = static_cast<T**>(arena_.allocate(sizeof(T*) * n, alignof(T*)));
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<T*>(scratch_[base + i]);
    scratch_.resize(base);
    return {out, n};
  }

  // Bounds the recursion by scope: each guard counts one level until it is destroyed, also when an
  // error unwinds.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      // The level is counted before the test, so with a limit of 3 the third nested guard passes
      // and the fourth fails.
      if (++p.depth_ > p.max_depth_) p.too_deep();
    }
    ~DepthGuard() { --p.depth_; }
  };
  [[noreturn]] void too_deep();

  // --- statements --------------------------------------------------------------------------
  void parse_directives_and_body(std::size_t base, List<Directive*>& directives, bool function_body,
                                 bool* use_strict);
  Statement* parse_statement_list_item();
  // The flag is true for the statement right after a label, where sloppy code may have a function
  // declaration.
  Statement* parse_statement(bool labelled_function_ok = false);
  Statement* parse_block();
  List<Statement*> parse_block_body();
  Statement* parse_variable_statement(VariableKind kind, u32 start);
  VariableDeclaration* parse_variable_declaration(VariableKind kind, u32 start, bool in_for);
  Statement* parse_if();
  Statement* parse_for();
  Statement* parse_while();
  Statement* parse_do_while();
  Statement* parse_return();
  Statement* parse_break_continue(bool is_break);
  Statement* parse_switch();
  Statement* parse_throw();
  Statement* parse_try();
  Statement* parse_with();
  Statement* parse_expression_or_labeled();
  bool is_let_declaration();
  bool is_async_function_start();
  Statement* parse_loop_body();

  // --- modules -----------------------------------------------------------------------------
  Statement* parse_import_declaration();
  Statement* parse_export_declaration();
  StringLiteral* parse_module_specifier();
  List<ImportAttribute*> parse_import_attributes();
  Node* parse_module_export_name(bool reference_ok);

  // --- expressions -------------------------------------------------------------------------
  Expression* parse_expression();
  // With deferred set, the caller takes over check_cover(): parse_for() can't tell whether its
  // head is a target until it sees `of` or `in`.
  Expression* parse_assignment(bool deferred = false);
  Expression* parse_assignment_in();  // `in` allowed (inside brackets)
  Expression* parse_conditional();
  Expression* parse_binary();
  Expression* parse_unary();
  Expression* parse_postfix();
  Expression* parse_lhs();
  Expression* parse_call_tail(Expression* expr, u32 start, bool pure_token, bool no_call);
  Expression* parse_new();
  Expression* parse_primary();
  Expression* parse_identifier_reference();
  Expression* parse_paren_or_arrow_params();
  Expression* parse_async_arrow_or_call(u32 start);
  Expression* parse_arrow_body(FormalParameters* params, bool is_async, u32 start, FunctionState& fs);
  Expression* finish_arrow(Node* left, u32 start);
  Expression* parse_array_literal();
  Expression* parse_object_literal();
  Node* parse_property_key(bool& computed, bool class_member);
  Expression* parse_template(Expression* tag, u32 start);
  Expression* parse_regexp();
  Expression* parse_yield();
  Expression* parse_import_call_or_meta(u32 start);
  Expression* parse_super(u32 start);
  List<Expression*> parse_arguments();
  NumericLiteral* make_number(const Token& t);
  StringLiteral* make_string(const Token& t);

  // --- functions and classes ---------------------------------------------------------------
  Function* parse_function(u32 start, bool is_async, FunctionKind kind, bool id_required);
  Function* parse_method_function(u32 start, bool is_async, bool generator, MethodKind mk,
                                  bool is_class_member, bool is_constructor, bool derived);
  FormalParameters* parse_formal_parameters();
  FunctionBody* parse_function_body(bool* use_strict);
  void check_params(FormalParameters* params, bool allow_duplicates, bool strict_now);
  Class* parse_class(u32 start, ClassKind kind, bool id_required);
  Node* parse_class_element(bool derived, bool& has_constructor);

  // --- patterns and targets ----------------------------------------------------------------
  BindingPattern* parse_binding_target();  // identifier or pattern, no default
  BindingPattern* parse_binding_element();  // with optional default
  BindingIdentifier* parse_binding_identifier();
  BindingIdentifier* make_binding_identifier(const Token& t);
  void check_binding_name(std::string_view name, Span span, Kw kw);
  void check_reference_name(const Token& t);
  void check_lexical_name(BindingPattern* p);
  Node* to_assignment_target(Expression* e, bool top);
  Node* to_simple_target(Expression* e, bool for_update);
  Node* to_target_maybe_default(Expression* e);
  BindingPattern* to_binding_pattern(Node* e);
  FormalParameters* to_arrow_params(List<Expression*> items, Span span, bool is_async);
  // Drops the pending error recorded at pos, because a pattern has made that construct valid.
  void resolve_cover(u32 pos);
  void add_cover(u32 pos, Span span, const char* message);
  void check_cover(std::size_t base);
  void collect_bound_names(Node* p, std::vector<std::pair<std::string_view, Span>>& out);

  // --- JSX ---------------------------------------------------------------------------------
  Expression* parse_jsx_element_or_fragment(u32 start);
  Node* parse_jsx_element_name(bool& is_fragment);
  JSXNamespacedName* parse_jsx_namespaced_name(const Token& first);
  Node* parse_jsx_attribute_value();
  void parse_jsx_children();  // pushes the children onto scratch_
  bool jsx_names_equal(Node* a, Node* b);
  // prev_end_ is taken first, since the assignment to tok_ overwrites the old token's end.
  void jsx_next_tag() { prev_end_ = tok_.end; tok_ = lexer_.next_jsx_tag(); }

  // --- RegExp ------------------------------------------------------------------------------
  void validate_regexp(const Token& t);

  // --- private names -----------------------------------------------------------------------
  struct PrivateUse {
    std::string_view name;
    Span span;
  };
  struct ClassScope {
    std::unordered_map<std::string_view, int> declared;  // name -> kind bits (1 get, 2 set, 4 other, 8 static, 16 paired)
    std::vector<PrivateUse> uses;
  };
  void use_private_name(PrivateIdentifier* id);
  void declare_private_name(PrivateIdentifier* id, int kind, bool is_static);

  Arena& arena_;
  std::string_view text_;
  Goal goal_;
  bool jsx_;
  u32 max_depth_;
  u32 depth_ = 0;
  Lexer lexer_;
  Token tok_;
  // End of the last consumed token, so blanks and comments before tok_ stay outside a finished
  // node.
  u32 prev_end_ = 0;
  u32 references_made_ = 0, bindings_made_ = 0, scopes_made_ = 0;  // for Program's hints
  Ctx ctx_;
  std::vector<LabelEntry> labels_;
  // Index of the current function's first label; label depths are counted from here.
  std::size_t label_base_ = 0;
  // Number of loop bodies open in the current function. An unlabelled `continue` needs it to be
  // above zero.
  u32 iteration_ = 0;
  u32 switches_ = 0;
  // False while a `for` head is read, so that `in` ends the expression instead of acting as an
  // operator.
  bool in_allowed_ = true;
  u32 yield_await_pos_ = kNoOffset;  // last yield/await expression in the current function
  struct CoverEntry {
    u32 pos;
    Span span;
    const char* message;
  };
  // Entries are in order of arrival, so a caller can note the size and later check just the ones
  // added since.
  std::vector<CoverEntry> cover_;  // cover-grammar errors pending until a pattern claims them
  std::unordered_map<u32, std::size_t> cover_at_;  // pending entry by position
  // Stack shared by all nested lists. An inner list must be taken before its parent pushes the
  // next child.
  std::vector<Node*> scratch_;
  struct IfLink {
    u32 start;
    Expression* test;
    Statement* consequent;
  };
  std::vector<IfLink> if_chain_;  // the links of the else-if chains being read
  // `[...a,]` is a valid array but an invalid pattern, and the tree keeps no commas, so the spread
  // is remembered here.
  std::unordered_set<const SpreadElement*> spread_trailing_comma_;
  FormalParameters* pending_async_arrow_ = nullptr;
  std::vector<ClassScope> classes_;
  u32 closing_lt_ = 0;  // `<` of the JSX closing tag just met
};

}  // namespace js::detail
