// Deterministic generated inputs for the benchmarks: pages, stylesheets with imports, scripts.
#pragma once

#include <cstdint>
#include <string>

namespace benchcorpus {

// A small linear congruential generator: the same corpus on every machine and run.
struct Rng {
  // The generators below share one Rng by reference, so an extra draw anywhere changes all the
  // text generated after it.
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top 31 bits, because the low bits of a generator modulo a power of two repeat
    // after short periods.
    return static_cast<std::uint32_t>(s >> 33);
  }
  // Gives 0 to n - 1; n must be above 0.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

inline std::string word(Rng& r) {
  static const char* words[] = {"orvane", "engine", "page",  "static", "build", "minify", "style", "module",
                                "asset",  "vendor", "route", "server", "cache", "token",  "layer", "theme"};
  // The 16 is the length of the table and must change with it.
  return words[r.below(16)];
}

// An HTML page of roughly `sections` sections: indentation, comments, inline style, JSON-LD,
// pre blocks and attribute lists, the way hand-written and templated pages look.
inline std::string page(Rng& r, int index, int sections) {
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n  <head>\n    <meta charset=\"utf-8\">\n";
  h += "    <title>Page " + std::to_string(index) + " of the site</title>\n";
  h += "    <link rel=\"stylesheet\" href=\"styles/s" + std::to_string(index % 50) + ".css\">\n";
  h += "    <style>\n      body { margin : 0 ;  font-family : system-ui , sans-serif ; }\n"
       "      .card  >  h2 { color : #333 ; }\n    </style>\n";
  h += "    <script type=\"application/ld+json\">\n      { \"@context\": \"https://schema.org\", \"@type\": \"WebPage\","
       " \"name\": \"Page " + std::to_string(index) + "\" }\n    </script>\n  </head>\n  <body>\n";
  for (int s = 0; s < sections; ++s) {
    h += "    <!-- section " + std::to_string(s) + " -->\n    <section class=\"card   card--" + word(r) +
         "\"   id=\"s" + std::to_string(s) + "\">\n";
    h += "      <h2>  " + word(r) + "   " + word(r) + "  </h2>\n      <p>\n";
    // Five lines of eight words: the indentation goes before words 0, 8, 16 and so on, the line
    // break after words 7, 15, 23.
    for (int w = 0; w < 40; ++w) h += (w % 8 == 0 ? "        " : " ") + word(r) + (w % 8 == 7 ? "\n" : "");
    h += "\n      </p>\n      <ul>\n";
    for (int i = 0; i < 4; ++i) h += "        <li><a href=\"/" + word(r) + ".html\">  " + word(r) + " </a></li>\n";
    h += "      </ul>\n";
    // Sections 0, 5, 10 and so on carry a pre block, where whitespace is significant and has to
    // survive minifying.
    if (s % 5 == 0) h += "      <pre>\n  keep   this\n    exactly\n      </pre>\n";
    h += "    </section>\n";
  }
  h += "    <script type=\"module\" src=\"src/s" + std::to_string(index % 100) + ".js\"></script>\n  </body>\n</html>\n";
  return h;
}

// A stylesheet of `rules` rules with comments, media queries, strings and url() values.
inline std::string stylesheet(Rng& r, int rules) {
  std::string c = "/* generated stylesheet */\n";
  for (int i = 0; i < rules; ++i) {
    if (i % 10 == 0) c += "/* block " + std::to_string(i) + " */\n";
    // The rule's index in the first class keeps the selector lists distinct, even when the random
    // words repeat.
    c += "." + word(r) + "-" + std::to_string(i) + " > ." + word(r) + " ,\n." + word(r) + ":hover {\n";
    // 100 plus 0 to 799 always has three digits, which makes a valid short hex colour.
    c += "  color : #" + std::to_string(100 + r.below(800)) + " ;\n";
    c += "  margin : " + std::to_string(r.below(20)) + "px  auto ;\n";
    c += "  background : url( ../img/i" + std::to_string(r.below(10)) + ".png ) no-repeat ;\n";
    c += "  font-family : \"Helvetica Neue\" , Arial , sans-serif ;\n";
    // CSS requires the spaces around the minus inside calc(), unlike the other loose spaces in
    // this rule.
    c += "  width : calc( 100% - " + std::to_string(r.below(40)) + "px ) ;\n}\n";
    // Follows rules 24, 49, 74 and so on, so 150 rules bring six media blocks.
    if (i % 25 == 24) c += "@media screen and ( min-width : 600px ) {\n  ." + word(r) + " { display : none ; }\n}\n";
  }
  return c;
}

// The index after each random word keeps the function names unique, since exporting a name twice
// is a syntax error in a module.
inline std::string script(Rng& r, int functions) {
  std::string j = "// generated module\nimport { helper } from './helper.js';\n";
  for (int i = 0; i < functions; ++i)
    j += "export function " + word(r) + std::to_string(i) + "(value) {\n  const doubled = value * 2;\n  return helper(doubled, '" +
         word(r) + "');\n}\n";
  return j;
}

}  // namespace benchcorpus
