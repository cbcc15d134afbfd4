// Spreads independent per-file work of the optimisation pass over the machine's cores: the
// encoders are single-threaded and dominate a build's time. Files are claimed in order by
// whichever worker is free.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace engine {

inline unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// Calls job(i) once for every i in [0, n), from up to `max_workers` threads (one per core by
// default). `job` must only touch what belongs to its index; results are meant to be stored per
// index and reported afterwards in index order, so log output stays in a fixed order.
template <typename Job>
void parallel_for(std::size_t n, Job&& job, unsigned max_workers = core_count()) {
  const std::size_t workers = std::min<std::size_t>(n, std::max(1u, max_workers));
  if (workers <= 1) {
    for (std::size_t i = 0; i < n; ++i) job(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) job(i);
  };
  std::vector<std::jthread> threads;
  threads.reserve(workers - 1);
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(run);
  run();
}

}  // namespace engine
