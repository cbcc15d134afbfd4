/*
 * Turns a plugin id into a plugin by exact, case-sensitive comparison; an unknown id gives a null
 * handle, not an error.
 */
#include "plugins/registry.h"

namespace plugins {

PluginHandle make_plugin(std::string_view id) {
  if (id == "orvane-mdx") return make_mdx_plugin();
  if (id == "orvane-blog") return make_blog_plugin();
  if (id == "orvane-seo") return make_seo_plugin();
  if (id == "orvane-icons") return make_icons_plugin();
  if (id == "orvane-style") return make_style_plugin();
  return nullptr;
}

}  // namespace plugins
