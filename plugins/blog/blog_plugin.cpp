// The orvane-blog plugin's operations.
#include "plugins/blog/blog.h"
#include "plugins/registry.h"

namespace plugins {
namespace {

// Stateless adapter: generate and watch_patterns forward to the free functions declared in blog.h,
// so the class has no fields and keeps nothing between calls.
class BlogPlugin final : public Plugin {
 public:
  std::string name() const override { return "orvane-blog"; }
  PluginResult<std::vector<PluginOutput>> generate(const PluginContext& context) const override {
    return blog_generate(context);
  }
  std::vector<std::string> watch_patterns() const override { return blog_watch_patterns(); }
};

}  // namespace

PluginHandle make_blog_plugin() { return std::make_shared<BlogPlugin>(); }

}  // namespace plugins
