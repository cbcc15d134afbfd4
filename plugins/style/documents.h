// The stylesheets and the colour document carried inside the executable (generated at build time
// from plugins/style/data/).
#pragma once

#include <string_view>

namespace plugins::style {

extern const std::string_view TOKENS_CSS;
extern const std::string_view BASE_CSS;
extern const std::string_view COMPONENTS_CSS;
extern const std::string_view PROSE_CSS;
extern const std::string_view KEYFRAMES_CSS;
extern const std::string_view PALETTE_JSON;

}  // namespace plugins::style
