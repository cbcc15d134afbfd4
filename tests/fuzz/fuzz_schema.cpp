// Schema validation and its pattern matcher on arbitrary documents: no crash, no runaway.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/vendor/schema.h"
#include "src/vendor/schema_pattern.h"

// Cuts the input at its first newline, hands both halves to the pattern matcher, then validates
// the second against the first if both parse as JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t split = in.find('\n');
  // With no newline the first half is the whole input.
  std::string_view a = in.substr(0, split), b = split == std::string_view::npos ? "" : in.substr(split + 1);
  engine::pattern_matches(a, b);
  auto schema = base::parse_json(a);
  auto value = base::parse_json(b);
  if (schema && value) {
    std::vector<std::string> errors;
    engine::validate_schema(*schema, *schema, *value, "", errors);
  }
  return 0;
}
