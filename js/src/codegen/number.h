// Numeric literal text for printing.
#pragma once

#include <string>

namespace js::codegen {

// The shortest text that reads back as `value` (non-negative or infinite): the shorter of the
// decimal and the exponent form, the decimal one on a tie ("100", "1e3", ".5", "1e-7", "15e-8").
// Infinity prints as "1e999". A negative value gets a leading "-".
void append_number(std::string& out, double value);

}  // namespace js::codegen
