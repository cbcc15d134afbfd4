// The server's wire formats: the two answer heads, the socket write loop and the content types.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace engine {

// Writes every byte (MSG_NOSIGNAL, interruptions retried); a send that writes nothing fails.
std::expected<void, std::error_code> send_all(int fd, std::string_view bytes);
// The same without ever blocking: a full send buffer fails with EAGAIN, and a partly written
// frame fails too, so a reader that has stopped cannot hold the caller up.
std::expected<void, std::error_code> send_all_nonblocking(int fd, std::string_view bytes);

std::string_view reason_phrase(std::uint16_t status);

// "HTTP/1.1 {status} {reason}" with type, length and Connection: close, then the body unless
// `head_only` (the length is the body's either way).
std::expected<void, std::error_code> write_response(int fd, std::uint16_t status, std::string_view content_type,
                                                    std::string_view body, bool head_only);
// A regular file opened for an answer: its descriptor (the caller's) and its size when it was opened.
struct FileBody {
  int fd = -1;
  std::uint64_t size = 0;
};

// write_response for a 200 with the file's bytes as body, read from its descriptor: small files in
// the head's segment, larger ones by sendfile (or through one buffer of at most 256 KiB where the
// file system cannot). Never more than `size` bytes; a file that has become shorter fails the
// write, and the connection must then be closed as it is.
std::expected<void, std::error_code> write_file_response(int fd, std::string_view content_type, const FileBody& file,
                                                         bool head_only);
// The bare error form of the reload routes: reason "Error", type text/plain.
void write_http_error(int fd, std::uint16_t status, std::string_view message);

// Content type by the exact, case-sensitive extension of the last path component.
std::string_view mime_for_path(std::string_view path);

inline constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";
inline constexpr std::string_view kTextJavascript = "text/javascript; charset=utf-8";

}  // namespace engine
