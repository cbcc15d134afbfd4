// Runs one step of the optimisation pass over a folder and prints its wall time and the CPU time
// of all its threads (seconds), for the side by side comparison in bench/optimise.sh:
//   bench_optimise_driver png FOLDER low|medium|high   recompress every PNG below FOLDER in place
//   bench_optimise_driver precompress FOLDER           write .br and .gz copies below FOLDER
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "src/optimise/compress.h"
#include "src/optimise/images_png.h"
#include "src/optimise/output_files.h"
#include "src/optimise/precompress.h"

int main(int argc, char** argv) {
  using namespace engine;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s png FOLDER EFFORT | precompress FOLDER\n", argv[0]);
    return 2;
  }
  const std::string step = argv[1];
  const std::filesystem::path folder = argv[2];
  const auto start = std::chrono::steady_clock::now();
  if (step == "png") {
    const std::string e = argc > 3 ? argv[3] : "high";
    CompressionSettings settings = mode_defaults(CompressionMode::Max);
    const ImageEffort effort = e == "low" ? ImageEffort::Low : e == "medium" ? ImageEffort::Medium : ImageEffort::High;
    optimize_pngs(collect_output_files(settings, folder).pngs, effort);
  } else if (step == "precompress") {
    precompress_dir(folder, true, true);
  } else {
    std::fprintf(stderr, "unknown step %s\n", step.c_str());
    return 2;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.3f %.3f\n", secs, cpu);
  return 0;
}
