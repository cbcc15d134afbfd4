// The MDX compiler: front matter plus markdown whose capitalised tags are components, turned into
// HTML, a table of contents and a reading time; and the options, heading ids and asset URLs that
// the MDX and blog plugins share.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "plugins/frontmatter/frontmatter.h"
#include "plugins/markdown/markdown.h"
#include "plugins/plugin.h"

namespace plugins {

struct CalloutOptions {
  std::string class_name = "not-prose my-6 flex gap-3 rounded-xl border border-border/70 bg-muted/50 p-4";
  std::string icon_class = "text-primary mt-0.5 size-5 shrink-0";
  std::string body_class = "space-y-1 text-sm leading-relaxed";
  std::string title_class = "font-semibold";
  std::string content_class = "text-muted-foreground";
  std::string icon = "lightbulb";
};

// A tag name of the documents and, optionally, the text template that renders it; without one
// the built-in callout box renders it.
struct ComponentSpec {
  std::string name;
  std::optional<std::string> template_text;
};

struct AssetOptions {
  std::filesystem::path dir;  // project root joined with the configured folder
  std::string prefix;         // URL prefix
};

struct MdxOptions {
  std::vector<std::uint64_t> levels;  // heading levels that get an id and the class
  std::string heading_class;
  CalloutOptions callout;
  std::vector<ComponentSpec> components;
  std::optional<AssetOptions> assets;
  double words_per_minute = 200;
};

struct CompiledMdx {
  base::JsonValue frontmatter;
  std::string html;
  std::vector<std::pair<std::string, std::string>> toc;  // id, title
  std::uint64_t reading_minutes = 1;
};

// Reads the plugin options object; wrong types fall back to the defaults, nothing fails.
MdxOptions mdx_options(std::string_view root, const base::JsonValue& options, bool assets_by_default);

// Errors are "{path}: {markdown message}".
std::expected<CompiledMdx, std::string> compile_mdx(const FrontmatterDoc& document, std::string_view path,
                                                    const MdxOptions& options);

// The heading hook: ("id", slug) then ("class", heading_class) for the configured levels.
std::optional<std::vector<std::pair<std::string, std::string>>> heading_attributes(
    const std::vector<std::uint64_t>& levels, const std::string& heading_class, int level, const std::string& text);
std::string heading_slug(std::string_view text);

// Word count of the body (fenced code left out) over the words per minute, rounded up, at least 1.
std::uint64_t reading_minutes(std::string_view body, double words_per_minute);

// Root-relative URLs of files that exist in the assets folder get the asset prefix.
std::string rewrite_asset_url(const MdxOptions& options, std::string_view url);
// The same for src and href values of media files inside HTML.
std::string rewrite_asset_urls(const MdxOptions& options, std::string_view html);

// ---- Components ----

// The component map of a document: each component to a template renderer or the callout renderer.
std::unordered_map<std::string, markdown::ComponentRenderer> build_components(const MdxOptions& options);
std::string render_callout(const CalloutOptions& options, const markdown::Attributes& attributes,
                           const std::string& children);
std::string render_template_component(const std::string& template_text, const markdown::Attributes& attributes,
                                      const std::string& children);
std::string template_value(const markdown::Attributes& attributes, const std::string& children, std::string_view key);

// ---- The orvane-mdx plugin ----

PluginResult<std::optional<PluginModule>> mdx_transform(const PluginContext& context, const std::string& path,
                                                        const std::string& source);
std::vector<std::string> mdx_watch_patterns();

}  // namespace plugins
