// The sub-commands that run_cli dispatches to. Each returns the process exit code.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "plugins/plugin.h"

namespace engine {

// Dispatches on the first argument; `args` excludes the program name.
int run_cli(const std::vector<std::string>& args);

int run_build(const std::string& folder, const std::vector<plugins::PluginHandle>& extra_plugins);
int run_dev_server(const std::vector<std::string>& args);
int run_preview_server(const std::vector<std::string>& args);
int run_plain_server(const std::vector<std::string>& args);
std::expected<void, std::string> run_add_command(const std::vector<std::string>& args);
int run_minify_command(const std::vector<std::string>& args);
int run_validate_schema_command(const std::vector<std::string>& args);

}  // namespace engine
