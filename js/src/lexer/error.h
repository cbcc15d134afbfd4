#pragma once
// The first syntax error ends the parse: it unwinds to parse() as this exception, which never
// leaves the library.
#include <string>

#include "js/diagnostic.h"

namespace js::detail {

struct SyntaxError {
  Diagnostic diagnostic;
};

[[noreturn]] inline void fail(Span at, std::string message, std::string help = {}) {
  Diagnostic d;
  d.severity = Severity::Error;
  d.message = std::move(message);
  d.help = std::move(help);
  d.labels.push_back({at, {}});
  throw SyntaxError{std::move(d)};
}

}  // namespace js::detail
