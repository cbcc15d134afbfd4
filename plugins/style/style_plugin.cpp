// Stand-in until the plugin itself lands: the id and nothing else.
#include "plugins/registry.h"

namespace plugins {
namespace {

class StylePlugin final : public Plugin {
 public:
  std::string name() const override { return "orvane-style"; }
  std::vector<std::string> watch_patterns() const override { return {}; }
};

}  // namespace

PluginHandle make_style_plugin() { return std::make_shared<StylePlugin>(); }

}  // namespace plugins
