/*
 * Builds the source of one JavaScript module that carries the drawing data of the requested icons.
 * icons_generate gathers names from the "icons" list and the keys of "custom", resolves each one
 * against custom data, extra catalogue files and the built-in catalogue in that order, and writes
 * the result as a JSON literal between two fixed pieces of script. Custom markup goes through
 * parse_svg_markup first. A failure comes back as a PluginError under the plugin's id, so a run
 * gives either the whole module or an error.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "plugins/icons/icons.h"
#include "plugins/registry.h"
#include "plugins/util.h"

namespace plugins {

using base::JsonValue;

namespace {

constexpr std::string_view kId = "orvane-icons";
constexpr std::string_view kDefaultOutput = "src/lib/icons.ovn";

constexpr std::string_view kHeader =
    "/**\n"
    " * GENERADO por el plugin orvane-icons (no editar a mano): iconos de lucide como datos.\n"
    " * Uso: icon(\"arrow-right\", \"size-4\")  →  nodo <svg> nuevo. Un <svg> creado con e(\"svg\") NO se pinta en "
    "Orvane (namespace\n"
    " * HTML), así que se parsea con <template>. Cada llamada devuelve un nodo NUEVO (un nodo solo puede vivir en un "
    "sitio).\n"
    " * Para añadir iconos: agrégalos a orvane.json → pluginOptions.orvane-icons.icons (el build regenera este "
    "archivo).\n"
    " */\n"
    "const ICONS = ";

// Reads the ICONS constant that kHeader opens, so it has to follow the literal. In esc the
// ampersand is replaced before the quote; the other way round, the ampersand of each new &quot;
// would be escaped a second time.
constexpr std::string_view kTail =
    "\n"
    "const esc = (v) => String(v).replace(/&/g, \"&amp;\").replace(/\"/g, \"&quot;\");\n"
    "\n"
    "/** Icono de lucide. `className` admite utilidades de Orvane-Style (size-4, text-primary…). */\n"
    "export function icon(name, className = \"\", { strokeWidth = 2, label = null } = {}) {\n"
    "    const def = ICONS[name];\n"
    "    if (!def) throw new Error(`icons: icono desconocido \"${name}\" (añádelo en orvane.json → "
    "pluginOptions.orvane-icons.icons)`);\n"
    "    const inner = def.map(([tag, attrs]) => `<${tag} ${Object.entries(attrs).map(([k, v]) => "
    "`${k}=\"${esc(v)}\"`).join(\" \")}/>`).join(\"\");\n"
    "    const tpl = document.createElement(\"template\");\n"
    "    tpl.innerHTML =\n"
    "        `<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
    "fill=\"none\" stroke=\"currentColor\" ` +\n"
    "        `stroke-width=\"${strokeWidth}\" stroke-linecap=\"round\" stroke-linejoin=\"round\" class=\"lucide "
    "lucide-${name} ${esc(className)}\" ` +\n"
    "        (label ? `role=\"img\" aria-label=\"${esc(label)}\"` : `aria-hidden=\"true\"`) + `>${inner}</svg>`;\n"
    "    return tpl.content.firstElementChild;\n"
    "}\n"
    "\n"
    "/** Parsea un fragmento <svg>…</svg> propio (logos, ilustraciones) y devuelve el nodo SVG (nuevo en cada "
    "llamada). */\n"
    "export function svgNode(markup) {\n"
    "    const tpl = document.createElement(\"template\");\n"
    "    tpl.innerHTML = markup.trim();\n"
    "    return tpl.content.firstElementChild;\n"
    "}\n"
    "\n"
    "export const ICON_NAMES = Object.keys(ICONS);\n";

struct SvgPatterns {
  RE2 head, tail, element, attribute;
};

const SvgPatterns& svg_patterns() {
  static const SvgPatterns p = [] {
    const std::string s = "[" + std::string(kSpaceClass) + "]";
    // (?s) lets the dot cross line ends, so a wrapper spread over several lines is still cut. The
    // element pattern wants a lowercase letter right after the opening bracket, which rules out
    // closing tags, and white space after the name.
    return SvgPatterns{
        RE2("(?s)^.*?<svg[^>]*>"),
        RE2("(?s)</svg>.*$"),
        RE2("<([a-z]+)" + s + "+([^>]*?)" + s + "*/?>"),
        RE2("([" + std::string(kWordClass) + "-]+)=\"([^\"]*)\""),
    };
  }();
  return p;
}

// Counts code points, not bytes, so the cut never falls inside a multi-byte character. A shorter
// text is returned whole.
std::string first_chars(std::string_view s, size_t count) {
  size_t i = 0;
  for (size_t k = 0; k < count && i < s.size(); ++k) next_code_point(s, i);
  return std::string(s.substr(0, i));
}

// Offers at most five catalogue names, in catalogue order: those that contain the name, are
// contained in it, or share its first four characters. For "arrow-rigth" the prefix is "arro", so
// any name that starts that way qualifies.
std::string missing_icon_message(const std::string& name) {
  const std::string prefix = first_chars(name, 4);
  std::vector<std::string> similar;
  for (auto it = icon_catalogue().begin(); it != icon_catalogue().end() && similar.size() < 5; ++it) {
    const std::string& candidate = it.key();
    if (candidate.find(name) != std::string::npos || name.find(candidate) != std::string::npos ||
        candidate.starts_with(prefix))
      similar.push_back(candidate);
  }
  std::string hint = similar.empty() ? "" : fmt::format("; parecidos: {}", fmt::join(similar, ", "));
  return fmt::format("icono desconocido en lucide: {} (revisa pluginOptions.orvane-icons.icons{})", name, hint);
}

PluginError error(std::string message) { return PluginError{std::string(kId), std::move(message)}; }

class IconsPlugin final : public Plugin {
 public:
  std::string name() const override { return std::string(kId); }
  PluginResult<std::vector<PluginOutput>> generate(const PluginContext& context) const override {
    return icons_generate(context);
  }
  std::vector<std::string> watch_patterns() const override { return icons_watch_patterns(); }
};

}  // namespace

JsonValue parse_svg_markup(std::string_view markup) {
  const SvgPatterns& p = svg_patterns();
  std::string text(markup);
  // The wrapper goes first, or the svg element would match the element pattern and become a node
  // of its own.
  RE2::Replace(&text, p.head, "");
  RE2::Replace(&text, p.tail, "");
  JsonValue nodes = JsonValue::array();
  re2::StringPiece rest(text), tag, attrs;
  while (RE2::FindAndConsume(&rest, p.element, &tag, &attrs)) {
    JsonValue attributes = JsonValue::object();
    // These pieces are views into `text`, which must stay unchanged during the loop. When an
    // attribute is repeated, the last value wins.
    re2::StringPiece in(attrs), key, value;
    while (RE2::FindAndConsume(&in, p.attribute, &key, &value)) attributes[std::string(key)] = std::string(value);
    nodes.push_back(JsonValue::array({std::string(tag), std::move(attributes)}));
  }
  return nodes;
}

PluginResult<std::vector<PluginOutput>> icons_generate(const PluginContext& context) {
  const JsonValue& options = context.options;
  const std::string output(option_str(options, "output").value_or(kDefaultOutput));
  const JsonValue no_custom = JsonValue::object();
  // Points at an empty object unless the option is a real one, so the code below needs no null
  // test.
  const JsonValue* custom = &no_custom;
  if (options.is_object()) {
    if (auto it = options.find("custom"); it != options.end() && it->is_object()) custom = &*it;
  }

  std::vector<std::string> names = option_string_list(options, "icons").value_or(std::vector<std::string>{});
  // Custom icons are exported even when "icons" does not list them. Sorting brings duplicates
  // together, which std::unique needs: "x", "check" plus custom "x" leaves "check", "x".
  for (auto it = custom->begin(); it != custom->end(); ++it) names.push_back(it.key());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  JsonValue extra = JsonValue::object();
  for (const auto& path : option_string_list(options, "catalog").value_or(std::vector<std::string>{})) {
    auto doc = load_json_file(context.root, path);
    if (!doc) return std::unexpected(error(doc.error()));
    if (!doc->is_object()) continue;
    // A later file replaces entries of an earlier one. A file that fails to load stops the run,
    // while one whose top level is not an object is skipped.
    for (auto it = doc->begin(); it != doc->end(); ++it) extra[it.key()] = it.value();
  }

  JsonValue icons = JsonValue::object();
  for (const auto& name : names) {
    if (auto it = custom->find(name); it != custom->end()) {
      // A string is taken as SVG markup; any other value is copied as drawing data without a check
      // of its shape.
      icons[name] = it->is_string() ? parse_svg_markup(it->get_ref<const std::string&>()) : *it;
    } else if (auto ex = extra.find(name); ex != extra.end()) {
      icons[name] = *ex;
    } else if (auto builtin = lookup_icon(name)) {
      // lookup_icon returned a copy, so moving from it leaves the shared catalogue intact.
      icons[name] = std::move(*builtin);
    } else {
      return std::unexpected(error(missing_icon_message(name)));
    }
  }

  std::string module;
  module.reserve(kHeader.size() + kTail.size() + 4096);
  module += kHeader;
  // kHeader ends in an open assignment; the JSON text completes it as a JavaScript literal and the
  // semicolon closes it.
  module += base::json_compact(icons);
  module += ";\n";
  module += kTail;
  return std::vector<PluginOutput>{PluginOutput{output, to_bytes(module), false}};
}

std::vector<std::string> icons_watch_patterns() { return {"orvane.json"}; }

PluginHandle make_icons_plugin() { return std::make_shared<IconsPlugin>(); }

}  // namespace plugins
