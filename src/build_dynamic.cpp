// The dynamic branch of `engine build`: the module graph from jsEntry bundled into one script.
// The module bundler has not landed in this build, so after checking its configuration the
// branch stops with an error; the bundling, the runtime copy, the entry-page rewrite and the
// packaging step slot in after the checks below.
#include <fmt/format.h>

#include "src/build.h"
#include "src/log.h"

namespace engine {

std::optional<BranchResult> run_dynamic_build(const BuildContext& ctx) {
  const AppConfig& config = ctx.config;
  auto vendor_dir = read_vendor_dir(config);
  if (!vendor_dir) return std::nullopt;
  const auto js_entry = config_get_string(config, "jsEntry");
  const std::string outfile = config_get_string(config, "outfile").value_or("bundle.js");
  const std::string entry = config_entry(config);
  if (!js_entry) {
    log_build_error_text("orvane.json: dynamic mode requires build.jsEntry (e.g. \"src/main.ovn\")");
    return std::nullopt;
  }
  if (!check_config_path("build.jsEntry", *js_entry) || !check_config_path("entry", entry)) return std::nullopt;
  bool outfile_ok = !outfile.starts_with('/') && outfile.find('\0') == std::string::npos;
  for (std::string_view rest = outfile; outfile_ok && !rest.empty();) {
    size_t slash = rest.find('/');
    outfile_ok = rest.substr(0, slash) != "..";
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  if (!outfile_ok) {
    log_build_error(
        fmt::format("orvane.json outfile must be a relative path inside the output folder (got '{}')", outfile));
    return std::nullopt;
  }
  log_build_error_text("dynamic mode is not available in this build (the module bundler has not landed yet)");
  return std::nullopt;
}

}  // namespace engine
