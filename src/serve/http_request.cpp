/*
 * Takes a request from raw socket bytes to the values a router decides on, without building a
 * header table. receive_head_part grows the caller's string over repeated calls; once it reports
 * Complete, the parsers work on that string and share no other state. A target is treated in a
 * fixed order: query cut, percent signs decoded, UTF-8 repaired. The Host check compares
 * lower-cased names after the port has been taken off.
 */
#include "src/serve/http_request.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>

namespace engine {
namespace {

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool head_complete(std::string_view buf) {
  return buf.find("\r\n\r\n") != std::string_view::npos || buf.find("\n\n") != std::string_view::npos;
}

// An empty suffix and a lone colon both pass, so "localhost:" counts as "localhost"; the size of
// the number is not checked.
bool is_port_suffix(std::string_view s) {
  if (s.empty()) return true;
  if (s.front() != ':') return false;
  for (char c : s.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// The host part of a Host value with its ":port" removed; none when the port is not digits.
std::optional<std::string> host_without_port(std::string_view host) {
  // Brackets are handled first because an IPv6 literal has colons of its own: "[::1]:3000" gives
  // "[::1]", while a bare "::1" goes on to the plain split below and is refused, since ":1" is not
  // a number.
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos || !is_port_suffix(host.substr(close + 1))) return std::nullopt;
    return ascii_lower(host.substr(0, close + 1));
  }
  size_t colon = host.find(':');
  if (colon == std::string_view::npos) return ascii_lower(host);
  if (!is_port_suffix(host.substr(colon))) return std::nullopt;
  return ascii_lower(host.substr(0, colon));
}

}  // namespace

HeadProgress receive_head_part(int fd, std::string& head) {
  char buf[kRequestHeadLimit];
  while (head.size() < kRequestHeadLimit) {
    ssize_t n = ::recv(fd, buf, kRequestHeadLimit - head.size(), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? HeadProgress::Pending : HeadProgress::Failed;
    }
    if (n == 0) return HeadProgress::Complete;
    // The empty line may straddle two receives, so the search starts three bytes before the new
    // data, one less than its longest form. With 100 bytes held it starts at 97, and older bytes
    // are not scanned again.
    size_t from = head.size() >= 3 ? head.size() - 3 : 0;
    head.append(buf, static_cast<size_t>(n));
    if (head_complete(std::string_view(head).substr(from))) return HeadProgress::Complete;
  }
  return HeadProgress::Complete;
}

RequestLine parse_request_line(std::string_view head) {
  size_t end = head.find_first_of("\r\n");
  std::string_view line = head.substr(0, end);
  RequestLine out;
  std::string_view tokens[2];
  size_t count = 0, i = 0;
  while (count < 2) {
    while (i < line.size() && is_http_space(line[i])) ++i;
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && !is_http_space(line[i])) ++i;
    tokens[count++] = line.substr(start, i - start);
  }
  out.method = std::string(tokens[0]);
  out.target = count >= 2 ? std::string(tokens[1]) : std::string("/");
  return out;
}

RequestLine split_gate_line(std::string_view head) {
  // Only the line feed ends the line here, so a carriage return stays in the last piece: "GET /x"
  // followed by CR LF gives a target that ends in CR. Two blanks after the method give an empty
  // target.
  std::string_view line = head.substr(0, head.find('\n'));
  size_t blank = line.find(' ');
  RequestLine out;
  out.method = std::string(line.substr(0, blank));
  if (blank == std::string_view::npos) {
    out.target = "/";
  } else {
    std::string_view rest = line.substr(blank + 1);
    out.target.assign(rest.data(), std::min(rest.find(' '), rest.size()));
  }
  return out;
}

std::string_view strip_query(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A cut-off or malformed escape falls through with its percent sign kept: "%4" and "%zz" come
    // out unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_digit_value(text[i + 1]), lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The query must be cut before decoding, so that an encoded "%3F" becomes a "?" inside the path
// instead of starting a query.
std::string request_path(std::string_view target) { return utf8_lossy(percent_decode(strip_query(target))); }

std::string header_value(std::string_view head, std::string_view name) {
  std::string wanted = ascii_lower(name);
  size_t pos = 0;
  while (pos < head.size()) {
    size_t nl = head.find('\n', pos);
    std::string_view line = head.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? head.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon != wanted.size()) continue;
    if (!equals_ignore_ascii_case(line.substr(0, colon), wanted)) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && is_http_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_http_space(value.back())) value.remove_suffix(1);
    return utf8_lossy(value);
  }
  return {};
}

bool is_allowed_host(std::string_view host, std::string_view bound) {
  auto name = host_without_port(host);
  if (!name) return false;
  if (*name == "localhost" || name->ends_with(".localhost") || *name == "[::1]") return true;
  // An empty Host value yields an empty name, which would equal an unset bound address without the
  // first test.
  if (!bound.empty() && *name == ascii_lower(bound)) return true;
  unsigned char v4[4];
  return inet_pton(AF_INET, name->c_str(), v4) == 1 && v4[0] == 127;
}

}  // namespace engine
