// Stateless helpers shared by the build plugins and the style engine: option accessors, escapes,
// number printing, feed dates, whole-file reads and JSON data files.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace plugins {

using base::JsonValue;

// The member's text when `options` is an object holding a string under `name` (borrowed).
std::optional<std::string_view> option_str(const JsonValue& options, std::string_view name);
// The member's value when it is a boolean; true in every other case.
bool option_bool(const JsonValue& options, std::string_view name);
// The string elements of an array member, in order (others skipped); none when not an array.
std::optional<std::vector<std::string>> option_string_list(const JsonValue& options, std::string_view name);
// config.pluginOptions[id], or a shared immutable null.
const JsonValue& plugin_options(const JsonValue& config, std::string_view id);

// XML text: characters XML forbids are dropped, then & < > " ' become entities.
std::string escape_xml(std::string_view text);
// HTML text in one pass: " & ' < > become &quot; &amp; &#x27; &lt; &gt;.
std::string escape_html(std::string_view text);

// Integers below 1e21 as exact digits; everything else as the shortest digits that read back
// as the same double, never with an exponent. "NaN", "inf", "-inf".
std::string format_number(double value);

// "YYYY-MM-DD" as an RSS date ("Wed, 05 Jun 2024 00:00:00 GMT"), or "Invalid Date".
std::string rfc822_date(std::string_view text);
// Today in UTC as "YYYY-MM-DD".
std::string today_iso_date();
// The civil date of a day count since 1970-01-01 (exposed for tests of the calendar rule).
std::string iso_date_from_days(long long days);

// Decodes the UTF-8 character at `i` and moves `i` past it; a malformed byte gives U+FFFD and
// moves one byte.
char32_t next_code_point(std::string_view text, size_t& i);
void append_utf8(std::string& out, char32_t code_point);
// The text with every malformed byte replaced by U+FFFD (file names and paths made printable).
std::string lossy_utf8(std::string_view text);

// Unicode white space (the White_Space property), trimmed at one or both ends.
bool is_unicode_space(char32_t c);
std::string_view trim_space(std::string_view text);
std::string_view trim_space_start(std::string_view text);
std::string_view trim_space_end(std::string_view text);

// RE2's \s and \w are ASCII. These are the contents of bracket classes for Unicode white space
// and word characters, for patterns like "[" + kSpaceClass + "]" or "[^" + kSpaceClass + "x]".
inline constexpr std::string_view kSpaceClass =
    "\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}";
inline constexpr std::string_view kWordClass = "\\pL\\pM\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}";

// `root` joined with `relative` (an absolute `relative` replaces the root).
std::filesystem::path join_root(const std::filesystem::path& root, std::string_view relative);

// Reads a file whole as UTF-8 text. Errors read "{path}: {reason}", with the reason
// "stream did not contain valid UTF-8" for bytes that are not UTF-8.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// root/relative parsed as one JSON document (members keep their order); errors "{path}: {reason}".
std::expected<JsonValue, std::string> load_json_file(const std::filesystem::path& root, std::string_view relative);

// The regular files directly inside `folder` whose names end with `suffix` (letter case counts),
// read as UTF-8 text, by name in byte order. An unreadable folder, entry or file (a folder with
// the suffix, a file that is not UTF-8) is skipped without a word; sub-folders are not searched.
std::map<std::string, std::string> read_folder_texts(const std::filesystem::path& folder, std::string_view suffix);

}  // namespace plugins
