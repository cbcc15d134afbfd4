// Names of node kinds and operators, shared by the JSON dump, the printer and messages.
#include <array>

#include "js/ast.h"

namespace js {

// The enumerator's value is the index into the table, so the strings must stand in the order in
// which NodeKind declares its kinds. The array takes its length from kNodeKindCount: one string
// too many fails to compile, while one too few compiles and leaves an empty view at the end. The
// views point at string literals, so a caller may keep the result for as long as it likes.
std::string_view to_string(NodeKind kind) {
  static constexpr std::array<std::string_view, kNodeKindCount> names = {
      "Program", "Hashbang", "Directive",
      "IdentifierReference", "BindingIdentifier", "IdentifierName", "LabelIdentifier", "PrivateIdentifier",
      "BlockStatement", "EmptyStatement", "ExpressionStatement", "IfStatement", "ForStatement",
      "ForInStatement", "ForOfStatement", "WhileStatement", "DoWhileStatement", "BreakStatement",
      "ContinueStatement", "ReturnStatement", "WithStatement", "SwitchStatement", "SwitchCase",
      "LabeledStatement", "ThrowStatement", "TryStatement", "CatchClause", "DebuggerStatement",
      "VariableDeclaration", "VariableDeclarator", "Function", "Class",
      "ImportDeclaration", "ImportSpecifier", "ImportDefaultSpecifier", "ImportNamespaceSpecifier",
      "ImportAttribute", "ExportNamedDeclaration", "ExportSpecifier", "ExportDefaultDeclaration",
      "ExportAllDeclaration",
      "FormalParameters", "FunctionBody", "ArrowFunctionExpression", "ClassBody", "MethodDefinition",
      "PropertyDefinition", "StaticBlock",
      "ObjectPattern", "BindingProperty", "ArrayPattern", "AssignmentPattern", "RestElement",
      "ObjectAssignmentTarget", "AssignmentTargetPropertyIdentifier", "AssignmentTargetPropertyProperty",
      "ArrayAssignmentTarget", "AssignmentTargetWithDefault", "AssignmentTargetRest",
      "BooleanLiteral", "NullLiteral", "NumericLiteral", "BigIntLiteral", "StringLiteral", "RegExpLiteral",
      "TemplateLiteral", "TemplateElement", "TaggedTemplateExpression", "ThisExpression", "Super",
      "MetaProperty", "ArrayExpression", "SpreadElement", "ObjectExpression", "ObjectProperty",
      "UnaryExpression", "UpdateExpression", "BinaryExpression", "PrivateInExpression",
      "LogicalExpression", "ConditionalExpression", "AssignmentExpression", "SequenceExpression",
      "ParenthesizedExpression", "AwaitExpression", "YieldExpression", "CallExpression",
      "NewExpression", "StaticMemberExpression", "ComputedMemberExpression", "PrivateMemberExpression",
      "ChainExpression", "ImportExpression",
      "JSXElement", "JSXOpeningElement", "JSXClosingElement", "JSXFragment", "JSXIdentifier",
      "JSXNamespacedName", "JSXMemberExpression", "JSXAttribute", "JSXSpreadAttribute", "JSXText",
      "JSXExpressionContainer", "JSXEmptyExpression", "JSXSpreadChild",
  };
  // The index is not checked, so the kind must be a real enumerator below kNodeKindCount.
  return names[static_cast<std::size_t>(kind)];
}

// This table takes its length from the list itself, so a missing or misplaced operator is not
// caught at compile time. The words `in` and `instanceof` start with a lowercase letter, which
// print_binary_chain tests to tell them from symbols.
std::string_view to_string(BinaryOp op) {
  static constexpr std::string_view names[] = {
      "==", "!=", "===", "!==", "<", "<=", ">", ">=", "<<", ">>", ">>>",
      "+", "-", "*", "/", "%", "**", "|", "^", "&", "in", "instanceof"};
  return names[static_cast<int>(op)];
}

std::string_view to_string(LogicalOp op) {
  static constexpr std::string_view names[] = {"||", "&&", "??"};
  return names[static_cast<int>(op)];
}

std::string_view to_string(AssignOp op) {
  static constexpr std::string_view names[] = {"=",   "+=",  "-=",  "*=", "/=", "%=",  "**=", "<<=",
                                               ">>=", ">>>=", "|=", "^=", "&=", "||=", "&&=", "?\?="};
  return names[static_cast<int>(op)];
}

std::string_view to_string(UnaryOp op) {
  // The printer reads the first character of the result, so no entry may be empty.
  static constexpr std::string_view names[] = {"-", "+", "!", "~", "typeof", "void", "delete"};
  return names[static_cast<int>(op)];
}

// Any value other than Increment gives "--".
std::string_view to_string(UpdateOp op) { return op == UpdateOp::Increment ? "++" : "--"; }

std::string_view to_string(VariableKind kind) {
  static constexpr std::string_view names[] = {"var", "let", "const"};
  return names[static_cast<int>(kind)];
}

}  // namespace js
