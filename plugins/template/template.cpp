/*
 * Renders text and JSON templates against a stack of scopes, with the innermost scope at the back.
 * Text is first parsed into a tree of nodes and then written out; a JSON template is walked
 * directly, and its strings either go through the text path or are replaced by the value they
 * name. Both public render functions work on their own copy of the scopes, onto which loops push
 * one scope per element and pop it again. Malformed tags come back as an error text, while a path
 * that leads nowhere only yields an empty result.
 */
#include "plugins/template/template.h"

#include <fmt/format.h>

#include "plugins/util.h"

namespace plugins {

using base::JsonValue;

namespace {

// Limits how deep blocks may nest in a text template, and with it the recursion of parse and of
// render_nodes, which descends the same tree. The top level is depth 0, so 128 nested blocks pass
// and the 129th fails.
constexpr int kMaxDepth = 128;

// Continues after the inserted text, so replacing "&" by "&amp;" does not find its own output
// again. The search text must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// Counts without overlap, so "{{{{" holds two "{{". An empty needle would never advance.
size_t count_occurrences(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(needle, at)) != std::string_view::npos; at += needle.size()) ++n;
  return n;
}

// Missing and null both print as nothing. Strings appear without quotes, numbers, arrays and
// objects as compact JSON.
std::string printed(const std::optional<JsonValue>& v) {
  if (!v || v->is_null()) return "";
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  if (v->is_string()) return v->get<std::string>();
  return base::json_compact(*v);
}

// Decides {{#if}}: missing, null, false, zero, "" and [] are false. Strings are judged by length
// alone, so "0" and "false" count as true.
bool truthy(const std::optional<JsonValue>& v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<std::int64_t>() != 0;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>() != 0;
  if (v->is_number_float()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  if (v->is_array()) return !v->empty();
  return true;  // objects, even empty ones
}

TemplateNode make_node(TemplateNode::Kind kind, std::string text = {}, bool raw = false) {
  TemplateNode node;
  node.kind = kind;
  node.text = std::move(text);
  node.raw = raw;
  return node;
}

// A one-pass recursive parser. pos_ is shared by all nested parse calls, so when a block's body
// returns, the outer call goes on right after the closing tag. The nodes hold their own strings,
// but the text must live as long as the parser does.
class TemplateParser {
 public:
  explicit TemplateParser(std::string_view text) : text_(text) {}

  // Reads nodes up to the tag "{{/closing}}" and consumes it; an empty closing means the top
  // level, which ends with the text.
  std::expected<std::vector<TemplateNode>, std::string> parse(std::string_view closing, int depth) {
    if (depth > kMaxDepth) return std::unexpected(std::string("plantilla: anidamiento demasiado profundo (más de 128 niveles)"));
    std::vector<TemplateNode> nodes;
    std::string pending;
    // Plain characters gather in pending and become one Text node as soon as a tag needs its
    // place, which keeps text and tags in order.
    auto flush = [&] {
      if (!pending.empty()) nodes.push_back(make_node(TemplateNode::Kind::Text, std::move(pending)));
      pending.clear();
    };
    while (pos_ < text_.size()) {
      std::string_view rest = text_.substr(pos_);
      // Has to be tested before "{{", which is also a prefix of "{{{". For "{{{a}}}" close is 4,
      // the path is "a" and pos_ moves on by 7.
      if (rest.starts_with("{{{")) {
        size_t close = rest.find("}}}", 3);
        if (close == std::string_view::npos) return std::unexpected(std::string("plantilla: falta }}}"));
        flush();
        nodes.push_back(make_node(TemplateNode::Kind::Variable, std::string(trim_space(rest.substr(3, close - 3))), true));
        pos_ += close + 3;
        continue;
      }
      if (!rest.starts_with("{{")) {
        pending += text_[pos_++];
        continue;
      }
      size_t close = rest.find("}}", 2);
      if (close == std::string_view::npos) return std::unexpected(std::string("plantilla: falta }}"));
      std::string_view inner = trim_space(rest.substr(2, close - 2));
      // Moved before the tag is examined, since the recursive calls below start reading at pos_.
      pos_ += close + 2;
      if (inner.starts_with("#each ")) {
        flush();
        TemplateNode node = make_node(TemplateNode::Kind::Each);
        std::string_view each = trim_space(inner.substr(6));
        if (size_t sep = each.find("sep=\""); sep != std::string_view::npos) {
          node.text = std::string(trim_space(each.substr(0, sep)));
          std::string_view after = each.substr(sep + 5);
          // The last quote ends the separator, so it may contain quotes itself: items sep=", "
          // gives the path "items" and the separator ", ". Without an ending quote the rest of the
          // tag is taken.
          size_t last = after.rfind('"');
          std::string separator(last == std::string_view::npos ? after : after.substr(0, last));
          // The template spells newline and tab as a backslash and a letter; they become real
          // characters here.
          replace_all(separator, "\\n", "\n");
          replace_all(separator, "\\t", "\t");
          node.separator = std::move(separator);
        } else {
          node.text = std::string(each);
        }
        auto body = parse("each", depth + 1);
        if (!body) return body;
        node.body = std::move(*body);
        nodes.push_back(std::move(node));
      } else if (inner.starts_with("#if ")) {
        flush();
        TemplateNode node = make_node(TemplateNode::Kind::If, std::string(trim_space(inner.substr(4))));
        auto body = parse("if", depth + 1);
        if (!body) return body;
        node.body = std::move(*body);
        nodes.push_back(std::move(node));
      } else if (inner.starts_with('/')) {
        std::string_view name = trim_space(inner.substr(1));
        // Only the innermost open block can be closed, so "{{#if a}}x{{/each}}" fails, as does any
        // closing tag at the top level.
        if (!closing.empty() && name == closing) {
          flush();
          return nodes;
        }
        return std::unexpected(fmt::format("plantilla: {{{{/{}}}}} inesperado", name));
      } else {
        flush();
        nodes.push_back(make_node(TemplateNode::Kind::Variable, std::string(inner), false));
      }
    }
    // The text ended while this block was still open.
    if (!closing.empty()) return std::unexpected(fmt::format("plantilla: falta {{{{/{}}}}}", closing));
    flush();
    return nodes;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// "&" must go first; otherwise the "&lt;" made from "<" would turn into "&amp;lt;".
void escape_text(std::string& s) {
  replace_all(s, "&", "&amp;");
  replace_all(s, "<", "&lt;");
  replace_all(s, ">", "&gt;");
  replace_all(s, "\"", "&quot;");
}

// Only values of double-brace variables are escaped; literal text and separators go out as
// written.
void render_nodes(const std::vector<TemplateNode>& nodes, TemplateScopes& scopes, bool escape, std::string& out) {
  for (const auto& node : nodes) {
    switch (node.kind) {
      case TemplateNode::Kind::Text: out += node.text; break;
      case TemplateNode::Kind::Variable: {
        std::string s = printed(resolve_template_path(node.text, scopes));
        if (escape && !node.raw) escape_text(s);
        out += s;
        break;
      }
      case TemplateNode::Kind::If:
        if (truthy(resolve_template_path(node.text, scopes))) render_nodes(node.body, scopes, escape, out);
        break;
      case TemplateNode::Kind::Each: {
        // The list is a copy, so pushing scopes below cannot disturb the elements being looped
        // over. A missing path or a value that is not an array prints nothing.
        auto list = resolve_template_path(node.text, scopes);
        if (!list || !list->is_array()) break;
        for (size_t i = 0; i < list->size(); ++i) {
          if (i > 0) out += node.separator;
          // The element becomes the innermost scope and its index feeds "@index". The pop keeps
          // the stack as it was for the next node.
          scopes.push_back(TemplateScope{(*list)[i], i});
          render_nodes(node.body, scopes, escape, out);
          scopes.pop_back();
        }
        break;
      }
    }
  }
}

std::expected<std::string, std::string> render_text(std::string_view tmpl, TemplateScopes& scopes, bool escape) {
  auto nodes = parse_template(tmpl);
  if (!nodes) return std::unexpected(nodes.error());
  std::string out;
  render_nodes(*nodes, scopes, escape, out);
  return out;
}

std::expected<JsonValue, std::string> render_json(const JsonValue& tmpl, TemplateScopes& scopes) {
  if (tmpl.is_string()) {
    const std::string& s = tmpl.get_ref<const std::string&>();
    std::string_view t = trim_space(s);
    // A string that is just one path keeps the type of its value: "{{tags}}" becomes the array
    // itself, and a missing path becomes null. "{{a}}{{b}}" also starts and ends with braces but
    // has two openings, so it is rendered as text, as are tags with "#".
    if (t.starts_with("{{") && t.ends_with("}}") && !t.starts_with("{{{") && count_occurrences(t, "{{") == 1 &&
        t.find('#') == std::string_view::npos) {
      auto found = resolve_template_path(trim_space(t.substr(2, t.size() - 4)), scopes);
      return found ? std::move(*found) : JsonValue(nullptr);
    }
    auto text = render_text(s, scopes, false);
    if (!text) return std::unexpected(text.error());
    return JsonValue(std::move(*text));
  }
  if (tmpl.is_array()) {
    JsonValue out = JsonValue::array();
    for (const auto& e : tmpl) {
      auto r = render_json(e, scopes);
      if (!r) return r;
      out.push_back(std::move(*r));
    }
    return out;
  }
  if (!tmpl.is_object()) return tmpl;
  // An object with a string under "$each" becomes an array, one rendered "$item" per element.
  // {"$each": "items", "$item": {"n": "{{@index}}"}} over two elements gives [{"n": 0}, {"n": 1}].
  // The path is written without braces, other keys are ignored, and a list that is missing or no
  // array gives [].
  if (auto each = tmpl.find("$each"); each != tmpl.end() && each->is_string()) {
    auto item_it = tmpl.find("$item");
    const JsonValue item = item_it == tmpl.end() ? JsonValue(nullptr) : *item_it;
    JsonValue out = JsonValue::array();
    auto list = resolve_template_path(each->get_ref<const std::string&>(), scopes);
    if (list && list->is_array()) {
      for (size_t i = 0; i < list->size(); ++i) {
        scopes.push_back(TemplateScope{(*list)[i], i});
        auto r = render_json(item, scopes);
        // Popped before the error check, so the stack is balanced on failure too.
        scopes.pop_back();
        if (!r) return r;
        out.push_back(std::move(*r));
      }
    }
    return out;
  }
  JsonValue out = JsonValue::object();
  for (auto it = tmpl.begin(); it != tmpl.end(); ++it) {
    auto r = render_json(it.value(), scopes);
    if (!r) return r;
    // Only values are rendered; keys are copied as they are.
    out[it.key()] = std::move(*r);
  }
  return out;
}

}  // namespace

// Returns a copy of the value at a dotted path. Only objects can be stepped into, so "a.0" finds
// nothing in an array.
std::optional<JsonValue> resolve_template_path(std::string_view path, const TemplateScopes& scopes) {
  // Nearest scope that has an index, so a nested loop sees its own zero-based count and not the
  // outer one.
  if (path == "@index") {
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
      if (it->index) return JsonValue(static_cast<std::int64_t>(*it->index));
    return std::nullopt;
  }
  std::vector<std::string_view> segments;
  for (size_t at = 0;;) {
    size_t dot = path.find('.', at);
    segments.push_back(path.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  const JsonValue* cur = nullptr;
  // "this" is the innermost scope whatever its type, which is how a loop over plain strings
  // reaches its element.
  if (segments[0] == "this") {
    if (scopes.empty()) return std::nullopt;
    cur = &scopes.back().value;
  } else {
    // Only the first segment searches outwards, and the innermost match is final: with {"a": {"b":
    // 1}} outside and {"a": {}} inside, "a.b" gives nothing.
    for (auto it = scopes.rbegin(); it != scopes.rend() && !cur; ++it) {
      if (!it->value.is_object()) continue;
      if (auto m = it->value.find(segments[0]); m != it->value.end()) cur = &*m;
    }
    if (!cur) return std::nullopt;
  }
  for (size_t k = 1; k < segments.size(); ++k) {
    if (!cur->is_object()) return std::nullopt;
    auto m = cur->find(segments[k]);
    if (m == cur->end()) return std::nullopt;
    cur = &*m;
  }
  return *cur;
}

std::expected<std::vector<TemplateNode>, std::string> parse_template(std::string_view tmpl) {
  return TemplateParser(tmpl).parse("", 0);
}

std::expected<std::string, std::string> render_text_template(std::string_view tmpl, const TemplateScopes& scopes,
                                                             bool escape) {
  TemplateScopes stack = scopes;
  return render_text(tmpl, stack, escape);
}

std::expected<JsonValue, std::string> render_template(const JsonValue& tmpl, const TemplateScopes& scopes) {
  TemplateScopes stack = scopes;
  return render_json(tmpl, stack);
}

}  // namespace plugins
