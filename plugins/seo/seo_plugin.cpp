/*
 * Fills two marked regions of a page, one with JSON-LD script elements and one with a shell of
 * HTML text. seo_transform_html loads the optional site data first, because both templates are
 * rendered against it, then runs the two steps on its own copy of the page, the second on the
 * result of the first. A step whose inline and file options are both absent leaves the page alone.
 * Any failure returns an error in place of a partly filled page. SeoPlugin holds no state and
 * forwards to the free functions.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include "plugins/registry.h"
#include "plugins/seo/seo.h"
#include "plugins/template/template.h"
#include "plugins/util.h"

namespace plugins {

using base::JsonValue;

namespace {

constexpr std::string_view kId = "orvane-seo";

// The helpers below report plain strings; this attaches the plugin id where an error leaves
// through a PluginResult.
PluginError error(std::string message) { return PluginError{std::string(kId), std::move(message)}; }

// Site data could otherwise close the script element ("</script>") or open a comment ("<!--")
// that swallows the rest of the page; both escapes leave the JSON value as it was.
std::string script_safe_json(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    // In valid JSON a "<" can occur only inside a string, where "\/" is another spelling of "/",
    // so a parser reads back the same text.
    if (json[i] == '<' && i + 1 < json.size() && json[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else if (json.compare(i, 4, "<!--") == 0) {
      out += "<\\u0021--";
      // Together with the loop's own increment this consumes the four characters of "<!--".
      i += 3;
    } else {
      out += json[i];
    }
  }
  return out;
}

// The operations not overridden here keep the base class defaults: no extensions, no modules and
// no generated or emitted files.
class SeoPlugin final : public Plugin {
 public:
  std::string name() const override { return std::string(kId); }
  PluginResult<std::string> transform_html(const PluginContext& context, const std::string& page) const override {
    return seo_transform_html(context, page);
  }
  std::vector<std::string> watch_patterns() const override { return seo_watch_patterns(); }
};

}  // namespace

// The outer expected carries a read or parse failure, while the inner optional tells an unset
// option from one whose value is JSON null.
std::expected<std::optional<JsonValue>, std::string> load_option_or_file(const PluginContext& context,
                                                                         std::string_view inline_key,
                                                                         std::string_view file_key) {
  const JsonValue& options = context.options;
  if (options.is_object()) {
    // Presence of the key decides, not its value, so an inline null also keeps the file from being
    // read.
    if (auto it = options.find(inline_key); it != options.end()) return std::optional<JsonValue>(*it);
  }
  auto file = option_str(options, file_key);
  if (!file) return std::optional<JsonValue>();
  auto path = join_root(context.root, *file);
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  // The suffix test is case-sensitive. Text of another file is kept whole, including its final
  // newline, which the shell step strips later.
  if (!file->ends_with(".json")) return std::optional<JsonValue>(JsonValue(std::move(*text)));
  auto parsed = base::parse_json(*text);
  if (!parsed) return std::unexpected(fmt::format("{}: {}", path.string(), parsed.error()));
  return std::optional<JsonValue>(std::move(*parsed));
}

// Anything but a string entry falls back to the role: {"head": "meta"} maps "head" to "meta" and
// leaves "shell" as it is.
std::string seo_marker_name(const JsonValue* markers, std::string_view role) {
  if (markers && markers->is_object()) {
    if (auto it = markers->find(role); it != markers->end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(role);
}

// Both marker comments are captured and written back, so the region can be found and filled again
// in a later run.
std::expected<std::string, std::string> replace_seo_marker(std::string_view page, std::string_view name,
                                                           std::string_view replacement) {
  // Quoted so that a configured name such as "a.b" matches its dot literally.
  const std::string quoted = RE2::QuoteMeta(re2::StringPiece(name.data(), name.size()));
  // The lazy middle part stops at the nearest end marker; a greedy one would swallow everything up
  // to the last. [\s\S] is used because a dot does not match a newline. The start marker may carry
  // extra text before its closing "-->".
  const RE2 region(fmt::format("(<!-- seo:{0}:start[^>]*-->)[\\s\\S]*?(<!-- seo:{0}:end -->)", quoted));
  re2::StringPiece start, end;
  if (!region.ok() || !RE2::PartialMatch(re2::StringPiece(page.data(), page.size()), region, &start, &end))
    return std::unexpected(fmt::format("index.html: faltan los marcadores seo:{}", name));
  // Both captures are views into page, so pointer differences are offsets: from is where the start
  // marker begins, to is just past the end marker.
  size_t from = static_cast<size_t>(start.data() - page.data());
  size_t to = static_cast<size_t>(end.data() - page.data()) + end.size();
  std::string out;
  // The extra 4 covers the newline after the start marker and the newline plus two spaces before
  // the end marker.
  out.reserve(page.size() + replacement.size() + 4);
  out.append(page.substr(0, from));
  out.append(start.data(), start.size());
  out += '\n';
  out.append(replacement);
  out += "\n  ";
  out.append(end.data(), end.size());
  out.append(page.substr(to));
  return out;
}

PluginResult<std::string> seo_transform_html(const PluginContext& context, const std::string& page_in) {
  const JsonValue& options = context.options;
  // Without a data option the templates are rendered against an empty object.
  JsonValue site = JsonValue::object();
  if (auto data = option_str(options, "data")) {
    auto loaded = load_json_file(context.root, *data);
    if (!loaded) return std::unexpected(error(loaded.error()));
    site = std::move(*loaded);
  }
  // Points into the context's options, which outlive this call. It stays null when the option is
  // absent, which seo_marker_name accepts.
  const JsonValue* markers = nullptr;
  if (options.is_object()) {
    if (auto it = options.find("markers"); it != options.end()) markers = &*it;
  }
  const TemplateScopes scopes = {TemplateScope{site, std::nullopt}};
  std::string page = page_in;

  auto json_ld = load_option_or_file(context, "jsonLd", "jsonLdFile");
  if (!json_ld) return std::unexpected(error(json_ld.error()));
  // The check is for presence, so an inline null is still rendered. Once the option is present,
  // missing markers are an error.
  if (*json_ld) {
    auto rendered = render_template(**json_ld, scopes);
    if (!rendered) return std::unexpected(error(rendered.error()));
    std::vector<JsonValue> items;
    // An array yields one script element per item, any other value a single element. An empty
    // array leaves the region without scripts.
    if (rendered->is_array()) items.assign(rendered->begin(), rendered->end());
    else items.push_back(std::move(*rendered));
    std::vector<std::string> scripts;
    for (const auto& item : items) {
      std::string json = context.production ? base::json_compact(item) : base::json_pretty(item);
      scripts.push_back(fmt::format("  <script type=\"application/ld+json\">\n{}\n  </script>", script_safe_json(json)));
    }
    auto replaced = replace_seo_marker(page, seo_marker_name(markers, "head"), fmt::format("{}", fmt::join(scripts, "\n")));
    if (!replaced) return std::unexpected(error(replaced.error()));
    page = std::move(*replaced);
  }

  auto shell = load_option_or_file(context, "shell", "shellFile");
  if (!shell) return std::unexpected(error(shell.error()));
  // A shell that is present but not a string, such as a parsed .json file, is skipped without an
  // error.
  if (*shell && (*shell)->is_string()) {
    std::string text = (*shell)->get<std::string>();
    while (text.ends_with('\n')) text.pop_back();
    auto rendered = render_text_template(text, scopes, true);
    if (!rendered) return std::unexpected(error(rendered.error()));
    // Works on the page that may already hold the JSON-LD. Marker text inside that data cannot
    // match here, since script_safe_json has rewritten its "<!--".
    auto replaced = replace_seo_marker(page, seo_marker_name(markers, "shell"), *rendered);
    if (!replaced) return std::unexpected(error(replaced.error()));
    page = std::move(*replaced);
  }
  return page;
}

std::vector<std::string> seo_watch_patterns() { return {"src/data/site.json", "seo/**"}; }

PluginHandle make_seo_plugin() { return std::make_shared<SeoPlugin>(); }

}  // namespace plugins
