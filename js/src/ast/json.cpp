// JSON dump of a parse result, for jstool and the oracle scripts.
#include "js/src/ast/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

namespace js::detail {

namespace {

// Builds JSON text by appending straight to one string owned by the caller; nothing checks that
// the calls add up to a valid document. For a syntax tree, node writes what every node shares and
// calls fields, which picks the members by kind and comes back to node through field and list, so
// the tree is written depth first. key starts with a comma, so an object's first member must
// already stand in the output before it is called. The two dump functions write the outer braces
// and brackets by hand, and use the same Writer for strings, keys and nodes between their own
// appends.
class Writer {
 public:
  // Keeps a reference, not a copy, so the string must outlive the Writer. Nothing is buffered
  // here, which lets callers mix direct appends to the same string with Writer calls and still get
  // the pieces in call order.
  explicit Writer(std::string& out) : out_(out) {}

  // Writes a quoted JSON string. Only the quote, the backslash and control characters below 0x20
  // are escaped; other bytes, multi-byte UTF-8 sequences included, are copied unchanged and not
  // validated, so the output has the encoding of the input.
  void string(std::string_view s) {
    out_ += '"';
    // The bytes must be read as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
    // negative, pass the c < 0x20 test below and be escaped as if it were a control character.
    for (unsigned char c : s) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out_ += buf;
          } else {
            out_ += static_cast<char>(c);
          }
      }
    }
    out_ += '"';
  }
  // Writes the comma, the name and the colon, and leaves the value to the caller, who must append
  // exactly one. Because of the leading comma it cannot open an object: each object here starts
  // with a literal such as {"type": instead.
  void key(std::string_view k) {
    out_ += ',';
    string(k);
    out_ += ':';
  }
  // JSON has no spelling for infinity or NaN, so both are handled before the conversion. 1e999 is
  // valid JSON syntax but beyond the range of a double, so readers that parse numbers as IEEE
  // doubles, such as JSON.parse, turn it back into infinity. NaN becomes null.
  void number(double v) {
    if (std::isinf(v)) {
      out_ += v > 0 ? "1e999" : "-1e999";
      return;
    }
    if (std::isnan(v)) {
      out_ += "null";
      return;
    }
    char buf[64];
    // Without a format argument to_chars gives the shortest text that reads back as the same
    // double, whatever the locale: 0.1 stays 0.1 and 3.0 becomes 3. Such text is at most 24
    // characters, so the buffer cannot run out. No terminating zero is written, which is why the
    // append below goes by r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }
  // Writes offsets and ids in full decimal. A node without a source position has kNoOffset as its
  // start, which shows up as 4294967295 rather than null.
  void uint(u32 v) { out_ += std::to_string(v); }
  void boolean(bool b) { out_ += b ? "true" : "false"; }

  // Writes one node as an object, or null for an absent child, so callers can pass optional
  // children without testing them. type, start and end come first for every kind, and fields
  // appends the rest, each member with its own leading comma. Positions are byte offsets into the
  // UTF-8 text: after a two-byte character such as é they run one ahead of UTF-16 based tools.
  void node(const Node* n) {
    if (!n) {
      out_ += "null";
      return;
    }
    out_ += "{\"type\":";
    string(to_string(n->kind));
    out_ += ",\"start\":";
    uint(n->span.start);
    out_ += ",\"end\":";
    uint(n->span.end);
    fields(n);
    out_ += '}';
  }
  // Writes an array in list order. A null entry is kept as null instead of being skipped, so the
  // position of an element in the output equals its index in the list. An empty list gives [].
  template <class T>
  void list(List<T*> items) {
    out_ += '[';
    bool first = true;
    for (const T* x : items) {
      if (!first) out_ += ',';
      first = false;
      node(x);
    }
    out_ += ']';
  }
  void field(std::string_view k, const Node* n) {
    key(k);
    node(n);
  }
  // Overload for lists: the static type of the member decides between this and the single node
  // form above. An empty list therefore appears as [], while a missing single child appears as
  // null.
  template <class T>
  void field(std::string_view k, List<T*> items) {
    key(k);
    list(items);
  }
  void field_str(std::string_view k, std::string_view s) {
    key(k);
    string(s);
  }
  void field_bool(std::string_view k, bool b) {
    key(k);
    boolean(b);
  }

  void fields(const Node* n);

 private:
  std::string& out_;
};

// Appends the members particular to the node's kind, in a fixed order that is part of the output.
// Each as<T>() must name the type that belongs to the case label. There is no default branch: a
// kind without a case would be dumped with only type, start and end, and the compiler's switch
// warning is the one hint that a new kind needs a case here.
void Writer::fields(const Node* n) {
  switch (n->kind) {
    case NodeKind::Program: {
      auto* p = n->as<Program>();
      field_str("goal", to_string(p->goal));
      field("hashbang", p->hashbang);
      field("directives", p->directives);
      field("body", p->body);
      break;
    }
    case NodeKind::Hashbang: field_str("text", n->as<Hashbang>()->text); break;
    case NodeKind::Directive: {
      auto* d = n->as<Directive>();
      field("expression", d->expression);
      field_str("raw", d->raw);
      break;
    }
    case NodeKind::IdentifierReference: field_str("name", n->as<IdentifierReference>()->name); break;
    case NodeKind::BindingIdentifier: field_str("name", n->as<BindingIdentifier>()->name); break;
    case NodeKind::IdentifierName: field_str("name", n->as<IdentifierName>()->name); break;
    case NodeKind::LabelIdentifier: field_str("name", n->as<LabelIdentifier>()->name); break;
    case NodeKind::PrivateIdentifier: field_str("name", n->as<PrivateIdentifier>()->name); break;
    case NodeKind::BlockStatement: field("body", n->as<BlockStatement>()->body); break;
    // These kinds have no members beyond type, start and end. The break keeps them from running
    // into the next case, which would read the node as an ExpressionStatement.
    case NodeKind::EmptyStatement: case NodeKind::DebuggerStatement: case NodeKind::ThisExpression:
    case NodeKind::Super: case NodeKind::NullLiteral: case NodeKind::JSXEmptyExpression:
      break;
    case NodeKind::ExpressionStatement: field("expression", n->as<ExpressionStatement>()->expression); break;
    case NodeKind::IfStatement: {
      auto* s = n->as<IfStatement>();
      field("test", s->test);
      field("consequent", s->consequent);
      field("alternate", s->alternate);
      break;
    }
    case NodeKind::ForStatement: {
      auto* s = n->as<ForStatement>();
      field("init", s->init);
      field("test", s->test);
      field("update", s->update);
      field("body", s->body);
      break;
    }
    case NodeKind::ForInStatement: {
      auto* s = n->as<ForInStatement>();
      field("left", s->left);
      field("right", s->right);
      field("body", s->body);
      break;
    }
    case NodeKind::ForOfStatement: {
      auto* s = n->as<ForOfStatement>();
      field_bool("await", s->is_await);
      field("left", s->left);
      field("right", s->right);
      field("body", s->body);
      break;
    }
    case NodeKind::WhileStatement: {
      auto* s = n->as<WhileStatement>();
      field("test", s->test);
      field("body", s->body);
      break;
    }
    case NodeKind::DoWhileStatement: {
      auto* s = n->as<DoWhileStatement>();
      field("body", s->body);
      field("test", s->test);
      break;
    }
    // The label of a plain break is a null pointer and is written as null, so the key is present
    // either way. The same goes for other optional children, such as a return's argument or an
    // if's alternate.
    case NodeKind::BreakStatement: field("label", n->as<BreakStatement>()->label); break;
    case NodeKind::ContinueStatement: field("label", n->as<ContinueStatement>()->label); break;
    case NodeKind::ReturnStatement: field("argument", n->as<ReturnStatement>()->argument); break;
    case NodeKind::WithStatement: {
      auto* s = n->as<WithStatement>();
      field("object", s->object);
      field("body", s->body);
      break;
    }
    case NodeKind::SwitchStatement: {
      auto* s = n->as<SwitchStatement>();
      field("discriminant", s->discriminant);
      field("cases", s->cases);
      break;
    }
    case NodeKind::SwitchCase: {
      auto* s = n->as<SwitchCase>();
      field("test", s->test);
      field("consequent", s->consequent);
      break;
    }
    case NodeKind::LabeledStatement: {
      auto* s = n->as<LabeledStatement>();
      field("label", s->label);
      field("body", s->body);
      break;
    }
    case NodeKind::ThrowStatement: field("argument", n->as<ThrowStatement>()->argument); break;
    case NodeKind::TryStatement: {
      auto* s = n->as<TryStatement>();
      field("block", s->block);
      field("handler", s->handler);
      field("finalizer", s->finalizer);
      break;
    }
    case NodeKind::CatchClause: {
      auto* s = n->as<CatchClause>();
      field("param", s->param);
      field("body", s->body);
      break;
    }
    case NodeKind::VariableDeclaration: {
      auto* d = n->as<VariableDeclaration>();
      field_str("kind", to_string(d->declaration_kind));
      field("declarations", d->declarations);
      break;
    }
    case NodeKind::VariableDeclarator: {
      auto* d = n->as<VariableDeclarator>();
      field("id", d->id);
      field("init", d->init);
      break;
    }
    case NodeKind::Function: {
      auto* f = n->as<Function>();
      // Indexed by the numeric value of function_kind, so the names must stay in the order of that
      // enum's values; reordering or extending the enum means changing this table too. The kinds
      // tables for methods and object properties depend on their enums in the same way.
      static constexpr std::string_view kinds[] = {"declaration", "expression", "method"};
      field_str("kind", kinds[static_cast<int>(f->function_kind)]);
      field_bool("async", f->is_async);
      field_bool("generator", f->generator);
      field("id", f->id);
      field("params", f->params);
      field("body", f->body);
      break;
    }
    case NodeKind::Class: {
      auto* c = n->as<Class>();
      field_str("kind", c->class_kind == ClassKind::Declaration ? "declaration" : "expression");
      field("id", c->id);
      field("superClass", c->super_class);
      field("body", c->body);
      break;
    }
    case NodeKind::ImportDeclaration: {
      auto* d = n->as<ImportDeclaration>();
      // The one member that is left out rather than written as null or []. A reader can so tell an
      // import without a specifier clause, import "m", from one with an empty clause, import {}
      // from "m".
      if (d->has_specifiers) field("specifiers", d->specifiers);
      field("source", d->source);
      field("attributes", d->attributes);
      break;
    }
    case NodeKind::ImportSpecifier: {
      auto* s = n->as<ImportSpecifier>();
      field("imported", s->imported);
      field("local", s->local);
      break;
    }
    case NodeKind::ImportDefaultSpecifier: field("local", n->as<ImportDefaultSpecifier>()->local); break;
    case NodeKind::ImportNamespaceSpecifier: field("local", n->as<ImportNamespaceSpecifier>()->local); break;
    case NodeKind::ImportAttribute: {
      auto* a = n->as<ImportAttribute>();
      field("key", a->key);
      field("value", a->value);
      break;
    }
    case NodeKind::ExportNamedDeclaration: {
      auto* d = n->as<ExportNamedDeclaration>();
      field("declaration", d->declaration);
      field("specifiers", d->specifiers);
      field("source", d->source);
      field("attributes", d->attributes);
      break;
    }
    case NodeKind::ExportSpecifier: {
      auto* s = n->as<ExportSpecifier>();
      field("local", s->local);
      field("exported", s->exported);
      break;
    }
    case NodeKind::ExportDefaultDeclaration: field("declaration", n->as<ExportDefaultDeclaration>()->declaration); break;
    case NodeKind::ExportAllDeclaration: {
      auto* d = n->as<ExportAllDeclaration>();
      field("exported", d->exported);
      field("source", d->source);
      field("attributes", d->attributes);
      break;
    }
    case NodeKind::FormalParameters: {
      auto* p = n->as<FormalParameters>();
      field("items", p->items);
      field("rest", p->rest);
      break;
    }
    case NodeKind::FunctionBody: {
      auto* b = n->as<FunctionBody>();
      field("directives", b->directives);
      field("statements", b->statements);
      break;
    }
    case NodeKind::ArrowFunctionExpression: {
      auto* a = n->as<ArrowFunctionExpression>();
      field_bool("async", a->is_async);
      field_bool("concise", a->concise);
      field("params", a->params);
      field("body", a->body);
      break;
    }
    case NodeKind::ClassBody: field("elements", n->as<ClassBody>()->elements); break;
    case NodeKind::MethodDefinition: {
      auto* m = n->as<MethodDefinition>();
      static constexpr std::string_view kinds[] = {"constructor", "method", "get", "set"};
      field_str("kind", kinds[static_cast<int>(m->method_kind)]);
      field_bool("static", m->is_static);
      field_bool("computed", m->computed);
      field("key", m->key);
      field("value", m->value);
      break;
    }
    case NodeKind::PropertyDefinition: {
      auto* p = n->as<PropertyDefinition>();
      field_bool("static", p->is_static);
      field_bool("computed", p->computed);
      field("key", p->key);
      field("value", p->value);
      break;
    }
    case NodeKind::StaticBlock: field("body", n->as<StaticBlock>()->body); break;
    case NodeKind::ObjectPattern: {
      auto* p = n->as<ObjectPattern>();
      field("properties", p->properties);
      field("rest", p->rest);
      break;
    }
    case NodeKind::BindingProperty: {
      auto* p = n->as<BindingProperty>();
      field_bool("computed", p->computed);
      field_bool("shorthand", p->shorthand);
      field("key", p->key);
      field("value", p->value);
      break;
    }
    case NodeKind::ArrayPattern: {
      auto* p = n->as<ArrayPattern>();
      field("elements", p->elements);
      field("rest", p->rest);
      break;
    }
    case NodeKind::AssignmentPattern: {
      auto* p = n->as<AssignmentPattern>();
      field("left", p->left);
      field("right", p->right);
      break;
    }
    case NodeKind::RestElement: field("argument", n->as<RestElement>()->argument); break;
    case NodeKind::ObjectAssignmentTarget: {
      auto* t = n->as<ObjectAssignmentTarget>();
      field("properties", t->properties);
      field("rest", t->rest);
      break;
    }
    // The shorthand form of an assignment target, as in ({a = 1} = o): binding is the name and
    // init the default, null when there is none. The form with an explicit key is the next case.
    case NodeKind::AssignmentTargetPropertyIdentifier: {
      auto* t = n->as<AssignmentTargetPropertyIdentifier>();
      field("binding", t->binding);
      field("init", t->init);
      break;
    }
    case NodeKind::AssignmentTargetPropertyProperty: {
      auto* t = n->as<AssignmentTargetPropertyProperty>();
      field_bool("computed", t->computed);
      field("key", t->key);
      field("target", t->target);
      break;
    }
    case NodeKind::ArrayAssignmentTarget: {
      auto* t = n->as<ArrayAssignmentTarget>();
      field("elements", t->elements);
      field("rest", t->rest);
      break;
    }
    case NodeKind::AssignmentTargetWithDefault: {
      auto* t = n->as<AssignmentTargetWithDefault>();
      field("target", t->target);
      field("init", t->init);
      break;
    }
    case NodeKind::AssignmentTargetRest: field("target", n->as<AssignmentTargetRest>()->target); break;
    case NodeKind::BooleanLiteral: field_bool("value", n->as<BooleanLiteral>()->value); break;
    // Written by hand because the value is a number, for which there is no field helper. raw is
    // kept beside it since the value alone loses the spelling, and a literal too large for a
    // double, such as 1e400, can only show 1e999 as its value.
    case NodeKind::NumericLiteral: {
      key("value");
      number(n->as<NumericLiteral>()->value);
      field_str("raw", n->as<NumericLiteral>()->raw);
      break;
    }
    // Only the raw text is written, as a string: a JSON number would be rounded by readers that
    // use doubles, for instance above 2^53.
    case NodeKind::BigIntLiteral: field_str("raw", n->as<BigIntLiteral>()->raw); break;
    case NodeKind::StringLiteral: {
      field_str("value", n->as<StringLiteral>()->value);
      field_str("raw", n->as<StringLiteral>()->raw);
      break;
    }
    case NodeKind::RegExpLiteral: {
      field_str("pattern", n->as<RegExpLiteral>()->pattern);
      field_str("flags", n->as<RegExpLiteral>()->flags);
      break;
    }
    case NodeKind::TemplateLiteral: {
      auto* t = n->as<TemplateLiteral>();
      field("quasis", t->quasis);
      field("expressions", t->expressions);
      break;
    }
    case NodeKind::TemplateElement: {
      auto* t = n->as<TemplateElement>();
      field_bool("tail", t->tail);
      field_str("raw", t->raw);
      key("cooked");
      // cooked is optional, and its presence is tested, not its content: an empty cooked string is
      // written as "" and an absent one as null. JavaScript has no cooked value for a tagged
      // template part with an invalid escape, so the two must stay distinct.
      if (t->cooked) string(*t->cooked);
      else out_ += "null";
      break;
    }
    case NodeKind::TaggedTemplateExpression: {
      auto* t = n->as<TaggedTemplateExpression>();
      field("tag", t->tag);
      field("quasi", t->quasi);
      break;
    }
    case NodeKind::MetaProperty: {
      auto* m = n->as<MetaProperty>();
      field("meta", m->meta);
      field("property", m->property);
      break;
    }
    case NodeKind::ArrayExpression: field("elements", n->as<ArrayExpression>()->elements); break;
    case NodeKind::SpreadElement: field("argument", n->as<SpreadElement>()->argument); break;
    case NodeKind::ObjectExpression: field("properties", n->as<ObjectExpression>()->properties); break;
    case NodeKind::ObjectProperty: {
      auto* p = n->as<ObjectProperty>();
      static constexpr std::string_view kinds[] = {"init", "get", "set"};
      field_str("kind", kinds[static_cast<int>(p->property_kind)]);
      field_bool("method", p->method);
      field_bool("shorthand", p->shorthand);
      field_bool("computed", p->computed);
      field("key", p->key);
      field("value", p->value);
      break;
    }
    case NodeKind::UnaryExpression: {
      auto* u = n->as<UnaryExpression>();
      field_str("operator", to_string(u->op));
      field("argument", u->argument);
      break;
    }
    case NodeKind::UpdateExpression: {
      auto* u = n->as<UpdateExpression>();
      field_str("operator", to_string(u->op));
      field_bool("prefix", u->prefix);
      field("argument", u->argument);
      break;
    }
    case NodeKind::BinaryExpression: {
      auto* b = n->as<BinaryExpression>();
      field_str("operator", to_string(b->op));
      field("left", b->left);
      field("right", b->right);
      break;
    }
    case NodeKind::PrivateInExpression: {
      auto* b = n->as<PrivateInExpression>();
      field("left", b->left);
      field("right", b->right);
      break;
    }
    case NodeKind::LogicalExpression: {
      auto* b = n->as<LogicalExpression>();
      field_str("operator", to_string(b->op));
      field("left", b->left);
      field("right", b->right);
      break;
    }
    case NodeKind::ConditionalExpression: {
      auto* c = n->as<ConditionalExpression>();
      field("test", c->test);
      field("consequent", c->consequent);
      field("alternate", c->alternate);
      break;
    }
    case NodeKind::AssignmentExpression: {
      auto* a = n->as<AssignmentExpression>();
      field_str("operator", to_string(a->op));
      field("target", a->target);
      field("value", a->value);
      break;
    }
    case NodeKind::SequenceExpression: field("expressions", n->as<SequenceExpression>()->expressions); break;
    case NodeKind::ParenthesizedExpression: field("expression", n->as<ParenthesizedExpression>()->expression); break;
    case NodeKind::AwaitExpression: field("argument", n->as<AwaitExpression>()->argument); break;
    case NodeKind::YieldExpression: {
      auto* y = n->as<YieldExpression>();
      field_bool("delegate", y->delegate);
      field("argument", y->argument);
      break;
    }
    case NodeKind::CallExpression: {
      auto* c = n->as<CallExpression>();
      field_bool("optional", c->optional);
      field_bool("pure", c->pure);
      field("callee", c->callee);
      field("arguments", c->arguments);
      break;
    }
    case NodeKind::NewExpression: {
      auto* c = n->as<NewExpression>();
      field_bool("pure", c->pure);
      field("callee", c->callee);
      field("arguments", c->arguments);
      break;
    }
    case NodeKind::StaticMemberExpression: {
      auto* m = n->as<StaticMemberExpression>();
      field_bool("optional", m->optional);
      field("object", m->object);
      field("property", m->property);
      break;
    }
    case NodeKind::ComputedMemberExpression: {
      auto* m = n->as<ComputedMemberExpression>();
      field_bool("optional", m->optional);
      field("object", m->object);
      field("expression", m->expression);
      break;
    }
    case NodeKind::PrivateMemberExpression: {
      auto* m = n->as<PrivateMemberExpression>();
      field_bool("optional", m->optional);
      field("object", m->object);
      field("field", m->field);
      break;
    }
    case NodeKind::ChainExpression: field("expression", n->as<ChainExpression>()->expression); break;
    case NodeKind::ImportExpression: {
      auto* i = n->as<ImportExpression>();
      field("source", i->source);
      field("options", i->options);
      break;
    }
    // The output keys are longer than the member names: opening becomes openingElement and closing
    // becomes closingElement. An element whose closing pointer is null gets a null closingElement.
    case NodeKind::JSXElement: {
      auto* e = n->as<JSXElement>();
      field("openingElement", e->opening);
      field("children", e->children);
      field("closingElement", e->closing);
      break;
    }
    case NodeKind::JSXOpeningElement: {
      auto* e = n->as<JSXOpeningElement>();
      field_bool("selfClosing", e->self_closing);
      field("name", e->name);
      field("attributes", e->attributes);
      break;
    }
    case NodeKind::JSXClosingElement: field("name", n->as<JSXClosingElement>()->name); break;
    // The opening and closing tags of a fragment are bare spans here, not nodes, so node cannot
    // write them and their objects are assembled by hand in the shape node would give. A span from
    // 0 to 2 gives {"type":"JSXOpeningFragment","start":0,"end":2}.
    case NodeKind::JSXFragment: {
      auto* f = n->as<JSXFragment>();
      key("openingFragment");
      out_ += "{\"type\":\"JSXOpeningFragment\",\"start\":" + std::to_string(f->opening.start) +
              ",\"end\":" + std::to_string(f->opening.end) + "}";
      field("children", f->children);
      key("closingFragment");
      out_ += "{\"type\":\"JSXClosingFragment\",\"start\":" + std::to_string(f->closing.start) +
              ",\"end\":" + std::to_string(f->closing.end) + "}";
      break;
    }
    case NodeKind::JSXIdentifier: field_str("name", n->as<JSXIdentifier>()->name); break;
    case NodeKind::JSXNamespacedName: {
      auto* x = n->as<JSXNamespacedName>();
      // namespace is a C++ keyword, so the member is called name_space while the JSON key keeps
      // the plain word.
      field("namespace", x->name_space);
      field("name", x->name);
      break;
    }
    case NodeKind::JSXMemberExpression: {
      auto* x = n->as<JSXMemberExpression>();
      field("object", x->object);
      field("property", x->property);
      break;
    }
    case NodeKind::JSXAttribute: {
      auto* x = n->as<JSXAttribute>();
      field("name", x->name);
      field("value", x->value);
      break;
    }
    case NodeKind::JSXSpreadAttribute: field("argument", n->as<JSXSpreadAttribute>()->argument); break;
    case NodeKind::JSXText: field_str("raw", n->as<JSXText>()->raw); break;
    case NodeKind::JSXExpressionContainer: field("expression", n->as<JSXExpressionContainer>()->expression); break;
    case NodeKind::JSXSpreadChild: field("expression", n->as<JSXSpreadChild>()->expression); break;
  }
}

}  // namespace

// Writes the goal, the stop flag, the tree, the diagnostics and the comments as one object. It
// also works for a parse that stopped early: program is then null and the diagnostics say why. The
// source text is used only for its length, never quoted from; the strings in the output come from
// the tree and the diagnostics.
std::string dump_json(const ParseResult& result, std::string_view source) {
  std::string out;
  // A guess at the final size that saves repeated regrowth, not a limit: a 1,000 byte text
  // reserves 8,000 bytes, and the string still grows if the dump needs more.
  out.reserve(source.size() * 8);
  Writer w(out);
  out += "{\"goal\":";
  // The resolved goal is written here as well as inside the Program node, so it can still be read
  // when the program is null.
  w.string(to_string(result.goal));
  w.key("stopped_early");
  w.boolean(result.stopped_early);
  w.key("program");
  w.node(result.program);
  w.key("diagnostics");
  out += '[';
  for (std::size_t i = 0; i < result.diagnostics.size(); ++i) {
    // Only the message and the position are dumped; severity, help text, label texts and later
    // labels are not.
    const Diagnostic& d = result.diagnostics[i];
    if (i) out += ',';
    out += "{\"message\":";
    w.string(d.message);
    w.key("start");
    // The first label marks the offending position. The emptiness test must come first, because
    // labels[0] on an empty vector is undefined behaviour; a diagnostic without labels gets a null
    // start.
    if (d.labels.empty()) out += "null";
    else w.uint(d.labels[0].span.start);
    out += '}';
  }
  out += ']';
  w.key("comments");
  out += '[';
  // Must list the names in the order of CommentKind, whose value is the index.
  static constexpr std::string_view kinds[] = {"Line", "Block", "HtmlOpen", "HtmlClose"};
  for (std::size_t i = 0; i < result.comments.size(); ++i) {
    const Comment& c = result.comments[i];
    if (i) out += ',';
    out += "{\"type\":";
    w.string(kinds[static_cast<int>(c.kind)]);
    out += ",\"start\":" + std::to_string(c.span.start) + ",\"end\":" + std::to_string(c.span.end);
    // pure and legal appear only when true, so a reader has to take a missing key as false. This
    // differs from the flags of tree nodes, which are written either way.
    if (c.pure) out += ",\"pure\":true";
    if (c.legal) out += ",\"legal\":true";
    out += '}';
  }
  out += "]}";
  return out;
}

// Writes the scopes, symbols, references and unresolved names of an analysis. Scopes and symbols
// are written in id order without an explicit id: the position in the array is the id, so the
// loops must not skip or reorder entries. parent and a symbol's scope are such indexes into
// scopes, whereas a reference names its symbol by the byte offset of the declaration.
std::string dump_scope_json(const Semantic& sem) {
  // Indexed by the value of ScopeKind, so a kind added to the enum needs its name at the same
  // place here; a value past the end would read outside the array.
  static constexpr std::string_view kScopeKinds[] = {"Top",   "Function", "Arrow",  "StaticBlock", "FunctionName",
                                                     "ClassName", "Class", "Block", "For",         "Switch",
                                                     "Catch", "With"};
  // Entry b names bit 1 << b of symbol_flags, from Var at bit 0 to AnnexB at bit 10. ThroughWith,
  // bit 11, has no entry, so it does not show in the dump.
  static constexpr std::string_view kSymbolFlags[] = {"Var",   "Let",          "Const",     "Class",
                                                      "Function", "Import",    "Param",     "Catch",
                                                      "FunctionName", "ClassName", "AnnexB"};
  static constexpr std::string_view kReferenceFlags[] = {"Read", "Write", "Typeof", "JsxTag", "ImplicitArguments"};
  std::string out;
  Writer w(out);
  // Writes the names of the set bits as an array, lowest bit first. Var with AnnexB is 1 + 1024 =
  // 1025 and gives ["Var","AnnexB"]; zero gives []. Bits beyond the end of names are passed over
  // without a trace.
  auto flags = [&](unsigned bits, std::span<const std::string_view> names) {
    out += '[';
    bool first = true;
    for (std::size_t b = 0; b < names.size(); ++b) {
      if (!(bits & (1u << b))) continue;
      if (!first) out += ',';
      first = false;
      w.string(names[b]);
    }
    out += ']';
  };
  out += "{\"scopes\":[";
  for (std::size_t i = 0; i < sem.scopes().size(); ++i) {
    const Scope& sc = sem.scope(static_cast<ScopeId>(i));
    if (i) out += ',';
    out += "{\"kind\":";
    w.string(kScopeKinds[static_cast<int>(sc.kind)]);
    // The root scope has kNoId as its parent, which is written as null so that the sentinel does
    // not look like an index. Wrapping "null" in std::string gives both branches of the
    // conditional the same type.
    out += ",\"parent\":" + (sc.parent == kNoId ? std::string("null") : std::to_string(sc.parent));
    w.key("strict");
    w.boolean(sc.strict);
    w.key("direct_eval");
    w.boolean(sc.direct_eval);
    out += '}';
  }
  out += "],\"symbols\":[";
  for (std::size_t i = 0; i < sem.symbols().size(); ++i) {
    const Symbol& sy = sem.symbol(static_cast<SymbolId>(i));
    if (i) out += ',';
    out += "{\"name\":";
    w.string(sy.name);
    // decl is the start of the first declaring identifier, and redecls holds the starts of the
    // later ones in source order, so a name declared once has an empty list.
    out += ",\"scope\":" + std::to_string(sy.scope) + ",\"decl\":" + std::to_string(sy.decl_span.start) +
           ",\"redecls\":[";
    for (std::size_t r = 0; r < sy.redeclarations.size(); ++r) {
      if (r) out += ',';
      out += std::to_string(sy.redeclarations[r].start);
    }
    out += "],\"flags\":";
    flags(sy.flags, kSymbolFlags);
    out += '}';
  }
  out += "],\"references\":[";
  for (std::size_t i = 0; i < sem.references().size(); ++i) {
    const Reference& r = sem.reference(static_cast<ReferenceId>(i));
    if (i) out += ',';
    out += "{\"start\":" + std::to_string(r.span.start) + ",\"end\":" + std::to_string(r.span.end);
    w.key("name");
    w.string(r.name);
    // kNoId has to be tested before the lookup, since symbol() indexes its vector without a bounds
    // check. A null decl means either an unresolved name or the implicit arguments object; the
    // ImplicitArguments flag written below tells them apart.
    out += ",\"decl\":" + (r.symbol == kNoId ? std::string("null") : std::to_string(sem.symbol(r.symbol).decl_span.start));
    out += ",\"flags\":";
    flags(r.flags, kReferenceFlags);
    out += '}';
  }
  out += "],\"unresolved\":[";
  // Lists each unresolved name once, in order of first occurrence, without its references. Those
  // can be found in the references array as the entries with the same name, a null decl and no
  // ImplicitArguments flag.
  for (std::size_t i = 0; i < sem.unresolved().size(); ++i) {
    if (i) out += ',';
    w.string(sem.unresolved()[i].first);
  }
  out += "]}";
  return out;
}

}  // namespace js::detail
