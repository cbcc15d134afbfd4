// minify_html and minify_css against html-minifier-terser and lightningcss on the same generated
// corpus. Run bench/run-minify-peers.sh (it writes the corpus, times the peers with node and then
// runs this program with their times); targets: at least 10x faster than html-minifier-terser,
// within 2x of lightningcss.
//   bench_minify_text --write-corpus DIR
//   bench_minify_text DIR [PEER_TIMES_FILE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "src/minify/minify_text.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> load(const fs::path& dir) {
  std::vector<fs::path> files;
  // The directory is listed in no fixed order, so the paths are sorted to process the files in the
  // same order on each run.
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(slurp(f));
  return out;
}

// Times `minify` over all inputs, seven times, and returns the fastest pass in milliseconds.
// `out_bytes` is cleared before each pass, so it ends up as the output size of one pass rather
// than the sum of seven.
template <class F>
double best_ms(const std::vector<std::string>& inputs, F&& minify, size_t& out_bytes) {
  double best = 1e300;
  for (int run = 0; run < 7; ++run) {
    out_bytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& in : inputs) out_bytes += minify(in).size();
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-corpus") {
    fs::path dir = argv[2];
    fs::create_directories(dir / "html");
    fs::create_directories(dir / "css");
    // One generator feeds all files, pages first, so changing the number of pages or their size
    // also changes the stylesheets.
    benchcorpus::Rng r;
    // Starting at 1000 gives names of equal width, p1000 to p1199, so sorting by name keeps the
    // order of generation.
    for (int i = 0; i < 200; ++i) std::ofstream(dir / "html" / ("p" + std::to_string(1000 + i) + ".html")) << benchcorpus::page(r, i, 20);
    for (int i = 0; i < 50; ++i) std::ofstream(dir / "css" / ("s" + std::to_string(100 + i) + ".css")) << benchcorpus::stylesheet(r, 150);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_minify_text --write-corpus DIR | DIR [PEER_TIMES_FILE]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::map<std::string, double> peers;  // lines "name milliseconds output-bytes"
  if (argc > 2) {
    // If the file cannot be opened the map stays empty, and both comparisons below are skipped.
    std::ifstream in(argv[2]);
    std::string name;
    double ms, bytes;
    while (in >> name >> ms >> bytes) peers[name] = ms;
  }
  auto html = load(dir / "html"), css = load(dir / "css");
  size_t in_html = 0, in_css = 0, out_html = 0, out_css = 0;
  for (const auto& s : html) in_html += s.size();
  for (const auto& s : css) in_css += s.size();
  double html_ms = best_ms(html, [](const std::string& s) { return engine::minify_html(s); }, out_html);
  double css_ms = best_ms(css, [](const std::string& s) { return engine::minify_css(s); }, out_css);
  // Throughput counts input bytes: 2 MiB in 50 ms is 2 / 0.05 = 40 MiB/s.
  std::printf("minify_html: %zu files, %.1f KiB -> %.1f KiB in %.2f ms (%.0f MiB/s)\n", html.size(), in_html / 1024.0,
              out_html / 1024.0, html_ms, in_html / 1048576.0 / (html_ms / 1000));
  std::printf("minify_css:  %zu files, %.1f KiB -> %.1f KiB in %.2f ms (%.0f MiB/s)\n", css.size(), in_css / 1024.0,
              out_css / 1024.0, css_ms, in_css / 1048576.0 / (css_ms / 1000));
  // Becomes 1 when either target is missed; a peer without a time cannot fail the run.
  int status = 0;
  if (peers.contains("html-minifier-terser")) {
    // Peer time over our time, so higher is better: 500 ms against 40 ms is 12.5x and passes.
    double ratio = peers["html-minifier-terser"] / html_ms;
    std::printf("html-minifier-terser: %.2f ms, engine is %.1fx faster (target >= 10x) %s\n",
                peers["html-minifier-terser"], ratio, ratio >= 10 ? "ok" : "MISSED");
    status |= ratio < 10;
  }
  if (peers.contains("lightningcss")) {
    // The other way round from the ratio above, so lower is better: 30 ms against the peer's 20 ms
    // is 1.5x and passes.
    double ratio = css_ms / peers["lightningcss"];
    std::printf("lightningcss: %.2f ms, engine takes %.2fx its time (target <= 2x) %s\n", peers["lightningcss"], ratio,
                ratio <= 2 ? "ok" : "MISSED");
    status |= ratio > 2;
  }
  return status;
}
