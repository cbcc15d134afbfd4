#include "js/src/minify/first_run.h"

#include <algorithm>
#include <limits>

namespace js {
namespace {

bool is_boundary(ScopeKind k) {
  return k == ScopeKind::Function || k == ScopeKind::Arrow || k == ScopeKind::StaticBlock || k == ScopeKind::Class;
}

constexpr ScopeId kNotBelow = kNoId - 1;

// The outermost function, arrow, static block or class scope from `from` up to `top` (excluded):
// kNoId when there is none, kNotBelow when `top` does not enclose `from`.
ScopeId outermost_boundary(const Semantic& sem, ScopeId from, ScopeId top, std::size_t& climbed) {
  ScopeId b = kNoId;
  for (ScopeId s = from; s != top; s = sem.scope(s).parent) {
    if (s == kNoId) return kNotBelow;
    ++climbed;
    if (is_boundary(sem.scope(s).kind)) b = s;
  }
  return b;
}

}  // namespace

u32 FirstRun::reference(ReferenceId r, ScopeId top) {
  const Reference& ref = sem_.reference(r);
  ScopeId b = outermost_boundary(sem_, ref.scope, top, climbed_);
  if (b == kNotBelow) return 0;
  if (b == kNoId) return ref.span.start;
  const Node* n = sem_.scope(b).node;
  if (auto* f = n->try_as<Function>(); f && f->function_kind == FunctionKind::Declaration) return declaration(f, b);
  return n->span.start;
}

// The earliest of its references from outside itself. Mutual recursion is not followed: a
// declaration met again while its own references are being read counts as callable at once.
u32 FirstRun::declaration(const Function* f, ScopeId own) {
  if (!f->id || f->id->symbol_id == kNoId) return 0;  // export default function () {}
  const SymbolId id = f->id->symbol_id;
  const Symbol& sym = sem_.symbol(id);
  if (id < outside_.size() && outside_[id]) return 0;
  if (sym.flags & symbol_flags::AnnexB) return 0;  // also a var of its function, assigned where it stands
  if (state_.empty()) state_.resize(sem_.symbols().size(), State::Unknown), known_.resize(sem_.symbols().size());
  if (state_[id] == State::Known) return known_[id];
  // A chain of declarations each called only from the next is followed this deep.
  if (state_[id] == State::InProgress || depth_ >= 64) return 0;
  state_[id] = State::InProgress;
  ++depth_;
  u32 first = std::numeric_limits<u32>::max();
  for (ReferenceId r : sym.references) {
    if (outermost_boundary(sem_, sem_.reference(r).scope, sym.scope, climbed_) == own) continue;  // a call from within
    first = std::min(first, reference(r, sym.scope));
    if (first == 0) break;
  }
  --depth_;
  state_[id] = State::Known;
  known_[id] = first;
  return first;
}

}  // namespace js
