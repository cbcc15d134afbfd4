// Markdown rendering speed against markdown-it and marked on one generated 5 MB corpus.
//   build/bench_markdown_bench [--no-peers] [corpus-path]
// Writes the corpus, renders it here (best of several runs), then runs bench/markdown_peers.mjs
// under node on the same file and prints the ratios. Needs `npm ci --prefix tests/oracle`.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/markdown/markdown.h"

namespace md = plugins::markdown;

namespace {

// A xorshift generator with a fixed seed, so each run builds the same corpus. The state must never
// be 0, because the shifts and xors would then give 0 for ever.
struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Accented words bring multi-byte UTF-8 into the text, and `value_of` has an underscore inside a
// word, which must not open emphasis.
const char* kWords[] = {"orvane", "build",   "module",  "plugin", "render", "fast",     "static", "page",
                        "server", "content", "blog",    "post",   "the",    "a",        "of",     "and",
                        "with",   "markdown", "table",  "list",   "quote",  "heading",  "link",   "image",
                        "código", "página",  "naïve",   "über",   "x",      "value_of", "data",   "set"};

std::string words(Rng& r, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    out += kWords[r.below(std::size(kWords))];
  }
  return out;
}

// Cases 0 to 6 of 14 add markup, so about half of the items are plain words.
std::string inline_text(Rng& r, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    switch (r.below(14)) {
      case 0: out += "*" + words(r, 2) + "*"; break;
      case 1: out += "**" + words(r, 2) + "**"; break;
      case 2: out += "`" + words(r, 1) + "()`"; break;
      case 3: out += "[" + words(r, 2) + "](https://example.com/" + words(r, 1) + ")"; break;
      case 4: out += "~~" + words(r, 1) + "~~"; break;
      case 5: out += "&amp;"; break;
      case 6: out += "_" + words(r, 1) + "_"; break;
      default: out += kWords[r.below(std::size(kWords))];
    }
  }
  return out;
}

// The size is tested only between sections, so the result reaches `target` and may pass it by part
// of a section.
std::string corpus(std::size_t target) {
  Rng r;
  std::string out;
  int section = 0;
  while (out.size() < target) {
    out += "# Section " + std::to_string(++section) + " " + words(r, 3) + "\n\n";
    for (int block = 0; block < 12; ++block) {
      // Draws 0 to 6 each pick their own kind of block; 7 and 8 both fall to the paragraph, which
      // makes it twice as likely as any other.
      switch (r.below(9)) {
        case 0:
          out += "## " + inline_text(r, 4) + "\n\n";
          break;
        case 1:
          for (int i = 0; i < 4; ++i) out += "- " + inline_text(r, 6) + "\n";
          out += "\n";
          break;
        case 2:
          for (int i = 1; i <= 3; ++i) out += std::to_string(i) + ". " + inline_text(r, 5) + "\n";
          // Three spaces line up with the text after "3. ", which makes this list a child of the
          // third item.
          out += "   - nested " + inline_text(r, 3) + "\n\n";
          break;
        case 3:
          out += "> " + inline_text(r, 10) + "\n> " + inline_text(r, 8) + "\n\n";
          break;
        case 4:
          // Only the first eight words can become the variable name; the table's later entries
          // include accented ones.
          out += "```js\nconst " + std::string(kWords[r.below(8)]) + " = [1, 2, 3].map((x) => x * 2);\nconsole.log(\"" +
                 words(r, 3) + "\");\n```\n\n";
          break;
        case 5:
          out += "| a | b | c |\n|:--|:-:|--:|\n";
          for (int i = 0; i < 3; ++i) out += "| " + words(r, 1) + " | `" + words(r, 1) + "` | " + std::to_string(i) + " |\n";
          out += "\n";
          break;
        case 6:
          out += "---\n\n";
          break;
        default:
          // The two spaces before the second line break are Markdown's hard break, so the
          // paragraph holds one soft and one hard break.
          out += inline_text(r, 20) + "\n" + inline_text(r, 18) + "  \n" + inline_text(r, 12) + "\n\n";
      }
    }
  }
  return out;
}

// Parses the text into blocks, then renders them one by one with the same context. Returning the
// HTML size makes the result count for something and gives main a figure to print. A failure ends
// the program, as its time would mean nothing.
std::size_t render_once(const std::string& text) {
  md::MarkdownOptions options;
  md::MarkdownContext ctx(options);
  auto blocks = md::parse_blocks(md::split_lines(text), 0, ctx);
  if (!blocks) {
    std::cerr << "render failed: " << blocks.error() << "\n";
    std::exit(1);
  }
  std::string html;
  for (const auto& b : *blocks) {
    auto h = md::render_block(b, ctx);
    if (!h) {
      std::cerr << "render failed: " << h.error() << "\n";
      std::exit(1);
    }
    html += *h;
    html += '\n';
  }
  return html.size();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path source_dir = fs::path(__FILE__).parent_path().parent_path();
  bool peers = true;
  fs::path path = fs::temp_directory_path() / "engine_markdown_corpus.md";
  for (int i = 1; i < argc; ++i) {
    // Any argument other than the flag is taken as the corpus path, and the last one given wins.
    if (std::string_view(argv[i]) == "--no-peers")
      peers = false;
    else
      path = argv[i];
  }
  const std::string text = corpus(5 * 1024 * 1024);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // node reads it.
  std::ofstream(path, std::ios::binary) << text;

  double best = 1e300;
  std::size_t out_size = 0;
  // The fastest of seven runs is kept, since other work on the machine can only add time.
  for (int run = 0; run < 7; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    out_size = render_once(text);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ms);
  }
  std::printf("corpus: %.2f MB, %s\n", text.size() / 1048576.0, path.c_str());
  std::printf("engine       %8.1f ms  (%zu bytes of HTML)\n", best, out_size);

  if (!peers) return 0;
  // The single quotes keep a path with spaces together as one shell argument.
  std::string cmd = "node '" + (source_dir / "bench/markdown_peers.mjs").string() + "' '" + path.string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return 1;
  char line[512];
  double fastest_peer = 1e300;
  while (std::fgets(line, sizeof line, pipe)) {
    char name[64];
    double ms = 0;
    // Lines of the form "name milliseconds" become result rows; anything else node prints is
    // passed through. The limit of 63 leaves room for the terminator in `name`.
    if (std::sscanf(line, "%63s %lf", name, &ms) == 2) {
      std::printf("%-12s %8.1f ms  (%.1fx)\n", name, ms, ms / best);
      fastest_peer = std::min(fastest_peer, ms);
    } else {
      std::fputs(line, stdout);
    }
  }
  // pclose waits for node and returns its status. A value still at 1e300 means that no timing line
  // was read.
  if (pclose(pipe) != 0 || fastest_peer == 1e300) {
    std::puts("peers did not run (npm ci --prefix tests/oracle)");
    return 1;
  }
  // Above 1 means faster than the peer: 90 ms against 30 ms gives 3.0 and "met". A missed target
  // is only printed and does not change the exit status.
  double ratio = fastest_peer / best;
  std::printf("engine vs the faster peer: %.1fx (target 3x): %s\n", ratio, ratio >= 3 ? "met" : "NOT met");
  return 0;
}
