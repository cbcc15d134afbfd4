// Stand-in until the plugin itself lands: the id and nothing else.
#include "plugins/registry.h"

namespace plugins {
namespace {

class MdxPlugin final : public Plugin {
 public:
  std::string name() const override { return "orvane-mdx"; }
  std::vector<std::string> watch_patterns() const override { return {}; }
};

}  // namespace

PluginHandle make_mdx_plugin() { return std::make_shared<MdxPlugin>(); }

}  // namespace plugins
