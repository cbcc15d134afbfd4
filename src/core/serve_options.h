// The option syntax shared by dev, preview/serve and the plain static server.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct ServeOptions {
  std::optional<std::string> dir;
  std::optional<std::uint16_t> port;
  bool reload_on = false;
  bool reload_off = false;
  std::optional<std::string> host;  // a literal IPv4 or IPv6 address, as written
};

std::expected<ServeOptions, std::string> parse_serve_options(const std::vector<std::string>& args);

}  // namespace engine
