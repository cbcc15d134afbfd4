/*
 * Parses the colour JSON once per process, answers lookups in it, and writes a CSS block that
 * defines the colour variables a text mentions. The lookups return views into the one parsed
 * document, which stays unchanged until the process ends. The layer builder scans its text twice,
 * first for shades such as "--color-red-500" and then for white and black. Both passes share one
 * entry list and one set of texts already handled, and the entries are sorted before they are
 * written.
 */
#include "plugins/style/palette.h"
#include "plugins/util.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "plugins/style/documents.h"
#include "plugins/style/text.h"

namespace plugins::style {

const ColourPalette& colour_palette() {
  static const ColourPalette parsed = [] {
    ColourPalette result;
    auto document = base::parse_json(PALETTE_JSON);
    // An unreadable document leaves both fields null, and that result is kept like any other:
    // there is no second attempt.
    if (!document || !document->is_object()) return result;
    if (auto it = document->find("palette"); it != document->end()) result.palette = *it;
    if (auto it = document->find("proseThemes"); it != document->end()) result.prose_themes = *it;
    return result;
  }();
  return parsed;
}

// Forces the parse now, so that a later lookup does not pay for it.
void ensure_palette() { (void)colour_palette(); }

std::optional<std::string_view> palette_lookup(std::string_view name, std::string_view shade) {
  const auto& palette = colour_palette().palette;
  if (!palette.is_object()) return std::nullopt;
  auto colour = palette.find(name);
  if (colour == palette.end() || !colour->is_object()) return std::nullopt;
  auto value = colour->find(shade);
  if (value == colour->end() || !value->is_string()) return std::nullopt;
  // The view must refer to the string inside the document; a view of a copied string would dangle
  // on return.
  return std::string_view(value->get_ref<const std::string&>());
}

std::optional<std::string_view> special_colour_value(std::string_view name) {
  if (name == "white") return "#fff";
  if (name == "black") return "#000";
  return std::nullopt;
}

namespace {

// The first two fields are the sort key; the third is the finished output line.
struct PaletteEntry {
  std::string_view name;
  std::uint32_t shade = 0;
  std::string line;
};

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// A word character in the Unicode sense (letters, marks, digits, connector punctuation) ends the
// match of "--color-white" only when it is absent; ASCII suffices for the texts we produce, and
// any non-ASCII scalar is treated as a word character so that "--color-whiteé" is no match.
bool is_word_byte(unsigned char c) { return c >= 0x80 || is_ascii_alphanumeric(static_cast<char>(c)) || c == '_'; }

}  // namespace

std::string build_palette_layer(std::string_view scan) {
  static constexpr std::string_view prefix = "--color-";
  std::vector<PaletteEntry> entries;
  std::unordered_set<std::string_view> seen;
  // --color-([a-z]+)-([0-9]+)
  for (std::size_t pos = scan.find(prefix); pos != std::string_view::npos; pos = scan.find(prefix, pos)) {
    std::size_t i = pos + prefix.size();
    std::size_t name_start = i;
    while (i < scan.size() && is_lower(scan[i])) ++i;
    std::size_t name_end = i;
    // Text without a shade, such as "--color-white;", stops here and is left to the second pass.
    if (name_end == name_start || i >= scan.size() || scan[i] != '-') {
      ++pos;
      continue;
    }
    ++i;
    std::size_t shade_start = i;
    while (i < scan.size() && is_ascii_digit(scan[i])) ++i;
    if (i == shade_start) {
      ++pos;
      continue;
    }
    auto name = scan.substr(name_start, name_end - name_start);
    auto shade = scan.substr(shade_start, i - shade_start);
    auto whole = scan.substr(pos, i - pos);
    pos = i;
    // A text seen before was found in the palette then; the lookup is the slow part.
    if (seen.contains(whole)) continue;
    auto colour = palette_lookup(name, shade);
    if (!colour || !seen.insert(whole).second) continue;
    std::uint32_t number = 0;
    // A shade too large for 32 bits sorts as 0; the output line keeps its original digits.
    if (std::from_chars(shade.data(), shade.data() + shade.size(), number).ec != std::errc{}) number = 0;
    entries.push_back({name, number, "  " + std::string(whole) + ": " + std::string(*colour) + ";"});
  }
  // --color-(white|black)\b
  for (std::size_t pos = scan.find(prefix); pos != std::string_view::npos; pos = scan.find(prefix, pos)) {
    auto rest = scan.substr(pos + prefix.size());
    std::string_view word = rest.starts_with("white") ? "white" : rest.starts_with("black") ? "black" : "";
    if (word.empty() || (rest.size() > word.size() && is_word_byte(static_cast<unsigned char>(rest[word.size()])))) {
      ++pos;
      continue;
    }
    auto whole = scan.substr(pos, prefix.size() + word.size());
    pos += whole.size();
    if (!seen.insert(whole).second) continue;
    // The empty name sorts white and black ahead of the named colours.
    entries.push_back({"", 0, "  " + std::string(whole) + ": " + std::string(*special_colour_value(word)) + ";"});
  }
  if (entries.empty()) return {};
  // Shades compare as numbers, so 50 precedes 100, which text order would reverse. The stable sort
  // keeps white and black, whose keys are equal, in the order found.
  std::stable_sort(entries.begin(), entries.end(), [](const PaletteEntry& a, const PaletteEntry& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.shade < b.shade;
  });
  std::string out = "@layer tokens {\n:root, :host {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back('\n');
    out += entries[i].line;
  }
  out += "\n}\n}";
  return out;
}

}  // namespace plugins::style
