// libFuzzer target: any bytes through the parser. The first byte picks the goal and the JSX
// switch; the invariant is that stopping early and reporting an Error go together.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "js/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  js::ParseOptions options;
  static constexpr js::Goal goals[] = {js::Goal::Module, js::Goal::Script, js::Goal::CommonJS, js::Goal::Unambiguous};
  options.type.goal = goals[data[0] & 3];
  options.type.jsx = data[0] & 4;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  js::Arena arena;
  js::ParseResult result = js::parse(arena, text, options);
  bool any_error = false;
  for (const js::Diagnostic& d : result.diagnostics) any_error = any_error || d.severity == js::Severity::Error;
  if (result.stopped_early != any_error) std::abort();
  if (result.stopped_early != (result.program == nullptr)) std::abort();
  if (result.stopped_early && result.diagnostics.size() != 1) std::abort();
  for (const js::Diagnostic& d : result.diagnostics)
    for (const js::Label& l : d.labels)
      if (l.span.start > text.size() || l.span.end > text.size() + 1) std::abort();
  return 0;
}
