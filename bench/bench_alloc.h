// Heap accounting for benchmarks: the global allocator counts live and
// peak bytes, so a benchmark can report the peak memory of one step.
// Include it in one benchmark source only: it replaces operator new.
#pragma once

// g++ sees free() on memory from operator new once these are inlined; here
// they are the same allocator by construction.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench_alloc {
inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};
inline void resetPeak() { peak.store(live.load()); }
inline long long peakSinceReset() { return peak.load(); }
}  // namespace bench_alloc

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  long long now = bench_alloc::live += static_cast<long long>(malloc_usable_size(p));
  long long pk = bench_alloc::peak.load();
  while (now > pk && !bench_alloc::peak.compare_exchange_weak(pk, now)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  bench_alloc::live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
