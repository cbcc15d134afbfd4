/*
 * Writes complete HTTP answers to a socket, from memory or from an open file, and picks their
 * content type. An answer's head is built first with the full body length, then small bodies are
 * joined to it and sent at once, while larger ones follow separately. Large files go through
 * sendfile, with a copy through memory as the fallback from whatever offset was reached. The
 * writes from memory end in send_loop, and a failure part way leaves the peer with a truncated
 * answer, so the connection cannot be used for another one.
 */
#include "src/serve/http_response.h"

#include <fmt/format.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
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
    // Nothing was taken although bytes remain; going round again could loop for ever.
    if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<size_t>(n));
    // Once a frame is cut, the rest could only follow by waiting: the channel is lost anyway.
    if ((flags & MSG_DONTWAIT) && !bytes.empty())
      return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return {};
}

// Reads errno, so it has to be called straight after the failing call, before anything else can
// overwrite it.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// What the file no longer holds: the answer cannot be completed.
std::error_code file_shrank() { return std::make_error_code(std::errc::io_error); }

// Small answers go out in one segment with their head.
constexpr std::size_t kOneSegmentBody = 16384;
// The most a connection holds of a file at once when the file must be copied through memory.
constexpr std::size_t kCopyBuffer = 256 * 1024;

// Appended piece by piece rather than formatted: every answer has one. It has room for a body that
// goes out in the same segment.
std::string response_head(std::uint16_t status, std::string_view content_type, std::uint64_t length) {
  // Both buffers hold the largest value of their type, five digits for the status and twenty for
  // the length, so the error result of to_chars needs no check.
  char status_digits[8], length_digits[24];
  auto status_end = std::to_chars(std::begin(status_digits), std::end(status_digits), status).ptr;
  auto length_end = std::to_chars(std::begin(length_digits), std::end(length_digits), length).ptr;
  std::string head;
  head.reserve(128 + content_type.size() + (length <= kOneSegmentBody ? length : 0));
  head.append("HTTP/1.1 ").append(status_digits, status_end).append(" ").append(reason_phrase(status));
  head.append("\r\nContent-Type: ").append(content_type);
  head.append("\r\nContent-Length: ").append(length_digits, length_end);
  head.append("\r\nConnection: close\r\n\r\n");
  return head;
}

// Appends up to `size` bytes of the file from `offset`; the count appended, or -1.
ssize_t append_from_file(std::string& out, int file_fd, std::uint64_t offset, std::size_t size) {
  // The string is enlarged first so that pread can write straight into it, then cut back to what
  // arrived. On -1 the enlarged tail stays, so the caller has to drop the string. pread is given
  // its own offset and leaves the descriptor's position alone.
  std::size_t start = out.size();
  out.resize(start + size);
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = ::pread(file_fd, out.data() + start + have, size - have, static_cast<off_t>(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // The file ended early. That is not an error at this level: the smaller count tells the
    // caller.
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.resize(start + have);
  return static_cast<ssize_t>(have);
}

// Continues at the offset sendfile reached, so no byte goes out twice. From offset 0, a 600 KiB
// file takes rounds of 256, 256 and 88 KiB. A short read is sent as it is and the next round
// carries on behind it; only a read of nothing before `file.size` means that the file shrank.
std::expected<void, std::error_code> copy_through_buffer(int fd, const FileBody& file, std::uint64_t offset) {
  std::string buffer;
  buffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(file.size - offset, kCopyBuffer)));
  while (offset < file.size) {
    buffer.clear();
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file.size - offset, kCopyBuffer));
    ssize_t n = append_from_file(buffer, file.fd, offset, want);
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) return std::unexpected(file_shrank());
    if (auto r = send_loop(fd, buffer, MSG_NOSIGNAL); !r) return r;
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> send_file_body(int fd, const FileBody& file) {
  off_t offset = 0;
  while (static_cast<std::uint64_t>(offset) < file.size) {
    // One call asks for at most 1 GiB, which is below Linux's own limit for a single sendfile. The
    // kernel moves `offset` on by what it sent, so a partial transfer or an interruption resumes
    // at the right byte.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file.size - offset, 1u << 30));
    ssize_t n = ::sendfile(fd, file.fd, &offset, want);
    if (n < 0 && errno == EINTR) continue;
    // sendfile is missing or cannot work with these descriptors, which a plain read and send may
    // still manage. Other errors would hit the copy as well, so they end the answer.
    if (n < 0 && (errno == EINVAL || errno == ENOSYS))
      return copy_through_buffer(fd, file, static_cast<std::uint64_t>(offset));
    // The send deadline passed with nothing accepted, or the peer went away.
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) return std::unexpected(file_shrank());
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
  std::string head = response_head(status, content_type, body.size());
  // The limit is inclusive: a body of 16384 bytes is copied behind the head, one of 16385 gets a
  // send of its own and is not copied.
  if (!head_only && body.size() <= kOneSegmentBody) {
    head.append(body);
    return send_all(fd, head);
  }
  auto r = send_all(fd, head);
  if (!r || head_only) return r;
  return send_all(fd, body);
}

std::expected<void, std::error_code> write_file_response(int fd, std::string_view content_type, const FileBody& file,
                                                         bool head_only) {
  std::string head = response_head(200, content_type, file.size);
  if (head_only) return send_all(fd, head);
  if (file.size <= kOneSegmentBody) {
    // The head has already promised `file.size` bytes. If fewer can be read, they are still sent,
    // but the result is an error even when the send worked, because the peer is left waiting for
    // the rest until the connection closes.
    ssize_t n = append_from_file(head, file.fd, 0, static_cast<std::size_t>(file.size));
    if (n < 0) return std::unexpected(last_error());
    auto r = send_all(fd, head);
    if (r && static_cast<std::uint64_t>(n) < file.size) return std::unexpected(file_shrank());
    return r;
  }
  // MSG_MORE lets the kernel hold the head back and fill its segment with the first file bytes.
  // Body bytes are due to follow, because files up to kOneSegmentBody were handled above.
  if (auto r = send_loop(fd, head, MSG_NOSIGNAL | MSG_MORE); !r) return r;
  return send_file_body(fd, file);
}

// The reason is the fixed word "Error", not the one from reason_phrase, so a 404 reads "404
// Error". Send failures are dropped: the caller gets no sign of them.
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
  // A dot at the start makes a hidden name, not an extension, so "a/.env" gets the generic type,
  // while "app.min.js" is looked up as "js". Since only the last component is examined, the dot in
  // "v1.2/readme" does not count.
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
  // An extension that is unknown, or empty as in "name.", runs through the table and ends at the
  // generic type.
  for (const auto& [e, type] : kTable)
    if (e == ext) return type;
  return "application/octet-stream";
}

}  // namespace engine
