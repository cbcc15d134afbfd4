// Statements, declarations and module items. Semicolons are left pending after a statement and
// written only when another statement follows, so none stands before "}" or at the end.
#include "js/src/codegen/printer.h"

namespace js::codegen {
namespace {

// True when `s` ends in an `if` without `else`: an `else` printed after it would attach there.
bool ends_in_open_if(const Node* s) {
  // Follows the statement that ends the text of `s`, one level per turn. For `if (a) b; else while
  // (c) if (d) e;` it goes from the alternate to the loop body and finds the inner `if` without
  // `else`, so the answer is true. Blocks and do-while loops reach the default, since a closing
  // brace or their own `while (...)` stands after anything nested in them.
  while (true) {
    switch (s->kind) {
      case NodeKind::IfStatement: {
        const auto* i = s->as<IfStatement>();
        if (!i->alternate) return true;
        s = i->alternate;
        break;
      }
      case NodeKind::ForStatement: s = s->as<ForStatement>()->body; break;
      case NodeKind::ForInStatement: s = s->as<ForInStatement>()->body; break;
      case NodeKind::ForOfStatement: s = s->as<ForOfStatement>()->body; break;
      case NodeKind::WhileStatement: s = s->as<WhileStatement>()->body; break;
      case NodeKind::WithStatement: s = s->as<WithStatement>()->body; break;
      case NodeKind::LabeledStatement: s = s->as<LabeledStatement>()->body; break;
      default: return false;
    }
  }
}

bool is_string_statement(const Node* s) {
  return s->kind == NodeKind::ExpressionStatement &&
         unparen(s->as<ExpressionStatement>()->expression)->kind == NodeKind::StringLiteral;
}

}  // namespace

void Printer::print_statement_list(List<Statement*> list, bool prologue) {
  for (const Node* s : list) {
    // Writes the semicolon the previous statement left pending. The one left by the last statement
    // of the list stays pending, and the caller or the closing brace settles it.
    flush_semicolon();
    newline();
    // Holds only while every statement so far was a string. In a body of `("a"); f(); "b";` the
    // first string is wrapped, f() clears the flag, and "b" needs no parentheses because a
    // directive can stand only before the first other statement.
    if (prologue && is_string_statement(s)) {
      // Unwrapped, the string would read as a directive.
      mark(s);
      punct("(");
      print_expr(s->as<ExpressionStatement>()->expression, Level::Lowest);
      punct(")");
      semicolon_pending();
      continue;
    }
    prologue = false;
    print_statement(s);
  }
}

void Printer::print_block(List<Statement*> body, const Node* node) {
  if (node) mark(node);
  punct("{");
  indent();
  print_statement_list(body, false);
  dedent();
  close_brace();
}

// The directive's text is kept as written, between double quotes unless it holds one itself.
void Printer::print_directive(const Directive* d) {
  mark(d);
  std::string_view r = d->expression->raw;
  // The size test comes first, so front() is not called on empty text and size() - 2 cannot wrap
  // around. 'use strict' becomes "use strict", while 'say "hi"' keeps its single quotes, as its
  // inner double quotes would end the string early. Escapes are left untouched, since a directive
  // is recognised by its source text and not by its value.
  if (r.size() >= 2 && r.front() == '\'' && r.substr(1, r.size() - 2).find('"') == std::string_view::npos) {
    std::string t(r);
    t.front() = t.back() = '"';
    raw(t);
  } else {
    raw(r);
  }
  semicolon_pending();
}

void Printer::print_function_body(const FunctionBody* b) {
  mark(b);
  punct("{");
  indent();
  for (const Directive* d : b->directives) {
    flush_semicolon();
    newline();
    print_directive(d);
  }
  // Real directives have been printed by now, so the list starts with prologue set: a leading
  // string among the statements is an ordinary expression and must not join the directives above
  // it.
  print_statement_list(b->statements, true);
  dedent();
  close_brace();
}

// Prints the body of an `if`, `else`, loop, `with` or label. A block stays on the line of its
// header; any other statement gets an indented line of its own, unless output is minified. A
// semicolon the body leaves pending is not written here, so a caller that prints a keyword after
// the body must flush it first.
void Printer::print_body(const Node* s) {
  if (minified() || s->kind == NodeKind::BlockStatement) {
    if (s->kind == NodeKind::BlockStatement) space();
    print_statement(s);
    return;
  }
  indent();
  newline();
  print_statement(s);
  dedent();
}

// Leaves the semicolon to the caller, because a declaration in a `for` head must not have one
// pending. The flags reach each initialiser; Level::Assign is used there since a bare comma would
// start the next declarator.
void Printer::print_variable_declaration(const VariableDeclaration* d, unsigned flags) {
  mark(d);
  word(to_string(d->declaration_kind));
  for (std::size_t i = 0; i < d->declarations.size(); ++i) {
    const VariableDeclarator* v = d->declarations[i];
    if (i) {
      comma();
    }
    mark(v);
    print_pattern(v->id);
    if (v->init) {
      space();
      punct("=");
      space();
      print_expr(v->init, Level::Assign, flags);
    }
  }
}

void Printer::print_statement(const Node* s) {
  mark(s);
  switch (s->kind) {
    case NodeKind::BlockStatement: print_block(s->as<BlockStatement>()->body, s); return;
    case NodeKind::EmptyStatement: punct(";"); return;
    case NodeKind::ExpressionStatement:
      // Must be taken right before the expression, so that it marks the place of its first token.
      // There `{`, `function` or `class` would be read as a block or a declaration instead of an
      // expression.
      stmt_start = pos();
      print_expr(s->as<ExpressionStatement>()->expression, Level::Lowest);
      semicolon_pending();
      return;
    case NodeKind::IfStatement: {
      // An else-if chain is printed link by link, in a loop.
      for (const auto* i = s->as<IfStatement>();;) {
        word("if");
        space();
        punct("(");
        print_expr(i->test, Level::Lowest);
        punct(")");
        // Braces are added when the consequent could capture the `else`. With `if (b) c` as
        // consequent of `if (a)` and d as alternate, the output is `if (a) { if (b) c } else d`;
        // without the braces the `else` would belong to `if (b)`.
        if (i->alternate && ends_in_open_if(i->consequent)) {
          space();
          punct("{");
          indent();
          newline();
          print_statement(i->consequent);
          dedent();
          close_brace();
        } else {
          print_body(i->consequent);
        }
        if (!i->alternate) return;
        // In `if (a) b(); else c();` the semicolon before `else` is required, so it cannot stay
        // pending as it may before a closing brace.
        flush_semicolon();
        if (i->consequent->kind == NodeKind::BlockStatement) {
          space();
        } else {
          newline();
        }
        word("else");
        if (i->alternate->kind != NodeKind::IfStatement) {
          print_body(i->alternate);
          return;
        }
        space();
        i = i->alternate->as<IfStatement>();
        // print_statement marked only the first `if` of the chain; the later links never pass
        // through it, so they are marked here.
        mark(i);
      }
    }
    case NodeKind::ForStatement: {
      const auto* f = s->as<ForStatement>();
      word("for");
      space();
      punct("(");
      if (f->init) {
        for_head_start = pos();
        if (f->init->kind == NodeKind::VariableDeclaration) {
          // An unparenthesised `in` within the initialiser would turn the head into a for-in loop,
          // as in `for (var x = "a" in b;;)`. The flag is needed for the init part only; test and
          // update stand after the first semicolon.
          print_variable_declaration(f->init->as<VariableDeclaration>(), kNoIn);
        } else {
          print_expr(f->init, Level::Lowest, kNoIn);
        }
      }
      // Both semicolons of the head are written directly, not left pending, since they are
      // required even when all three parts are absent, as in `for (;;)`.
      punct(";");
      if (f->test) {
        space();
        print_expr(f->test, Level::Lowest);
      }
      punct(";");
      if (f->update) {
        space();
        print_expr(f->update, Level::Lowest);
      }
      punct(")");
      print_body(f->body);
      return;
    }
    case NodeKind::ForInStatement:
    case NodeKind::ForOfStatement: {
      bool of = s->kind == NodeKind::ForOfStatement;
      const Node* left = of ? s->as<ForOfStatement>()->left : s->as<ForInStatement>()->left;
      const Node* right = of ? s->as<ForOfStatement>()->right : s->as<ForInStatement>()->right;
      const Node* body = of ? s->as<ForOfStatement>()->body : s->as<ForInStatement>()->body;
      bool is_await = of && s->as<ForOfStatement>()->is_await;
      word("for");
      if (is_await) word("await");
      space();
      punct("(");
      for_head_start = pos();
      if (left->kind == NodeKind::VariableDeclaration) {
        print_variable_declaration(left->as<VariableDeclaration>(), kNoIn);
      } else {
        const Node* target = unparen(left);
        // `for (async of x)` would start an async arrow function.
        bool wrap = of && !is_await && target->kind == NodeKind::IdentifierReference &&
                    reference_name(target->as<IdentifierReference>()) == "async";
        if (wrap) punct("(");
        print_pattern(target);
        if (wrap) punct(")");
      }
      word(of ? "of" : "in");
      // The right side of for-of takes a single assignment expression, so a comma expression there
      // needs parentheses, while for-in accepts a full expression.
      print_expr(right, of ? Level::Assign : Level::Lowest);
      punct(")");
      print_body(body);
      return;
    }
    case NodeKind::WhileStatement: {
      const auto* w = s->as<WhileStatement>();
      word("while");
      space();
      punct("(");
      print_expr(w->test, Level::Lowest);
      punct(")");
      print_body(w->body);
      return;
    }
    case NodeKind::DoWhileStatement: {
      const auto* d = s->as<DoWhileStatement>();
      word("do");
      print_body(d->body);
      // A body such as `a()` needs its semicolon before `while`: `do a(); while (b)`.
      flush_semicolon();
      if (d->body->kind == NodeKind::BlockStatement) {
        space();
      } else {
        newline();
      }
      word("while");
      space();
      punct("(");
      print_expr(d->test, Level::Lowest);
      punct(")");
      semicolon_pending();
      return;
    }
    case NodeKind::BreakStatement:
    case NodeKind::ContinueStatement: {
      bool brk = s->kind == NodeKind::BreakStatement;
      const LabelIdentifier* label = brk ? s->as<BreakStatement>()->label : s->as<ContinueStatement>()->label;
      word(brk ? "break" : "continue");
      if (label) print_label(label);
      semicolon_pending();
      return;
    }
    case NodeKind::ReturnStatement: {
      const auto* r = s->as<ReturnStatement>();
      word("return");
      // The argument must start on the same line: a line break after `return` would end the
      // statement and the value would be lost.
      if (r->argument) {
        space();
        print_expr(r->argument, Level::Lowest);
      }
      semicolon_pending();
      return;
    }
    case NodeKind::WithStatement: {
      const auto* w = s->as<WithStatement>();
      word("with");
      space();
      punct("(");
      print_expr(w->object, Level::Lowest);
      punct(")");
      print_body(w->body);
      return;
    }
    case NodeKind::SwitchStatement: {
      const auto* sw = s->as<SwitchStatement>();
      word("switch");
      space();
      punct("(");
      print_expr(sw->discriminant, Level::Lowest);
      punct(")");
      space();
      punct("{");
      indent();
      for (const SwitchCase* c : sw->cases) {
        // Settles the semicolon left by the last statement of the previous case before the next
        // label. For the first case there is no earlier statement in this switch to settle.
        flush_semicolon();
        newline();
        mark(c);
        if (c->test) {
          word("case");
          space();
          print_expr(c->test, Level::Lowest);
        } else {
          word("default");
        }
        punct(":");
        indent();
        print_statement_list(c->consequent, false);
        dedent();
      }
      dedent();
      close_brace();
      return;
    }
    case NodeKind::LabeledStatement: {
      const auto* l = s->as<LabeledStatement>();
      print_label(l->label);
      punct(":");
      print_body(l->body);
      return;
    }
    case NodeKind::ThrowStatement:
      word("throw");
      space();
      print_expr(s->as<ThrowStatement>()->argument, Level::Lowest);
      semicolon_pending();
      return;
    case NodeKind::TryStatement: {
      const auto* t = s->as<TryStatement>();
      word("try");
      space();
      print_block(t->block->body, t->block);
      if (t->handler) {
        space();
        mark(t->handler);
        word("catch");
        // The binding is optional; without it the output is `catch {`, with no empty parentheses.
        if (t->handler->param) {
          space();
          punct("(");
          print_pattern(t->handler->param);
          punct(")");
        }
        space();
        print_block(t->handler->body->body, t->handler->body);
      }
      if (t->finalizer) {
        space();
        word("finally");
        space();
        print_block(t->finalizer->body, t->finalizer);
      }
      return;
    }
    case NodeKind::DebuggerStatement:
      word("debugger");
      semicolon_pending();
      return;
    case NodeKind::VariableDeclaration:
      print_variable_declaration(s->as<VariableDeclaration>(), 0);
      semicolon_pending();
      return;
    case NodeKind::Function: print_function(s->as<Function>(), false); return;
    case NodeKind::Class: print_class(s->as<Class>()); return;
    case NodeKind::ImportDeclaration: print_import(s->as<ImportDeclaration>()); return;
    case NodeKind::ExportNamedDeclaration:
    case NodeKind::ExportDefaultDeclaration:
    case NodeKind::ExportAllDeclaration: print_export(s); return;
    default: return;
  }
}

// ---------------------------------------------------------------------------------------------
// Modules

void Printer::print_module_name(const Node* n) {
  switch (n->kind) {
    case NodeKind::StringLiteral:
      mark(n);
      print_string(n->as<StringLiteral>()->value);
      return;
    case NodeKind::IdentifierName: print_name(n, n->as<IdentifierName>()->name); return;
    case NodeKind::IdentifierReference: print_reference(n->as<IdentifierReference>()); return;
    default: return;
  }
}

// An empty `with {}` changes nothing and is left out.
void Printer::print_attributes(List<ImportAttribute*> attributes) {
  if (attributes.empty()) return;
  space();
  word("with");
  space();
  punct("{");
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (i) comma();
    const ImportAttribute* a = attributes[i];
    mark(a);
    print_module_name(a->key);
    punct(":");
    print_module_name(a->value);
  }
  punct("}");
}

void Printer::print_import(const ImportDeclaration* d) {
  word("import");
  // `import {} from "m"` only loads the module, as `import "m"` does.
  if (d->has_specifiers && !d->specifiers.empty()) {
    bool braces = false;
    bool first = true;
    // The grammar wants the default and namespace bindings ahead of the braces, so the specifiers
    // are walked twice: this pass skips the named ones, the next takes only those. `first` carries
    // over, so a comma stands before the brace only if something was printed here.
    for (const Node* sp : d->specifiers) {
      if (sp->kind == NodeKind::ImportSpecifier) continue;
      if (!first) comma();
      first = false;
      mark(sp);
      if (sp->kind == NodeKind::ImportDefaultSpecifier) {
        print_binding(sp->as<ImportDefaultSpecifier>()->local);
      } else {
        punct("*");
        space();
        word("as");
        print_binding(sp->as<ImportNamespaceSpecifier>()->local);
      }
    }
    for (const Node* sp : d->specifiers) {
      if (sp->kind != NodeKind::ImportSpecifier) continue;
      if (!braces) {
        if (!first) comma();
        space();
        punct("{");
        braces = true;
      } else {
        comma();
      }
      const auto* is = sp->as<ImportSpecifier>();
      mark(is);
      const Node* imported = is->imported;
      // The short form is possible only when the imported name equals the local name as it will be
      // printed. If local a is now called t, `{a}` must become `{a as t}`, because the other
      // module still exports a. A string name always takes `as`.
      if (!(imported->kind == NodeKind::IdentifierName &&
            imported->as<IdentifierName>()->name == binding_name(is->local))) {
        print_module_name(imported);
        word("as");
      }
      print_binding(is->local);
    }
    if (braces) punct("}");
    space();
    word("from");
  }
  space();
  mark(d->source);
  print_string(d->source->value);
  print_attributes(d->attributes);
  semicolon_pending();
}

void Printer::print_export(const Node* s) {
  word("export");
  if (s->kind == NodeKind::ExportDefaultDeclaration) {
    const Node* decl = s->as<ExportDefaultDeclaration>()->declaration;
    word("default");
    space();
    // Declarations are printed as such and take no semicolon. Function and class expressions go to
    // the last branch with the other expressions.
    if (decl->kind == NodeKind::Function && decl->as<Function>()->function_kind == FunctionKind::Declaration) {
      print_function(decl->as<Function>(), false);
    } else if (decl->kind == NodeKind::Class && decl->as<Class>()->class_kind == ClassKind::Declaration) {
      print_class(decl->as<Class>());
    } else {
      // Recorded right before the expression, because one that begins with `function` or `class`
      // here would be read as a declaration.
      export_default_start = pos();
      print_expr(decl, Level::Assign);
      semicolon_pending();
    }
    return;
  }
  if (s->kind == NodeKind::ExportAllDeclaration) {
    const auto* a = s->as<ExportAllDeclaration>();
    punct("*");
    if (a->exported) {
      space();
      word("as");
      print_module_name(a->exported);
    }
    space();
    word("from");
    space();
    mark(a->source);
    print_string(a->source->value);
    print_attributes(a->attributes);
    semicolon_pending();
    return;
  }
  const auto* n = s->as<ExportNamedDeclaration>();
  // A declaration goes through print_statement, which also leaves a semicolon pending where the
  // kind needs one.
  if (n->declaration) {
    print_statement(n->declaration);
    return;
  }
  space();
  punct("{");
  for (std::size_t i = 0; i < n->specifiers.size(); ++i) {
    if (i) comma();
    const ExportSpecifier* sp = n->specifiers[i];
    mark(sp);
    const Node* local = sp->local;
    // `printed` is the local name as it appears in the output, `original` the name in the source.
    // They differ when the variable was renamed, and the name other modules see must stay the
    // source one.
    std::string_view printed;
    std::string_view original;
    if (local->kind == NodeKind::IdentifierReference) {
      printed = reference_name(local->as<IdentifierReference>());
      original = local->as<IdentifierReference>()->name;
    } else if (local->kind == NodeKind::IdentifierName) {
      printed = original = local->as<IdentifierName>()->name;
    }
    print_module_name(local);
    const Node* exported = sp->exported;
    // Both sides being the same node means the short form `{a}`. If a was renamed to t, it becomes
    // `{t as a}`. print_name receives the original explicitly, since print_reference would write t
    // again.
    if (exported == local) {
      if (printed != original) {
        word("as");
        print_name(local, original);
      }
      continue;
    }
    std::string_view exported_name;
    bool exported_is_name = exported->kind != NodeKind::StringLiteral;
    if (exported->kind == NodeKind::IdentifierName) exported_name = exported->as<IdentifierName>()->name;
    if (exported->kind == NodeKind::IdentifierReference) exported_name = exported->as<IdentifierReference>()->name;
    // Compares with the printed local name, so `{a as t}` shrinks to `{t}` when a was itself
    // renamed to t. If either side is a string, `as` is written without comparing.
    if (local->kind == NodeKind::StringLiteral || !exported_is_name || exported_name != printed) {
      word("as");
      // An exported name held as a reference is printed by its stored name; print_module_name
      // would send it to print_reference and could give the renamed one.
      if (exported->kind == NodeKind::IdentifierReference) {
        print_name(exported, exported_name);
      } else {
        print_module_name(exported);
      }
    }
  }
  punct("}");
  if (n->source) {
    space();
    word("from");
    space();
    mark(n->source);
    print_string(n->source->value);
    print_attributes(n->attributes);
  }
  semicolon_pending();
}

}  // namespace js::codegen
