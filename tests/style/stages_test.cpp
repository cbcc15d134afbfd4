// Scanning, collation, value resolution, documents and the minifier.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "plugins/style/collate.h"
#include "plugins/style/documents.h"
#include "plugins/style/emit.h"
#include "plugins/style/palette.h"
#include "plugins/style/scan.h"
#include "plugins/style/value.h"

namespace {

using namespace plugins::style;
namespace fs = std::filesystem;

std::vector<std::string> tokens_of(std::string_view text) {
  CandidateSet set;
  tokenise_source(text, set);
  auto list = candidate_list(set, {});
  return {list.begin(), list.end()};
}

bool has(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(StyleScan, FivePassesAndCleaning) {
  // The same spot gives both class and class= because one pass splits at the equals sign and
  // others do not; the set gathers what all passes find.
  auto t = tokens_of("class=\"p-4 md:flex\"");
  for (const char* want : {"class", "class=", "p-4", "md:flex"}) EXPECT_TRUE(has(t, want)) << want;
  // The whole template text survives in the pass that splits only at double quotes, backticks and
  // white space; the passes that split at braces give bg-$, color and -500.
  auto tpl = tokens_of("`bg-${color}-500`");
  EXPECT_TRUE(has(tpl, "bg-${color}-500"));
  EXPECT_TRUE(has(tpl, "bg-$"));
  EXPECT_TRUE(has(tpl, "color"));
  EXPECT_TRUE(has(tpl, "-500"));
  // Each token goes in as found and as cleaned, so "p-4," and "p-4" both appear, and ".." leaves
  // an empty text. Cleaning turns [[a into a but leaves [b as it is.
  auto dots = tokens_of(".btn p-4, hover: .5 .. [[a [b");
  for (const char* want : {".btn", "btn", "p-4,", "p-4", "hover:", "hover", ".5", "..", "", "[[a", "a", "[b"})
    EXPECT_TRUE(has(dots, want)) << want;
  EXPECT_FALSE(has(dots, "b"));
  EXPECT_EQ(clean_candidate("{!p-4"), "!p-4");
  EXPECT_EQ(clean_candidate("(.x:;,"), "x");
  // The no-break space separates tokens, U+0085 does not. The literals are split because b and c
  // are hex digits and would be read as part of the escape before them.
  auto nbsp = tokens_of("a\xC2\xA0" "b\xC2\x85" "c");
  EXPECT_TRUE(has(nbsp, "a"));
  EXPECT_TRUE(has(nbsp, "b\xC2\x85" "c"));
  CandidateSet set;
  tokenise_source("p-4 p-4 p-4,", set);
  // Safelist entries go in as written, so "x," is not cleaned to "x" as well, and repeats within
  // the list or with the text appear once.
  const std::vector<std::string> safelist = {"p-4", "x,", "x,"};
  auto list = candidate_list(set, safelist);
  EXPECT_EQ(std::vector<std::string_view>(list.begin(), list.end()),
            (std::vector<std::string_view>{"p-4", "p-4,", "x,"}));
}

// The five passes written out plainly, one after the other, as the reference for the scanner.
std::vector<std::string> naive_candidates(std::string_view text) {
  // Each text is one pass. White space splits in all of them and so is not listed; double quotes
  // and backticks are in each, and the last pass has nothing else.
  const std::string_view separators[] = {"\"'(),;<=>\\`{}", "\"<>`{}", "\"'<>`{}", "\"',;<>`{}", "\"`"};
  std::set<std::string> set;
  // Answers whether a space starts at i and sets len to its size in bytes, 1 for ASCII and 3 for
  // U+3000. For other text len is 1, so the caller moves on byte by byte.
  auto is_space = [](std::string_view t, std::size_t i, std::size_t& len) {
    static const std::string_view spaces[] = {"\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x8A",
                                              "\xE2\x80\xA8", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
                                              "\xEF\xBB\xBF"};
    unsigned char c = t[i];
    len = 1;
    if ((c >= 9 && c <= 13) || c == ' ') return true;
    for (auto s : spaces)
      if (t.substr(i, s.size()) == s) return len = s.size(), true;
    return false;
  };
  for (auto seps : separators) {
    std::string token;
    // The index runs one past the last byte: that extra round counts as a separator and stores a
    // token that reaches to the end of the text.
    for (std::size_t i = 0; i <= text.size();) {
      std::size_t len = 1;
      // The test for the end has to come first, since it keeps the other two from looking at
      // text[i] there.
      bool sep = i == text.size() || is_space(text, i, len) || seps.find(text[i]) != std::string_view::npos;
      if (sep) {
        if (!token.empty()) {
          set.insert(token);
          set.insert(std::string(clean_candidate(token)));
        }
        token.clear();
      } else {
        token += text.substr(i, len);
      }
      i += len;
    }
  }
  return {set.begin(), set.end()};
}

TEST(StyleScan, AgreesWithThePlainFivePasses) {
  const std::string texts[] = {
      "<div class=\"p-4 md:flex\" onClick={() => go(1, 'x;y')}>{items[3]?.title}</div>",
      "`bg-${color}-500` x=(a,b) (a,b) a,b 'q' \"r\\s\" .5, [[a] {x}",
      "a\xC2\xA0" "b\xE2\x80\x8A(c)\xE3\x80\x80" "d\xEF\xBB\xBF" "e\xC2\x85" "f \xE2\x80\x8B g",
      "class class= class=x x(class) (class) {class}",
  };
  std::string all;
  for (const auto& t : texts) {
    EXPECT_EQ(tokens_of(t), naive_candidates(t)) << t;
    all += t + "\n";
  }
  // Doubling the text puts the same tokens at new offsets, which must add nothing to the set. The
  // line break after each text keeps its last token from joining the next one.
  EXPECT_EQ(tokens_of(all + all), naive_candidates(all));
}

// Random texts over the separators, the non-ASCII spaces and their look-alikes, at every length
// around the scanner's word and block sizes.
TEST(StyleScan, AgreesWithThePlainFivePassesOnRandomTexts) {
  // The look-alikes share leading bytes with real spaces: U+200B is E2 80 8B next to U+200A at E2
  // 80 8A, and U+0085 begins with C2 like the no-break space.
  const std::string_view pieces[] = {"a", "b", "-", ":", "[", "]", ".", "!", " ", "\n", "\t", "\"", "'", "`", "<",
                                     ">", "{", "}", ",", ";", "(", ")", "=", "\\", "\x01", "\xC2\xA0", "\xC2\x85",
                                     "\xE3\x80\x80", "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xC3\xB1", "p-4", "md:flex"};
  // The fixed seed, and plain remainders in place of a library distribution, give the same 400
  // texts on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    auto length = rng() % 48;
    for (std::size_t k = 0; k < length; ++k) {
      // Mostly letters, so tokens of every length come up.
      text += rng() % 3 ? pieces[rng() % 2] : pieces[rng() % std::size(pieces)];
    }
    ASSERT_EQ(tokens_of(text), naive_candidates(text)) << text;
  }
}

class ScanTree : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    root = fs::temp_directory_path() / ("style-scan-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src" / "dist");
    // The tree needs a file system that tells upper from lower case; otherwise dist and Dist would
    // be one folder.
    fs::create_directories(root / "src" / "Dist");
    fs::create_directories(root / "pkg");
  }
  void TearDown() override { fs::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // next call. The folder must exist already, because a stream creates none.
  void write(const fs::path& p, std::string_view text) { std::ofstream(root / p) << text; }
};

// The bare .html, c.css and the contents of dist are left out, while a.HTML and the folder Dist
// stay: extensions match in either case, skipped folder names do not.
TEST_F(ScanTree, WalksSortedSkipsNamesAndSurvivesLinkCycles) {
  write("src/b.ovn", "x");
  write("src/a.HTML", "x");
  write("src/.html", "x");
  write("src/c.css", "x");
  write("src/dist/d.js", "x");
  write("src/Dist/e.js", "x");
  write("pkg/f.js", "x");
  write("src/\xff.ovn", "p-2");
  // The target ".." is relative to src, so the link leads to root, and a walk that followed it
  // with no record of visited folders would go round in circles.
  fs::create_directory_symlink("..", root / "src" / "loop");
  std::vector<std::string> files;
  // Results are appended in the order of the calls, so pkg/f.js comes last. Within one call they
  // are sorted by byte, with D before a and \xff at the end. Naming c.css directly adds nothing
  // either.
  collect_scan_files((root / "src").string(), files);
  collect_scan_files((root / "pkg").string(), files);
  collect_scan_files((root / "src" / "c.css").string(), files);
  std::vector<std::string> names;
  for (auto& f : files) names.push_back(f.substr(root.string().size() + 1));
  // The link leads back to the project folder, whose src/ was entered already.
  EXPECT_EQ(names, (std::vector<std::string>{"src/Dist/e.js", "src/a.HTML", "src/b.ovn", "src/\xff.ovn", "pkg/f.js"}));
}

// One buffer serves every file of a generation: a file larger than its first size, then a small
// one, then one that is not UTF-8, then a folder.
TEST_F(ScanTree, ReadsEachFileWholeIntoTheSharedBuffer) {
  std::string big = "p-1 ";
  while (big.size() < 200000) big += "mt-2 gap-3\n";
  big += "w-[7px]";
  write("src/big.ovn", big);
  write("src/small.ovn", "p-4");
  write("src/bad.ovn", "p-5 \xff");
  std::vector<char> buffer;
  // Every call fills the same buffer and the returned text lies in it, so a result has to be used
  // before the next call.
  auto read = [&](const char* name) { return read_source_file((root / "src" / name).string(), buffer); };
  auto text = read("big.ovn");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, big);
  // Reading behind the end of the text is possible because the buffer goes on for SOURCE_PADDING
  // bytes. They are spaces, which end the last token and add none.
  EXPECT_EQ(std::string_view(text->data() + text->size(), SOURCE_PADDING), std::string(SOURCE_PADDING, ' '));
  CandidateSet set;
  tokenise_padded(*text, set);
  EXPECT_TRUE(set.contains("p-1") && set.contains("w-[7px]") && set.contains("gap-3"));
  text = read("small.ovn");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "p-4");
  // The large file was read into these bytes before, so this shows that the padding is written
  // anew for each file.
  EXPECT_EQ(std::string_view(text->data() + 3, SOURCE_PADDING), std::string(SOURCE_PADDING, ' '));
  // Invalid UTF-8, a folder and a missing file all come back as no value, without an exception.
  EXPECT_FALSE(read("bad.ovn"));
  EXPECT_FALSE(read("dist"));
  EXPECT_FALSE(read("missing.ovn"));
}

TEST(StyleCollate, NaturalOrder) {
  auto less = [](std::string_view a, std::string_view b) { return collate_compare(a, b) < 0; };
  EXPECT_TRUE(less("p-2", "p-10"));
  EXPECT_TRUE(less("p-2", "p-2.5"));
  // Zero means equal in order, not equal in text, so it cannot serve as a test for the same class
  // name.
  EXPECT_TRUE(collate_compare("p-7", "p-007") == 0);
  EXPECT_TRUE(less("foo", "Foo"));
  EXPECT_TRUE(less("foo", "FOO"));
  EXPECT_TRUE(less("-mt-4", "mt-4"));
  EXPECT_TRUE(less("w-1/2", "w-1/3"));
  EXPECT_TRUE(less("bg-red-500", "bg-red-500/50"));
  EXPECT_TRUE(less("z", "\xC3\xA9"));
  EXPECT_TRUE(less("a_", "a-"));
  EXPECT_TRUE(less("a 1", "a_1"));
  // The long number is 2 to the power 128, minus 1. The larger one below compares equal to it, so
  // values stop there rather than wrap round to small ones.
  EXPECT_TRUE(less("p-340282366920938463463374607431768211455", "p-a"));
  EXPECT_TRUE(collate_compare("p-340282366920938463463374607431768211455", "p-999999999999999999999999999999999999999999") == 0);
}

TEST(StyleValues, ArbitraryValuesAndEscaping) {
  EXPECT_EQ(escape_class_selector("hover:bg-red-500/50"), "hover\\:bg-red-500\\/50");
  EXPECT_EQ(escape_class_selector("-mt-4"), "-mt-4");
  EXPECT_EQ(escape_class_selector("\xC3\xA9"), "\xC3\xA9");
  // A CSS name cannot start with a digit, nor with one dash and a digit, so 2 becomes \32 and a
  // blank that ends the escape. After two dashes the digit may stand.
  EXPECT_EQ(escape_class_selector("-2"), "-\\32 ");
  EXPECT_EQ(escape_class_selector("--2x"), "--2x");
  auto a = resolve_arbitrary_value("[color:red]");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->value, "red");
  EXPECT_EQ(a->type_hint, "color");
  EXPECT_EQ(resolve_arbitrary_value("[Color:red]")->value, "Color:red");
  EXPECT_FALSE(resolve_arbitrary_value("[Color:red]")->type_hint);
  EXPECT_EQ(resolve_arbitrary_value("[foo:bar]")->value, "foo:bar");
  EXPECT_EQ(resolve_arbitrary_value("[color::x]")->value, "color::x");
  EXPECT_EQ(resolve_arbitrary_value("[:red]")->value, ":red");
  EXPECT_EQ(resolve_arbitrary_value("[10px_20px]")->value, "10px 20px");
  EXPECT_EQ(resolve_arbitrary_value("(color:--brand)")->type_hint, "color");
  EXPECT_EQ(resolve_arbitrary_value("(a:b)")->value, "var(a:b)");
  EXPECT_FALSE(resolve_arbitrary_value("["));
  EXPECT_FALSE(resolve_arbitrary_value("[abc"));
  // Spaces go round operators in calc() but not round a sign, as in -2px, nor into names such as
  // --a or safe-area-inset-top. Underscores become spaces except in url() and after a backslash,
  // and outer blanks are dropped.
  const std::pair<const char*, const char*> normal[] = {
      {"calc(100%-2rem)", "calc(100% - 2rem)"}, {"calc(-1*var(--x))", "calc(-1 * var(--x))"},
      {"min(10px,5vw)", "min(10px, 5vw)"},      {"rgb(0_0_0/50%)", "rgb(0 0 0/50%)"},
      {"1px_solid_red", "1px solid red"},       {"url(a_b.png)", "url(a_b.png)"},
      {"a\\_b", "a_b"},                         {"calc(1px+-2px)", "calc(1px + -2px)"},
      {"clamp(1rem,2vw,3rem)", "clamp(1rem, 2vw, 3rem)"}, {"env(safe-area-inset-top)", "env(safe-area-inset-top)"},
      {"calc(var(--a)-1px)", "calc(var(--a) - 1px)"}, {"_x_", "x"},
  };
  for (const auto& [in, out] : normal) EXPECT_EQ(normalize_arbitrary_value(in), out) << in;
  const std::pair<const char*, const char*> types[] = {
      {"#fff", "color"}, {"Transparent", "color"}, {"linear-gradient(red, blue)", "image"}, {"12PX", "length"},
      {"calc(1px)", "length"}, {"45deg", "angle"}, {"1.5", "number"}, {"labx", "color"},
  };
  for (const auto& [in, out] : types) EXPECT_EQ(infer_value_type(in), out) << in;
  EXPECT_FALSE(infer_value_type("abc"));
  EXPECT_TRUE(is_plain_number("-1.5"));
  EXPECT_TRUE(is_plain_number(".5"));
  // A decimal point needs a digit after it but none before it, and exponents are refused.
  EXPECT_FALSE(is_plain_number("1."));
  EXPECT_FALSE(is_plain_number("1e3"));
  // The slash inside brackets belongs to the value. Of those outside, the last one splits, so
  // a/b/c has the base a/b; split_fraction below takes the first, so 1/2/3 leaves 2/3.
  auto split = split_alpha_modifier("[url(a/b)]/25");
  EXPECT_EQ(split.base, "[url(a/b)]");
  EXPECT_EQ(split.modifier, "25");
  EXPECT_EQ(split_alpha_modifier("a/b/c").base, "a/b");
  EXPECT_FALSE(split_alpha_modifier("abc").modifier);
  auto names = std::vector<std::string>{"transparent"};
  EXPECT_EQ(resolve_color("transparent", names), "var(--transparent)");
  EXPECT_EQ(resolve_color("transparent", {}), "transparent");
  const KeywordRow rows[] = {{"a", "1"}, {"a", "2"}};
  EXPECT_EQ(lookup_named_value(rows, "a"), "1");
  EXPECT_EQ(split_fraction("1/2/3")->second, "2/3");
  EXPECT_EQ(split_fraction("/2")->first, "");
  EXPECT_FALSE(split_fraction("12"));
}

TEST(StyleDocuments, SectionsKeyframesAndTokens) {
  auto pick = [](std::vector<std::string_view> c) { return select_document_sections(COMPONENTS_CSS, c); };
  // The variant in front does not hinder the match, and the whole section comes along: .os-btn-lg
  // is there although only os-btn-primary was asked for.
  auto btn = pick({"hover:os-btn-primary"});
  ASSERT_TRUE(btn);
  EXPECT_TRUE(btn->starts_with("@layer components {\n.os-btn {\n"));
  EXPECT_NE(btn->find(".os-btn-lg"), std::string::npos);
  EXPECT_EQ(btn->find(".os-card"), std::string::npos);
  EXPECT_TRUE(pick({"!os-card"}));
  EXPECT_TRUE(pick({"os-card!"}));
  EXPECT_FALSE(pick({"os-cards"}));
  EXPECT_FALSE(pick({}));
  auto animate = pick({"data-animate"});
  ASSERT_TRUE(animate);
  EXPECT_TRUE(animate->starts_with("@layer components {\n/* Ganchos de entrada"));
  EXPECT_FALSE(select_document_sections(PROSE_CSS, {"prose-invert"}));
  auto prose = select_document_sections(PROSE_CSS, {"prose", "prose-lg"});
  ASSERT_TRUE(prose);
  auto lg = prose->find("\n\n.prose-lg :where(p)");
  EXPECT_NE(lg, std::string::npos);
  EXPECT_EQ(prose->find(".prose-sm"), std::string::npos);
  // Each section begins with an @when comment that holds its pattern. Here b picks the second
  // section, and the comment itself is left out of the result.
  auto bare = select_document_sections("/* @when ^a$ */ .a {}\n/* @when ^b$ */ .b {}", {"b"});
  EXPECT_EQ(bare, "@layer components {\n.b {}\n}");
  // The pattern has an unclosed group; the section then counts as not selected, and nothing is
  // thrown.
  EXPECT_FALSE(select_document_sections("/* @when ^(a$ */ .a {}", {"a"}));

  auto blocks = select_keyframes(KEYFRAMES_CSS, {"spin", "enter"});
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[0].starts_with("@keyframes enter {"));
  EXPECT_EQ(blocks[1], "@keyframes spin {\n  to {\n    transform: rotate(360deg);\n  }\n}");
  EXPECT_EQ(select_keyframes(KEYFRAMES_CSS, {"accordion-down", "accordion-up", "collapsible-down", "collapsible-up",
                                             "bounce", "ping", "pulse", "marquee", "marquee-vertical", "blink-cursor",
                                             "caret-blink", "exit"})
                .size(),
            12u);

  EXPECT_NE(TOKENS_CSS.find("    --leading-none: 1;\n"), std::string_view::npos);
  EXPECT_NE(TOKENS_CSS.find("--os-primary: hsl(15.1111, 55.5556%, 52.3529%);"), std::string_view::npos);
  EXPECT_NE(TOKENS_CSS.find("--os-primary: hsl(14.7692, 63.1068%, 59.6078%);"), std::string_view::npos);
  EXPECT_EQ(build_property_registrations(TOKENS_CSS), "");
  EXPECT_EQ(build_property_registrations(BASE_CSS), "");
  EXPECT_EQ(palette_lookup("red", "500"), "oklch(63.7% 0.237 25.331)");
  EXPECT_EQ(palette_lookup("slate", "500"), "oklch(55.4% 0.046 257.417)");
  EXPECT_FALSE(palette_lookup("red", "0500"));
  EXPECT_EQ(colour_palette().palette.size(), 26u);
}

TEST(StyleDocuments, PaletteLayerAndRegistrations) {
  // The colours come out in a fixed order, not in the order of use, and the repeated red comes
  // once.
  EXPECT_EQ(build_palette_layer("var(--color-sky-700) var(--color-white) var(--color-red-500) var(--color-red-500)"),
            "@layer tokens {\n:root, :host {\n  --color-white: #fff;\n  --color-red-500: oklch(63.7% 0.237 25.331);\n"
            "  --color-sky-700: " + std::string(*palette_lookup("sky", "700")) + ";\n}\n}");
  EXPECT_EQ(build_palette_layer("--color-white-500"), "@layer tokens {\n:root, :host {\n  --color-white: #fff;\n}\n}");
  EXPECT_EQ(build_palette_layer("--color-black --color-white"),
            "@layer tokens {\n:root, :host {\n  --color-black: #000;\n  --color-white: #fff;\n}\n}");
  // Neither the shade 1000 nor the colour brand is in the palette, and with nothing to declare not
  // even an empty layer is written.
  EXPECT_EQ(build_palette_layer("--color-red-1000 --color-brand-500"), "");
  EXPECT_EQ(build_property_registrations("var(--os-ring-offset-width)"),
            "@property --os-ring-offset-width {\n  syntax: \"<length>\";\n  inherits: false;\n  initial-value: 0px;\n}");
  // The order is fixed and does not follow the text. --os-rotate-x has no initial value, which CSS
  // allows for the syntax "*" but not for a typed one such as length.
  EXPECT_EQ(build_property_registrations("--os-exit-scale --os-translate-x --os-rotate-x --os-content"),
            "@property --os-translate-x {\n  syntax: \"*\";\n  inherits: false;\n  initial-value: 0;\n}\n"
            "@property --os-rotate-x {\n  syntax: \"*\";\n  inherits: false;\n}\n"
            "@property --os-content {\n  syntax: \"*\";\n  inherits: false;\n  initial-value: \"\";\n}\n"
            "@property --os-exit-scale {\n  syntax: \"*\";\n  inherits: false;\n  initial-value: 1;\n}");
  EXPECT_EQ(PROPERTY_REGISTRATIONS.size(), 64u);
}

TEST(StyleMinify, WhitespaceCommentsStringsAndUrls) {
  // The blank before a colon stays, since in a selector it can be a combinator, as in ".a :hover";
  // the one after it goes. Strings and the text inside url() are copied untouched.
  EXPECT_EQ(minify_stylesheet(" .a  {  color :  red ;  }\n\n.b { x: url( a b ) ; content: \"  x  \" }  "),
            ".a{color :red}.b{x:url( a b );content:\"  x  \"}");
  EXPECT_EQ(minify_stylesheet(".a{content:\"/*\"}.b{color:red}/* x */.c{color:blue}"),
            ".a{content:\"/*\"}.b{color:red}.c{color:blue}");
  // The zero bytes are appended as single characters, because text taken from a plain C string
  // would end at the first of them.
  std::string nul = std::string(".a{b:c}") + '\0' + "0" + '\0';
  EXPECT_EQ(minify_stylesheet(nul), nul);
  EXPECT_EQ(minify_stylesheet("a ;;} b"), "a;}b");
  EXPECT_EQ(minify_stylesheet("@media (x: y) { .a { b: c } }"), "@media (x:y){.a{b:c}}");
}

TEST(StyleMinify, EscapesAreNamesAndOnlyCssBlanksCollapse) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Some rows stop inside a string or right after a backslash, where there is no next character to
  // look at; what was read so far must come out unchanged.
  const Case cases[] = {
      // An escaped quote opens no string, so the string after it keeps its blanks.
      {".content-\\['a:_b'\\]::before { --c: 'a:  b' ; }", ".content-\\['a:_b'\\]::before{--c:'a:  b'}"},
      {".a\\'b { x: 'c  d' }", ".a\\'b{x:'c  d'}"},
      // An escaped "/" and "*" open no comment.
      {".a\\/\\*b { x: y }  .c { x: z }", ".a\\/\\*b{x:y}.c{x:z}"},
      {".a\\/*b*/c{x:y}", ".a\\/*b*/c{x:y}"},
      // Escaped punctuation and blanks are part of the name.
      {".a\\;} .b\\, .c\\  .d { x: y }", ".a\\;}.b\\, .c\\  .d{x:y}"},
      {".a\\: .b { x: y }", ".a\\: .b{x:y}"},
      // A hex escape ends in one blank of its own; a second one is a combinator.
      {".\\32  .b { x: y }", ".\\32  .b{x:y}"},
      {".\\32 xl { x: y }", ".\\32 xl{x:y}"},
      // U+0085, U+00A0 and a vertical tab are no CSS blanks.
      {".a\xC2\x85.b { x: y\xC2\xA0z }", ".a\xC2\x85.b{x:y\xC2\xA0z}"},
      {".a\x0B.b { x: y }", ".a\x0B.b{x:y}"},
      // A string ends at its quote, a line break or the end; an escaped line break continues it.
      {"a { b: 'x\\\n  y' }", "a{b:'x\\\n  y'}"},
      {"a { b: 'x  \n  c: d }", "a{b:'x  \n c:d}"},
      {"a { b: 'x  ", "a{b:'x  "},
      {"a { b: url(x\\)  y) }", "a{b:url(x\\)  y)}"},
      {"a\\", "a\\"},
      {"x\"a\"  y", "x\"a\" y"},
  };
  for (const auto& c : cases) EXPECT_EQ(minify_stylesheet(c.in), c.out) << c.in;
}

}  // namespace
