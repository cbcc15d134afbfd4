// The build plugin "orvane-style": reads its options, collects the sources and writes the
// generated stylesheet into the output folder.
#pragma once

#include <string>
#include <vector>

#include "plugins/plugin.h"
#include "plugins/style/types.h"

namespace plugins::style {

// The theme and options that `style_emit` builds from the plugin's options (the files walked
// below `root`); exposed for tests.
struct StyleSettings {
  StyleTheme theme;
  StyleOptions options;
  std::string output;
};
StyleSettings read_style_settings(const PluginContext& context);

PluginResult<std::vector<PluginOutput>> style_emit(const PluginContext& context, const BundleOutput& bundle);
std::vector<std::string> style_watch_patterns();

}  // namespace plugins::style
