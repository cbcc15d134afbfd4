// Import and export declarations.
#include <string>

#include "js/src/parser/parser.h"

namespace js::detail {

namespace {

// A string export name must be well-formed Unicode: no lone surrogate (WTF-8 ED A0..BF).
bool has_lone_surrogate(std::string_view s) {
  // Surrogates are encoded as ED followed by a byte from A0 to BF, and the mask E0 keeps the top
  // three bits that identify this range. ED 9F gives 80 after masking and passes. Writing the
  // bound as i + 1 avoids a wrapped subtraction on an empty string.
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xED && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0) return true;
  return false;
}

}  // namespace

StringLiteral* Parser::parse_module_specifier() {
  if (!at(Tok::String)) unexpected();
  StringLiteral* s = make_string(tok_);
  advance();
  return s;
}

// Without a `with` clause the result is an empty list and no token is consumed, so callers can
// call this after each module specifier.
List<ImportAttribute*> Parser::parse_import_attributes() {
  // An `assert` on a new line belongs to the next statement, as in an import followed by the call
  // `assert(x)`, so it is left alone.
  if (at_kw(Kw::Assert) && !tok_.nl()) fail(tok_.span(), "import assertions are not supported: use `with`");
  if (!at_kw(Kw::With)) return {};
  advance();
  expect(Tok::LBrace);
  std::size_t base = scratch_.size();
  std::unordered_set<std::string_view> keys;
  while (!at(Tok::RBrace)) {
    u32 s = tok_.start;
    Node* key;
    std::string_view key_value;
    if (at(Tok::Identifier)) {
      auto* n = node<IdentifierName>(tok_.span());
      n->name = tok_.value;
      key_value = n->name;
      key = n;
      advance();
    } else if (at(Tok::String)) {
      StringLiteral* str = make_string(tok_);
      key_value = str->value;
      key = str;
      advance();
    } else {
      unexpected();
    }
    // Keys are compared by value whether written as a name or as a string, so `{ type: "a",
    // "type": "b" }` is a duplicate.
    if (!keys.insert(key_value).second) fail(key->span, "duplicate import attribute `" + std::string(key_value) + "`");
    expect(Tok::Colon);
    if (!at(Tok::String)) unexpected();
    auto* a = arena_.make<ImportAttribute>();
    a->kind = NodeKind::ImportAttribute;
    a->key = key;
    a->value = make_string(tok_);
    advance();
    a->span = {s, prev_end_};
    scratch_.push_back(a);
    // A comma separates entries and may also follow the last one, since the loop test sees the `}`
    // next.
    if (!at(Tok::RBrace)) expect(Tok::Comma);
  }
  advance();
  return take<ImportAttribute>(base);
}

// IdentifierName or StringLiteral; with reference_ok an identifier becomes an IdentifierReference
// (the local of a source-less export list; checked once we know there is no `from`).
Node* Parser::parse_module_export_name(bool reference_ok) {
  if (at(Tok::String)) {
    if (has_lone_surrogate(tok_.value)) fail(tok_.span(), "a string module export name must be well-formed Unicode");
    StringLiteral* s = make_string(tok_);
    advance();
    return s;
  }
  if (!at(Tok::Identifier)) unexpected();
  // Reserved words are accepted at this stage. In `export { default } from "m"` the name is legal,
  // and whether a `from` follows is not yet known, so the export parser checks the words later.
  if (reference_ok) {
    auto* r = node<IdentifierReference>(tok_.span());
    r->name = tok_.value;
    advance();
    return r;
  }
  auto* n = node<IdentifierName>(tok_.span());
  n->name = tok_.value;
  advance();
  return n;
}

Statement* Parser::parse_import_declaration() {
  u32 start = tok_.start;
  advance();
  saw_module_syntax = true;
  flags.has_module_declarations = true;
  auto* imp = arena_.make<ImportDeclaration>();
  imp->kind = NodeKind::ImportDeclaration;
  // An import for side effects leaves has_specifiers unset. This separates `import "m"` from
  // `import {} from "m"`, whose specifier list is merely empty.
  if (at(Tok::String)) {
    imp->source = parse_module_specifier();
    imp->attributes = parse_import_attributes();
    consume_semicolon();
    imp->span = {start, prev_end_};
    return imp;
  }
  if ((at_kw(Kw::Defer) || at_kw(Kw::Source))) {
    Token next = peek();
    // `defer` and `source` may also be ordinary default import names. `import defer from "m"`
    // passes because `from` follows, while `import defer * as n from "m"` and `import source x
    // from "m"` are refused.
    if (next.kind == Tok::Identifier && !next.is(Kw::From)) fail(tok_.span(), "`import " + std::string(tok_.value) + "` is not supported");
    if (next.kind == Tok::Star) fail(tok_.span(), "`import " + std::string(tok_.value) + "` is not supported");
  }
  imp->has_specifiers = true;
  std::size_t base = scratch_.size();
  if (at(Tok::Identifier)) {
    u32 s = tok_.start;
    auto* d = arena_.make<ImportDefaultSpecifier>();
    d->kind = NodeKind::ImportDefaultSpecifier;
    d->local = parse_binding_identifier();
    d->span = {s, prev_end_};
    scratch_.push_back(d);
    // Without a comma the default import stands alone and the clause is complete. After a comma a
    // `*` or `{` must follow, so `import a, from "m"` fails below.
    if (!eat(Tok::Comma)) goto from;
  }
  if (at(Tok::Star)) {
    u32 s = tok_.start;
    advance();
    expect_kw(Kw::As);
    auto* ns = arena_.make<ImportNamespaceSpecifier>();
    ns->kind = NodeKind::ImportNamespaceSpecifier;
    ns->local = parse_binding_identifier();
    ns->span = {s, prev_end_};
    scratch_.push_back(ns);
  } else if (at(Tok::LBrace)) {
    advance();
    while (!at(Tok::RBrace)) {
      u32 s = tok_.start;
      // The token is kept because in `import { a }` it serves twice: once as the imported name and
      // once, further down, as the local binding.
      Token name_tok = tok_;
      Node* imported = parse_module_export_name(false);
      auto* sp = arena_.make<ImportSpecifier>();
      sp->kind = NodeKind::ImportSpecifier;
      sp->imported = imported;
      if (at_kw(Kw::As)) {
        advance();
        sp->local = parse_binding_identifier();
      } else {
        // A string cannot name a variable, so `import { "a-b" } from "m"` is refused while `import
        // { "a-b" as c } from "m"` is accepted.
        if (imported->is<StringLiteral>()) fail(imported->span, "a string import name needs `as` and a local name");
        sp->local = make_binding_identifier(name_tok);
      }
      sp->span = {s, prev_end_};
      scratch_.push_back(sp);
      if (!at(Tok::RBrace)) expect(Tok::Comma);
    }
    advance();
  } else {
    unexpected();
  }
// The forms with specifiers meet here, and what was pushed since base becomes the list in source
// order: the default import first, then the namespace or named ones.
from:
  imp->specifiers = take<Node>(base);
  expect_kw(Kw::From);
  imp->source = parse_module_specifier();
  imp->attributes = parse_import_attributes();
  consume_semicolon();
  imp->span = {start, prev_end_};
  return imp;
}

Statement* Parser::parse_export_declaration() {
  u32 start = tok_.start;
  advance();
  saw_module_syntax = true;
  flags.has_module_declarations = true;
  if (at(Tok::Star)) {
    advance();
    auto* all = arena_.make<ExportAllDeclaration>();
    all->kind = NodeKind::ExportAllDeclaration;
    // `export * as n from "m"` gives the namespace a name, which may also be a string. With plain
    // `export * from "m"` the exported field is not set.
    if (at_kw(Kw::As)) {
      advance();
      all->exported = parse_module_export_name(false);
    }
    expect_kw(Kw::From);
    all->source = parse_module_specifier();
    all->attributes = parse_import_attributes();
    consume_semicolon();
    all->span = {start, prev_end_};
    return all;
  }
  if (at_kw(Kw::Default)) {
    auto* d = arena_.make<ExportDefaultDeclaration>();
    d->kind = NodeKind::ExportDefaultDeclaration;
    d->keyword = tok_.span();
    advance();
    // The inner declaration has its own start offset, since the outer node's span begins at
    // `export`.
    u32 ds = tok_.start;
    DepthGuard guard(*this);
    if (at_kw(Kw::Function)) {
      d->declaration = parse_function(ds, false, FunctionKind::Declaration, false);
    } else if (is_async_function_start()) {
      // parse_function expects `function` as the current token, so `async` is consumed here and
      // reported through the second argument. The offset ds was taken earlier and keeps the word
      // inside the span.
      advance();
      d->declaration = parse_function(ds, true, FunctionKind::Declaration, false);
    } else if (at_kw(Kw::Class)) {
      d->declaration = parse_class(ds, ClassKind::Declaration, false);
    } else if (at(Tok::At)) {
      fail(tok_.span(), "decorators are not supported");
    } else {
      d->declaration = parse_assignment_in();
      // An exported expression ends like a statement and needs its semicolon handled, unlike the
      // function and class forms.
      consume_semicolon();
    }
    d->span = {start, prev_end_};
    return d;
  }
  auto* named = arena_.make<ExportNamedDeclaration>();
  named->kind = NodeKind::ExportNamedDeclaration;
  if (at(Tok::LBrace)) {
    advance();
    std::size_t base = scratch_.size();
    // Holds one token per specifier, in the same order, so that index i finds the keyword class of
    // a local name once it is clear that no `from` follows.
    std::vector<Token> local_tokens;
    while (!at(Tok::RBrace)) {
      u32 s = tok_.start;
      local_tokens.push_back(tok_);
      Node* local = parse_module_export_name(true);
      auto* sp = arena_.make<ExportSpecifier>();
      sp->kind = NodeKind::ExportSpecifier;
      sp->local = local;
      // Sharing one node for both fields marks a specifier without `as`. The loops below test this
      // equality and then replace the shared reference node with a plain name.
      sp->exported = local;
      if (at_kw(Kw::As)) {
        advance();
        sp->exported = parse_module_export_name(false);
      }
      sp->span = {s, prev_end_};
      scratch_.push_back(sp);
      if (!at(Tok::RBrace)) expect(Tok::Comma);
    }
    advance();
    named->specifiers = take<ExportSpecifier>(base);
    if (at_kw(Kw::From)) {
      advance();
      named->source = parse_module_specifier();
      named->attributes = parse_import_attributes();
      // with a source, locals are names in the other module, not references
      for (ExportSpecifier* sp : named->specifiers) {
        if (auto* r = sp->local->try_as<IdentifierReference>()) {
          auto* n = node<IdentifierName>(r->span);
          n->name = r->name;
          // The test must come before local is replaced on the next step. Otherwise the two
          // pointers would differ and exported would keep the old reference node.
          if (sp->exported == sp->local) sp->exported = n;
          sp->local = n;
        }
      }
    } else {
      for (std::size_t i = 0; i < named->specifiers.size(); ++i) {
        ExportSpecifier* sp = named->specifiers[i];
        // Without a source the local side has to be a variable of this module, so a string is
        // refused there, though it may still appear after `as`.
        if (sp->local->is<StringLiteral>()) fail(sp->local->span, "a string export name needs `from`");
        const Token& t = local_tokens[i];
        // The local name refers to a variable here, so reserved words are refused: `export { if }`
        // fails, but `export { if } from "m"` does not reach this check.
        if (t.kw != Kw::None && (is_reserved_always(t.kw) || is_strict_reserved(t.kw) || t.kw == Kw::Await ||
                                 t.kw == Kw::Yield))
          fail(t.span(), "`" + std::string(t.value) + "` is a reserved word");
        if (sp->exported == sp->local) {
          // the exported name is its own IdentifierName node sharing the span
          auto* r = sp->local->as<IdentifierReference>();
          auto* n = node<IdentifierName>(r->span);
          n->name = r->name;
          sp->exported = n;
        }
      }
    }
    consume_semicolon();
    named->span = {start, prev_end_};
    return named;
  }
  u32 ds = tok_.start;
  if (at_kw(Kw::Var) || at_kw(Kw::Const) || at_kw(Kw::Let)) {
    // The kind has to be worked out while the keyword is still current. The keyword is then
    // consumed and its offset ds passed on as the start of the statement.
    VariableKind kind = at_kw(Kw::Var) ? VariableKind::Var : at_kw(Kw::Const) ? VariableKind::Const : VariableKind::Let;
    advance();
    named->declaration = parse_variable_statement(kind, ds);
  } else if (at_kw(Kw::Function)) {
    DepthGuard guard(*this);
    // The name is required here because it is also the exported name. The default form above
    // passes false instead.
    named->declaration = parse_function(ds, false, FunctionKind::Declaration, true);
  } else if (is_async_function_start()) {
    DepthGuard guard(*this);
    advance();
    named->declaration = parse_function(ds, true, FunctionKind::Declaration, true);
  } else if (at_kw(Kw::Class)) {
    DepthGuard guard(*this);
    named->declaration = parse_class(ds, ClassKind::Declaration, true);
  } else if (at(Tok::At)) {
    fail(tok_.span(), "decorators are not supported");
  } else {
    unexpected();
  }
  named->span = {start, prev_end_};
  return named;
}

}  // namespace js::detail
