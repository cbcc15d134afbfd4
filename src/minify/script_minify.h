// Scripts whose kind nobody declared: the static build minifies them as modules first and as
// whatever their name says second; the optimisation pass asks whether a script looks like a module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The minified text, or nothing after logging the module attempt's errors under "Build".
std::optional<std::string> minify_script_file(std::string_view text, std::string_view file_name);

// True when some line, after its leading white space, starts with "export ", "export{",
// "export*", "import " or "import{". A plain look at the lines, not a parse.
bool has_module_syntax(std::string_view text);

}  // namespace engine
