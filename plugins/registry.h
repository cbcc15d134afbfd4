// The five build plugins by id (factories live with each plugin; make_plugin in src/build/plugin_registry.cpp).
#pragma once

#include <string_view>

#include "plugins/plugin.h"

namespace plugins {

PluginHandle make_mdx_plugin();
PluginHandle make_blog_plugin();
PluginHandle make_seo_plugin();
PluginHandle make_icons_plugin();
PluginHandle make_style_plugin();  // plugins/style

// The plugin for a known id ("orvane-mdx", "orvane-blog", "orvane-seo", "orvane-icons",
// "orvane-style"), compared byte for byte; null for any other id.
PluginHandle make_plugin(std::string_view id);

}  // namespace plugins
