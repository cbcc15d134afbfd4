// Reading one request from a connection and the small parsers the router needs: the request line,
// the decoded path, header look-ups and the Host rule. Nothing here allocates per header: the head
// is kept as received and each header is looked up in it when needed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "src/core/text.h"

namespace engine {

// The most of a request head that is ever read; later bytes stay unread.
inline constexpr std::size_t kRequestHeadLimit = 8192;
// How long a connection may stay silent before it is given up.
inline constexpr int kReceiveTimeoutSeconds = 10;

// Where a request head stands after what the socket had to give.
enum class HeadProgress {
  Pending,   // no empty line yet, and the socket has nothing more for now
  Complete,  // an empty line, kRequestHeadLimit bytes, or the peer closed its side (empty at once)
  Failed,    // the receive failed: nothing to answer
};

// Receives without waiting, appending to `head`, until the head is complete or the socket is dry.
// Bytes past the head's limit are never read.
HeadProgress receive_head_part(int fd, std::string& head);

// The first two whitespace-separated tokens of the first line; `target` is "/" when missing.
struct RequestLine {
  std::string method;
  std::string target;
};
RequestLine parse_request_line(std::string_view head);

// The reload gate's stricter split: the first line up to its line feed, cut at single blanks.
RequestLine split_gate_line(std::string_view head);

// `target` before its first "?" or "#".
std::string_view strip_query(std::string_view target);
// "%XX" with two hex digits becomes that byte; everything else, "+" included, stays.
std::string percent_decode(std::string_view text);
// The routing path of a target: query cut, percent-decoded, invalid UTF-8 replaced by U+FFFD.
std::string request_path(std::string_view target);

// The value of the first header called `name` (ASCII case ignored, nothing allowed between the
// name and its colon), trimmed; empty when there is none before the end of the head.
std::string header_value(std::string_view head, std::string_view name);

// Whether a Host header value names this machine: localhost, *.localhost, an IPv4 loopback
// literal, [::1] or the bound address, each with an optional ":port". `bound` is written as in a
// URL (IPv6 in brackets).
bool is_allowed_host(std::string_view host, std::string_view bound);

}  // namespace engine
