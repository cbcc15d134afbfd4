// Coverage feedback for libFuzzer when the targets are built with g++: -finstrument-functions
// reports every call (callee, call site); each pair lands in one of the 8-bit counters that
// libFuzzer watches. Coarser than clang's edge coverage, but enough to steer the mutations.
#include <cstddef>
#include <cstdint>

extern "C" {
void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
void __sanitizer_cov_pcs_init(const std::uintptr_t* pcs_beg, const std::uintptr_t* pcs_end);
}

namespace {

constexpr std::size_t kCounters = 1 << 16;
std::uint8_t counters[kCounters];
std::uintptr_t pcs[kCounters * 2];

__attribute__((constructor, no_instrument_function)) void register_counters() {
  for (std::size_t i = 0; i < kCounters; ++i) pcs[2 * i] = i + 1;
  __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
  __sanitizer_cov_pcs_init(pcs, pcs + kCounters * 2);
}

}  // namespace

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* fn, void* site) {
  auto h = (reinterpret_cast<std::uintptr_t>(fn) * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<std::uintptr_t>(site);
  ++counters[(h >> 17) % kCounters];
}

extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*) {}
