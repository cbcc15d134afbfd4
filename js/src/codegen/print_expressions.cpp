// Expressions, patterns, functions and classes. Parentheses come from precedence and the few
// positions where the grammar reads a token differently; source parentheses are not printed.
// Left-associative operator chains and member/call chains are printed by iteration, so their
// length costs no stack.
#include <cmath>
#include <vector>

#include "js/src/codegen/printer.h"

namespace js::codegen {

// Strips any number of nested parentheses and passes null through. Parentheses are decided again
// from levels, so the printing code looks at nodes only after this step.
const Node* unparen(const Node* e) {
  while (e && e->kind == NodeKind::ParenthesizedExpression) e = e->as<ParenthesizedExpression>()->expression;
  return e;
}

// A higher level binds tighter, and a node needs parentheses when its own level is below the one
// its position asks for. Operators that share a level here, such as `+` and `-`, chain to the left
// without parentheses.
Level level_of(BinaryOp op) {
  switch (op) {
    case BinaryOp::Equal:
    case BinaryOp::NotEqual:
    case BinaryOp::StrictEqual:
    case BinaryOp::StrictNotEqual: return Level::Equals;
    case BinaryOp::Less:
    case BinaryOp::LessEqual:
    case BinaryOp::Greater:
    case BinaryOp::GreaterEqual:
    case BinaryOp::In:
    case BinaryOp::Instanceof: return Level::Compare;
    case BinaryOp::ShiftLeft:
    case BinaryOp::ShiftRight:
    case BinaryOp::ShiftRightUnsigned: return Level::Shift;
    case BinaryOp::Add:
    case BinaryOp::Sub: return Level::Add;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Rem: return Level::Multiply;
    case BinaryOp::Exp: return Level::Exponent;
    case BinaryOp::BitOr: return Level::BitOr;
    case BinaryOp::BitXor: return Level::BitXor;
    case BinaryOp::BitAnd: return Level::BitAnd;
  }
  // Reached only by a value with no case above. Lowest then brings parentheses wherever the
  // position asks for more.
  return Level::Lowest;
}

Level level_of(LogicalOp op) {
  switch (op) {
    case LogicalOp::Or: return Level::LogicalOr;
    case LogicalOp::And: return Level::LogicalAnd;
    case LogicalOp::Coalesce: return Level::Coalesce;
  }
  return Level::Lowest;
}

// Gives the level of the outermost operator as it will be printed, looking through source
// parentheses. The node must not be null.
Level level_of(const Node* e) {
  e = unparen(e);
  switch (e->kind) {
    case NodeKind::SequenceExpression: return Level::Comma;
    case NodeKind::AssignmentExpression:
    case NodeKind::ArrowFunctionExpression:
    case NodeKind::YieldExpression: return Level::Assign;
    case NodeKind::ConditionalExpression: return Level::Conditional;
    case NodeKind::LogicalExpression: return level_of(e->as<LogicalExpression>()->op);
    case NodeKind::BinaryExpression: return level_of(e->as<BinaryExpression>()->op);
    case NodeKind::PrivateInExpression: return Level::Compare;
    case NodeKind::UnaryExpression:
    case NodeKind::AwaitExpression: return Level::Prefix;
    case NodeKind::UpdateExpression: return e->as<UpdateExpression>()->prefix ? Level::Prefix : Level::Postfix;
    // A negative value prints with a leading minus and so binds like a prefix operator. signbit
    // also catches -0, which a comparison with zero would miss.
    case NodeKind::NumericLiteral: return std::signbit(e->as<NumericLiteral>()->value) ? Level::Prefix : Level::Member;
    // Without arguments `new A` is open to the right: a following `(x)` would become its argument
    // list. With arguments it is closed and binds like a member expression.
    case NodeKind::NewExpression: return e->as<NewExpression>()->arguments.empty() ? Level::New : Level::Member;
    case NodeKind::CallExpression:
    case NodeKind::ImportExpression:
    case NodeKind::ChainExpression: return Level::Call;
    // Objects, functions and classes land here as well. Their trouble is the place where they
    // start, not precedence, and print_expr settles that by output position.
    default: return Level::Member;
  }
}

namespace {

// PrivateInExpression stays out because its left side is a private name, not an expression to
// descend into.
bool is_binary_like(const Node* e) {
  return e->kind == NodeKind::BinaryExpression || e->kind == NodeKind::LogicalExpression;
}

// Must list the same kinds as chain_inner: print_member_chain uses the inner node of every link
// without a null check.
bool is_chain_link(const Node* e) {
  switch (e->kind) {
    case NodeKind::StaticMemberExpression:
    case NodeKind::ComputedMemberExpression:
    case NodeKind::PrivateMemberExpression:
    case NodeKind::CallExpression:
    case NodeKind::TaggedTemplateExpression: return true;
    default: return false;
  }
}

const Node* chain_inner(const Node* e) {
  switch (e->kind) {
    case NodeKind::StaticMemberExpression: return e->as<StaticMemberExpression>()->object;
    case NodeKind::ComputedMemberExpression: return e->as<ComputedMemberExpression>()->object;
    case NodeKind::PrivateMemberExpression: return e->as<PrivateMemberExpression>()->object;
    case NodeKind::CallExpression: return e->as<CallExpression>()->callee;
    case NodeKind::TaggedTemplateExpression: return e->as<TaggedTemplateExpression>()->tag;
    default: return nullptr;
  }
}

// A `new` callee may not contain a call or an optional chain on its left spine: the call's
// arguments would become the `new`'s own.
bool callee_needs_parens(const Node* callee) {
  // Follows the left spine down to its base. For `new (a().b)()` it passes the member, meets the
  // call and returns true; for `new a.b()` it reaches the identifier and returns false.
  for (const Node* n = unparen(callee); n; n = unparen(chain_inner(n))) {
    switch (n->kind) {
      case NodeKind::CallExpression:
      case NodeKind::ImportExpression:
      case NodeKind::ChainExpression: return true;
      default:
        if (!is_chain_link(n)) return false;
    }
  }
  return false;
}

// Like left_of and right_of, this takes any node that is not a BinaryExpression for a
// LogicalExpression, so is_binary_like must hold for the argument.
std::string_view op_text(const Node* e) {
  return e->kind == NodeKind::BinaryExpression ? to_string(e->as<BinaryExpression>()->op)
                                               : to_string(e->as<LogicalExpression>()->op);
}

const Node* left_of(const Node* e) {
  return e->kind == NodeKind::BinaryExpression ? e->as<BinaryExpression>()->left : e->as<LogicalExpression>()->left;
}
const Node* right_of(const Node* e) {
  return e->kind == NodeKind::BinaryExpression ? e->as<BinaryExpression>()->right
                                               : e->as<LogicalExpression>()->right;
}
bool is_logical(const Node* e, LogicalOp op) {
  return e->kind == NodeKind::LogicalExpression && e->as<LogicalExpression>()->op == op;
}
bool is_or_and(const Node* e) { return is_logical(e, LogicalOp::Or) || is_logical(e, LogicalOp::And); }
bool is_exp(const Node* e) {
  return e->kind == NodeKind::BinaryExpression && e->as<BinaryExpression>()->op == BinaryOp::Exp;
}
bool is_in(const Node* e) {
  return e->kind == NodeKind::BinaryExpression && e->as<BinaryExpression>()->op == BinaryOp::In;
}
// Operands that may not stand unparenthesised left of `**`.
bool is_unary_like(const Node* e) {
  // `-a ** b` is a syntax error, whereas `++a ** b` is allowed, hence no UpdateExpression here. A
  // negative literal counts because its text begins with a minus.
  return e->kind == NodeKind::UnaryExpression || e->kind == NodeKind::AwaitExpression ||
         (e->kind == NodeKind::NumericLiteral && std::signbit(e->as<NumericLiteral>()->value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void Printer::print_expr(const Node* e, Level level, unsigned flags) {
  // The level is the weakest binding the position accepts; a node that binds looser is wrapped.
  // Each case that may wrap decides so before it writes anything, since some of the tests compare
  // the current output position.
  e = unparen(e);
  // kNoIn marks the head of a `for`, where a bare `in` would be read as for-in. It is passed on to
  // operands that stay exposed and dropped inside any bracket or parenthesis.
  unsigned no_in = flags & kNoIn;
  switch (e->kind) {
    case NodeKind::IdentifierReference: print_reference(e->as<IdentifierReference>()); return;
    case NodeKind::BooleanLiteral:
      mark(e);
      word(e->as<BooleanLiteral>()->value ? "true" : "false");
      return;
    case NodeKind::NullLiteral:
      mark(e);
      word("null");
      return;
    case NodeKind::NumericLiteral: {
      double v = e->as<NumericLiteral>()->value;
      // With -1 as the base of a member access the level is above Prefix, giving `(-1).x`; as an
      // operand of `+` it stays bare.
      bool wrap = std::signbit(v) && level > Level::Prefix;
      mark(e);
      if (wrap) punct("(");
      print_number(v);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::BigIntLiteral: print_bigint(e->as<BigIntLiteral>()); return;
    case NodeKind::StringLiteral:
      mark(e);
      print_string(e->as<StringLiteral>()->value);
      return;
    case NodeKind::RegExpLiteral: print_regexp(e->as<RegExpLiteral>()); return;
    case NodeKind::TemplateLiteral: print_template(e->as<TemplateLiteral>()); return;
    case NodeKind::ThisExpression:
      mark(e);
      word("this");
      return;
    case NodeKind::Super:
      mark(e);
      word("super");
      return;
    case NodeKind::MetaProperty: {
      const auto* m = e->as<MetaProperty>();
      mark(e);
      print_name(m->meta, m->meta->name);
      punct(".");
      print_name(m->property, m->property->name);
      return;
    }
    case NodeKind::ArrayExpression: {
      const auto* a = e->as<ArrayExpression>();
      mark(e);
      punct("[");
      for (std::size_t i = 0; i < a->elements.size(); ++i) {
        if (i) comma();
        // A null element is a hole and prints as nothing between its commas. Assign makes a
        // sequence take parentheses, since its commas would otherwise split it into elements.
        if (a->elements[i]) print_expr(a->elements[i], Level::Assign);
      }
      // One final comma in an array literal is ignored, so a trailing hole needs a second:
      // elements {a, null} print as `[a,,]`, which has length 2 again.
      if (!a->elements.empty() && !a->elements.back()) comma();
      punct("]");
      return;
    }
    case NodeKind::SpreadElement:
      mark(e);
      punct("...");
      print_expr(e->as<SpreadElement>()->argument, Level::Assign);
      return;
    case NodeKind::ObjectExpression: {
      // A brace at the start of a statement opens a block, and after `=>` a function body. The
      // saved offsets equal pos() only while nothing has been written since, so this also catches
      // an object deep on the left edge, as in `({}).x`.
      bool wrap = pos() == stmt_start || pos() == arrow_body_start;
      mark(e);
      if (wrap) punct("(");
      print_object(e->as<ObjectExpression>());
      if (wrap) punct(")");
      return;
    }
    case NodeKind::Function: {
      // At either of these positions `function` would begin a declaration, and whatever follows
      // the closing brace would no longer belong to the expression.
      bool wrap = pos() == stmt_start || pos() == export_default_start;
      mark(e);
      if (wrap) punct("(");
      print_function(e->as<Function>(), true);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::Class: {
      bool wrap = pos() == stmt_start || pos() == export_default_start;
      mark(e);
      if (wrap) punct("(");
      print_class(e->as<Class>());
      if (wrap) punct(")");
      return;
    }
    case NodeKind::ArrowFunctionExpression: {
      bool wrap = level > Level::Assign;
      mark(e);
      if (wrap) punct("(");
      // Parentheses lift the ban on `in`; a bare arrow hands it on, because its concise body ends
      // in the open.
      print_arrow(e->as<ArrowFunctionExpression>(), wrap ? 0 : no_in);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::UnaryExpression: {
      const auto* u = e->as<UnaryExpression>();
      bool wrap = level > Level::Prefix;
      mark(e);
      if (wrap) punct("(");
      std::string_view op = to_string(u->op);
      // Keyword operators go through word() and symbols through punct(). Only `typeof`, `void` and
      // `delete` begin with a letter.
      if (op[0] >= 'a' && op[0] <= 'z') {
        word(op);
      } else {
        punct(op);
      }
      // Asking for Prefix lets unary operators nest without parentheses, as in `!!a`, so this code
      // relies on punct() where two signs meet, as in `- -a`.
      print_expr(u->argument, Level::Prefix);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::UpdateExpression: {
      const auto* u = e->as<UpdateExpression>();
      // The two forms differ in level: `a++` may stand where Postfix is asked for, while `++a` is
      // wrapped there.
      bool wrap = level > (u->prefix ? Level::Prefix : Level::Postfix);
      mark(e);
      if (wrap) punct("(");
      if (u->prefix) {
        punct(to_string(u->op));
        print_expr(u->argument, Level::Prefix);
      } else {
        print_expr(u->argument, Level::Postfix);
        punct(to_string(u->op));
      }
      if (wrap) punct(")");
      return;
    }
    case NodeKind::BinaryExpression:
    case NodeKind::LogicalExpression: print_binary_chain(e, level, no_in); return;
    case NodeKind::PrivateInExpression: print_private_in(e->as<PrivateInExpression>(), level, no_in); return;
    case NodeKind::ConditionalExpression: {
      const auto* c = e->as<ConditionalExpression>();
      bool wrap = level > Level::Conditional;
      unsigned inner = wrap ? 0 : no_in;
      mark(e);
      if (wrap) punct("(");
      // Coalesce is above Conditional, so a conditional used as the test keeps its parentheses:
      // `(a?b:c)?d:e`.
      print_expr(c->test, Level::Coalesce, inner);
      punct("?");
      // The middle operand is enclosed by `?` and `:`, where the grammar allows `in` again, so the
      // flag is not passed.
      print_expr(c->consequent, Level::Assign);
      punct(":");
      // The operator groups to the right, so a conditional here stays bare: `a?b:c?d:e`.
      print_expr(c->alternate, Level::Assign, inner);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::AssignmentExpression: {
      const auto* a = e->as<AssignmentExpression>();
      const Node* target = unparen(a->target);
      // Besides the level, an object pattern on the left forces parentheses where `{` would open a
      // block or function body: `({a}=b)`. The parentheses go round the whole assignment, as
      // `({a})=b` is invalid.
      bool wrap = level > Level::Assign ||
                  (target->kind == NodeKind::ObjectAssignmentTarget && (pos() == stmt_start || pos() == arrow_body_start));
      unsigned inner = wrap ? 0 : no_in;
      mark(e);
      if (wrap) punct("(");
      print_pattern(target);
      punct(to_string(a->op));
      // Assignment groups to the right, so `a=b=c` needs no parentheses.
      print_expr(a->value, Level::Assign, inner);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::SequenceExpression: {
      const auto* s = e->as<SequenceExpression>();
      bool wrap = level > Level::Comma;
      unsigned inner = wrap ? 0 : no_in;
      mark(e);
      if (wrap) punct("(");
      print_sequence_items(s, inner, true);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::AwaitExpression: {
      bool wrap = level > Level::Prefix;
      mark(e);
      if (wrap) punct("(");
      word("await");
      print_expr(e->as<AwaitExpression>()->argument, Level::Prefix);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::YieldExpression: {
      const auto* y = e->as<YieldExpression>();
      bool wrap = level > Level::Assign;
      mark(e);
      if (wrap) punct("(");
      word("yield");
      if (y->delegate) punct("*");
      // A `yield` without argument is complete as it stands. Otherwise the operand ends in the
      // open and inherits the ban on `in` unless the whole was wrapped.
      if (y->argument) print_expr(y->argument, Level::Assign, wrap ? 0 : no_in);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::StaticMemberExpression:
    case NodeKind::ComputedMemberExpression:
    case NodeKind::PrivateMemberExpression:
    case NodeKind::CallExpression:
    case NodeKind::TaggedTemplateExpression: print_member_chain(e, level, no_in); return;
    // The flags go on unmasked here, so that kNewArgs reaches print_new.
    case NodeKind::NewExpression: print_new(e->as<NewExpression>(), level, flags); return;
    case NodeKind::ChainExpression: {
      bool wrap = level > Level::Call;
      mark(e);
      if (wrap) punct("(");
      // The inner chain is at least as tight as Call, so it adds no parentheses of its own inside
      // those decided here.
      print_expr(e->as<ChainExpression>()->expression, Level::Call);
      if (wrap) punct(")");
      return;
    }
    case NodeKind::ImportExpression: {
      const auto* i = e->as<ImportExpression>();
      bool wrap = level > Level::Call;
      mark(e);
      if (wrap) punct("(");
      word("import");
      punct("(");
      // Source and options are separated by a comma, so a sequence in either place must be
      // wrapped, which Assign ensures.
      print_expr(i->source, Level::Assign);
      if (i->options) {
        comma();
        print_expr(i->options, Level::Assign);
      }
      punct(")");
      if (wrap) punct(")");
      return;
    }
    case NodeKind::JSXElement: print_jsx_element(e->as<JSXElement>()); return;
    case NodeKind::JSXFragment: print_jsx_fragment(e->as<JSXFragment>()); return;
    case NodeKind::BindingIdentifier:
    case NodeKind::ObjectPattern:
    case NodeKind::ArrayPattern:
    case NodeKind::AssignmentPattern:
    case NodeKind::RestElement:
    case NodeKind::ObjectAssignmentTarget:
    case NodeKind::ArrayAssignmentTarget:
    case NodeKind::AssignmentTargetWithDefault:
    case NodeKind::AssignmentTargetRest:
      // Patterns and targets reached through an assignment or a for-in/of head.
      print_pattern(e);
      return;
    // A kind without a case prints nothing and raises no error. A new expression kind needs a case
    // here and, unless it binds like a member expression, one in level_of.
    default: return;
  }
}

// The comma operator is associative, so nested sequences print as one: `((a, b), c)` and
// `(a, b, c)` give the same text.
// Cases with locals of their own live outside print_expr, whose frame is paid once per nesting level.
void Printer::print_bigint(const BigIntLiteral* b) {
  mark(b);
  std::string_view r = b->raw;
  // Separators carry no value: `1_000n` prints as `1000n`. Text without any is passed on directly
  // and saves the copy.
  if (r.find('_') == std::string_view::npos) {
    word(r);
    return;
  }
  std::string t;
  for (char c : r)
    if (c != '_') t.push_back(c);
  word(t);
}

void Printer::print_regexp(const RegExpLiteral* r) {
  mark(r);
  // The literal is assembled first so that regexp() receives it as one token.
  std::string t;
  t.reserve(r->pattern.size() + r->flags.size() + 2);
  t.push_back('/');
  t += r->pattern;
  t.push_back('/');
  t += r->flags;
  regexp(t);
}

void Printer::print_private_name(const PrivateIdentifier* p) {
  mark(p);
  // The stored name lacks its `#`. Both are joined into a single word because nothing may stand
  // between them.
  std::string t;
  t.reserve(p->name.size() + 1);
  t.push_back('#');
  t += p->name;
  word(t);
}

void Printer::print_private_in(const PrivateInExpression* p, Level level, unsigned no_in) {
  // Under the ban on `in` this node is always wrapped, since its operator is `in` itself. The
  // right operand therefore never sees the flag set.
  bool wrap = level > Level::Compare || no_in;
  mark(p);
  if (wrap) punct("(");
  print_private_name(p->left);
  word("in");
  // Shift is above Compare, so a comparison on the right keeps its parentheses: `#a in (b in c)`.
  print_expr(p->right, Level::Shift, wrap ? 0 : no_in);
  if (wrap) punct(")");
}

// `first` tells whether nothing of the whole sequence has been printed yet. For `((a, b), c)` the
// inner call receives true and prints a, then a comma and b; back outside it is false, so a comma
// precedes c.
void Printer::print_sequence_items(const SequenceExpression* s, unsigned flags, bool first) {
  for (const Node* item : s->expressions) {
    const Node* e = unparen(item);
    if (e->kind == NodeKind::SequenceExpression) {
      mark(e);
      print_sequence_items(e->as<SequenceExpression>(), flags, first);
    } else {
      if (!first) comma();
      print_expr(e, Level::Assign, flags);
    }
    first = false;
  }
}

void Printer::print_binary_chain(const Node* root, Level level, unsigned flags) {
  // One operator on the left spine, with the decisions made on the way down and needed again on
  // the way up.
  struct Link {
    const Node* node;
    bool wrap;
    unsigned flags;  // for this link's operands
  };
  std::vector<Link> links;
  const Node* cur = root;
  const Node* parent = nullptr;
  Level cur_level = level;
  unsigned cur_flags = flags;
  const Node* leaf;
  Level leaf_level;
  while (true) {
    Level own = level_of(cur);
    bool wrap = own < cur_level || (parent && is_logical(parent, LogicalOp::Coalesce) && is_or_and(cur)) ||
                ((cur_flags & kNoIn) && is_in(cur));
    // Once a link is wrapped, everything below it is enclosed too, so the cleared flag is carried
    // on down through cur_flags.
    unsigned inner = wrap ? 0 : cur_flags;
    links.push_back({cur, wrap, inner});
    const Node* left = unparen(left_of(cur));
    // `a - b - c` groups to the left, so the left side may have the same level. `**` groups to the
    // right and must ask for more, which keeps `(a ** b) ** c` intact.
    Level left_level = is_exp(cur) ? next(own) : own;
    if (is_binary_like(left)) {
      parent = cur;
      cur = left;
      cur_level = left_level;
      cur_flags = inner;
      continue;
    }
    leaf = left;
    // Prefix alone would let a unary operand through; Postfix is above it and forces the
    // parentheses in `(-a) ** b`.
    leaf_level = (is_exp(cur) && is_unary_like(left)) ? Level::Postfix : left_level;
    break;
  }
  // All opening parentheses come before the leftmost operand, the outermost first. The second loop
  // runs the other way, so each closes after its own right operand.
  for (const Link& l : links) {
    mark(l.node);
    if (l.wrap) punct("(");
  }
  // The last link is the innermost, so its flags apply to the leaf. The list is never empty, as
  // the root is always pushed.
  print_expr(leaf, leaf_level, links.back().flags);
  for (std::size_t i = links.size(); i-- > 0;) {
    const Link& l = links[i];
    std::string_view op = op_text(l.node);
    if (op[0] >= 'a' && op[0] <= 'z') {
      word(op);
    } else {
      space();
      punct(op);
      space();
    }
    const Node* right = unparen(right_of(l.node));
    Level own = level_of(l.node);
    // The mirror image of the left side: `a - (b - c)` keeps its parentheses, `a ** b ** c` needs
    // none. Right operands go through print_expr, so nesting on this side does use stack.
    Level right_level = is_exp(l.node) ? own : next(own);
    if (is_logical(l.node, LogicalOp::Coalesce) && is_or_and(right)) right_level = Level::BitOr;
    print_expr(right, right_level, l.flags);
    if (l.wrap) punct(")");
  }
}

// Collects the links from the outside in until something that is no link, prints that base, then
// adds the links in reverse. For `a.b(c)` the list is call, member; the output is a, `.b`, `(c)`.
void Printer::print_member_chain(const Node* root, Level level, unsigned flags) {
  std::vector<const Node*> links;
  const Node* cur = root;
  const Node* base;
  while (true) {
    links.push_back(cur);
    // Parentheses inside a chain are dropped, as `(a.b).c` means `a.b.c`. A ChainExpression is not
    // a link, so an optional chain that ends early stops the walk and becomes the base.
    const Node* inner = unparen(chain_inner(cur));
    if (is_chain_link(inner)) {
      cur = inner;
      continue;
    }
    base = inner;
    break;
  }
  bool wrap = level_of(root) < level;
  for (const Node* l : links) mark(l);
  if (wrap) punct("(");
  bool number_needs_dot = false;
  if (base->kind == NodeKind::NewExpression) {
    // The argument list is forced even when empty: `(new A).b` becomes `new A().b`. Without the
    // `()` the member would be taken into the callee, giving `new A.b`.
    print_new(base->as<NewExpression>(), Level::Call, kNewArgs);
  } else if (base->kind == NodeKind::ChainExpression) {
    mark(base);
    // These parentheses carry meaning and are needed at every level: in `(a?.b).c` the access to c
    // happens even if a is null, while `a?.b.c` would skip it.
    punct("(");
    print_expr(base, Level::Lowest);
    punct(")");
  } else if (base->kind == NodeKind::NumericLiteral && !std::signbit(base->as<NumericLiteral>()->value)) {
    // The number is printed first and its text inspected afterwards, because only the text shows
    // whether a point is still free. `1.x` would read the point as part of the number, so it
    // becomes `1..x`; `1.5.x` and `1e3.x` need no extra one.
    std::size_t start = pos();
    print_expr(base, Level::Call);
    std::string_view text(out_view().substr(start));
    number_needs_dot = text.find_first_of(".eE") == std::string_view::npos;
  } else {
    // Looser bases are wrapped by the level, a negative number among them.
    print_expr(base, Level::Call);
  }
  for (std::size_t i = links.size(); i-- > 0;) {
    const Node* l = links[i];
    switch (l->kind) {
      case NodeKind::StaticMemberExpression: {
        const auto* m = l->as<StaticMemberExpression>();
        if (m->optional) {
          punct("?.");
        } else {
          if (number_needs_dot) punct(".");
          punct(".");
        }
        print_name(m->property, m->property->name);
        break;
      }
      case NodeKind::ComputedMemberExpression: {
        const auto* m = l->as<ComputedMemberExpression>();
        if (m->optional) punct("?.");
        punct("[");
        print_expr(m->expression, Level::Lowest);
        punct("]");
        break;
      }
      case NodeKind::PrivateMemberExpression: {
        const auto* m = l->as<PrivateMemberExpression>();
        if (m->optional) {
          punct("?.");
        } else {
          if (number_needs_dot) punct(".");
          punct(".");
        }
        print_private_name(m->field);
        break;
      }
      case NodeKind::CallExpression: {
        const auto* c = l->as<CallExpression>();
        if (c->optional) punct("?.");
        print_arguments(c->arguments);
        break;
      }
      case NodeKind::TaggedTemplateExpression: print_template(l->as<TaggedTemplateExpression>()->quasi); break;
      default: break;
    }
    // Only the link right after the number can clash with it. Brackets, calls and `?.` do not, and
    // so they ignore the flag.
    number_needs_dot = false;
  }
  if (wrap) punct(")");
  (void)flags;
}

void Printer::print_arguments(List<Expression*> args) {
  punct("(");
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) comma();
    // Assign keeps a sequence together as one argument: `f((a,b))`.
    print_expr(args[i], Level::Assign);
  }
  punct(")");
}

void Printer::print_new(const NewExpression* n, Level level, unsigned flags) {
  // An empty list is left out, so `new A()` prints as `new A`, unless the caller sets kNewArgs
  // because more text follows that would be drawn into the callee.
  bool args = !n->arguments.empty() || (flags & kNewArgs);
  // Judged by the form actually printed: with an argument list the node is closed and passes at
  // Member, without one it only passes up to New.
  bool wrap = (args ? Level::Member : Level::New) < level;
  mark(n);
  if (wrap) punct("(");
  word("new");
  const Node* callee = unparen(n->callee);
  if (callee_needs_parens(callee)) {
    // For `new (a())()` the parentheses are written here, because a call may hide below a member
    // access where the level of the callee alone would not show it.
    punct("(");
    print_expr(callee, Level::Lowest);
    punct(")");
  } else if (callee->kind == NodeKind::NewExpression) {
    // `new new A` needs no "()" inside; `new new A()(x)` does, or `(x)` would go to the inner one.
    print_new(callee->as<NewExpression>(), Level::New, args ? unsigned{kNewArgs} : 0u);
  } else {
    print_expr(callee, Level::Member);
  }
  // Must follow the same decision as the callee above, which was told through kNewArgs whether a
  // list comes after it.
  if (args) print_arguments(n->arguments);
  if (wrap) punct(")");
}

void Printer::print_template(const TemplateLiteral* t) {
  mark(t);
  raw("`");
  // The text pieces outnumber the expressions by one, so the last piece has none after it: for
  // `a${x}b` the pieces are a and b.
  for (std::size_t i = 0; i < t->quasis.size(); ++i) {
    // The raw text keeps escapes as written. A tag function can observe them, and line breaks or
    // spaces inside belong to the value.
    verbatim(t->quasis[i]->raw);
    if (i < t->expressions.size()) {
      verbatim("${");
      // The braces enclose the expression fully, so even a sequence needs no parentheses.
      print_expr(t->expressions[i], Level::Lowest);
      verbatim("}");
    }
  }
  verbatim("`");
}

// ---------------------------------------------------------------------------------------------
// Functions, arrows, classes

void Printer::print_arrow(const ArrowFunctionExpression* a, unsigned flags) {
  if (a->is_async) word("async");
  const FormalParameters* p = a->params;
  // Only a lone plain name may go without parentheses. A default value makes the item an
  // AssignmentPattern, which, like a pattern, a rest or an empty list, takes the full form.
  if (p->items.size() == 1 && !p->rest && p->items[0]->kind == NodeKind::BindingIdentifier) {
    mark(p);
    print_binding(p->items[0]->as<BindingIdentifier>());
  } else {
    print_params(p);
  }
  space();
  punct("=>");
  space();
  if (a->concise) {
    // A concise body is kept as a single expression statement, so the list must have an entry
    // here.
    const Node* body = a->body->statements[0];
    mark(body);
    // Has to be set right before the expression and after the arrow and its spaces. Set any
    // earlier, it would not match pos() in print_expr, and `a=>({})` would lose the parentheses
    // that keep the braces from being a function body.
    arrow_body_start = pos();
    print_expr(body->as<ExpressionStatement>()->expression, Level::Assign, flags);
  } else {
    print_function_body(a->body);
  }
}

void Printer::print_params(const FormalParameters* p) {
  mark(p);
  punct("(");
  for (std::size_t i = 0; i < p->items.size(); ++i) {
    if (i) comma();
    print_pattern(p->items[i]);
  }
  if (p->rest) {
    // The rest is stored apart from the items, so the comma before it depends on whether there
    // were any: `(...r)` against `(a,...r)`.
    if (!p->items.empty()) comma();
    print_pattern(p->rest);
  }
  punct(")");
}

// Adds no parentheses of its own; print_expr writes them round the call when the position asks for
// it.
void Printer::print_function(const Function* f, bool as_expression) {
  mark(f);
  if (f->is_async) word("async");
  word("function");
  if (f->generator) punct("*");
  if (f->id) print_binding(f->id);
  print_params(f->params);
  space();
  print_function_body(f->body);
  (void)as_expression;
}

// Shared by classes and object literals. The modifiers must come out in the order the grammar
// fixes: static, async, `*` or get/set, then the key.
void Printer::print_method_like(const Node* key, bool computed, const Function* f, MethodKind kind, bool is_static) {
  if (is_static) word("static");
  if (f->is_async) word("async");
  if (f->generator) punct("*");
  if (kind == MethodKind::Get) word("get");
  if (kind == MethodKind::Set) word("set");
  print_property_key(key, computed);
  // The function is marked after the key, so its position refers to the parameter list and not to
  // the name.
  mark(f);
  print_params(f->params);
  space();
  print_function_body(f->body);
}

void Printer::print_class(const Class* c) {
  mark(c);
  word("class");
  if (c->id) print_binding(c->id);
  if (c->super_class) {
    word("extends");
    // The grammar takes a left-hand-side expression here: `extends a.b` stays bare, while an arrow
    // or a conditional is wrapped.
    print_expr(c->super_class, Level::New);
  }
  space();
  mark(c->body);
  punct("{");
  indent();
  for (const Node* el : c->body->elements) {
    // A field leaves its semicolon pending and it is settled here, before the next element.
    // Between `a = 1` and `*b(){}` it is vital, as the two would otherwise read as a
    // multiplication.
    flush_semicolon();
    newline();
    mark(el);
    switch (el->kind) {
      case NodeKind::MethodDefinition: {
        const auto* m = el->as<MethodDefinition>();
        print_method_like(m->key, m->computed, m->value, m->method_kind, m->is_static);
        break;
      }
      case NodeKind::PropertyDefinition: {
        const auto* p = el->as<PropertyDefinition>();
        if (p->is_static) word("static");
        print_property_key(p->key, p->computed);
        if (p->value) {
          space();
          punct("=");
          space();
          print_expr(p->value, Level::Assign);
        }
        // Methods and static blocks end in a brace and need no semicolon; a field does. After the
        // last element it is left to close_brace().
        semicolon_pending();
        break;
      }
      case NodeKind::StaticBlock:
        word("static");
        space();
        print_block(el->as<StaticBlock>()->body, nullptr);
        break;
      default: break;
    }
  }
  dedent();
  close_brace();
}

// ---------------------------------------------------------------------------------------------
// Objects, keys, patterns

void Printer::print_property_key(const Node* key, bool computed) {
  if (computed) {
    punct("[");
    // The brackets hold a single assignment expression, so a sequence as key keeps its
    // parentheses: `[(a,b)]`.
    print_expr(key, Level::Assign);
    punct("]");
    return;
  }
  switch (key->kind) {
    case NodeKind::IdentifierName: print_name(key, key->as<IdentifierName>()->name); return;
    case NodeKind::PrivateIdentifier: print_private_name(key->as<PrivateIdentifier>()); return;
    // What remains are literal keys such as strings and numbers, printed like any other literal.
    default: print_expr(key, Level::Assign); return;
  }
}

void Printer::print_object(const ObjectExpression* o) {
  punct("{");
  for (std::size_t i = 0; i < o->properties.size(); ++i) {
    if (i) {
      comma();
    }
    const Node* p = o->properties[i];
    mark(p);
    if (p->kind == NodeKind::SpreadElement) {
      punct("...");
      print_expr(p->as<SpreadElement>()->argument, Level::Assign);
      continue;
    }
    const auto* prop = p->as<ObjectProperty>();
    // For accessors and methods the value must be a Function; it is printed without the `function`
    // keyword, as `get a(){}` or `a(){}`.
    if (prop->property_kind != PropertyKind::Init || prop->method) {
      MethodKind kind = prop->property_kind == PropertyKind::Get   ? MethodKind::Get
                        : prop->property_kind == PropertyKind::Set ? MethodKind::Set
                                                                   : MethodKind::Method;
      print_method_like(prop->key, prop->computed, prop->value->as<Function>(), kind, false);
      continue;
    }
    // The shorthand flag alone is not enough: if the value is not a plain reference, the property
    // is printed in full below.
    if (prop->shorthand && prop->value->kind == NodeKind::IdentifierReference) {
      const auto* ref = prop->value->as<IdentifierReference>();
      // reference_name gives the name to be printed. Shorthand works only while it equals the
      // property's name: `{a}` stays, but with the reference renamed to b it must become `{a:b}`.
      if (reference_name(ref) == ref->name) {
        print_reference(ref);
        continue;
      }
      // A renamed shorthand keeps its key; `__proto__: x` would set the prototype instead.
      if (ref->name == "__proto__") {
        punct("[");
        print_string("__proto__");
        punct("]");
      } else {
        print_name(prop->key, ref->name);
      }
      punct(":");
      print_reference(ref);
      continue;
    }
    print_property_key(prop->key, prop->computed);
    punct(":");
    space();
    print_expr(prop->value, Level::Assign);
  }
  punct("}");
}

// Array binding patterns and array assignment targets: holes keep their commas, and a trailing
// hole needs one more so that it is not taken for a trailing comma.
template <class ArrayLike>
void Printer::print_array_pattern(const ArrayLike* a) {
  punct("[");
  for (std::size_t i = 0; i < a->elements.size(); ++i) {
    if (i) comma();
    if (a->elements[i]) print_pattern(a->elements[i]);
  }
  // With a rest, the comma before it already closes a trailing hole: elements {a, null} and rest r
  // give `[a,,...r]`.
  if (a->rest) {
    if (!a->elements.empty()) comma();
    print_pattern(a->rest);
  } else if (!a->elements.empty() && !a->elements.back()) {
    comma();
  }
  punct("]");
}

void Printer::print_pattern(const Node* p) {
  // Patterns and single targets share this function, and parentheses round a target go: `(a)=1`
  // prints as `a=1`.
  p = unparen(p);
  switch (p->kind) {
    case NodeKind::BindingIdentifier: print_binding(p->as<BindingIdentifier>()); return;
    case NodeKind::IdentifierReference: print_reference(p->as<IdentifierReference>()); return;
    case NodeKind::ObjectPattern: {
      const auto* o = p->as<ObjectPattern>();
      mark(p);
      punct("{");
      bool first = true;
      for (const BindingProperty* bp : o->properties) {
        if (!first) comma();
        first = false;
        mark(bp);
        if (bp->shorthand) {
          const Node* v = bp->value;
          // With a default, as in `{a=1}`, the name sits on the left of an AssignmentPattern.
          // try_as leaves id null for anything but a plain name, and the property is then printed
          // in full.
          const BindingIdentifier* id = v->kind == NodeKind::AssignmentPattern
                                            ? v->as<AssignmentPattern>()->left->try_as<BindingIdentifier>()
                                            : v->try_as<BindingIdentifier>();
          // Shorthand survives only an unchanged name. If a is renamed to b, `{a=1}` becomes
          // `{a:b=1}`, so the same property is still read.
          if (id && binding_name(id) == id->name) {
            print_pattern(v);
            continue;
          }
        }
        print_property_key(bp->key, bp->computed);
        punct(":");
        print_pattern(bp->value);
      }
      if (o->rest) {
        if (!first) comma();
        print_pattern(o->rest);
      }
      punct("}");
      return;
    }
    case NodeKind::ArrayPattern:
      mark(p);
      print_array_pattern(p->as<ArrayPattern>());
      return;
    case NodeKind::AssignmentPattern: {
      const auto* a = p->as<AssignmentPattern>();
      mark(p);
      print_pattern(a->left);
      punct("=");
      // A default always stands inside brackets, braces or a parameter list, where `in` is
      // allowed, so no flag is passed.
      print_expr(a->right, Level::Assign);
      return;
    }
    case NodeKind::RestElement:
      mark(p);
      punct("...");
      print_pattern(p->as<RestElement>()->argument);
      return;
    case NodeKind::ObjectAssignmentTarget: {
      const auto* o = p->as<ObjectAssignmentTarget>();
      mark(p);
      punct("{");
      bool first = true;
      for (const Node* prop : o->properties) {
        if (!first) comma();
        first = false;
        mark(prop);
        if (prop->kind == NodeKind::AssignmentTargetPropertyIdentifier) {
          const auto* s = prop->as<AssignmentTargetPropertyIdentifier>();
          // The same rule for assignment targets, where the default is held by the property
          // itself: the source name becomes the key, then come the new name and `=` with the
          // default.
          if (reference_name(s->binding) != s->binding->name) {
            print_name(s->binding, s->binding->name);
            punct(":");
          }
          print_reference(s->binding);
          if (s->init) {
            punct("=");
            print_expr(s->init, Level::Assign);
          }
        } else {
          const auto* pp = prop->as<AssignmentTargetPropertyProperty>();
          print_property_key(pp->key, pp->computed);
          punct(":");
          print_pattern(pp->target);
        }
      }
      if (o->rest) {
        if (!first) comma();
        print_pattern(o->rest);
      }
      punct("}");
      return;
    }
    case NodeKind::ArrayAssignmentTarget:
      mark(p);
      print_array_pattern(p->as<ArrayAssignmentTarget>());
      return;
    case NodeKind::AssignmentTargetWithDefault: {
      const auto* d = p->as<AssignmentTargetWithDefault>();
      mark(p);
      print_pattern(d->target);
      punct("=");
      print_expr(d->init, Level::Assign);
      return;
    }
    case NodeKind::AssignmentTargetRest:
      mark(p);
      punct("...");
      print_pattern(p->as<AssignmentTargetRest>()->target);
      return;
    // Member expressions as targets, such as `a.b` in `[a.b]=c`, arrive here and pass at Call
    // without parentheses.
    default: print_expr(p, Level::Call); return;
  }
}

}  // namespace js::codegen
