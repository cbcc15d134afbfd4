// MDX components: the built-in callout box and template-backed components.
#include <re2/re2.h>

#include "plugins/icons/icons.h"
#include "plugins/mdx/mdx.h"
#include "plugins/util.h"

namespace plugins {
namespace {

namespace md = markdown;

// Text of an attribute value before any escaping, which is left to the callers. Strings pass
// unchanged, numbers go through format_number, booleans become words, and a value of another kind
// gives empty text.
std::string text_form(const md::AttrValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* n = std::get_if<double>(&value)) return format_number(*n);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  return "";
}

// Decides whether an optional attribute counts as given: the empty string, 0, false and a value of
// another kind do not, so a callout with title="" gets no title paragraph.
bool truthy(const md::AttrValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return !s->empty();
  if (const auto* n = std::get_if<double>(&value)) return *n != 0 || std::isnan(*n);
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  return false;
}

// Builds the inline SVG from the icon entry, an array of [tag, attributes] nodes: ["path", {"d":
// "M0 0"}] becomes a path element with that d attribute. An unknown icon yields empty text, so the
// callout still renders without it.
std::string icon_markup(const CalloutOptions& options) {
  auto entry = lookup_icon(options.icon);
  if (!entry) return "";
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\" class=\"lucide "
      "lucide-" +
      options.icon + " " + escape_html(options.icon_class) + "\" aria-hidden=\"true\">";
  if (entry->is_array()) {
    for (const auto& node : *entry) {
      // A node without a leading tag name is skipped, so one malformed node does not lose the rest
      // of the icon.
      if (!node.is_array() || node.empty() || !node[0].is_string()) continue;
      const std::string& tag = node[0].get_ref<const std::string&>();
      std::string attrs;
      if (node.size() >= 2 && node[1].is_object()) {
        for (const auto& [key, value] : node[1].items()) {
          // A string is taken directly because its JSON form would carry its own quotes into the
          // attribute; a number such as 2 has no quotes and can use the JSON form.
          std::string text = value.is_string() ? value.get<std::string>() : base::json_compact(value);
          attrs += " " + key + "=\"" + escape_html(text) + "\"";
        }
      }
      out += "<" + tag + attrs + "></" + tag + ">";
    }
  }
  return out + "</svg>";
}

}  // namespace

// Splits the attributes into title, className and the rest, then nests the icon and body in one
// outer div. The children are inserted as they stand, so they must already be HTML.
std::string render_callout(const CalloutOptions& options, const md::Attributes& attributes,
                           const std::string& children) {
  const md::AttrValue* title = nullptr;
  const md::AttrValue* extra_class = nullptr;
  std::vector<const md::Attribute*> extras;
  for (const auto& a : attributes) {
    // The pointers refer into the caller's attributes, which outlive this call. When title or
    // className is repeated, the last one wins.
    if (a.name == "title")
      title = &a.value;
    else if (a.name == "className")
      extra_class = &a.value;
    else
      extras.push_back(&a);
  }
  std::string cls = options.class_name;
  // The document's class is added after the configured one, not in place of it: "box" with
  // className "wide" gives "box wide".
  if (extra_class && truthy(*extra_class)) cls += " " + text_form(*extra_class);
  md::Attributes outer{{"class", md::AttrValue{cls}}, {"data-slot", md::AttrValue{std::string("blog-callout")}}};
  for (const auto* a : extras) md::push_attribute(outer, a->name, a->value);
  std::string title_markup;
  if (title && truthy(*title))
    title_markup = "<p class=\"" + escape_html(options.title_class) + "\">" + escape_html(text_form(*title)) + "</p>";
  return "<div" + md::render_attributes(outer) + ">" + icon_markup(options) + "<div class=\"" +
         escape_html(options.body_class) + "\">" + title_markup + "<div class=\"" + escape_html(options.content_class) +
         "\">" + children + "</div></div></div>";
}

// The key "children" is reserved and hides an attribute of that name. For a repeated attribute the
// first one wins, and an unknown key gives empty text, so its placeholder simply disappears.
std::string template_value(const md::Attributes& attributes, const std::string& children, std::string_view key) {
  if (key == "children") return children;
  for (const auto& a : attributes)
    if (a.name == key) return text_form(a.value);
  return "";
}

// Replaces {{{name}}} with the raw value and {{name}} with the escaped one, in a single pass:
// placeholders inside inserted values or children are not expanded. Templates therefore need the
// triple form for children that should stay HTML.
std::string render_template_component(const std::string& template_text, const md::Attributes& attributes,
                                      const std::string& children) {
  // Compiled once and shared by later calls. In {{{x}}} the triple form matches one brace earlier
  // than the double form could, so the leftmost match selects it. kSpaceClass is pasted inside
  // brackets and must stay valid there.
  static const RE2 placeholder(std::string(R"(\{\{\{[)") + std::string(kSpaceClass) + R"(]*([A-Za-z0-9_.-]+)[)" +
                               std::string(kSpaceClass) + R"(]*\}\}\}|\{\{[)" + std::string(kSpaceClass) +
                               R"(]*([A-Za-z0-9_.-]+)[)" + std::string(kSpaceClass) + R"(]*\}\})");
  std::string out;
  re2::StringPiece input(template_text);
  re2::StringPiece groups[3];
  std::size_t pos = 0;
  while (pos <= template_text.size() &&
         placeholder.Match(input, pos, template_text.size(), RE2::UNANCHORED, groups, 3)) {
    // The groups point into template_text, so subtracting pointers gives offsets. In "Hi {{n}}!"
    // the match starts at 3, "Hi " is copied, pos becomes 8 and the tail "!" is appended after the
    // loop.
    std::size_t start = static_cast<std::size_t>(groups[0].data() - template_text.data());
    out.append(template_text, pos, start - pos);
    // A null data pointer means the triple alternative took no part in the match, so the name is
    // in group 2.
    if (groups[1].data() != nullptr) {
      out += template_value(attributes, children, std::string_view(groups[1].data(), groups[1].size()));
    } else {
      out += escape_html(template_value(attributes, children, std::string_view(groups[2].data(), groups[2].size())));
    }
    // A match has at least five characters, as in {{a}}, so pos moves forward and the loop ends.
    pos = start + groups[0].size();
  }
  out.append(template_text, pos, std::string::npos);
  return out;
}

// Chooses a renderer per configured component. The lambdas own copies of the template or callout
// options, so the map may outlive the options passed in.
std::unordered_map<std::string, md::ComponentRenderer> build_components(const MdxOptions& options) {
  std::unordered_map<std::string, md::ComponentRenderer> map;
  for (const auto& item : options.components) {
    md::ComponentRenderer renderer;
    if (item.template_text) {
      renderer = [t = *item.template_text](const md::Attributes& attrs, const std::string& children, std::size_t) {
        return std::expected<std::string, std::string>(render_template_component(t, attrs, children));
      };
    } else {
      renderer = [c = options.callout](const md::Attributes& attrs, const std::string& children, std::size_t) {
        return std::expected<std::string, std::string>(render_callout(c, attrs, children));
      };
    }
    // When a name is configured twice, the later entry replaces the earlier one.
    map.insert_or_assign(item.name, std::move(renderer));
  }
  return map;
}

}  // namespace plugins
