// The static branch of `engine build`: every file is deployed as itself, minified as it is
// written, and the runtime script carries its WebAssembly module inline.
#include <fmt/format.h>

#include "base/base64.h"
#include "js/unicode.h"
#include "src/build/build.h"
#include "src/build/css.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/core/text.h"
#include "src/minify/minify_text.h"
#include "src/minify/script_minify.h"

namespace engine {

namespace {

// Returns the first index at or after `i` that is not white space, or text.size(). It advances by
// the decoded length, so a multi-byte space is crossed whole; a length of 0 must end the loop,
// which would otherwise stay in place forever.
size_t skip_white_space(std::string_view text, size_t i) {
  while (i < text.size()) {
    auto d = js::unicode::decode_utf8(text, i);
    if (d.len == 0 || !js::unicode::is_white_space(d.cp)) break;
    i += d.len;
  }
  return i;
}

// The end of `new URL(<q>orvane_bg.wasm<q>, import.meta.url)` whose "new URL(" ends at `i`, or
// nothing when the rest of the expression does not match.
std::optional<size_t> match_wasm_url(std::string_view text, size_t i) {
  i = skip_white_space(text, i);
  if (i >= text.size()) return std::nullopt;
  const char quote = text[i];
  if (quote != '"' && quote != '\'' && quote != '`') return std::nullopt;
  constexpr std::string_view kName = "orvane_bg.wasm";
  // `i` is a valid index, so i + 1 is at most text.size() and compare cannot throw. A text that
  // ends too early just compares unequal.
  if (text.compare(i + 1, kName.size(), kName) != 0) return std::nullopt;
  i += 1 + kName.size();
  if (i >= text.size() || text[i] != quote) return std::nullopt;
  i = skip_white_space(text, i + 1);
  if (i >= text.size() || text[i] != ',') return std::nullopt;
  i = skip_white_space(text, i + 1);
  constexpr std::string_view kMeta = "import.meta.url";
  if (text.compare(i, kMeta.size(), kMeta) != 0) return std::nullopt;
  i = skip_white_space(text, i + kMeta.size());
  if (i >= text.size() || text[i] != ')') return std::nullopt;
  // One past the ")", so that the caller's substr(*end) resumes with whatever follows the
  // expression.
  return i + 1;
}

}  // namespace

// The runtime script with its module's URL replaced by the module's bytes, or nothing when no
// URL expression matches.
std::optional<std::string> inline_wasm_url(std::string_view script, std::string_view wasm) {
  constexpr std::string_view kNewUrl = "new URL(";
  // A "new URL(" that names something else is passed over and the search goes on behind it.
  for (size_t at = script.find(kNewUrl); at != std::string_view::npos; at = script.find(kNewUrl, at + kNewUrl.size())) {
    if (auto end = match_wasm_url(script, at + kNewUrl.size())) {
      std::string out(script.substr(0, at));
      // Base64 text has no quote or backslash, so it fits between single quotes without escaping.
      // The bytes 00 61 73 6d become atob('AGFzbQ=='), and charCodeAt turns each decoded character
      // back into its byte.
      out += fmt::format("Uint8Array.from(atob('{}'), c => c.charCodeAt(0))", base::base64_encode(wasm));
      out.append(script.substr(*end));
      return out;
    }
  }
  return std::nullopt;
}

namespace {

// Inlines first and minifies second, because match_wasm_url looks for the expression in its source
// spelling. The result is written only when both steps have succeeded, under the same vendor
// folder in OUT.
bool build_runtime(const fs::path& root, const fs::path& out, const std::string& vendor_dir) {
  auto script = read_source_text(root / vendor_dir / "orvane.js");
  if (!script) return false;
  const fs::path wasm_path = root / vendor_dir / "orvane_bg.wasm";
  auto wasm = read_file_bytes(wasm_path);
  if (!wasm) {
    log_build_error(fmt::format("{}: {}", printable(wasm_path.string()), wasm.error().message()));
    return false;
  }
  auto inlined = inline_wasm_url(*script, *wasm);
  // Without the replacement the script would still ask for a separate module file, which this
  // function does not write, so the build stops here.
  if (!inlined) {
    log_build_error_text("orvane.js: wasm URL marker not found, cannot inline wasm");
    return false;
  }
  auto minified = minify_script_file(*inlined, "orvane.js");
  if (!minified) return false;
  return write_output_text(out / vendor_dir / "orvane.js", std::move(*minified));
}

}  // namespace

// Each step returns nothing at its first failure, and files already written are not removed here.
// The page goes first, then scripts, styles and the runtime.
std::optional<BranchResult> run_static_build(const BuildContext& ctx) {
  const AppConfig& config = ctx.config;
  const std::string entry = config_entry(config);
  auto vendor_dir = read_vendor_dir(config);
  if (!vendor_dir) return std::nullopt;
  const auto scripts = config_get_string_list(config, "scripts");
  const auto styles = config_get_string_list(config, "styles");
  // These paths are joined to both ROOT and OUT, so a ".." component could read or write outside
  // them. All are checked before the first write.
  if (!check_config_path("entry", entry)) return std::nullopt;
  for (const auto& s : scripts)
    if (!check_config_path("build.scripts", s)) return std::nullopt;
  for (const auto& s : styles)
    if (!check_config_path("build.styles", s)) return std::nullopt;

  log_info(kBuildTag, fmt::format("Building static -> {}/ (source files minified as written)", ctx.out_dir));

  auto page = read_source_text(ctx.root / entry);
  if (!page) return std::nullopt;
  auto transformed = run_transform_html_hook(ctx.host, *page);
  if (!transformed) {
    log_error_lines(kBuildTag, transformed.error().display());
    return std::nullopt;
  }
  // Only the file on disk is minified. `transformed` stays as the hook returned it, because it is
  // moved into result.page further down.
  if (!write_output_text(ctx.out / entry, minify_html(*transformed))) return std::nullopt;

  for (const auto& s : scripts) {
    auto text = read_source_text(ctx.root / s);
    if (!text) return std::nullopt;
    auto minified = minify_script_file(*text, s);
    if (!minified || !write_output_text(ctx.out / s, std::move(*minified))) return std::nullopt;
  }
  for (const auto& s : styles)
    if (!bundle_style_file(ctx.root, ctx.out, s)) return std::nullopt;
  if (!build_runtime(ctx.root, ctx.out, *vendor_dir)) return std::nullopt;

  // `skip` and `bundle_file` stay empty: scripts keep their own names here, so there is no bundle
  // for check_build_requirements to test.
  BranchResult result;
  result.page = std::move(*transformed);
  result.ready_line = fmt::format(
      "Static build ready: {}/ (engine wasm inlined into minified orvane.js, no .wasm file, not recompiled)",
      ctx.out_dir);
  return result;
}

}  // namespace engine
