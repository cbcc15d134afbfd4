#pragma once
// A problem found in a source text. The first label's start is the offending position, the one
// callers turn into file:line:col; later labels add context.
#include <cstdint>
#include <string>
#include <vector>

#include "js/span.h"

namespace js {

enum class Severity : std::uint8_t { Error, Warning, Info };

struct Label {
  Span span;
  std::string text;
};

struct Diagnostic {
  Severity severity = Severity::Error;
  std::string message;
  std::string help;  // may be empty
  std::vector<Label> labels;
};

}  // namespace js
