// The last check of a build: the files the application declared as required, the entry page,
// and in dynamic mode a non-empty bundle that the page names.
#include <fmt/format.h>

#include "src/build/build.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/core/text.h"

namespace engine {

// Missing build.require entries are all logged before the function gives up, so one run shows the
// full list. The checks after that stop at the first failure.
bool check_build_requirements(const AppConfig& config, const fs::path& out,
                              const std::optional<std::string>& bundle_file) {
  const std::string out_dir = printable(config_out_dir(config));
  bool missing = false;
  for (const std::string& entry : config_get_string_list(config, "require")) {
    std::string_view rel = entry;
    while (rel.starts_with('/')) rel.remove_prefix(1);
    std::error_code ec;
    // With its leading slashes gone, "/img/a.png" is looked up as img/a.png under OUT. An entry
    // that is_safe_relative_path refuses is reported as missing without a look at the disk.
    if (is_safe_relative_path(rel) && fs::exists(out / rel, ec)) continue;
    log_build_error(fmt::format("build.require: {} is missing from {}/", printable(entry), out_dir));
    missing = true;
  }
  if (missing) return false;

  const std::string entry = config_entry(config);
  const fs::path page = out / entry;
  std::error_code ec;
  if (!fs::is_regular_file(page, ec)) {
    log_build_error(fmt::format("{} was not written", printable(page.string())));
    return false;
  }
  if (bundle_file) {
    const fs::path bundle = out / *bundle_file;
    // On failure file_size returns the largest uintmax_t and not 0, so `ec` has to be tested after
    // it.
    if (!fs::exists(bundle, ec) || fs::file_size(bundle, ec) == 0 || ec) {
      log_build_error(fmt::format("{} is empty", printable(bundle.string())));
      return false;
    }
    // Only a warning: the build still passes when the page lacks the bundle's name.
    auto text = read_text_file(page);
    if (!text || text->find(*bundle_file) == std::string::npos)
      log_warn(kBuildTag, fmt::format("{} does not reference {}", printable(entry), printable(*bundle_file)));
  }
  return true;
}

}  // namespace engine
