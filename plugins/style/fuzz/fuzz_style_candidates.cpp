// Scanning, candidate resolution and whole stylesheets over arbitrary text: no crash, no generated
// rule may hold a brace or a comment marker that would let a class break out of its rule, and the
// pretty and minified stylesheets built from the text's candidates next to a fixed set of ordinary
// classes parse (blocks balanced outside strings and comments, no comment opened among the
// utilities) and still hold every declaration that those classes give on their own.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "plugins/style/emit.h"
#include "plugins/style/generate.h"
#include "plugins/style/scan.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Outside quoted texts and escapes: no brace, no "/*" and no "*/".
void require_contained(std::string_view text) {
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else {
      require(c != '{' && c != '}');
      require(!(i + 1 < text.size() && ((c == '/' && text[i + 1] == '*') || (c == '*' && text[i + 1] == '/'))));
    }
  }
}

void check(const plugins::style::StyleRule& rule) {
  for (const auto& s : rule.selectors) require_contained(s);
  for (const auto& a : rule.at_rules) require_contained(a);
  for (const auto& d : rule.declarations) {
    require_contained(d.property);
    require_contained(d.value);
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A reading of a stylesheet as a CSS tokenizer sees its structure: comments, quoted texts,
// escapes and the three kinds of brackets. Aborts when the text does not parse; otherwise returns
// every declaration of a block without nested blocks, keyed by the preludes of the blocks around it.
std::set<std::string> read_sheet(std::string_view css, bool comments_allowed) {
  struct Open {
    char closer;
    std::string chain;  // preludes of this block and the blocks around it
    bool utilities;
    bool nested = false;
    std::size_t body;
  };
  std::vector<Open> open;
  std::set<std::string> declarations;
  std::size_t statement = 0;  // where the current prelude begins
  for (std::size_t i = 0; i < css.size(); ++i) {
    char c = css[i];
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      bool in_utilities = !open.empty() && open.back().utilities;
      require(comments_allowed && !in_utilities);
      auto end = css.find("*/", i + 2);
      require(end != std::string_view::npos);
      i = end + 1;
      if (open.empty() || open.back().closer == '}') statement = i + 1;
      continue;
    }
    if (c == '\\') {
      require(i + 1 < css.size() && css[i + 1] != '\n' && css[i + 1] != '\r' && css[i + 1] != '\f');
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < css.size() && css[j] != c) {
        require(css[j] != '\n' && css[j] != '\r' && css[j] != '\f');
        j += css[j] == '\\' ? 2 : 1;
      }
      require(j < css.size());
      i = j;
      continue;
    }
    if (c == '(' || c == '[') {
      open.push_back({c == '(' ? ')' : ']', {}, false, false, i + 1});
    } else if (c == '{') {
      std::string prelude(trim(css.substr(statement, i - statement)));
      bool utilities = prelude == "@layer utilities" || (!open.empty() && open.back().utilities);
      std::string chain = open.empty() ? prelude : open.back().chain + " | " + prelude;
      if (!open.empty()) open.back().nested = true;
      open.push_back({'}', chain, utilities, false, i + 1});
      statement = i + 1;
    } else if (c == ')' || c == ']' || c == '}') {
      require(!open.empty() && open.back().closer == c);
      Open block = open.back();
      open.pop_back();
      if (c == '}') {
        if (!block.nested) {
          // Split the body at ";" outside brackets; strings and comments were skipped above
          // and cannot hold a ";" that counts, but they are re-read here, so look at them again.
          std::string_view body = css.substr(block.body, i - block.body);
          std::size_t start = 0, depth = 0;
          char quote = 0;
          for (std::size_t k = 0; k <= body.size(); ++k) {
            char b = k < body.size() ? body[k] : ';';
            if (k < body.size() && b == '\\') {
              ++k;
              continue;
            }
            if (quote) {
              if (b == quote) quote = 0;
              continue;
            }
            if (b == '"' || b == '\'') quote = b;
            else if (b == '(' || b == '[') ++depth;
            else if ((b == ')' || b == ']') && depth) --depth;
            else if (b == ';' && depth == 0) {
              auto d = trim(body.substr(start, k - start));
              if (!d.empty()) declarations.insert(block.chain + " { " + std::string(d));
              start = k + 1;
            }
          }
        }
        statement = i + 1;
      }
    } else if (c == ';' && (open.empty() || open.back().closer == '}')) {
      statement = i + 1;
    }
  }
  require(open.empty());
  return declarations;
}

const std::vector<std::string>& ordinary() {
  static const std::vector<std::string> classes = {
      "p-4", "text-sky-700", "md:hover:bg-red-500/50", "w-[calc(100%-2rem)]", "before:content-['a:_b']",
      "ring", "animate-spin", "translate-x-4", "2xl:p-4", "[&_p]:p-1"};
  return classes;
}

std::string sheet(const std::vector<std::string>& safelist, bool minify) {
  plugins::style::StyleOptions options;
  options.safelist = safelist;
  options.minify = minify;
  options.tokens = false;
  options.base = false;
  static const auto theme = plugins::style::default_theme();
  auto text = plugins::style::generate_stylesheet(theme, options, "/nonexistent");
  require(text.has_value());
  return *text;
}

// What the ordinary classes give on their own, in each form.
const std::set<std::string>& expected(bool minify) {
  static const std::set<std::string> pretty = read_sheet(sheet(ordinary(), false), true);
  static const std::set<std::string> minified = read_sheet(sheet(ordinary(), true), false);
  return minify ? minified : pretty;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const auto theme = plugins::style::default_theme();
  if (!base::is_valid_utf8(text)) return 0;
  for (const auto& rule : plugins::style::resolve_candidate(text, theme)) check(rule);
  plugins::style::CandidateSet set;
  plugins::style::tokenise_source(text, set);
  // The whole text stands for a safelist entry, which is not cleaned and may hold blanks.
  std::vector<std::string> safelist = ordinary();
  safelist.emplace_back(text);
  for (auto candidate : plugins::style::candidate_list(set, {})) {
    if (safelist.size() > 256) break;
    for (const auto& rule : plugins::style::resolve_candidate(candidate, theme)) check(rule);
    safelist.emplace_back(candidate);
  }
  for (bool minify : {false, true}) {
    auto found = read_sheet(sheet(safelist, minify), !minify);
    for (const auto& declaration : expected(minify)) require(found.contains(declaration));
  }
  (void)plugins::style::minify_stylesheet(text);
  return 0;
}
