#include "src/serve/http_response.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace engine {
namespace {

std::expected<void, std::error_code> send_loop(int fd, std::string_view bytes, int flags) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), flags);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<size_t>(n));
    // Once a frame is cut, the rest could only follow by waiting: the channel is lost anyway.
    if ((flags & MSG_DONTWAIT) && !bytes.empty())
      return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> send_all(int fd, std::string_view bytes) {
  return send_loop(fd, bytes, MSG_NOSIGNAL);
}

std::expected<void, std::error_code> send_all_nonblocking(int fd, std::string_view bytes) {
  return send_loop(fd, bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Error";
  }
}

std::expected<void, std::error_code> write_response(int fd, std::uint16_t status, std::string_view content_type,
                                                    std::string_view body, bool head_only) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                                 status, reason_phrase(status), content_type, body.size());
  // Small answers go out in one segment; large bodies are sent from where they lie.
  if (!head_only && body.size() <= 16384) {
    head.append(body);
    return send_all(fd, head);
  }
  auto r = send_all(fd, head);
  if (!r || head_only) return r;
  return send_all(fd, body);
}

void write_http_error(int fd, std::uint16_t status, std::string_view message) {
  std::string head = fmt::format("HTTP/1.1 {} Error\r\nContent-Type: text/plain\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                                 status, message.size());
  (void)send_all(fd, head);
  (void)send_all(fd, message);
}

std::string_view mime_for_path(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string_view ext = name.substr(dot + 1);
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"ovn", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"map", "application/json; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"xml", "application/xml; charset=utf-8"},
      {"rss", "application/xml; charset=utf-8"},
      {"atom", "application/xml; charset=utf-8"},
      {"webmanifest", "application/manifest+json; charset=utf-8"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"csv", "text/csv; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"mdx", "text/markdown; charset=utf-8"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [e, type] : kTable)
    if (e == ext) return type;
  return "application/octet-stream";
}

}  // namespace engine
