// A static build of a generated application (200 pages of HTML in public/, 50 stylesheets with
// imports, 100 scripts, the runtime), timed as a whole and step by step.
//   bench_static_build [ROUNDS]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "src/build/build.h"
#include "src/build/css.h"
#include "src/commands.h"
#include "src/core/fsutil.h"
#include "src/minify/minify_text.h"
#include "src/minify/script_minify.h"

namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// put returns. An existing file is replaced, and missing parent directories are made first.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void generate(const fs::path& root) {
  benchcorpus::Rng r;
  std::string scripts, styles, links;
  for (int i = 0; i < 200; ++i) put(root / "public/pages" / ("p" + std::to_string(i) + ".html"), benchcorpus::page(r, i, 12));
  // Each image is 2,048 copies of one letter, "a" for i0.png up to "j" for i9.png: only the size
  // and the distinct contents count here, not the format.
  for (int i = 0; i < 10; ++i) put(root / "img" / ("i" + std::to_string(i) + ".png"), std::string(2048, char('a' + i)));
  put(root / "styles/parts/common.css", benchcorpus::stylesheet(r, 40));
  for (int i = 0; i < 50; ++i) {
    std::string name = "styles/s" + std::to_string(i) + ".css";
    put(root / "styles/parts" / ("p" + std::to_string(i) + ".css"), benchcorpus::stylesheet(r, 30));
    // Every stylesheet imports the shared common.css and one part of its own under the screen
    // media query, so bundling one entry reads three files and the shared one is wanted by all 50.
    put(root / name, "@import \"parts/common.css\";\n@import url(parts/p" + std::to_string(i) + ".css) screen;\n" +
                         benchcorpus::stylesheet(r, 30));
    // A comma goes before every name but the first, giving "styles/s0.css","styles/s1.css" and so
    // on, ready to stand between the brackets of the JSON array below.
    styles += (i ? ",\"" : "\"") + name + "\"";
  }
  for (int i = 0; i < 100; ++i) {
    std::string name = "src/s" + std::to_string(i) + ".js";
    put(root / name, benchcorpus::script(r, 20));
    scripts += (i ? ",\"" : "\"") + name + "\"";
    links += "<script type=\"module\" src=\"" + name + "\"></script>\n";
  }
  put(root / "index.html", benchcorpus::page(r, 0, 40) + links);
  // The new URL(...) expression names the module written on the next line, and both files are read
  // again by the timed inline step, so the two names must stay in step.
  put(root / "pkg/orvane.js", "export const wasm = new URL('orvane_bg.wasm', import.meta.url);\n" + benchcorpus::script(r, 200));
  put(root / "pkg/orvane_bg.wasm", std::string(300000, '\x01'));
  put(root / "orvane.json", "{\"mode\":\"static\",\"build\":{\"scripts\":[" + scripts + "],\"styles\":[" + styles +
                                "],\"compression\":false}}");
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The elapsed time is taken before the result is printed, so the cost of the output is not part of
// it.
double time_step(const char* name, const std::function<void()>& step) {
  auto t0 = std::chrono::steady_clock::now();
  step();
  double ms = ms_since(t0);
  std::printf("  %-34s %9.2f ms\n", name, ms);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  // The process id in the name keeps two benchmarks running at once out of each other's project.
  const fs::path root = fs::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()));
  generate(root);
  // The last argument, 1, replaces a level that the environment already sets.
  setenv("ORVANE_LOG_LEVEL", "error", 1);
  // Starts above any real time, so the first finished round replaces it. The fastest round is
  // kept, as other load on the machine can only add time.
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    if (engine::run_build(root.string(), {}) != 0) {
      std::fprintf(stderr, "build failed\n");
      return 1;
    }
    best = std::min(best, ms_since(t0));
  }
  std::printf("engine build (static, whole): best of %d rounds %.2f ms\n", rounds, best);

  const fs::path out = root / "dist";
  // Loaded outside the timed steps, so that parsing the configuration is not charged to the script
  // or stylesheet step.
  engine::AppConfig config = *engine::load_app_config(root.string());
  std::printf("steps, on the built output:\n");
  time_step("copy public/ (200 pages)", [&] { (void)engine::copy_dir_recursive(root / "public", out); });
  time_step("entry page: minify_html + write", [&] {
    auto page = engine::read_source_text(root / "index.html");
    (void)engine::write_output_text(out / "index.html", engine::minify_html(*page));
  });
  time_step("100 scripts: read, minify, write", [&] {
    // The configured path is relative to the project and is used for both ends: src/s0.js is read
    // below root and written to the same place below dist.
    for (const auto& s : engine::config_get_string_list(config, "scripts")) {
      auto text = engine::read_source_text(root / s);
      (void)engine::write_output_text(out / s, *engine::minify_script_file(*text, s));
    }
  });
  time_step("50 stylesheets: bundle, minify, write", [&] {
    for (const auto& s : engine::config_get_string_list(config, "styles")) (void)engine::bundle_style_file(root, out, s);
  });
  time_step("runtime: inline 300 kB module", [&] {
    auto js = engine::read_source_text(root / "pkg/orvane.js");
    auto wasm = engine::read_file_bytes(root / "pkg/orvane_bg.wasm");
    (void)engine::write_output_text(out / "pkg/orvane.js", *engine::inline_wasm_url(*js, *wasm));
  });
  time_step("entry-page references", [&] {
    auto page = engine::read_source_text(root / "index.html");
    (void)engine::copy_entry_references(root, out, *page, {});
  });
  time_step("remove secrets (strip_vcs_files)", [&] { engine::strip_vcs_files(out); });
  fs::remove_all(root);
  return 0;
}
