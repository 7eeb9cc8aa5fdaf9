// The table engine on a month of document lines: 1,000,000 records of the
// line table's shape (3,000,000 for the memory of a build and first seeks).
// Index builds against the physical floor in the same run, seeks, first
// seeks after opening, a full walk in order, and appends with three orders
// open, shared and exclusive; the peak heap of each build.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_alloc.h"
#include "rt/core/xtext.h"
#include "rt/expr/expr.h"
#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "temp_folder.h"

namespace {

using rt::Value;
using rt::table::WorkArea;

constexpr uint32_t kRecords = 1'000'000;
// The position of a key here is its number everywhere else: benchmark argument k selects kKeys[k],
// its order file is dow(k+1).ntx, and keyBytes() holds its width at the same place.
const char* const kKeys[] = {"rd+nrd+lp", "DTOS(data)+mag+indeks", "UPPER(nazwa)+STR(RECNO(),6)"};

void check(const rt::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "bench: %s\n", s.message().c_str());
    std::abort();
  }
}

std::string dir() {
  static const bench_temp::TempFolder d{bench_temp::makeFolder("sklad_bench_")};
  return d.path;
}

// Generated once: kinds, numbers, line numbers, warehouses, items, dates of
// one year, quantities and prices, names with Polish letters.
const std::string& table(uint32_t rows = kRecords) {
  static std::map<uint32_t, std::string> made;
  std::string& path = made[rows];
  if (!path.empty()) return path;
  path = [rows] {
    std::string p =
        dir() + (rows == kRecords ? "/dow.dbf" : "/dow" + std::to_string(rows) + ".dbf");
    auto st = rt::table::parseStructure(
        "dow,RD,C,3,0,NRD,C,8,0,LP,C,3,0,MAG,C,1,0,INDEKS,C,8,0,DATA,D,8,0,"
        "ILOSC,N,12,3,CENA,N,12,2,WARTOSC,N,12,2,NAZWA,C,30,0");
    check(st.status());
    check(rt::table::DbfFile::create(rt::io::Fs::real(), p, st->fields));
    WorkArea wa;
    check(wa.open(p, {}, rt::table::Share::kExclusive));
    std::mt19937 rng(7);
    const char* kinds[] = {"FV ", "PZ ", "WZ ", "SD ", "MM ", "KFV"};
    const char* words[] = {"Mąka",     "Cukier", "Żółty",  "ser",  "Łosoś",
                           "wędzony",  "Ćwikła", "Śliwka", "olej", "rzepakowy",
                           "Źródlana", "woda",   "Ńaś"};
    rt::Date base = rt::Date::fromYmd(2026, 1, 1);
    for (uint32_t i = 0; i < rows; ++i) {
      check(wa.appendBlank());
      uint32_t doc = i / 8;
      check(wa.put(0, Value(kinds[doc % 6])));
      check(wa.put(1, Value(rt::padLeft(std::to_string(doc / 6 + 1), 8))));
      check(wa.put(2, Value(rt::padLeft(std::to_string(i % 8 + 1), 3))));
      check(wa.put(3, Value(std::string(1, static_cast<char>('1' + rng() % 3)))));
      check(wa.put(4, Value(rt::padLeft(std::to_string(rng() % 20000), 8))));
      check(wa.put(5, Value(base + static_cast<int>(doc % 365))));
      double q = static_cast<double>(rng() % 100000) / 1000.0 - 10.0;
      double c = static_cast<double>(rng() % 1000000) / 100.0;
      check(wa.put(6, Value(q)));
      check(wa.put(7, Value(c)));
      check(wa.put(8, Value(rt::roundHalfAway(q * c, 2))));
      std::string name = std::string(words[rng() % 13]) + " " + words[rng() % 13];
      check(wa.put(9, Value(name)));
    }
    check(wa.close());
    return p;
  }();
  return path;
}

// The bytes of the fields each key reads, in the key's order (offset and
// width in the record): the most a build could get away with copying.
struct FloorKey {
  std::vector<std::pair<int, int>> parts;
  size_t len = 0;
};

FloorKey floorKey(const std::string& path, int k) {
  static const std::vector<const char*> kFields[] = {
      {"RD", "NRD", "LP"}, {"DATA", "MAG", "INDEKS"}, {"NAZWA"}};
  auto t = rt::table::DbfFile::open(rt::io::Fs::real(), path, {.read_only = true});
  check(t.status());
  FloorKey f;
  for (const char* name : kFields[k]) {
    int i = (*t)->fieldIndex(name);
    f.parts.emplace_back((*t)->fieldOffset(i), (*t)->fields()[i].len);
    f.len += static_cast<size_t>((*t)->fields()[i].len);
  }
  check((*t)->close());
  return f;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The physical floor of a build: the table read a megabyte at a time, each
// record's key bytes copied into one array, std::sort of the record numbers
// by those bytes (ties by number, as an index orders them). Nothing written.
// For UPPER(nazwa)+STR(RECNO(),6) the name's bytes stand for the key.
double floorMs(const std::string& path, const FloorKey& key) {
  auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  unsigned char h[32];
  if (::pread(fd, h, 32, 0) != 32) std::abort();
  const uint32_t n = h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24;
  const size_t hlen = h[8] | h[9] << 8, rlen = h[10] | h[11] << 8;
  const size_t len = key.len;
  std::vector<char> arena(size_t(n) * len);
  std::vector<char> buf((size_t(1) << 20) / rlen * rlen);
  char* out = arena.data();
  for (uint32_t r = 0; r < n;) {
    size_t want = std::min<size_t>(buf.size() / rlen, n - r) * rlen;
    if (::pread(fd, buf.data(), want, off_t(hlen + size_t(r) * rlen)) != ssize_t(want))
      std::abort();
    for (const char* rec = buf.data(); rec != buf.data() + want; rec += rlen, ++r)
      for (auto [off, w] : key.parts) {
        std::memcpy(out, rec + off, static_cast<size_t>(w));
        out += w;
      }
  }
  ::close(fd);
  std::vector<uint32_t> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  const char* ar = arena.data();
  std::sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) {
    int c = std::memcmp(ar + size_t(a) * len, ar + size_t(b) * len, len);
    return c < 0 || (c == 0 && a < b);
  });
  benchmark::DoNotOptimize(perm.data());
  return msSince(t0);
}

// Each build against the floor in the same run: three rounds, floor and
// build in turn, the best of each compared. Peak heap (private memory) of
// the build, in all and per key. Arg 0: the key; arg 1: millions of rows.
void BM_Build(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const uint32_t rows = static_cast<uint32_t>(state.range(1)) * 1'000'000;
  const std::string& path = table(rows);
  const FloorKey key = floorKey(path, k);
  double best_floor = 1e300, best_build = 1e300;
  long long peak = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      best_floor = std::min(best_floor, floorMs(path, key));
      WorkArea wa;
      check(wa.open(path, {}, rt::table::Share::kExclusive));
      bench_alloc::resetPeak();
      long long before = bench_alloc::live.load();
      auto t0 = std::chrono::steady_clock::now();
      check(wa.orderCreate(dir() + "/b" + std::to_string(rows) + "_" + std::to_string(k) + ".ntx",
                           kKeys[k]));
      best_build = std::min(best_build, msSince(t0));
      peak = std::max(peak, bench_alloc::peakSinceReset() - before);
      check(wa.close());
    }
    state.SetIterationTime(best_build / 1e3);
  }
  state.counters["floor_ms"] = best_floor;
  state.counters["build_ms"] = best_build;
  state.counters["x_floor"] = best_build / best_floor;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["heap_B_per_key"] = static_cast<double>(peak) / rows;
  state.SetLabel(kKeys[k]);
}
BENCHMARK(BM_Build)
    ->ArgsProduct({{0, 1, 2}, {1}})
    ->Args({2, 3})
    ->Args({0, 3})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Opens the table with the three orders in the sequence of kKeys and makes the first,
// kind+number+line, the controlling one. BM_Seek builds its keys for that order.
void openOrders(WorkArea& wa, rt::table::Share share) {
  check(wa.open(table(), {}, share));
  for (int k = 0; k < 3; ++k) {
    std::string p = dir() + "/dow" + std::to_string(k + 1) + ".ntx";
    // A filtered run may not have executed BM_BuildOrder, so an order file that does not exist yet
    // is built here.
    if (rt::io::Fs::real().exists(p))
      check(wa.orderAdd(p));
    else
      check(wa.orderCreate(p, kKeys[k]));
  }
  check(wa.setOrder(1));
}

void BM_Seek(benchmark::State& state) {
  auto share = state.range(0) ? rt::table::Share::kExclusive : rt::table::Share::kShared;
  WorkArea wa;
  openOrders(wa, share);
  std::mt19937 rng(11);
  std::vector<Value> keys;
  const char* kinds[] = {"FV ", "PZ ", "WZ ", "SD ", "MM ", "KFV"};
  for (int i = 0; i < 100000; ++i) {
    uint32_t doc = rng() % (kRecords / 8);
    keys.push_back(Value(std::string(kinds[doc % 6]) + rt::padLeft(std::to_string(doc / 6 + 1), 8) +
                         rt::padLeft(std::to_string(rng() % 8 + 1), 3)));
  }
  for (const auto& k : keys) check(wa.seek(k));  // warm the caches
  size_t i = 0, found = 0;
  for (auto _ : state) {
    // The index wraps round, so iterations beyond 100,000 go through the same keys again.
    check(wa.seek(keys[i++ % keys.size()]));
    found += wa.found();
  }
  // Catches keys that no longer match the generated table, when the loop would time nothing but
  // misses.
  if (found == 0) state.SkipWithError("no key found");
  check(wa.close());
}
BENCHMARK(BM_Seek)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: 1 exclusive; arg 1: 0 hides deleted records (the deletion flag
// is read), 1 also reads a field of every record, 2 shows deleted records
// and reads nothing (no record needs reading). Heap still held by the
// session at the end of the walk (its caches), in MB.
void BM_SkipWholeOrder(benchmark::State& state) {
  auto share = state.range(0) ? rt::table::Share::kExclusive : rt::table::Share::kShared;
  const bool field = state.range(1) == 1;
  const bool show = state.range(1) == 2;
  double best = 1e300;
  long long held = 0;
  for (auto _ : state) {
    long long before = bench_alloc::live.load();
    WorkArea wa;
    openOrders(wa, share);
    wa.setShowDeleted(show);
    auto t0 = std::chrono::steady_clock::now();
    uint32_t n = 0;
    double sum = 0;
    for (check(wa.goTop()); !wa.eof(); check(wa.skip(1))) {
      ++n;
      if (field) sum += wa.get(6)->num();
    }
    benchmark::DoNotOptimize(sum);
    best = std::min(best, msSince(t0));
    held = bench_alloc::live.load() - before;
    if (n < kRecords) state.SkipWithError("walk stopped early");
    check(wa.close());
  }
  state.counters["us_per_record"] = best * 1e3 / kRecords;
  state.counters["heap_held_MB"] = static_cast<double>(held) / 1e6;
  state.SetLabel(std::string(state.range(0) ? "exclusive" : "shared") + (field ? ", reading a field"
                                                                         : show ? ", deleted shown"
                                                                                : ""));
}
BENCHMARK(BM_SkipWholeOrder)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The first 2,000 seeks after opening the table and its orders exclusively
// (the files in the system's cache, nothing in ours). Arg: millions of rows.
void BM_FirstSeeks(benchmark::State& state) {
  const uint32_t rows = static_cast<uint32_t>(state.range(0)) * 1'000'000;
  const std::string& path = table(rows);
  std::string ntx = dir() + "/first" + std::to_string(rows) + ".ntx";
  {
    WorkArea wa;
    check(wa.open(path, {}, rt::table::Share::kExclusive));
    check(wa.orderCreate(ntx, kKeys[0]));
    check(wa.close());
  }
  std::mt19937 rng(5);
  const char* kinds[] = {"FV ", "PZ ", "WZ ", "SD ", "MM ", "KFV"};
  std::vector<Value> keys;
  for (int i = 0; i < 2000; ++i) {
    uint32_t doc = rng() % (rows / 8);
    keys.push_back(Value(std::string(kinds[doc % 6]) + rt::padLeft(std::to_string(doc / 6 + 1), 8) +
                         rt::padLeft(std::to_string(rng() % 8 + 1), 3)));
  }
  double best = 1e300;
  for (auto _ : state) {
    WorkArea wa;
    check(wa.open(path, {}, rt::table::Share::kExclusive));
    check(wa.orderAdd(ntx));
    size_t found = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const Value& k : keys) {
      check(wa.seek(k));
      found += wa.found();
    }
    best = std::min(best, msSince(t0));
    if (found == 0) state.SkipWithError("no key found");
    check(wa.close());
  }
  state.counters["us_per_seek"] = best * 1e3 / keys.size();
}
BENCHMARK(BM_FirstSeeks)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

// 100,000 appends with the three orders open and kept in step; a copy of
// the table so the generated one stays as it is. Arg 0: exclusive; 1: shared
// under a table lock taken once; 2: shared, each append committed and its
// record lock released; 3: as 2 with a write journal (one write before
// each record's writes).
void BM_Append100k(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto share = mode == 0 ? rt::table::Share::kExclusive : rt::table::Share::kShared;
  for (auto _ : state) {
    state.PauseTiming();
    std::string d = dir() + "/app";
    // Copies the table and the orders beside it while the clock is stopped. The orders must
    // already exist in dir(): below they are only added, not created as in openOrders().
    std::system(("rm -rf " + d + " && mkdir -p " + d + " && cp " + dir() + "/dow* " + d).c_str());
    WorkArea wa;
    rt::table::FileJournal journal(rt::io::Fs::real(), d + "/zapis.txt", d);
    if (mode == 3) wa.setJournal(&journal);
    check(wa.open(d + "/dow.dbf", {}, share));
    for (int k = 0; k < 3; ++k) check(wa.orderAdd(d + "/dow" + std::to_string(k + 1) + ".ntx"));
    state.ResumeTiming();
    if (mode == 1) check(wa.lockFile());
    for (int i = 0; i < 100000; ++i) {
      check(wa.appendBlank());
      check(wa.put(0, Value("FV ")));
      // Numbers from 900000 to 999999 lie far above the generated ones, which end at 20834, so
      // each append brings a new key to the first order.
      check(wa.put(1, Value(rt::padLeft(std::to_string(900000 + i), 8))));
      check(wa.put(2, Value("  1")));
      check(wa.put(5, Value(rt::Date::fromYmd(2026, 12, 15))));
      check(wa.put(9, Value("Nowa pozycja")));
      check(wa.commit());
      // Modes 2 and 3 release after each record, mode 1 keeps its table lock until the loop is
      // over, and mode 0 has the table to itself.
      if (mode >= 2) check(wa.unlock());
    }
    if (mode == 1) check(wa.unlock());
    check(wa.close());
  }
  static const char* const kModes[] = {"exclusive", "shared, table lock", "shared, record locks",
                                       "shared, record locks, journal"};
  state.SetLabel(kModes[mode]);
  // kIsRate divides the total by the elapsed time: 100,000 appends in 20 seconds show as 5,000 per
  // second.
  state.counters["appends_per_s"] = benchmark::Counter(
      100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Append100k)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
