// Stand-in until the plugin itself lands: the id and nothing else.
#include "plugins/registry.h"

namespace plugins {
namespace {

class BlogPlugin final : public Plugin {
 public:
  std::string name() const override { return "orvane-blog"; }
  std::vector<std::string> watch_patterns() const override { return {}; }
};

}  // namespace

PluginHandle make_blog_plugin() { return std::make_shared<BlogPlugin>(); }

}  // namespace plugins
