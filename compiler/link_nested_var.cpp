// Inside a lazy module's init function, a nested "var" (in a block, an if branch or a for head)
// would declare a local of the init function, hiding the hoisted top-level variable that the rest
// of the bundle reads. The module is parsed again and each such declaration becomes an assignment.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "compiler/link_internal.h"
#include "js/arena.h"
#include "js/ast.h"
#include "js/parse.h"
#include "js/visit.h"

namespace compiler::link {

namespace {

using namespace js;

struct NestedVarWalk : Visit {
  std::vector<LinkEdit>* edits = nullptr;

  bool enter(const Node& node) override {
    switch (node.kind) {
      case NodeKind::Function:
      case NodeKind::ArrowFunctionExpression:
      case NodeKind::StaticBlock: return false;  // a var scope of its own
      case NodeKind::ForStatement: mark_head(node.as<ForStatement>()->init); return true;
      case NodeKind::ForInStatement: mark_head(node.as<ForInStatement>()->left); return true;
      case NodeKind::ForOfStatement: mark_head(node.as<ForOfStatement>()->left); return true;
      case NodeKind::VariableDeclaration: convert(*node.as<VariableDeclaration>()); return true;
      default: return true;
    }
  }

  void mark_head(const Node* head) { heads.push_back(head); }

  void convert(const VariableDeclaration& d) {
    if (d.declaration_kind != VariableKind::Var || d.declarations.empty()) return;
    const u32 first = d.declarations.front()->span.start;
    const u32 last = d.declarations.back()->span.end;
    if (std::find(heads.begin(), heads.end(), &d) != heads.end()) {  // for (var i = 0;;), for (var k in o)
      edits->push_back({d.span.start, first, ""});
      return;
    }
    bool any_init = false, all_identifiers = true;
    for (const auto* decl : d.declarations) {
      any_init |= decl->init != nullptr;
      all_identifiers &= decl->id->kind == NodeKind::BindingIdentifier;
    }
    if (!any_init) {
      edits->push_back({d.span.start, last, "void 0"});
    } else if (all_identifiers) {
      edits->push_back({d.span.start, first, ""});
    } else {
      // "void" keeps the parenthesis from calling whatever the previous line ends with.
      edits->push_back({d.span.start, first, "void ("});
      edits->push_back({last, last, ")"});
    }
  }

  std::vector<const Node*> heads;
};

}  // namespace

std::vector<LinkEdit> nested_var_edits(const ModuleAnalysis& mod) {
  std::vector<LinkEdit> edits;
  std::string ext = mod.path.extension().string();
  for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Arena arena;
  ParseOptions options;
  options.type.goal = Goal::Module;
  options.type.jsx = ext == ".ovn" || ext == ".jsx";
  ParseResult parsed = parse(arena, mod.source, options);
  if (!parsed.program) return edits;  // the analysis parsed it; nothing to mend otherwise
  NestedVarWalk walk;
  walk.edits = &edits;
  for (const Node* st : parsed.program->body) {
    // Top-level declarations are the hoisted ones themselves; only what lies below them counts.
    const Node* inner = st;
    if (const auto* e = st->try_as<ExportNamedDeclaration>()) inner = e->declaration;
    if (!inner || inner->is<VariableDeclaration>() || inner->is<ImportDeclaration>()) continue;
    walk.walk(st);
  }
  return edits;
}

}  // namespace compiler::link
