#pragma once
// The syntax tree. ESTree-like, with separate kinds for identifiers by role, binding patterns and
// assignment targets, and ParenthesizedExpression kept as a node. Every node starts with its kind
// and span; children are arena pointers (null when absent), lists are arena spans, and strings are
// views into the source (or into the arena when the cooked value differs from the source text).
//
// Role aliases (Expression, Statement, ...) are all Node: they document what a slot may hold.
// Use node->is<T>(), node->as<T>() (checked by kind in debug builds) and node->try_as<T>().
#include <cassert>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "js/source_type.h"
#include "js/span.h"

namespace js {

enum class NodeKind : std::uint8_t {
  Program,
  Hashbang,
  Directive,
  // identifiers
  IdentifierReference,
  BindingIdentifier,
  IdentifierName,
  LabelIdentifier,
  PrivateIdentifier,
  // statements
  BlockStatement,
  EmptyStatement,
  ExpressionStatement,
  IfStatement,
  ForStatement,
  ForInStatement,
  ForOfStatement,
  WhileStatement,
  DoWhileStatement,
  BreakStatement,
  ContinueStatement,
  ReturnStatement,
  WithStatement,
  SwitchStatement,
  SwitchCase,
  LabeledStatement,
  ThrowStatement,
  TryStatement,
  CatchClause,
  DebuggerStatement,
  // declarations
  VariableDeclaration,
  VariableDeclarator,
  Function,  // declaration, expression or method (Function::function_kind)
  Class,     // declaration or expression (Class::class_kind)
  // modules
  ImportDeclaration,
  ImportSpecifier,
  ImportDefaultSpecifier,
  ImportNamespaceSpecifier,
  ImportAttribute,
  ExportNamedDeclaration,
  ExportSpecifier,
  ExportDefaultDeclaration,
  ExportAllDeclaration,
  // functions and classes
  FormalParameters,
  FunctionBody,
  ArrowFunctionExpression,
  ClassBody,
  MethodDefinition,
  PropertyDefinition,
  StaticBlock,
  // binding patterns
  ObjectPattern,
  BindingProperty,
  ArrayPattern,
  AssignmentPattern,
  RestElement,
  // assignment targets
  ObjectAssignmentTarget,
  AssignmentTargetPropertyIdentifier,
  AssignmentTargetPropertyProperty,
  ArrayAssignmentTarget,
  AssignmentTargetWithDefault,
  AssignmentTargetRest,
  // literals
  BooleanLiteral,
  NullLiteral,
  NumericLiteral,
  BigIntLiteral,
  StringLiteral,
  RegExpLiteral,
  // expressions
  TemplateLiteral,
  TemplateElement,
  TaggedTemplateExpression,
  ThisExpression,
  Super,
  MetaProperty,
  ArrayExpression,
  SpreadElement,
  ObjectExpression,
  ObjectProperty,
  UnaryExpression,
  UpdateExpression,
  BinaryExpression,
  PrivateInExpression,
  LogicalExpression,
  ConditionalExpression,
  AssignmentExpression,
  SequenceExpression,
  ParenthesizedExpression,
  AwaitExpression,
  YieldExpression,
  CallExpression,
  NewExpression,
  StaticMemberExpression,
  ComputedMemberExpression,
  PrivateMemberExpression,
  ChainExpression,
  ImportExpression,
  // JSX
  JSXElement,
  JSXOpeningElement,
  JSXClosingElement,
  JSXFragment,
  JSXIdentifier,
  JSXNamespacedName,
  JSXMemberExpression,
  JSXAttribute,
  JSXSpreadAttribute,
  JSXText,
  JSXExpressionContainer,
  JSXEmptyExpression,
  JSXSpreadChild,
};
inline constexpr std::size_t kNodeKindCount = std::size_t(NodeKind::JSXSpreadChild) + 1;

// The kind's name as written in the JSON dump ("IdentifierReference", "Function", ...).
std::string_view to_string(NodeKind kind);

struct Node {
  NodeKind kind;
  Span span;

  template <class T>
  bool is() const {
    return kind == T::kKind;
  }
  template <class T>
  T* as() {
    assert(kind == T::kKind);
    return static_cast<T*>(this);
  }
  template <class T>
  const T* as() const {
    assert(kind == T::kKind);
    return static_cast<const T*>(this);
  }
  template <class T>
  T* try_as() {
    return kind == T::kKind ? static_cast<T*>(this) : nullptr;
  }
  template <class T>
  const T* try_as() const {
    return kind == T::kKind ? static_cast<const T*>(this) : nullptr;
  }
};

using Expression = Node;        // any expression kind
using Statement = Node;         // any statement or declaration kind
using BindingPattern = Node;    // BindingIdentifier, ObjectPattern, ArrayPattern, AssignmentPattern
using AssignmentTarget = Node;  // IdentifierReference, member expressions, ParenthesizedExpression,
                                // ObjectAssignmentTarget, ArrayAssignmentTarget
using PropertyKey = Node;       // IdentifierName, StringLiteral, NumericLiteral, BigIntLiteral,
                                // PrivateIdentifier (class members), or any expression when computed
using ModuleExportName = Node;  // IdentifierName, IdentifierReference (source-less export lists), StringLiteral
using JSXName = Node;           // IdentifierReference, JSXIdentifier, JSXNamespacedName, JSXMemberExpression

template <class T>
using List = std::span<T>;  // arena array

inline constexpr u32 kNoId = std::numeric_limits<u32>::max();

#define JS_NODE(Name) static constexpr NodeKind kKind = NodeKind::Name

// ---------------------------------------------------------------------------------------------
// Operators

enum class BinaryOp : std::uint8_t {
  Equal, NotEqual, StrictEqual, StrictNotEqual,
  Less, LessEqual, Greater, GreaterEqual,
  ShiftLeft, ShiftRight, ShiftRightUnsigned,
  Add, Sub, Mul, Div, Rem, Exp,
  BitOr, BitXor, BitAnd,
  In, Instanceof,
};
enum class LogicalOp : std::uint8_t { Or, And, Coalesce };
enum class AssignOp : std::uint8_t {
  Assign, Add, Sub, Mul, Div, Rem, Exp,
  ShiftLeft, ShiftRight, ShiftRightUnsigned,
  BitOr, BitXor, BitAnd,
  LogicalOr, LogicalAnd, Coalesce,
};
enum class UnaryOp : std::uint8_t { Minus, Plus, Not, BitNot, Typeof, Void, Delete };
enum class UpdateOp : std::uint8_t { Increment, Decrement };

std::string_view to_string(BinaryOp op);   // "==", "instanceof", ...
std::string_view to_string(LogicalOp op);  // "||", "&&", "??"
std::string_view to_string(AssignOp op);   // "=", "+=", "??=", ...
std::string_view to_string(UnaryOp op);    // "-", "typeof", ...
std::string_view to_string(UpdateOp op);   // "++", "--"

enum class VariableKind : std::uint8_t { Var, Let, Const };
enum class FunctionKind : std::uint8_t { Declaration, Expression, Method };
enum class ClassKind : std::uint8_t { Declaration, Expression };
enum class MethodKind : std::uint8_t { Constructor, Method, Get, Set };
enum class PropertyKind : std::uint8_t { Init, Get, Set };

std::string_view to_string(VariableKind kind);  // "var", "let", "const"

// ---------------------------------------------------------------------------------------------
// Program

struct Hashbang : Node {
  JS_NODE(Hashbang);
  std::string_view text;  // after "#!", up to the line terminator
};

struct StringLiteral;

struct Directive : Node {  // spans the literal through its ";" when present
  JS_NODE(Directive);
  StringLiteral* expression;
  std::string_view raw;  // the source text between the quotes
};

struct Program : Node {
  JS_NODE(Program);
  Goal goal;  // Script, Module or CommonJS (never Unambiguous)
  Hashbang* hashbang;
  List<Directive*> directives;
  List<Statement*> body;
  // How many identifier references, binding identifiers and scope-making nodes the parser made
  // (readings it discarded included), so that the analysis sizes its tables once: 0 when unknown.
  u32 reference_hint, binding_hint, scope_hint;
};

// ---------------------------------------------------------------------------------------------
// Identifiers. `name` is the cooked name (escapes decoded); the span covers the source bytes.

// The ids come first, in the padding after the node's kind and span: the most frequent nodes
// stay at 32 bytes.
struct IdentifierReference : Node {
  JS_NODE(IdentifierReference);
  mutable u32 reference_id = kNoId;  // set by semantic analysis
  std::string_view name;
};

struct BindingIdentifier : Node {
  JS_NODE(BindingIdentifier);
  mutable u32 symbol_id = kNoId;  // set by semantic analysis
  std::string_view name;
};

struct IdentifierName : Node {  // property, import/export and meta-property names
  JS_NODE(IdentifierName);
  std::string_view name;
};

struct LabelIdentifier : Node {
  JS_NODE(LabelIdentifier);
  // How many labels of the same function enclose the labelled statement (for break and continue,
  // the statement they name): labels open at once have different depths.
  u32 depth;
  std::string_view name;
};

struct PrivateIdentifier : Node {  // span includes the "#"; name excludes it
  JS_NODE(PrivateIdentifier);
  std::string_view name;
};

// ---------------------------------------------------------------------------------------------
// Literals

struct BooleanLiteral : Node {
  JS_NODE(BooleanLiteral);
  bool value;
};

struct NullLiteral : Node {
  JS_NODE(NullLiteral);
};

struct NumericLiteral : Node {
  JS_NODE(NumericLiteral);
  double value;
  std::string_view raw;
};

struct BigIntLiteral : Node {
  JS_NODE(BigIntLiteral);
  std::string_view raw;  // source text, "n" included
};

struct StringLiteral : Node {  // span includes the quotes
  JS_NODE(StringLiteral);
  std::string_view value;  // WTF-8: lone surrogates survive (JSX attribute strings: raw bytes)
  std::string_view raw;    // source text, quotes included
};

struct RegExpLiteral : Node {
  JS_NODE(RegExpLiteral);
  std::string_view pattern;  // between the slashes, raw
  std::string_view flags;
};

// ---------------------------------------------------------------------------------------------
// Statements

struct BlockStatement : Node {
  JS_NODE(BlockStatement);
  List<Statement*> body;
};

struct EmptyStatement : Node {
  JS_NODE(EmptyStatement);
};

struct ExpressionStatement : Node {
  JS_NODE(ExpressionStatement);
  Expression* expression;
};

struct IfStatement : Node {
  JS_NODE(IfStatement);
  Expression* test;
  Statement* consequent;
  Statement* alternate;  // may be null
};

struct ForStatement : Node {
  JS_NODE(ForStatement);
  Node* init;  // VariableDeclaration, Expression or null
  Expression* test;
  Expression* update;
  Statement* body;
};

struct ForInStatement : Node {
  JS_NODE(ForInStatement);
  Node* left;  // VariableDeclaration or AssignmentTarget
  Expression* right;
  Statement* body;
};

struct ForOfStatement : Node {
  JS_NODE(ForOfStatement);
  bool is_await;
  Node* left;  // VariableDeclaration or AssignmentTarget
  Expression* right;
  Statement* body;
};

struct WhileStatement : Node {
  JS_NODE(WhileStatement);
  Expression* test;
  Statement* body;
};

struct DoWhileStatement : Node {
  JS_NODE(DoWhileStatement);
  Statement* body;
  Expression* test;
};

struct BreakStatement : Node {
  JS_NODE(BreakStatement);
  LabelIdentifier* label;
};

struct ContinueStatement : Node {
  JS_NODE(ContinueStatement);
  LabelIdentifier* label;
};

struct ReturnStatement : Node {
  JS_NODE(ReturnStatement);
  Expression* argument;
};

struct WithStatement : Node {
  JS_NODE(WithStatement);
  Expression* object;
  Statement* body;
};

struct SwitchCase : Node {
  JS_NODE(SwitchCase);
  Expression* test;  // null for default
  List<Statement*> consequent;
};

struct SwitchStatement : Node {
  JS_NODE(SwitchStatement);
  Expression* discriminant;
  List<SwitchCase*> cases;
};

struct LabeledStatement : Node {
  JS_NODE(LabeledStatement);
  LabelIdentifier* label;
  Statement* body;
};

struct ThrowStatement : Node {
  JS_NODE(ThrowStatement);
  Expression* argument;
};

struct CatchClause : Node {
  JS_NODE(CatchClause);
  BindingPattern* param;  // may be null
  BlockStatement* body;
};

struct TryStatement : Node {
  JS_NODE(TryStatement);
  BlockStatement* block;
  CatchClause* handler;
  BlockStatement* finalizer;
};

struct DebuggerStatement : Node {
  JS_NODE(DebuggerStatement);
};

// ---------------------------------------------------------------------------------------------
// Declarations

struct VariableDeclarator : Node {
  JS_NODE(VariableDeclarator);
  BindingPattern* id;
  Expression* init;
};

struct VariableDeclaration : Node {  // starts at its keyword; in a for head ends at the last declarator
  JS_NODE(VariableDeclaration);
  VariableKind declaration_kind;
  List<VariableDeclarator*> declarations;
};

struct RestElement : Node {  // "...pattern"
  JS_NODE(RestElement);
  BindingPattern* argument;
};

struct FormalParameters : Node {  // "(" to ")"; a lone arrow parameter spans the identifier
  JS_NODE(FormalParameters);
  List<BindingPattern*> items;
  RestElement* rest;
};

struct FunctionBody : Node {  // "{" to "}"; a concise arrow body spans its expression
  JS_NODE(FunctionBody);
  List<Directive*> directives;
  List<Statement*> statements;
};

// Starts at "async", else at "function"; a method's Function starts at its "(".
struct Function : Node {
  JS_NODE(Function);
  FunctionKind function_kind;
  bool is_async;
  bool generator;
  BindingIdentifier* id;  // null for anonymous functions and methods
  FormalParameters* params;
  FunctionBody* body;
};

struct ArrowFunctionExpression : Node {
  JS_NODE(ArrowFunctionExpression);
  bool is_async;
  bool concise;  // body holds one ExpressionStatement
  FormalParameters* params;
  FunctionBody* body;
};

struct ClassBody : Node {
  JS_NODE(ClassBody);
  List<Node*> elements;  // MethodDefinition, PropertyDefinition, StaticBlock
};

struct Class : Node {  // starts at the "class" keyword
  JS_NODE(Class);
  ClassKind class_kind;
  BindingIdentifier* id;
  Expression* super_class;
  ClassBody* body;
};

struct MethodDefinition : Node {
  JS_NODE(MethodDefinition);
  MethodKind method_kind;
  bool is_static;
  bool computed;
  PropertyKey* key;
  Function* value;
};

struct PropertyDefinition : Node {  // through its ";" when present
  JS_NODE(PropertyDefinition);
  bool is_static;
  bool computed;
  PropertyKey* key;
  Expression* value;
};

struct StaticBlock : Node {
  JS_NODE(StaticBlock);
  List<Statement*> body;
};

// ---------------------------------------------------------------------------------------------
// Modules

struct ImportAttribute : Node {
  JS_NODE(ImportAttribute);
  Node* key;  // IdentifierName or StringLiteral
  StringLiteral* value;
};

struct ImportSpecifier : Node {
  JS_NODE(ImportSpecifier);
  ModuleExportName* imported;  // IdentifierName or StringLiteral
  BindingIdentifier* local;    // shares the span of imported when written without "as"
};

struct ImportDefaultSpecifier : Node {
  JS_NODE(ImportDefaultSpecifier);
  BindingIdentifier* local;
};

struct ImportNamespaceSpecifier : Node {  // "* as local"
  JS_NODE(ImportNamespaceSpecifier);
  BindingIdentifier* local;
};

struct ImportDeclaration : Node {
  JS_NODE(ImportDeclaration);
  bool has_specifiers;    // false for import "m"; true (maybe with none) for import {} from "m"
  List<Node*> specifiers;  // ImportDefaultSpecifier, ImportNamespaceSpecifier, ImportSpecifier
  StringLiteral* source;
  List<ImportAttribute*> attributes;  // with { type: "json" }
};

struct ExportSpecifier : Node {
  JS_NODE(ExportSpecifier);
  ModuleExportName* local;     // IdentifierReference without a source, else IdentifierName/StringLiteral
  ModuleExportName* exported;  // same node as local when written without "as"
};

struct ExportNamedDeclaration : Node {  // starts at "export"
  JS_NODE(ExportNamedDeclaration);
  Statement* declaration;  // VariableDeclaration, Function or Class; null for a list
  List<ExportSpecifier*> specifiers;
  StringLiteral* source;
  List<ImportAttribute*> attributes;
};

struct ExportDefaultDeclaration : Node {
  JS_NODE(ExportDefaultDeclaration);
  Node* declaration;  // Function or Class of kind Declaration (id may be null), or an Expression
  Span keyword;       // `default`
};

struct ExportAllDeclaration : Node {
  JS_NODE(ExportAllDeclaration);
  ModuleExportName* exported;  // "* as name"; may be null
  StringLiteral* source;
  List<ImportAttribute*> attributes;
};

// ---------------------------------------------------------------------------------------------
// Binding patterns

struct BindingProperty : Node {
  JS_NODE(BindingProperty);
  bool computed;
  bool shorthand;  // key and value share the identifier's span
  PropertyKey* key;
  BindingPattern* value;
};

struct ObjectPattern : Node {
  JS_NODE(ObjectPattern);
  List<BindingProperty*> properties;
  RestElement* rest;
};

struct ArrayPattern : Node {
  JS_NODE(ArrayPattern);
  List<BindingPattern*> elements;  // null for a hole
  RestElement* rest;
};

struct AssignmentPattern : Node {
  JS_NODE(AssignmentPattern);
  BindingPattern* left;
  Expression* right;
};

// ---------------------------------------------------------------------------------------------
// Assignment targets

struct AssignmentTargetRest : Node {  // "...target"
  JS_NODE(AssignmentTargetRest);
  AssignmentTarget* target;
};

struct AssignmentTargetWithDefault : Node {
  JS_NODE(AssignmentTargetWithDefault);
  AssignmentTarget* target;
  Expression* init;
};

struct AssignmentTargetPropertyIdentifier : Node {  // shorthand {a} or {a = 1}
  JS_NODE(AssignmentTargetPropertyIdentifier);
  IdentifierReference* binding;
  Expression* init;
};

struct AssignmentTargetPropertyProperty : Node {  // {key: target}
  JS_NODE(AssignmentTargetPropertyProperty);
  bool computed;
  PropertyKey* key;
  Node* target;  // AssignmentTarget or AssignmentTargetWithDefault
};

struct ObjectAssignmentTarget : Node {
  JS_NODE(ObjectAssignmentTarget);
  List<Node*> properties;  // AssignmentTargetPropertyIdentifier / AssignmentTargetPropertyProperty
  AssignmentTargetRest* rest;
};

struct ArrayAssignmentTarget : Node {
  JS_NODE(ArrayAssignmentTarget);
  List<Node*> elements;  // AssignmentTarget, AssignmentTargetWithDefault or null for a hole
  AssignmentTargetRest* rest;
};

// ---------------------------------------------------------------------------------------------
// Expressions

struct TemplateElement : Node {  // raw text only, without "`", "${" or "}"
  JS_NODE(TemplateElement);
  bool tail;
  std::string_view raw;
  std::optional<std::string_view> cooked;  // absent for an invalid escape in a tagged template
};

struct TemplateLiteral : Node {
  JS_NODE(TemplateLiteral);
  List<TemplateElement*> quasis;
  List<Expression*> expressions;
};

struct TaggedTemplateExpression : Node {
  JS_NODE(TaggedTemplateExpression);
  Expression* tag;
  TemplateLiteral* quasi;
};

struct ThisExpression : Node {
  JS_NODE(ThisExpression);
};

struct Super : Node {
  JS_NODE(Super);
};

struct MetaProperty : Node {  // import.meta, new.target
  JS_NODE(MetaProperty);
  IdentifierName* meta;
  IdentifierName* property;
};

struct SpreadElement : Node {
  JS_NODE(SpreadElement);
  Expression* argument;
};

struct ArrayExpression : Node {
  JS_NODE(ArrayExpression);
  List<Expression*> elements;  // expressions, SpreadElement, or null for a hole
};

struct ObjectProperty : Node {
  JS_NODE(ObjectProperty);
  PropertyKind property_kind;
  bool method;
  bool shorthand;  // key and value share the identifier's span
  bool computed;
  PropertyKey* key;
  Expression* value;  // Function for methods, getters and setters
};

struct ObjectExpression : Node {
  JS_NODE(ObjectExpression);
  List<Node*> properties;  // ObjectProperty or SpreadElement
};

struct UnaryExpression : Node {
  JS_NODE(UnaryExpression);
  UnaryOp op;
  Expression* argument;
};

struct UpdateExpression : Node {
  JS_NODE(UpdateExpression);
  UpdateOp op;
  bool prefix;
  AssignmentTarget* argument;  // IdentifierReference, member expression or ParenthesizedExpression
};

struct BinaryExpression : Node {
  JS_NODE(BinaryExpression);
  BinaryOp op;
  Expression* left;
  Expression* right;
};

struct PrivateInExpression : Node {  // #x in o
  JS_NODE(PrivateInExpression);
  PrivateIdentifier* left;
  Expression* right;
};

struct LogicalExpression : Node {
  JS_NODE(LogicalExpression);
  LogicalOp op;
  Expression* left;
  Expression* right;
};

struct ConditionalExpression : Node {
  JS_NODE(ConditionalExpression);
  Expression* test;
  Expression* consequent;
  Expression* alternate;
};

struct AssignmentExpression : Node {
  JS_NODE(AssignmentExpression);
  AssignOp op;
  AssignmentTarget* target;  // patterns only with "="
  Expression* value;
};

struct SequenceExpression : Node {
  JS_NODE(SequenceExpression);
  List<Expression*> expressions;
};

struct ParenthesizedExpression : Node {  // "(" to ")"
  JS_NODE(ParenthesizedExpression);
  Expression* expression;
};

struct AwaitExpression : Node {
  JS_NODE(AwaitExpression);
  Expression* argument;
};

struct YieldExpression : Node {
  JS_NODE(YieldExpression);
  bool delegate;
  Expression* argument;  // may be null
};

struct CallExpression : Node {
  JS_NODE(CallExpression);
  bool optional;  // "?.(" at this call
  bool pure;      // a /*#__PURE__*/ annotation stands right before it
  Expression* callee;
  List<Expression*> arguments;  // SpreadElement allowed
};

struct NewExpression : Node {  // without arguments it ends at the callee
  JS_NODE(NewExpression);
  bool pure;
  Expression* callee;
  List<Expression*> arguments;
};

struct StaticMemberExpression : Node {
  JS_NODE(StaticMemberExpression);
  bool optional;
  Expression* object;
  IdentifierName* property;
};

struct ComputedMemberExpression : Node {
  JS_NODE(ComputedMemberExpression);
  bool optional;
  Expression* object;
  Expression* expression;
};

struct PrivateMemberExpression : Node {
  JS_NODE(PrivateMemberExpression);
  bool optional;
  Expression* object;
  PrivateIdentifier* field;
};

struct ChainExpression : Node {  // a whole optional chain
  JS_NODE(ChainExpression);
  Expression* expression;
};

struct ImportExpression : Node {  // the whole import(...) call
  JS_NODE(ImportExpression);
  Expression* source;
  Expression* options;  // may be null
};

// ---------------------------------------------------------------------------------------------
// JSX

struct JSXIdentifier : Node {  // an intrinsic name, may contain "-"
  JS_NODE(JSXIdentifier);
  std::string_view name;
};

struct JSXNamespacedName : Node {
  JS_NODE(JSXNamespacedName);
  JSXIdentifier* name_space;
  JSXIdentifier* name;
};

struct JSXMemberExpression : Node {
  JS_NODE(JSXMemberExpression);
  Node* object;  // IdentifierReference, ThisExpression or JSXMemberExpression
  JSXIdentifier* property;
};

struct JSXAttribute : Node {
  JS_NODE(JSXAttribute);
  Node* name;   // JSXIdentifier or JSXNamespacedName
  Node* value;  // StringLiteral (raw), JSXExpressionContainer, JSXElement, JSXFragment, or null
};

struct JSXSpreadAttribute : Node {  // "{...argument}"
  JS_NODE(JSXSpreadAttribute);
  Expression* argument;
};

struct JSXOpeningElement : Node {
  JS_NODE(JSXOpeningElement);
  bool self_closing;
  JSXName* name;
  List<Node*> attributes;  // JSXAttribute or JSXSpreadAttribute
};

struct JSXClosingElement : Node {
  JS_NODE(JSXClosingElement);
  JSXName* name;
};

struct JSXElement : Node {
  JS_NODE(JSXElement);
  JSXOpeningElement* opening;
  List<Node*> children;  // JSXText, JSXExpressionContainer, JSXSpreadChild, JSXElement, JSXFragment
  JSXClosingElement* closing;  // null when self-closing
};

struct JSXFragment : Node {
  JS_NODE(JSXFragment);
  Span opening;  // "<>"
  List<Node*> children;
  Span closing;  // "</>"
};

struct JSXText : Node {
  JS_NODE(JSXText);
  std::string_view raw;
};

struct JSXEmptyExpression : Node {  // the bytes between the braces of "{}" or "{/*c*/}"
  JS_NODE(JSXEmptyExpression);
};

struct JSXExpressionContainer : Node {
  JS_NODE(JSXExpressionContainer);
  Node* expression;  // Expression or JSXEmptyExpression
};

struct JSXSpreadChild : Node {  // "{...expression}" as a child
  JS_NODE(JSXSpreadChild);
  Expression* expression;
};

#undef JS_NODE

}  // namespace js
