// The CSS bundler: a stylesheet and its local @imports become one self-contained file. Comments
// go, url() references are rewritten to stay valid from the output stylesheet's folder, and the
// files they name are copied into the output folder. Plain text search, no CSS parser: patterns
// inside strings are found too, and "URL(" or "@IMPORT" are not.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

// ROOT/rel bundled, minified and written to OUT/rel, its assets copied; false after logging.
[[nodiscard]] bool bundle_style_file(const fs::path& root, const fs::path& out, const fs::path& rel);

// The combined text of `file` with its imports inlined, relative to `top` (the top-level
// stylesheet's folder). `stack` holds the files being bundled; `assets` collects the existing
// files that url() references name. Errors: "{file}: circular @import", "{file}: {reason}".
std::expected<std::string, std::string> bundle_css(const fs::path& root, const fs::path& file, const fs::path& top,
                                                   std::vector<fs::path>& stack, std::vector<fs::path>& assets);

// Every url() of `text` resolved against `base` and rewritten relative to `top`.
std::string rewrite_css_urls(std::string_view text, const fs::path& root, const fs::path& base, const fs::path& top,
                             std::vector<fs::path>& assets);

// `url` without query and fragment, from ROOT when it starts with "/", else from `base`; folded
// lexically ("." dropped, ".." removes the component before it).
fs::path resolve_css_path(const fs::path& root, const fs::path& base, std::string_view url);

// False for http:, https:, // and data: URLs (any letter case).
bool is_local_css_url(std::string_view url);

}  // namespace engine
