// NTX index speed on 1,000,000 keys of 30 bytes shaped like the system's
// keys (a name, a date, a document number): the sorted build against the
// floor of sorting the same keys in memory, warm seeks, a full walk in
// order, and inserts in one update bracket or one bracket each.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rt/table/ntx.h"

namespace {

using rt::table::NtxFile;
constexpr uint32_t kKeys = 1'000'000;
constexpr uint16_t kKeySize = 30;

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Few distinct names and dates, so the first bytes often tie.
void makeKey(uint64_t n, char* out) {
  static const char* names[] = {"KOWALSKI", "NOWAK   ", "WISNIEWS", "WOJCIK  ", "KOWALCZY",
                                "KAMINSKI", "LEWANDOW", "ZIELINSK", "SZYMANSK", "WOZNIAK "};
  uint64_t h = mix(n);
  std::memcpy(out, names[h % 10], 8);
  std::memcpy(out + 8, "2024", 4);
  unsigned month = 1 + (h >> 8) % 12, day = 1 + (h >> 16) % 28, nr = (h >> 24) % 1000000;
  out[12] = char('0' + month / 10);
  out[13] = char('0' + month % 10);
  out[14] = char('0' + day / 10);
  out[15] = char('0' + day % 10);
  for (int i = 21; i >= 16; --i, nr /= 10) out[i] = char('0' + nr % 10);
  std::memset(out + 22, ' ', kKeySize - 22);
}

std::string tempPath(const char* name) {
  return "/tmp/ntx_bench_" + std::to_string(::getpid()) + "_" + name + ".ntx";
}

const rt::table::NtxSpec kSpec{"NAZWA+DTOS(DATA)+NRD", "", kKeySize};

rt::Status buildIndex(const std::string& path, uint32_t count) {
  char key[kKeySize + 1];
  return NtxFile::build(rt::io::Fs::real(), path, kSpec, count,
                        [&](uint32_t r) -> rt::Result<std::optional<std::string_view>> {
                          makeKey(r, key);
                          return std::optional<std::string_view>(std::string_view(key, kKeySize));
                        });
}

// One index of 1,000,000 keys shared by the reading benchmarks.
struct SharedIndex {
  std::string path = tempPath("shared");
  SharedIndex() {
    if (!buildIndex(path, kKeys).ok()) std::abort();
  }
  ~SharedIndex() { ::unlink(path.c_str()); }
};
const std::string& sharedIndex() {
  static const SharedIndex index;
  return index.path;
}

long peakRssKb() {
  struct rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

void BM_NtxBuild(benchmark::State& state) {
  std::string path = tempPath("build");
  long before = peakRssKb();
  for (auto _ : state)
    if (!buildIndex(path, kKeys).ok()) state.SkipWithError("build failed");
  // Only meaningful when this benchmark runs first in its process.
  state.counters["peak_rss_growth_MB"] = double(peakRssKb() - before) / 1024;
  state.counters["keys_MB"] = double(kKeys) * kKeySize / (1 << 20);
  state.SetItemsProcessed(state.iterations() * kKeys);
  ::unlink(path.c_str());
}
BENCHMARK(BM_NtxBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same keys as strings, sorted in memory and nothing written.
void BM_SortFloor(benchmark::State& state) {
  std::vector<std::string> base(kKeys);
  char key[kKeySize + 1];
  for (uint32_t r = 0; r < kKeys; ++r) {
    makeKey(r + 1, key);
    base[r].assign(key, kKeySize);
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> v = base;
    state.ResumeTiming();
    if (state.range(0))
      std::stable_sort(v.begin(), v.end());
    else
      std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetLabel(state.range(0) ? "stable_sort" : "sort");
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SortFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Warm random seeks. First argument 1: opened shared, refresh() before every
// seek, as a station browsing a table others change would. Second argument
// 1: a cache large enough for the whole index; 0: the default cache, so
// most leaves come from the operating system's page cache.
void BM_NtxSeekWarm(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const bool big_cache = state.range(1) != 0;
  auto f = NtxFile::open(rt::io::Fs::real(), sharedIndex(), !shared);
  if (!f.ok()) return state.SkipWithError(f.status().message().c_str());
  NtxFile& ntx = **f;
  if (big_cache) ntx.setCacheLimit(1 << 16);
  std::vector<std::string> probes(100'000);
  std::mt19937 rng(7);
  char key[kKeySize + 1];
  for (auto& p : probes) {
    makeKey(1 + rng() % kKeys, key);
    p.assign(key, kKeySize);
  }
  bool found = false;
  for (const auto& p : probes) (void)ntx.seek(p, &found);  // warm the cache
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    if (shared) (void)ntx.refresh();
    (void)ntx.seek(probes[i], &found);
    hits += found;
    if (++i == probes.size()) i = 0;
  }
  if (hits == 0) state.SkipWithError("no seek found its key");
  state.SetLabel(std::string(shared ? "shared, refresh each" : "exclusive") +
                 (big_cache ? ", whole index cached" : ", default cache"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NtxSeekWarm)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Iterations(100'000);

// The first 2,000 random seeks after an exclusive open: every page but the
// root comes from the file (the system's cache), none from ours.
void BM_NtxFirstSeeks(benchmark::State& state) {
  std::vector<std::string> probes(2000);
  std::mt19937 rng(9);
  char key[kKeySize + 1];
  for (auto& p : probes) {
    makeKey(1 + rng() % kKeys, key);
    p.assign(key, kKeySize);
  }
  size_t hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto f = NtxFile::open(rt::io::Fs::real(), sharedIndex(), true);
    if (!f.ok()) return state.SkipWithError(f.status().message().c_str());
    state.ResumeTiming();
    bool found = false;
    for (const auto& p : probes) {
      (void)(*f)->seek(p, &found);
      hits += found;
    }
  }
  if (hits == 0) state.SkipWithError("no seek found its key");
  state.SetItemsProcessed(state.iterations() * probes.size());
}
BENCHMARK(BM_NtxFirstSeeks)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(3);

void BM_NtxWalkNext(benchmark::State& state) {
  auto f = NtxFile::open(rt::io::Fs::real(), sharedIndex(), true);
  if (!f.ok()) return state.SkipWithError(f.status().message().c_str());
  for (auto _ : state) {
    uint64_t n = 0;
    (void)(*f)->goFirst();
    while (!(*f)->eof()) {
      ++n;
      (void)(*f)->next();
    }
    if (n != kKeys) state.SkipWithError("walk lost entries");
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_NtxWalkNext)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 inserts into a copy of the 1,000,000-key index; Arg(1): one
// beginUpdate/endUpdate per insert, as single record saves do.
void BM_NtxInsert(benchmark::State& state) {
  const bool each = state.range(0) != 0;
  constexpr uint32_t kInserts = 100'000;
  std::string path = tempPath("insert");
  char key[kKeySize + 1];
  for (auto _ : state) {
    state.PauseTiming();
    if (!buildIndex(path, kKeys).ok()) return state.SkipWithError("build failed");
    auto f = NtxFile::open(rt::io::Fs::real(), path, false);
    if (!f.ok()) return state.SkipWithError(f.status().message().c_str());
    NtxFile& ntx = **f;
    state.ResumeTiming();
    if (!each && !ntx.beginUpdate().ok()) return state.SkipWithError("lock");
    for (uint32_t i = 0; i < kInserts; ++i) {
      makeKey(kKeys + 1 + i, key);
      if (each && !ntx.beginUpdate().ok()) return state.SkipWithError("lock");
      if (!ntx.insert(std::string_view(key, kKeySize), kKeys + 1 + i).ok())
        return state.SkipWithError("insert failed");
      if (each && !ntx.endUpdate().ok()) return state.SkipWithError("write failed");
    }
    if (!each && !ntx.endUpdate().ok()) return state.SkipWithError("write failed");
  }
  state.SetLabel(each ? "one bracket per insert" : "one bracket");
  state.SetItemsProcessed(state.iterations() * kInserts);
  ::unlink(path.c_str());
}
BENCHMARK(BM_NtxInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
