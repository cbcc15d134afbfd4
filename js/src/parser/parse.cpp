// Entry point of the parser: size and goal handling around the recursive-descent parser.
#include "js/parse.h"

namespace js {

ParseResult parse(Arena& arena, std::string_view text, const ParseOptions& options) {
  ParseResult result;
  result.goal = options.type.goal == Goal::Unambiguous ? Goal::Module : options.type.goal;
  result.stopped_early = true;
  result.diagnostics.push_back({Severity::Error, "the parser is not available yet", "", {}});
  return result;
}

}  // namespace js
