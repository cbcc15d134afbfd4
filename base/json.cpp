/*
 * Parses, prints, compares and hashes JSON values. Parsing makes two passes of its own, for UTF-8
 * and for nesting depth, before nlohmann reads the text, and turns the library's exceptions into
 * message strings. Equality and hashing both recurse over the value tree and must change together:
 * whatever the first calls equal, the second has to hash alike.
 */
#include "base/json.h"

#include <cstring>
#include <optional>

#include <fmt/format.h>

namespace base {

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      // Runs of ASCII, eight bytes at a time.
      ++i;
      // The mask holds the top bit of each byte, so a block with a non-ASCII byte ends the run and
      // is left to the code below. memcpy allows the read at an unaligned address.
      uint64_t word;
      while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
      continue;
    }
    size_t len;
    uint32_t cp;
    // The lead byte gives the length and the first bits of the code point: 0xC3 0xA9 starts with
    // cp = 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // A sequence cut off by the end of the text; this must come before the loop reads p[i + k].
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Each length has a smallest value that needs it: 0xC0 0xAF decodes to 0x2F, which fits in one
    // byte, so it is refused.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] parse error at line L, column C: ";
// keep the position and the reason, drop the library's bookkeeping.
std::string tidy_parse_error(std::string msg) {
  if (auto p = msg.find("] "); p != std::string::npos && msg.starts_with("[json.exception")) msg.erase(0, p + 2);
  if (msg.starts_with("parse error ")) msg.erase(0, 12);
  return msg;
}

// Line and column (1-based, bytes) of a byte offset, for errors we raise ourselves.
std::string position_of(std::string_view text, size_t offset) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') { ++line; col = 1; } else ++col;
  }
  return fmt::format("line {}, column {}", line, col);
}

// Finds where nesting first exceeds the limit, ignoring brackets inside strings.
std::optional<size_t> too_deep_at(std::string_view text) {
  // Stray closing brackets can take this below zero; the parser then rejects the text at the first
  // of them.
  int depth = 0;
  bool in_str = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_str) {
      // Steps over the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_str = false;
      continue;
    }
    // With a limit of 128, the 129th bracket open at once is the one reported.
    if (c == '"') in_str = true;
    else if (c == '[' || c == '{') { if (++depth > kJsonMaxDepth) return i; }
    else if (c == ']' || c == '}') --depth;
  }
  return std::nullopt;
}

// The library reports a number too large for a double without a position: read the text again,
// this time without building values, to find where that number starts.
std::optional<size_t> overflowing_number_at(std::string_view text) {
  // The value callbacks return true to keep reading; only the error callback records anything.
  struct Finder : nlohmann::json_sax<JsonValue> {
    std::optional<size_t> at;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(size_t position, const std::string& token, const JsonValue::exception& e) override {
      // The position lies just past the number, so taking off the token's length gives its start:
      // in [1e999] that is 6 - 5 = 1.
      if (e.id == 406 && position >= token.size()) at = position - token.size();
      return false;
    }
  } finder;
  JsonValue::sax_parse(text.begin(), text.end(), &finder);
  return finder.at;
}

}  // namespace

std::expected<JsonValue, std::string> parse_json(std::string_view text) {
  // Both checks come before the library call. The depth limit also bounds how far json_equal and
  // json_hash recurse on values parsed here.
  if (!is_valid_utf8(text)) return std::unexpected(std::string("invalid UTF-8 in JSON text"));
  if (auto at = too_deep_at(text))
    return std::unexpected(fmt::format("nesting deeper than {} levels at {}", kJsonMaxDepth, position_of(text, *at)));
  try {
    return JsonValue::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    std::string message = tidy_parse_error(e.what());
    // The second read of the text happens only for this error, so valid input does not pay for it.
    if (e.id == 406)
      if (auto at = overflowing_number_at(text)) message += " at " + position_of(text, *at);
    return std::unexpected(message);
  }
}

// The replace handler writes U+FFFD for invalid UTF-8 inside a string, where the default would
// throw. An indent of -1 selects the single-line form.
std::string json_compact(const JsonValue& v) { return v.dump(-1, ' ', false, JsonValue::error_handler_t::replace); }
std::string json_pretty(const JsonValue& v) { return v.dump(2, ' ', false, JsonValue::error_handler_t::replace); }

bool json_equal(const JsonValue& a, const JsonValue& b) {
  using T = JsonValue::value_t;
  auto kind = [](const JsonValue& v) {
    // Signed and unsigned integers are one kind: both are integers written without a fraction.
    return v.type() == T::number_unsigned ? T::number_integer : v.type();
  };
  // From here on the type of `a` alone can select the case: `b` has the same kind and differs at
  // most in signedness.
  if (kind(a) != kind(b)) return false;
  switch (a.type()) {
    case T::object: {
      if (a.size() != b.size()) return false;
      // Keys are unique within an object, so equal sizes and a match in `b` for each key of `a`
      // mean the same set of members.
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !json_equal(it.value(), *other)) return false;
      }
      return true;
    }
    case T::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!json_equal(a[i], b[i])) return false;
      return true;
    }
    case T::number_integer:
    case T::number_unsigned:
      if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<uint64_t>() == b.get<uint64_t>();
      if (a.is_number_unsigned() || b.is_number_unsigned()) {
        const auto& u = a.is_number_unsigned() ? a : b;
        const auto& s = a.is_number_unsigned() ? b : a;
        // The sign test must come first: -1 cast to uint64_t is 2^64 - 1 and would match that
        // unsigned value.
        return s.get<int64_t>() >= 0 && static_cast<uint64_t>(s.get<int64_t>()) == u.get<uint64_t>();
      }
      return a.get<int64_t>() == b.get<int64_t>();
    default:
      return a == b;
  }
}

size_t json_hash(const JsonValue& v) {
  using T = JsonValue::value_t;
  // Not symmetric in its arguments, so the order of array items counts. The starting numbers 1 to
  // 7 used below keep the kinds of value apart.
  auto mix = [](size_t h, size_t x) { return h ^ (x + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); };
  switch (v.type()) {
    case T::object: {
      // A sum, so that member order does not count.
      size_t sum = 0;
      // Key and value are mixed before they are added, so the sum depends on which value belongs
      // to which key.
      for (auto it = v.begin(); it != v.end(); ++it) sum += mix(std::hash<std::string>()(it.key()), json_hash(it.value()));
      return mix(1, sum);
    }
    case T::array: {
      size_t h = 2;
      for (const auto& item : v) h = mix(h, json_hash(item));
      return h;
    }
    case T::number_integer:
    case T::number_unsigned: {
      // A signed and an unsigned integer of the same value are equal.
      if (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() < 0)
        return mix(3, std::hash<int64_t>()(v.get<int64_t>()));
      // A signed 5 and an unsigned 5 both arrive here as uint64_t. Negative numbers can go through
      // int64_t above, since they equal no unsigned value.
      return mix(3, std::hash<uint64_t>()(v.get<uint64_t>()));
    }
    case T::number_float: {
      const double d = v.get<double>();
      return mix(4, std::hash<double>()(d == 0 ? 0.0 : d));  // 0.0 and -0.0 are equal
    }
    case T::string:
      return mix(5, std::hash<std::string>()(v.get_ref<const std::string&>()));
    case T::boolean:
      return mix(6, v.get<bool>() ? 1 : 0);
    default:
      return mix(7, 0);
  }
}

}  // namespace base
