// A small mustache-like template language over JSON data: JSON templates (whole values whose
// strings hold placeholders, objects that repeat with "$each"/"$item") and text templates
// ({{ path }}, {{{ raw }}}, {{#if path}}...{{/if}}, {{#each path sep=", "}}...{{/each}}).
// Data is found by dotted paths in a stack of scopes, innermost last. Nothing is cached.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace plugins {

struct TemplateScope {
  base::JsonValue value;
  std::optional<std::size_t> index;  // the item's position, for scopes pushed by a repetition
};

// Outermost first; the innermost scope is the last element.
using TemplateScopes = std::vector<TemplateScope>;

struct TemplateNode {
  enum class Kind { Text, Variable, If, Each };
  Kind kind = Kind::Text;
  std::string text;       // Text: the literal; Variable, If, Each: the path
  bool raw = false;       // Variable written {{{ }}}
  std::string separator;  // Each
  std::vector<TemplateNode> body;  // If, Each
};

std::expected<base::JsonValue, std::string> render_template(const base::JsonValue& tmpl, const TemplateScopes& scopes);
std::expected<std::string, std::string> render_text_template(std::string_view tmpl, const TemplateScopes& scopes, bool escape);
std::expected<std::vector<TemplateNode>, std::string> parse_template(std::string_view tmpl);
// A copy of the value at `path` ("@index", "this.a.b", "site.name"), or none when missing.
std::optional<base::JsonValue> resolve_template_path(std::string_view path, const TemplateScopes& scopes);

}  // namespace plugins
