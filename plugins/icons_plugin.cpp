// Stand-in until the plugin itself lands: the id and nothing else.
#include "plugins/registry.h"

namespace plugins {
namespace {

class IconsPlugin final : public Plugin {
 public:
  std::string name() const override { return "orvane-icons"; }
  std::vector<std::string> watch_patterns() const override { return {}; }
};

}  // namespace

PluginHandle make_icons_plugin() { return std::make_shared<IconsPlugin>(); }

}  // namespace plugins
