// URL checking and encoding, entities, backslash escapes, link labels and HTML-to-text.
#include <array>

#include "plugins/markdown/markdown.h"
#include "plugins/markdown/markdown_unicode.h"

namespace plugins::markdown {
namespace {

using namespace detail;

struct NamedEntity {
  std::string_view name;
  char32_t cp;
};

// Names are matched exactly, so "&AMP;" is not decoded. A name missing here leaves the reference
// in the text as written.
constexpr std::array<NamedEntity, 34> kEntities = {{
    {"amp", '&'},       {"lt", '<'},          {"gt", '>'},         {"quot", '"'},      {"apos", '\''},
    {"nbsp", 0xA0},     {"copy", 0xA9},       {"reg", 0xAE},       {"trade", 0x2122},  {"mdash", 0x2014},
    {"ndash", 0x2013},  {"lsquo", 0x2018},    {"rsquo", 0x2019},   {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"laquo", 0xAB},    {"raquo", 0xBB},      {"bull", 0x2022},    {"middot", 0xB7},   {"times", 0xD7},
    {"rarr", 0x2192},   {"hellip", 0x2026},   {"larr", 0x2190},    {"uarr", 0x2191},   {"darr", 0x2193},
    {"euro", 0x20AC},   {"pound", 0xA3},      {"yen", 0xA5},       {"deg", 0xB0},      {"plusmn", 0xB1},
    {"para", 0xB6},     {"sect", 0xA7},       {"iexcl", 0xA1},     {"iquest", 0xBF},
}};

bool is_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Appends the decoded form of the entity `match` ("&...;"); false when it is an unknown name.
bool decode_entity(std::string_view match, std::string& out) {
  // entity_length has already checked the form, so at least one character lies between "&" and ";"
  // and body[0] exists.
  std::string_view body = match.substr(1, match.size() - 2);
  if (body[0] == '#') {
    char32_t cp = 0;
    bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    // At most seven decimal or six hex digits reach this loop, so cp cannot overflow. For "&#x4F;"
    // it goes 4, then 4 * 16 + 15 = 79, the letter O; c | 0x20 folds "F" to "f" first.
    for (char c : body.substr(hex ? 2 : 1)) {
      int d = is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    // NUL, surrogates and values past the last code point all become the replacement character.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    append_utf8(out, cp);
    return true;
  }
  for (const auto& e : kEntities) {
    if (e.name == body) {
      append_utf8(out, e.cp);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace detail {

// Checks the form only: a name is not looked up, so "&foo;" gives 5 and decode_entities then
// copies it unchanged. The semicolon is required, and "&lt" without it gives 0.
std::size_t entity_length(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  if (j >= s.size()) return 0;
  if (s[j] == '#') {
    ++j;
    if (j < s.size() && is_ascii_digit(s[j])) {
      // An eighth digit stands where the semicolon must be, so the result is then 0.
      std::size_t k = j;
      while (k < s.size() && k - j < 7 && is_ascii_digit(s[k])) ++k;
      if (k < s.size() && s[k] == ';') return k + 1 - i;
      return 0;
    }
    if (j < s.size() && (s[j] == 'x' || s[j] == 'X')) {
      ++j;
      std::size_t k = j;
      while (k < s.size() && k - j < 6 && is_hex(s[k])) ++k;
      if (k > j && k < s.size() && s[k] == ';') return k + 1 - i;
    }
    return 0;
  }
  if (!is_ascii_alpha(s[j])) return 0;
  std::size_t k = j + 1;
  while (k < s.size() && is_ascii_alnum(s[k])) ++k;
  if (k < s.size() && s[k] == ';') return k + 1 - i;
  return 0;
}

}  // namespace detail

// Makes a single pass: decoded output is not scanned again, so "&amp;lt;" becomes "&lt;" and not
// "<".
std::string decode_entities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(s.substr(i, amp - i));
    std::size_t len = entity_length(s, amp);
    if (len == 0) {
      out.push_back('&');
      i = amp + 1;
      continue;
    }
    std::string_view match = s.substr(amp, len);
    if (!decode_entity(match, out)) out.append(match);
    i = amp + len;
  }
  out.append(s.substr(i));
  return out;
}

std::string unescape_text(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return s.find('&') == std::string_view::npos ? std::string(s) : decode_entities(s);
  std::string unescaped;
  unescaped.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash is dropped only before ASCII punctuation: "\*" gives "*", while "\a" and a
    // backslash at the end stay. Skipping the escaped character keeps "\\*" from being read as two
    // escapes.
    if (s[i] == '\\' && i + 1 < s.size() && is_ascii_punctuation(static_cast<unsigned char>(s[i + 1]))) {
      unescaped.push_back(s[i + 1]);
      ++i;
    } else {
      unescaped.push_back(s[i]);
    }
  }
  return decode_entities(unescaped);
}

// The limit is too large for a text to reach, so the optional is filled; dividing by 4 keeps limit
// * 3 from overflowing.
std::string normalize_label(std::string_view text) { return *normalize_label_within(text, SIZE_MAX / 4); }

// Folds each inner run of Unicode spaces to one space and lower-cases the rest, so "Foo   BAR" and
// "foo bar" give the same label. Returns nullopt when the result is longer than limit bytes.
std::optional<std::string> normalize_label_within(std::string_view text, std::size_t limit) {
  std::string_view s = trim_space(text);
  std::string joined;
  // Lower-casing shrinks a character to no less than a third of its bytes.
  const std::size_t bound = limit * 3;
  bool in_space = false;
  for (std::size_t i = 0; i < s.size();) {
    // Ends the work early on long input: once joined is over three times the limit, its
    // lower-cased form must be over the limit too. The exact check comes after to_lower.
    if (joined.size() > bound) return std::nullopt;
    std::size_t len = 0;
    char32_t cp = decode_at(s, i, &len);
    if (is_unicode_space(cp)) {
      in_space = true;
    } else {
      if (in_space) joined.push_back(' ');
      in_space = false;
      joined.append(s.substr(i, len));
    }
    i += len;
  }
  std::string lowered = to_lower(joined);
  if (lowered.size() > limit) return std::nullopt;
  return lowered;
}

// Removes tags before decoding, so "&lt;b&gt;" comes out as the text "<b>" and is not taken for a
// tag. A "<" with no later ">" ends the stripping and stays with the rest of the text.
std::string html_to_text(std::string_view html) {
  std::string stripped;
  stripped.reserve(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    std::size_t gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    stripped.append(html.substr(i, lt - i));
    i = gt + 1;
  }
  stripped.append(html.substr(i));
  static constexpr std::array<std::pair<std::string_view, char>, 5> kBasic = {
      {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#x27;", '\''}, {"&amp;", '&'}}};
  std::string out;
  out.reserve(stripped.size());
  for (std::size_t k = 0; k < stripped.size();) {
    if (stripped[k] == '&') {
      bool hit = false;
      for (auto [from, to] : kBasic) {
        if (std::string_view(stripped).substr(k, from.size()) == from) {
          out.push_back(to);
          k += from.size();
          hit = true;
          break;
        }
      }
      if (hit) continue;
    }
    out.push_back(stripped[k++]);
  }
  return out;
}

// Decodes escapes and entities first, so that the scheme is tested on the text that will be
// written: "javascript&#58;x" is rejected like "javascript:x". A text without a scheme, such as
// "/a" or "img/a:b", skips that test.
std::expected<std::string, std::string> sanitize_url(std::string_view text, std::size_t line, bool image) {
  std::string url = unescape_text(trim_space(text));
  if (!url.empty() && is_ascii_alpha(url[0])) {
    std::size_t k = 1;
    while (k < url.size() && (is_ascii_alnum(url[k]) || url[k] == '+' || url[k] == '.' || url[k] == '-')) ++k;
    if (k < url.size() && url[k] == ':') {
      std::string scheme;
      for (std::size_t j = 0; j < k; ++j) scheme.push_back(static_cast<char>(url[j] | (is_ascii_alpha(url[j]) ? 0x20 : 0)));
      static constexpr std::array<std::string_view, 9> kAllowed = {"http", "https", "mailto", "tel", "xmpp",
                                                                   "irc",  "ircs",  "ftp",    "sms"};
      bool ok = false;
      for (auto a : kAllowed) ok = ok || a == scheme;
      // A data URL is accepted just for images, and its media type must begin with "image/" in
      // either case.
      if (!ok && image && scheme == "data") {
        std::string_view rest = std::string_view(url).substr(k + 1);
        constexpr std::string_view kImage = "image/";
        ok = rest.size() >= kImage.size();
        for (std::size_t j = 0; ok && j < kImage.size(); ++j) {
          char c = rest[j];
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
          ok = c == kImage[j];
        }
      }
      if (!ok) {
        return std::unexpected("línea " + std::to_string(line) + ": URL con esquema no permitido \"" + scheme +
                               ":\" (" + std::string(first_chars(url, 40)) + ")");
      }
    }
  }
  // "&" and "'" pass unchanged, so the result is not yet escaped for HTML.
  static constexpr std::string_view kSafe = "-._~:/?#[]@!$&'()*+,;=";
  std::string out;
  out.reserve(url.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (is_ascii_alnum(c) || kSafe.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else if (c == '%') {
      // An existing escape is kept so that it is not encoded twice: "%20" stays, while the "%" in
      // "100%" becomes "%25".
      if (i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2]))
        out.push_back('%');
      else
        out += "%25";
    } else {
      // Works on bytes, so é (C3 A9) becomes "%C3%A9". The unsigned cast keeps b >> 4 within 0 to
      // 15.
      auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

}  // namespace plugins::markdown
