/*
 * Command-line arguments are turned into a ServeOptions in one pass from left to right. A value
 * may stand in the next argument or after an equals sign; ports and hosts go through parse_port
 * and parse_host before they are stored. The first bad or absent value ends the pass with its
 * message, a repeated option overwrites the earlier value, and arguments not known here are
 * skipped.
 */
#include "src/core/serve_options.h"

#include <arpa/inet.h>
#include <fmt/format.h>

namespace engine {
namespace {

// One leading plus is allowed, so "+80" gives 80, while an empty text or "+" alone fails. 0 is
// accepted.
std::expected<std::uint16_t, std::string> parse_port(const std::string& v) {
  std::string_view d = v;
  if (d.starts_with('+')) d.remove_prefix(1);
  bool ok = !d.empty();
  unsigned long value = 0;
  for (char c : d) {
    if (c < '0' || c > '9') { ok = false; break; }
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps value at 655359 at most, so long input cannot overflow it.
    if (value > 65535) { ok = false; break; }
  }
  if (!ok) return std::unexpected(fmt::format("invalid port: {}", v));
  return static_cast<std::uint16_t>(value);
}

// Only the verdict of inet_pton is used: the text is returned as written, and a host name such as
// localhost is refused.
std::expected<std::string, std::string> parse_host(const std::string& v) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, v.c_str(), buf) == 1 || inet_pton(AF_INET6, v.c_str(), buf) == 1) return v;
  return std::unexpected(
      fmt::format("invalid --host address: {} (use an IP such as 0.0.0.0 or 127.0.0.1)", v));
}

}  // namespace

std::expected<ServeOptions, std::string> parse_serve_options(const std::vector<std::string>& args) {
  ServeOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto next = [&](const char* what) -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size()) return std::unexpected(fmt::format("{} needs a value", what));
      // Moving i here makes the loop pass over the value, even one that looks like an option.
      return args[++i];
    };
    if (a == "--port") {
      auto v = next("--port");
      if (!v) return std::unexpected(v.error());
      auto p = parse_port(*v);
      if (!p) return std::unexpected(p.error());
      o.port = *p;
    } else if (a == "--dir") {
      auto v = next("--dir");
      if (!v) return std::unexpected(v.error());
      o.dir = *v;
    } else if (a == "--host") {
      auto v = next("--host");
      if (!v) return std::unexpected(v.error());
      auto h = parse_host(*v);
      if (!h) return std::unexpected(h.error());
      o.host = *h;
    } else if (a == "--reload" || a == "--watch" || a == "--hot-reload") {
      o.reload_on = true;
    } else if (a == "--no-reload" || a == "--no-watch" || a == "--no-hot-reload") {
      o.reload_off = true;
    } else if (a.starts_with("--port=")) {
      auto p = parse_port(a.substr(7));
      if (!p) return std::unexpected(p.error());
      o.port = *p;
    } else if (a.starts_with("--dir=")) {
      o.dir = a.substr(6);
    } else if (a.starts_with("--host=")) {
      auto h = parse_host(a.substr(7));
      if (!h) return std::unexpected(h.error());
      o.host = *h;
    }
  }
  return o;
}

}  // namespace engine
