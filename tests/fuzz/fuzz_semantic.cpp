// Parse, then semantic analysis with every check on, then a full walk: no crash, and every
// identifier reference of the tree has been recorded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "js/parse.h"
#include "js/semantic.h"
#include "js/visit.h"

namespace {

struct CheckReferences : js::Visit {
  size_t count = 0;
  bool enter(const js::Node& n) override {
    if (auto* r = n.try_as<js::IdentifierReference>()) {
      if (r->reference_id == js::kNoId) std::abort();
      ++count;
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  js::ParseOptions po;
  static constexpr js::Goal goals[] = {js::Goal::Module, js::Goal::Script, js::Goal::CommonJS, js::Goal::Unambiguous};
  po.type.goal = goals[data[0] & 3];
  po.type.jsx = data[0] & 4;
  js::Arena arena;
  auto parsed = js::parse(arena, text, po);
  if (!parsed.program) return 0;
  auto sem = js::analyze(arena, *parsed.program, {true, true});
  CheckReferences check;
  check.walk(parsed.program);
  if (check.count != sem.references().size()) std::abort();
  return 0;
}
