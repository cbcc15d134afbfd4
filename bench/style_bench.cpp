// The style engine over generated projects of 100, 1,000 and 10,000 source files that use 2,000
// distinct classes: time per phase and peak memory, next to the time it takes only to read the
// same files (the floor). Each size runs in its own child process so that its peak memory is its
// own. The emit includes its own walk and reads. Exits 1 when the emit at 1,000 files takes more
// than 3x the floor.  Run: build/bench_style_bench [runs]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plugins/style/generate.h"
#include "plugins/style/scan.h"

namespace fs = std::filesystem;
using plugins::style::GenerateTimings;

namespace {

// 2,000 distinct classes that all name a utility, with and without variants.
std::vector<std::string> class_pool() {
  std::vector<std::string> pool;
  const char* colours[] = {"red", "blue", "green", "slate", "amber", "violet", "teal", "rose"};
  const char* shades[] = {"50", "100", "200", "300", "400", "500", "600", "700", "800", "900"};
  for (const char* root : {"bg", "text", "border"})
    for (const char* c : colours)
      for (const char* s : shades) pool.push_back(std::string(root) + "-" + c + "-" + s);
  for (const char* root : {"p", "px", "py", "m", "mx", "my", "mt", "mb", "gap", "w", "h", "-mt", "space-x"})
    for (int n = 0; n <= 48; ++n) pool.push_back(std::string(root) + "-" + std::to_string(n));
  const char* variants[] = {"hover:", "md:", "lg:", "focus:", "dark:", "md:hover:", "group-hover:", "sm:"};
  std::size_t base = pool.size();
  for (const char* v : variants)
    for (std::size_t i = 0; i < base && pool.size() < 1900; i += 7) pool.push_back(v + pool[i]);
  for (int n = 1; pool.size() < 2000; ++n) pool.push_back("w-[" + std::to_string(n) + "px]");
  pool.resize(2000);
  return pool;
}

void make_project(const fs::path& root, int files) {
  fs::remove_all(root);
  auto pool = class_pool();
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  for (int f = 0; f < files; ++f) {
    auto dir = root / "src" / ("feature" + std::to_string(f / 50));
    fs::create_directories(dir);
    std::string text = "import { h } from \"orvane\";\n\nexport default function Card" + std::to_string(f) +
                       "(props) {\n  const items = props.items ?? [];\n  return (\n    <section>\n";
    for (int block = 0; block < 20; ++block) {
      text += "      <div class=\"";
      for (int k = 0; k < 6; ++k) text += (k ? " " : "") + pool[pick(rng)];
      text += "\" onClick={() => props.select(" + std::to_string(block) + ")}>{items[" + std::to_string(block) +
              "]?.title}</div>\n";
    }
    // Every class of the pool appears somewhere in the project.
    text += "      <span class=\"" + pool[f % pool.size()] + " " + pool[(f * 7 + 3) % pool.size()] + "\" />\n";
    text += "    </section>\n  );\n}\n";
    std::ofstream(dir / ("card" + std::to_string(f) + ".ovn"), std::ios::binary) << text;
  }
  if (files < static_cast<int>(pool.size())) {
    std::string all;
    for (const auto& c : pool) all += c + "\n";
    std::ofstream(root / "src" / "classes.txt") << all;
  }
}

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

struct Result {
  double walk = 0, floor_read = 0, emit = 0;
  GenerateTimings t;
  std::size_t bytes = 0;
};

Result run_once(const fs::path& root) {
  Result r;
  auto t0 = Clock::now();
  std::vector<std::string> files;
  plugins::style::collect_scan_files((root / "src").string(), files);
  auto t1 = Clock::now();
  r.walk = ms(t0, t1);
  // The floor: only reading the same files, whole, with nothing done to the bytes.
  std::size_t total = 0;
  std::vector<char> buffer(1 << 20);
  for (const auto& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
    ::close(fd);
  }
  auto t2 = Clock::now();
  r.floor_read = ms(t1, t2);
  r.bytes = total;
  plugins::style::StyleOptions options;
  options.files = files;
  options.minify = true;
  auto t3 = Clock::now();
  std::vector<std::string> walked;
  plugins::style::collect_scan_files((root / "src").string(), walked);
  options.files = std::move(walked);
  auto sheet = plugins::style::generate_stylesheet(plugins::style::default_theme(), options, root.string(), &r.t);
  auto t4 = Clock::now();
  r.emit = ms(t3, t4);
  if (!sheet || sheet->empty()) std::abort();
  return r;
}

struct Summary {
  int files = 0;
  double floor = 0, emit = 0;
};

Summary measure(int files, int runs) {
  auto root = fs::temp_directory_path() / ("style-bench-" + std::to_string(::getpid()) + "-" + std::to_string(files));
  make_project(root, files);
  run_once(root);  // warm the page cache and the once-built tables
  std::vector<Result> results;
  for (int i = 0; i < runs; ++i) results.push_back(run_once(root));
  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.emit < b.emit; });
  // The fastest run of each kind: on a shared machine the others measure the neighbours.
  const Result& m = results.front();
  double median_emit = results[results.size() / 2].emit;
  double floor = 1e300;
  for (const auto& r : results) floor = std::min(floor, r.walk + r.floor_read);
  struct rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%6d files %5.1f MB | floor %7.2f ms | emit %7.2f ms = %4.2fx floor (median emit %7.2f) | "
              "walk+read %6.2f scan %6.2f resolve %6.2f sort %5.2f print %5.2f minify %5.2f | %6zu candidates %5zu rules | "
              "peak %6.1f MB\n",
              files, m.bytes / 1e6, floor, m.emit, m.emit / floor, median_emit, m.t.read_ms + m.walk, m.t.scan_ms, m.t.resolve_ms, m.t.sort_ms, m.t.print_ms, m.t.minify_ms, m.t.candidates, m.t.rules, usage.ru_maxrss / 1024.0);
  std::fflush(stdout);
  fs::remove_all(root);
  return {files, floor, m.emit};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::printf("style engine, minified emit; fastest of %d runs, files in the page cache\n", runs);
  std::fflush(stdout);
  std::vector<Summary> sizes;
  for (int files : {100, 1000, 10000}) {
    int channel[2];
    if (::pipe(channel) != 0) return 2;
    pid_t child = ::fork();
    if (child == 0) {
      ::close(channel[0]);
      Summary s = measure(files, runs);
      if (::write(channel[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) std::_Exit(2);
      std::_Exit(0);
    }
    ::close(channel[1]);
    Summary s;
    bool got = ::read(channel[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got) return 2;
    sizes.push_back(s);
  }
  // Linear growth: the cost of each added file stays about the same from size to size.
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    const auto &a = sizes[i - 1], &b = sizes[i];
    std::printf("%5d -> %5d files: emit x%.2f, floor x%.2f; %.1f us per added file (floor %.1f us)\n", a.files, b.files,
                b.emit / a.emit, b.floor / a.floor, (b.emit - a.emit) * 1000 / (b.files - a.files),
                (b.floor - a.floor) * 1000 / (b.files - a.files));
  }
  const Summary& target = sizes[1];
  bool met = target.emit <= 3 * target.floor;
  std::printf("target: emit at most 3x the floor at %d files: %.2fx, %s\n", target.files, target.emit / target.floor,
              met ? "met" : "MISSED");
  return met ? 0 : 1;
}
