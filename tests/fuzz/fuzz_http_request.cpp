// The request parsers on arbitrary bytes: request line, gate split, path decoding, header
// look-ups and the Host rule never crash and keep their invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "src/serve/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  auto line = engine::parse_request_line(head);
  auto gate = engine::split_gate_line(head);
  std::string path = engine::request_path(line.target);
  if (!base::is_valid_utf8(path)) std::abort();
  if (engine::percent_decode(line.target).size() > line.target.size()) std::abort();
  (void)engine::request_path(gate.target);
  for (std::string_view name : {"host", "sec-fetch-dest", "upgrade", "sec-websocket-key", "origin"}) {
    std::string value = engine::header_value(head, name);
    if (!base::is_valid_utf8(value)) std::abort();
    (void)engine::is_allowed_host(value, "[::1]");
  }
  if (!base::is_valid_utf8(engine::utf8_lossy(head))) std::abort();
  return 0;
}
