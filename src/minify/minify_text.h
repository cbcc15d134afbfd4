// The HTML and CSS minifiers: single forward scans with no parser, so they never fail. Only ASCII
// white space (tab, line feed, form feed, carriage return, blank) counts as white space; a
// no-break space is an ordinary character and survives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Comments removed, white space collapsed (and dropped between ">" and "<"), the contents of
// script, style, pre and textarea kept as raw text except that style content is minified as
// CSS and JSON scripts are compacted.
std::string minify_html(std::string_view page);

// Comments removed, white space dropped where no neighbour needs it, strings copied untouched,
// unquoted url() values trimmed, the last ";" of every block dropped.
std::string minify_css(std::string_view css);

// JSON text without the white space between its tokens; strings and numbers stay exactly as
// written. Null when the text is not valid JSON.
std::optional<std::string> compact_json_text(std::string_view json);

}  // namespace engine
