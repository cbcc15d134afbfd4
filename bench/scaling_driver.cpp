// How the parsers of untrusted text scale: each one on N and 4N bytes of ordinary and of
// adversarial input, best of several runs, and the ratio of the two times (linear is about 4).
//   build/bench_scaling_driver [N_BYTES] [NAME_FILTER]
// Prints one line per case; exits 1 when a ratio is above 6. bench/scaling.sh runs it together
// with `engine validate-schema`.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "js/minify.h"
#include "js/parse.h"
#include "plugins/frontmatter/frontmatter.h"
#include "plugins/markdown/markdown.h"
#include "plugins/mdx/mdx.h"
#include "plugins/style/scan.h"
#include "plugins/template/template.h"
#include "src/build/css.h"
#include "src/minify/minify_text.h"
#include "src/optimise/images_convert.h"

namespace {

namespace fs = std::filesystem;
namespace md = plugins::markdown;

// `unit` repeated up to at least `size` bytes, with `head` before and `tail` after.
std::string repeat(std::string_view unit, std::size_t size, std::string_view head = "", std::string_view tail = "") {
  // `size` counts `head` but not `tail`, and units are added whole: a three-byte unit and a size
  // of 10 give 12 bytes. The unit must not be empty, or the loop would not end.
  std::string out(head);
  while (out.size() < size) out += unit;
  out += tail;
  return out;
}

// Words of a paragraph, a line break every dozen words.
std::string prose(std::size_t size) {
  static const char* const kWords[] = {"the", "build", "writes", "every", "page", "of", "an", "application",
                                       "into", "folder", "with", "its", "styles", "and", "scripts", "once"};
  std::string out;
  for (std::size_t i = 0; out.size() < size; ++i) {
    // 7 and 16 share no factor, so each run of 16 steps uses every word once. i / 16 then shifts
    // the next run by one word: i = 0 picks word 0 and i = 16 picks word 1.
    out += kWords[(i * 7 + i / 16) % 16];
    // No blank line is ever written, so the whole text is a single paragraph, however long.
    out += i % 12 == 11 ? '\n' : ' ';
  }
  return out;
}

// Goes through both stages, blocks and rendering. An error just ends the run, because only the
// time taken is of interest.
void render_markdown(const std::string& text) {
  md::MarkdownOptions options;
  md::MarkdownContext ctx(options);
  auto blocks = md::parse_blocks(md::split_lines(text), 0, ctx);
  if (!blocks) return;
  for (const auto& b : *blocks)
    if (!md::render_block(b, ctx)) return;
}

void parse_js(const std::string& text) {
  js::Arena arena;
  js::ParseOptions options;
  (void)js::parse(arena, text, options);
}

// Made on the first call and then reused. The process id in the name keeps two drivers running at
// once out of each other's files.
fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("engine-scaling-" + std::to_string(getpid()));
    fs::create_directories(d / "css");
    return d;
  }();
  return dir;
}

void bundle_css_text(const std::string& text) {
  const fs::path root = scratch(), top = root / "css/top.css";
  // The bundler takes a path, so the text goes through a file, and writing it is part of the
  // measured time. The stream closes at the end of the statement, before the bundler runs, and
  // trunc drops the text of the previous round.
  std::ofstream(top, std::ios::binary | std::ios::trunc) << text;
  // New vectors for each call, so that nothing collected in one round reaches the next.
  std::vector<fs::path> stack, assets;
  (void)engine::bundle_css(root, top, root / "css", stack, assets);
}

void compile_mdx(const std::string& text) {
  plugins::PluginContext ctx;
  ctx.root = "/project";
  ctx.options = base::JsonValue::object();
  (void)plugins::mdx_transform(ctx, "/project/page.mdx", text);
}

void render_template_text(const std::string& text) {
  // Static, so the JSON is parsed once and not in each round. It defines the names the template
  // cases use: `s`, with characters that HTML escapes, and `a`, whose items `{{a.0}}` and `{{#a}}`
  // reach.
  static const plugins::TemplateScopes scopes = {
      {base::parse_json(R"({"a": [1, "x", {"b": [true]}], "s": "<&>", "o": {}})").value(), std::nullopt}};
  (void)plugins::render_text_template(text, scopes, true);
}

void scan_style(const std::string& text) {
  // A new set each round, so that no round finds the candidates already stored by an earlier one.
  plugins::style::CandidateSet set;
  plugins::style::tokenise_source(text, set);
}

void image_references(const std::string& text) {
  (void)engine::analyse_png_references({{"index.html", "html", text}}, "a.png");
}

// One row of the table. `make` builds the input for a requested size, so the same shape can be
// timed at N and 4N, and `run` is called several times on the same text. The two labels are
// printed and also searched by the name filter.
struct Case {
  const char* parser;
  const char* input;
  std::function<std::string(std::size_t)> make;
  std::function<void(const std::string&)> run;
};

std::vector<Case> cases() {
  // The inner function keeps its own copy of the string, because it is called long after `unit`
  // has returned.
  auto unit = [](std::string u) { return [u](std::size_t n) { return repeat(u, n); }; };
  // Puts a small front matter block before the body. The body alone gets the requested size, so
  // the total is slightly larger.
  auto front = [](std::function<std::string(std::size_t)> body) {
    return [body](std::size_t n) { return "---\ntitle: x\n---\n" + body(n); };
  };
  // Every key is different, so a parser that searches all earlier keys for duplicates would slow
  // down visibly as the input grows.
  auto keys = [](std::size_t n) {
    std::string out = "---\n";
    for (std::size_t i = 0; out.size() < n; ++i) out += "key" + std::to_string(i) + ": value\n";
    return out + "---\n";
  };
  auto flow_keys = [](std::size_t n) {
    std::string out = "---\nm: {";
    for (std::size_t i = 0; out.size() < n; ++i) out += "k" + std::to_string(i) + ": 1, ";
    // The last entry follows the trailing comma and closes the map, so this input is well formed
    // at any size.
    return out + "z: 1}\n---\n";
  };
  // Both units are three bytes long, so there are as many closing marks as opening ones, and the
  // nesting depth grows with n.
  auto nested_emphasis = [](std::size_t n) { return repeat("*a ", n / 2) + repeat(" b*", n / 2); };
  auto code_runs = [](std::size_t n) {
    // The runs are 2, 3 and so on up to 64 backticks long, then 1, then 2 again. A code span
    // closes only at a run of equal length, so a search for the end has to pass 63 others first.
    std::string out;
    for (std::size_t k = 1; out.size() < n; ++k) out += std::string(k % 64 + 1, '`') + "x ";
    return out;
  };
  // An opening parenthesis may begin arrow function parameters or a plain expression, which is
  // settled only by what follows the closing one.
  const std::string ambiguous_js = "f((a, b, c, d), (e, g) => h, [i, j] = k, {l, m} = n);\n";
  // A slash is a division or starts a regular expression depending on what comes before it, and
  // each line has both.
  const std::string slashes_js = "x = a / b / c; y = /re/g.test(z) / 2; w = ++u / v;\n";
  auto parse_frontmatter = [](const std::string& t) { (void)plugins::parse_frontmatter(t, "p.mdx"); };
  auto minify_html = [](const std::string& t) { (void)engine::minify_html(t); };
  auto minify_css = [](const std::string& t) { (void)engine::minify_css(t); };
  auto minify_js = [](const std::string& t) { (void)js::minify_text(t, js::SourceType{}); };
  // Most hostile inputs repeat an opening mark that is never closed. A parser that looks through
  // the rest of the text for each one does quadratic work, which shows as a ratio near 16 instead
  // of 4.
  return {
      {"javascript parse", "ordinary", unit("function f(a, b) { return a + b * 2; }\nconst x = [1, 2, {k: 'v'}];\n"), parse_js},
      {"javascript parse", "parenthesised heads", unit(ambiguous_js), parse_js},
      {"javascript parse", "regex or division", unit(slashes_js), parse_js},
      {"javascript minify", "ordinary", unit("function f(a, b) { return a + b * 2; }\nconst x = [1, 2, {k: 'v'}];\n"), minify_js},
      {"javascript minify", "parenthesised heads", unit(ambiguous_js), minify_js},
      {"css bundler", "ordinary", unit(".card > a:hover { color: red; background: url(a.png) no-repeat; }\n"), bundle_css_text},
      {"css bundler", "unclosed url(", unit("a{b:url("), bundle_css_text},
      {"css bundler", "unclosed blocks", unit("@media screen{a{b:c;"), bundle_css_text},
      {"html minifier", "ordinary", unit("<div class=\"card\">\n  <p>Some <b>text</b> here</p>\n</div>\n"), minify_html},
      {"html minifier", "unclosed tags", unit("<a href=\"x "), minify_html},
      {"html minifier", "unclosed comments", unit("<!-- <p>"), minify_html},
      {"css minifier", "ordinary", unit(".card > a:hover { color: red; background: url(a.png) no-repeat; }\n"), minify_css},
      {"css minifier", "unclosed blocks", unit("@media screen{a{b:c;"), minify_css},
      {"css minifier", "unclosed strings", unit("a{b:\"c"), minify_css},
      {"markdown", "prose", prose, render_markdown},
      {"markdown", "![a](", unit("![a]("), render_markdown},
      {"markdown", "[a](", unit("[a]("), render_markdown},
      {"markdown", "[a](<", unit("[a](<"), render_markdown},
      {"markdown", "[a](b (", unit("[a](b ("), render_markdown},
      {"markdown", "[[[[", unit("[[[["), render_markdown},
      {"markdown", "](", unit("]("), render_markdown},
      {"markdown", "unclosed code spans", code_runs, render_markdown},
      {"markdown", "emphasis runs", unit("*a **b _c __d ~~e "), render_markdown},
      {"markdown", "nested emphasis", nested_emphasis, render_markdown},
      {"markdown", "unclosed attributes", unit("<a b={x "), render_markdown},
      {"mdx", "prose", front(prose), compile_mdx},
      {"mdx", "![a](", front(unit("![a](")), compile_mdx},
      {"mdx", "unclosed tags", front(unit("<b>x ")), compile_mdx},
      {"front matter", "keys", keys, parse_frontmatter},
      {"front matter", "flow map keys", flow_keys, parse_frontmatter},
      {"templates", "ordinary", unit("<p>{{s}} and {{a.0}}</p>\n"), render_template_text},
      {"templates", "brace noise", unit("{x} }} {y} {"), render_template_text},
      {"templates", "unclosed sections", unit("{{#a}}x"), render_template_text},
      {"style scan", "ordinary", unit("<div class=\"flex items-center p-4 md:p-8 hover:bg-red-500\">x</div>\n"), scan_style},
      {"style scan", "brackets", unit("[[[[a:"), scan_style},
      {"image references", "img elements", unit("<img src=\"a.png\">\n"), image_references},
      {"image references", "inside one tag", [](std::size_t n) { return repeat(" a.png", n, "<p title=\"x\"", ">"); },
       image_references},
      {"image references", "one long URL", unit("a.png/"), image_references},
      {"image references", "unclosed script", [](std::size_t n) { return repeat(" \"a.png\"", n, "<script>"); },
       image_references},
  };
}

// Keeps the fastest of up to five rounds, which filters out delays caused by other work on the
// machine.
double best_seconds(const Case& c, const std::string& input) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    c.run(input);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, s);
    if (s > 2) break;  // slow cases once only
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const std::string filter = argc > 2 ? argv[2] : "";
  int bad = 0;
  std::printf("%-18s %-20s %12s %12s %7s\n", "parser", "input", "N", "4N", "ratio");
  for (const Case& c : cases()) {
    // The filter is a plain substring of "parser: input": "css" selects both the bundler and the
    // minifier cases, while "css minifier: unclosed" selects two rows.
    if (!filter.empty() && (std::string(c.parser) + ": " + c.input).find(filter) == std::string::npos) continue;
    const double small = best_seconds(c, c.make(n)), large = best_seconds(c, c.make(4 * n));
    // The lower bound avoids a division by zero when the clock shows no time passing for the small
    // input.
    const double ratio = large / std::max(small, 1e-9);
    // Leaves room for noise above the linear 4: 2 ms and 10 ms give 5 and pass, 2 ms and 14 ms
    // give 7 and are marked.
    const bool over = ratio > 6;
    bad += over;
    std::printf("%-18s %-20s %10.2f ms %10.2f ms %6.1fx%s\n", c.parser, c.input, small * 1e3, large * 1e3, ratio,
                over ? "  above 6" : "");
    // Shows each row as soon as it is ready, even when the output goes to a pipe.
    std::fflush(stdout);
  }
  std::error_code ec;
  // If no CSS bundler case ran, this call creates the folder just to remove it. With `ec` a failed
  // removal does not throw, and the exit status still depends on the ratios alone.
  fs::remove_all(scratch(), ec);
  return bad ? 1 : 0;
}
