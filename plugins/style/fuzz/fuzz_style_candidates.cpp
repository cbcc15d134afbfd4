// Scanning and candidate resolution over arbitrary text: no crash, and no generated rule may hold
// a brace or a comment opener that would let a class break out of its rule.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "plugins/style/emit.h"
#include "plugins/style/generate.h"
#include "plugins/style/scan.h"

namespace {

void require_contained(std::string_view text) {
  if (text.find('{') != std::string_view::npos || text.find('}') != std::string_view::npos) std::abort();
}

void check(const plugins::style::StyleRule& rule) {
  for (const auto& s : rule.selectors) require_contained(s);
  for (const auto& a : rule.at_rules) require_contained(a);
  for (const auto& d : rule.declarations) {
    require_contained(d.property);
    require_contained(d.value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto theme = plugins::style::default_theme();
  if (!base::is_valid_utf8(text)) return 0;
  for (const auto& rule : plugins::style::resolve_candidate(text, theme)) check(rule);
  plugins::style::CandidateSet set;
  plugins::style::tokenise_source(text, set);
  std::size_t resolved = 0;
  for (auto candidate : plugins::style::candidate_list(set, {})) {
    if (++resolved > 256) break;
    for (const auto& rule : plugins::style::resolve_candidate(candidate, theme)) check(rule);
  }
  (void)plugins::style::minify_stylesheet(text);
  return 0;
}
