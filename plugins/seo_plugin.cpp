// Stand-in until the plugin itself lands: the id and nothing else.
#include "plugins/registry.h"

namespace plugins {
namespace {

class SeoPlugin final : public Plugin {
 public:
  std::string name() const override { return "orvane-seo"; }
  std::vector<std::string> watch_patterns() const override { return {}; }
};

}  // namespace

PluginHandle make_seo_plugin() { return std::make_shared<SeoPlugin>(); }

}  // namespace plugins
