// String literal text for printing.
#pragma once

#include <string>
#include <string_view>

namespace js::codegen {

// `value` (WTF-8) in double quotes. Escaped are the quote, the backslash, the line terminators,
// C0 controls, DEL and lone surrogates; every other character is written raw.
void append_quoted(std::string& out, std::string_view value);

}  // namespace js::codegen
