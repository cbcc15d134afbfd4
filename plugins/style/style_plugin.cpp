/*
 * Builds the stylesheet output of one build run from the plugin's JSON options.
 * read_style_settings starts from the default theme, merges the project's colours, breakpoints and
 * variants into it, then gathers the files to scan and the switches. style_emit passes that result
 * to generate_stylesheet and returns the sheet as one output, or the generator's error under the
 * plugin id. StylePlugin holds no state and forwards to these free functions, so settings are read
 * afresh on each emit.
 */
#include "plugins/style/style_plugin.h"

#include <algorithm>

#include "plugins/registry.h"
#include "plugins/style/generate.h"
#include "plugins/style/scan.h"
#include "plugins/util.h"

namespace plugins::style {

namespace {

constexpr const char* kPluginId = "orvane-style";

// Copies the text, so that a stored variant does not depend on the lifetime of the viewed
// characters; an absent text stays absent.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

StyleSettings read_style_settings(const PluginContext& context) {
  const JsonValue& options = context.options;
  StyleSettings settings;
  settings.theme = default_theme();
  auto& names = settings.theme.colour_names;
  // Project colours go after the defaults in the order given, and a name already in the list is
  // not added twice.
  for (const auto& colour : option_string_list(options, "colors").value_or(std::vector<std::string>{}))
    if (std::find(names.begin(), names.end(), colour) == names.end()) names.push_back(colour);

  if (options.is_object()) {
    if (auto it = options.find("breakpoints"); it != options.end() && it->is_object()) {
      for (const auto& [name, value] : it->items()) {
        if (!value.is_string()) continue;
        auto& list = settings.theme.breakpoints;
        // A known name gets its new width in place and so keeps its position; a new name goes to
        // the end of the list.
        auto found = std::find_if(list.begin(), list.end(), [&](const Breakpoint& b) { return b.name == name; });
        if (found != list.end()) found->width = value.get<std::string>();
        else list.push_back({name, value.get<std::string>()});
      }
    }
    if (auto it = options.find("variants"); it != options.end() && it->is_object()) {
      for (const auto& [name, value] : it->items()) {
        CustomVariant variant;
        variant.rank = owned(option_str(value, "rank"));
        variant.sels = option_string_list(value, "sels");
        variant.at = owned(option_str(value, "at"));
        // Members without a usable value stay nullopt instead of turning into empty text, so later
        // code can tell the two apart.
        settings.theme.custom_variants.insert_or_assign(name, std::move(variant));
      }
    }
  }

  // The fallback applies just when the option yields no list; a list that is present but empty is
  // kept and adds no files.
  auto sources = option_string_list(options, "src").value_or(std::vector<std::string>{"src", "index.html"});
  for (const auto& entry : sources) collect_scan_files(join_root(context.root, entry).string(), settings.options.files);
  settings.options.include = option_string_list(options, "include").value_or(std::vector<std::string>{});
  settings.options.safelist = option_string_list(options, "safelist").value_or(std::vector<std::string>{});
  // Production mode sets the default first, and a boolean "minify" then overrides it in either
  // direction. A value of another type leaves the default in place.
  settings.options.minify = context.production;
  if (options.is_object())
    if (auto it = options.find("minify"); it != options.end() && it->is_boolean()) settings.options.minify = it->get<bool>();
  settings.options.tokens = option_bool(options, "tokens");
  settings.options.base = option_bool(options, "base");
  // An empty output would name the output folder itself.
  auto output = option_str(options, "output");
  settings.output = output && !output->empty() ? std::string(*output) : "assets/css/app.css";
  return settings;
}

PluginResult<std::vector<PluginOutput>> style_emit(const PluginContext& context, const BundleOutput&) {
  // Null options switch the plugin off: no output and no error. An empty object still runs, with
  // the defaults.
  if (context.options.is_null()) return std::vector<PluginOutput>{};
  auto settings = read_style_settings(context);
  auto sheet = generate_stylesheet(settings.theme, settings.options, context.root);
  if (!sheet) return std::unexpected(PluginError{kPluginId, sheet.error()});
  return std::vector<PluginOutput>{PluginOutput{settings.output, to_bytes(*sheet), true}};
}

std::vector<std::string> style_watch_patterns() {
  return {"src/**/*.ovn", "src/**/*.js", "src/**/*.css", "index.html", "orvane.json"};
}

namespace {

class StylePlugin final : public Plugin {
 public:
  std::string name() const override { return kPluginId; }
  PluginResult<std::vector<PluginOutput>> emit(const PluginContext& context,
                                               const BundleOutput& bundle) const override {
    return style_emit(context, bundle);
  }
  PluginResult<std::string> transform_html(const PluginContext&, const std::string& page) const override {
    return default_transform_html(page);
  }
  std::vector<std::string> watch_patterns() const override { return style_watch_patterns(); }
};

}  // namespace

}  // namespace plugins::style

namespace plugins {
PluginHandle make_style_plugin() { return std::make_shared<style::StylePlugin>(); }
}  // namespace plugins
