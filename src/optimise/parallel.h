// Spreads independent per-file work of the optimisation pass over the machine's cores: the
// encoders are single-threaded and dominate a build's time. Files are claimed in order by
// whichever worker is free.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

inline unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// The threads each of `jobs` jobs run side by side may use on its own: the cores left over when
// there are fewer jobs than cores, shared out evenly; at least one.
inline unsigned threads_per_job(std::size_t jobs) {
  const unsigned cores = core_count();
  return cores / static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, cores));
}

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

// Keeps the estimated memory of the jobs in flight below a limit, so that many big images at once
// take no more memory than the machine has; a job bigger than the whole limit runs alone.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}

  class Hold {
   public:
    Hold(MemoryBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
      std::unique_lock lock(budget_.mutex_);
      budget_.freed_.wait(lock, [&] { return budget_.used_ == 0 || budget_.used_ + bytes_ <= budget_.limit_; });
      budget_.used_ += bytes_;
    }
    ~Hold() {
      {
        std::lock_guard lock(budget_.mutex_);
        budget_.used_ -= bytes_;
      }
      budget_.freed_.notify_all();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    MemoryBudget& budget_;
    std::uint64_t bytes_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t limit_, used_ = 0;
};

// Half the machine's physical memory: what the pass lets its workers hold at once.
inline std::uint64_t worker_memory_limit() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return std::uint64_t(2) << 30;
  return std::uint64_t(pages) * std::uint64_t(page) / 2;
}

}  // namespace engine
