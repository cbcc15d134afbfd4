/*
 * Runs 64 short jobs that share a memory budget of 100 and records, under a mutex, what is in
 * flight and how often each index ran.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "src/optimise/parallel.h"

namespace engine {
namespace {

TEST(ParallelFor, EveryIndexOnceAndTheMemoryBudgetHolds) {
  MemoryBudget budget(100);
  std::mutex m;
  std::uint64_t in_flight = 0;
  int jobs_in_flight = 0, over_budget = 0;
  std::vector<int> runs(64);
  parallel_for(runs.size(), [&](std::size_t i) {
    // Every seventh job is bigger than the whole budget and must run alone.
    const std::uint64_t bytes = i % 7 == 0 ? 150 : 30;
    MemoryBudget::Hold hold(budget, bytes);
    {
      std::lock_guard lock(m);
      in_flight += bytes;
      ++jobs_in_flight;
      if (in_flight > 100 && jobs_in_flight > 1) ++over_budget;
      ++runs[i];
    }
    // The sleep is outside the lock so that jobs can overlap: three of 30 fit, a fourth would make
    // 120.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(m);
    in_flight -= bytes;
    --jobs_in_flight;
  }, 8);
  EXPECT_EQ(over_budget, 0);
  EXPECT_EQ(runs, std::vector<int>(64, 1));
}

}  // namespace
}  // namespace engine
