// The orvane-blog plugin: a folder of MDX posts becomes a data module, a sitemap, a robots file
// and an RSS feed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "plugins/plugin.h"

namespace plugins {

// Post files by name (byte order) to their text.
using PostSet = std::map<std::string, std::string>;

// One post: an object with the members of the data module, in their order.
using BlogPost = base::JsonValue;

// Validates, compiles and sorts the posts (newest first); duplicate slugs are refused. Drafts are
// included.
PluginResult<std::vector<BlogPost>> load_blog_posts(const PluginContext& context, const PostSet& posts,
                                                           const std::string& content_dir);

// The plugin's generate: mirror copies from sourceDir, the data module, sitemap, robots file, feed.
PluginResult<std::vector<PluginOutput>> blog_generate(const PluginContext& context);

// The path of one output under the output folder: a string names it, false switches it off,
// anything else gives the default.
std::optional<std::string> blog_output_name(const base::JsonValue& outputs, std::string_view key,
                                            std::string_view fallback);

struct SiteInfo {
  std::string origin;  // trailing "/" removed
  std::string name;
  std::string blog_url;
  std::string blog_rss_url;
  std::vector<std::string> robots_disallow;
};
SiteInfo site_info(const base::JsonValue& site);

// The data module, sitemap, robots file and feed for the sorted posts.
PluginResult<std::vector<PluginOutput>> blog_outputs(const PluginContext& context, const std::vector<BlogPost>& posts,
                                                     const std::string& content_dir);

std::vector<std::string> blog_watch_patterns();

}  // namespace plugins
