// When code can first run, told by position alone: the compressor inlines a constant only at reads
// that cannot run before its declaration has initialised it, so no read that would have thrown
// for the temporal dead zone is given the value instead.
#pragma once

#include <vector>

#include "js/ast.h"
#include "js/semantic.h"

namespace js {

class FirstRun {
 public:
  // `outside` marks the symbols that code outside the program may call (exported functions, and
  // the functions of a script's top level, which are globals).
  FirstRun(const Semantic& semantic, std::vector<bool> outside) : sem_(semantic), outside_(std::move(outside)) {}

  // A source position in the straight-line code of scope `top` (its statements outside any
  // function or class) after which the reference can run at the earliest; 0 when that is not
  // known. Code in straight-line code runs in source order; a function expression, arrow or
  // class runs its code only once created, where it stands; a function declaration only once
  // called through one of its references.
  u32 reference(ReferenceId r, ScopeId top);

  std::size_t scopes_climbed() const { return climbed_; }

 private:
  u32 declaration(const Function* f, ScopeId own);

  const Semantic& sem_;
  std::vector<bool> outside_;
  enum class State : std::uint8_t { Unknown, InProgress, Known };
  std::vector<State> state_;  // per function symbol
  std::vector<u32> known_;
  std::size_t climbed_ = 0;
  int depth_ = 0;  // declarations being read, one inside another
};

}  // namespace js
