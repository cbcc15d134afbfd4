/*
 * Turns loosely shaped input into values that callers can use without further checks. Option
 * lookups fall back when a member is absent or has the wrong type, while lossy conversion, XML
 * escaping and trimming all decode through next_code_point, which moves forward even on malformed
 * bytes. The two calendar functions use the same arithmetic in opposite directions, with years
 * that begin in March. The JSON loader builds on the text reader, and each error gets its path
 * where it arises. No mutable state is kept between calls, and the views returned by the option
 * and trim helpers point into the caller's data.
 */
#include "plugins/util.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iterator>
#include <system_error>

#include "base/file.h"

namespace plugins {

namespace fs = std::filesystem;

namespace {

// Null stands for both a non-object and an absent name, so the accessors need one test for either.
// The pointer borrows from `options` and must not outlive it.
const JsonValue* member(const JsonValue& options, std::string_view name) {
  if (!options.is_object()) return nullptr;
  auto it = options.find(name);
  return it == options.end() ? nullptr : &*it;
}

}  // namespace

// Needs i < s.size(), since s[i] is read at once. For C3 A9 the lead byte gives 3, and (3 << 6) |
// 0x29 is U+00E9.
char32_t next_code_point(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) { ++i; return b; }
  size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  // A stray continuation byte has length 0, and a sequence cut off by the end fails the size test.
  // Moving one byte, not `len`, keeps the good text that follows: E2 82 41 gives U+FFFD twice,
  // then "A".
  if (len == 0 || i + len > s.size() || !base::is_valid_utf8(s.substr(i, len))) { ++i; return 0xFFFD; }
  char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF have no valid UTF-8 form, so they are written as U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) {
    // Twelve to sixteen bits are split 4-6-6 over three bytes: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string lossy_utf8(std::string_view s) {
  if (base::is_valid_utf8(s)) return std::string(s);
  std::string out;
  // The loop has no step of its own because next_code_point advances `i`.
  for (size_t i = 0; i < s.size();) append_utf8(out, next_code_point(s, i));
  return out;
}

namespace {

// Length of the UTF-8 sequence that ends at `end` (exclusive), for walking backwards.
size_t last_char_start(std::string_view s, size_t end) {
  // Needs end > 0. The walk back covers four bytes at most, the longest UTF-8 sequence, and the
  // start it finds may still be malformed, so the caller has to decode from there and check.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return start;
}

// `from` must not be empty, or `pos` would never advance. The result is built apart from `text`,
// so inserted text is not searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos);
  text = std::move(out);
}

bool checked_floor_div(long long a, long long b, long long& out) {
  // Division by zero and LLONG_MIN / -1, whose quotient does not fit, are refused before the
  // division because both are undefined behaviour.
  if (b == 0 || (a == LLONG_MIN && b == -1)) return false;
  long long q = a / b;
  // C++ division rounds toward zero, so an inexact quotient of operands with different signs is
  // lowered by one: -1 / 400 gives 0, then -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  out = q;
  return true;
}

}  // namespace

std::optional<std::string_view> option_str(const JsonValue& options, std::string_view name) {
  const JsonValue* v = member(options, name);
  if (!v || !v->is_string()) return std::nullopt;
  // get_ref reaches the string stored in the JSON value; a view of a copy would dangle on return.
  return std::string_view(v->get_ref<const std::string&>());
}

bool option_bool(const JsonValue& options, std::string_view name) {
  const JsonValue* v = member(options, name);
  // A value of another type also counts as true, so the string "false" does not switch an option
  // off.
  return v && v->is_boolean() ? v->get<bool>() : true;
}

std::optional<std::vector<std::string>> option_string_list(const JsonValue& options, std::string_view name) {
  const JsonValue* v = member(options, name);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& e : *v)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

const JsonValue& plugin_options(const JsonValue& config, std::string_view id) {
  // The function returns a reference, so the fallback needs static lifetime. Being null, it makes
  // the option accessors take their own defaults.
  static const JsonValue null_value;
  const JsonValue* all = member(config, "pluginOptions");
  if (!all) return null_value;
  const JsonValue* own = member(*all, id);
  return own ? *own : null_value;
}

std::string escape_xml(std::string_view text) {
  // Control characters and the two non-characters have no place in an XML document, escaped or not.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_code_point(text, i);
    bool forbidden = c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0xFFFE || c == 0xFFFF;
    if (!forbidden) out.append(text.substr(start, i - start));
  }
  // The ampersand must go first: if "<" were replaced before it, the result "&lt;" would turn into
  // "&amp;lt;".
  replace_all(out, "&", "&amp;");
  replace_all(out, "<", "&lt;");
  replace_all(out, ">", "&gt;");
  replace_all(out, "\"", "&quot;");
  replace_all(out, "'", "&apos;");
  return out;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&#x27;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Bytes of multi-byte UTF-8 characters are 0x80 or above and match no case, so they pass
      // through unchanged.
      default: out += c;
    }
  }
  return out;
}

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Negative zero compares equal to 0 and is caught here too, so no "-0" is printed.
  if (value == 0) return "0";
  if (value == std::trunc(value) && std::fabs(value) < 1e21) return fmt::format("{:.0f}", value);
  // The shortest digits, laid out without an exponent. A fixed-format conversion would give a
  // large double's exact expansion instead (1.5e300 as "1500000000000000078757...").
  std::array<char, 32> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string_view sci(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
  std::string out;
  if (sci.starts_with('-')) {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  std::string_view exponent = sci.substr(e + 1);
  // from_chars does not accept a leading plus sign, which to_chars writes for exponents that are
  // not negative.
  if (exponent.starts_with('+')) exponent.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), exp10);
  // Scientific form has one digit before its point, hence the + 1. 12.5 is "1.25e+01", with digits
  // "125" and point 2.
  const long point = static_cast<long>(exp10) + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  // Zeros fill the gap on either side: 0.00015 has digits "15" and point -3, giving "0." + "000" +
  // "15", while 1.5e300 has point 301 and gets 299 zeros after "15".
  if (point <= 0) out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  else if (point >= count) out += digits + std::string(static_cast<size_t>(point - count), '0');
  else out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  return out;
}

std::string rfc822_date(std::string_view text) {
  static constexpr std::array<const char*, 7> kWeekdays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string invalid = "Invalid Date";
  std::vector<long long> numbers;
  size_t pos = 0;
  while (true) {
    size_t dash = text.find('-', pos);
    std::string_view piece = text.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos);
    std::string_view digits = piece.starts_with('+') ? piece.substr(1) : piece;
    long long n = 0;
    bool all_digits = !digits.empty();
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    // A piece that is not all digits, or too large for long long, is left out and not reported
    // here; the count below decides. "2024-06-05T00:00" yields two numbers and so is invalid.
    if (all_digits) {
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec == std::errc() && end == digits.data() + digits.size()) numbers.push_back(n);
    }
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  if (numbers.size() != 3) return invalid;
  const long long year = numbers[0], month = numbers[1], day = numbers[2];

  // Every step is checked: a date far outside the calendar is refused rather than wrapped.
  long long y, era, t, yoe, mp, doy, doe, days;
  // The year is counted from March, which puts the leap day last; January and February belong to
  // the year before.
  if (__builtin_sub_overflow(year, month <= 2 ? 1 : 0, &y)) return invalid;
  if (!checked_floor_div(y, 400, era)) return invalid;
  if (__builtin_mul_overflow(era, 400LL, &t) || __builtin_sub_overflow(y, t, &yoe)) return invalid;
  if (__builtin_add_overflow(month, month > 2 ? -3LL : 9LL, &mp)) return invalid;
  // (153 * mp + 2) / 5 is the number of days before month `mp`, counted from March as 0: 0, 31,
  // 61, 92 and so on.
  if (__builtin_mul_overflow(mp, 153LL, &t) || __builtin_add_overflow(t, 2LL, &t)) return invalid;
  if (!checked_floor_div(t, 5, doy)) return invalid;
  if (__builtin_add_overflow(doy, day, &doy) || __builtin_sub_overflow(doy, 1LL, &doy)) return invalid;
  doe = yoe * 365 + yoe / 4 - yoe / 100;  // 0 <= yoe < 400
  if (__builtin_add_overflow(doe, doy, &doe)) return invalid;
  // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 2024-06-05, era 5 and doe 8862 give 730485 + 8862 - 719468 = 19879.
  if (__builtin_mul_overflow(era, 146097LL, &t) || __builtin_add_overflow(t, doe, &days) ||
      __builtin_sub_overflow(days, 719468LL, &days))
    return invalid;
  // Day 0 was a Thursday, so kWeekdays starts there: 19879 % 7 is 6, "Wed". The remainder is
  // negative before 1970 and is moved into 0 to 6.
  long long wd = days % 7;
  if (wd < 0) wd += 7;
  // The month is not range-checked above, so the index is clamped to stay inside kMonths.
  long long mi = month - 1 < 0 ? 0 : month - 1 > 11 ? 11 : month - 1;
  return fmt::format("{}, {:02} {} {:04} 00:00:00 GMT", kWeekdays[wd], day, kMonths[mi], year);
}

std::string iso_date_from_days(long long days) {
  long long z = days + 719468;
  // Subtracting 146096 first makes the truncating division round down for negative `z`, which
  // keeps `doe` within 0 to 146096.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // The corrections take out leap days so that 365 divides evenly into years. Day 0 has era 4 and
  // doe 135080, giving yoe 369 and y 1969.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February return to the calendar year they were moved out of: day 0 has m 1, so
  // 1969 becomes 1970.
  if (m <= 2) ++y;
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

std::string today_iso_date() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  long long seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 reads as 1970-01-01.
  if (seconds < 0) seconds = 0;
  return iso_date_from_days(seconds / 86400);
}

// Zero-width characters such as U+200B and U+FEFF are not in the set.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_space_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t next = i;
    // `next` is a trial position; `i` takes it only after a space, so the first other character
    // stays in the result.
    if (!is_unicode_space(next_code_point(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = last_char_start(text, end), probe = start;
    char32_t c = next_code_point(text, probe);
    // If decoding does not end exactly at `end`, the tail is malformed and trimming stops there.
    if (probe != end || !is_unicode_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_space(std::string_view text) { return trim_space_end(trim_space_start(text)); }

fs::path join_root(const fs::path& root, std::string_view relative) { return root / fs::path(relative); }

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  auto text = base::read_regular_file(path);
  if (!text) return std::unexpected(fmt::format("{}: {}", path.string(), text.error().message()));
  if (!base::is_valid_utf8(*text)) return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", path.string()));
  return std::move(*text);
}

std::expected<JsonValue, std::string> load_json_file(const fs::path& root, std::string_view relative) {
  fs::path path = join_root(root, relative);
  auto text = read_text_file(path);
  // This error already carries the path, so it is passed on as it is; the parser's error gets the
  // path added below.
  if (!text) return std::unexpected(text.error());
  auto value = base::parse_json(*text);
  if (!value) return std::unexpected(fmt::format("{}: {}", path.string(), value.error()));
  return std::move(*value);
}

std::map<std::string, std::string> read_folder_texts(const fs::path& folder, std::string_view suffix) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // The error_code overloads do not throw. A folder that cannot be opened gives an empty map, and
  // a failed step ends the loop with what was read so far.
  for (; !ec && it != end; it.increment(ec)) {
    // The printable name serves only as key and for the suffix test; the file is opened by its
    // real path, since a repaired name may not exist on disk.
    std::string name = lossy_utf8(it->path().filename().string());
    if (!name.ends_with(suffix)) continue;
    // A separate code keeps one entry's failure out of the loop condition, which would otherwise
    // end the listing.
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    if (auto text = read_text_file(it->path())) out[name] = std::move(*text);
  }
  return out;
}

}  // namespace plugins
