// The table engine on a month of document lines: 1,000,000 records of the
// line table's shape. Index builds against the floor (reading the table and
// sorting its keys in memory), seeks, a full walk in order, and appends with
// three orders open, shared and exclusive; the peak heap of each build.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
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

// One directory per process, made on the first call. The table and the order files all live in it,
// which lets one benchmark reuse the orders another has built.
std::string dir() {
  static std::string d = [] {
    char tmpl[] = "/tmp/sklad_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return d;
}

// Generated once: kinds, numbers, line numbers, warehouses, items, dates of
// one year, quantities and prices, names with Polish letters.
const std::string& table() {
  static std::string path = [] {
    std::string p = dir() + "/dow.dbf";
    auto st = rt::table::parseStructure(
        "dow,RD,C,3,0,NRD,C,8,0,LP,C,3,0,MAG,C,1,0,INDEKS,C,8,0,DATA,D,8,0,"
        "ILOSC,N,12,3,CENA,N,12,2,WARTOSC,N,12,2,NAZWA,C,30,0");
    check(st.status());
    check(rt::table::DbfFile::create(rt::io::Fs::real(), p, st->fields));
    WorkArea wa;
    check(wa.open(p, {}, rt::table::Share::kExclusive));
    // The fixed seed repeats the same data on every run of a build, so timings of separate runs
    // compare.
    std::mt19937 rng(7);
    const char* kinds[] = {"FV ", "PZ ", "WZ ", "SD ", "MM ", "KFV"};
    const char* words[] = {"Mąka",     "Cukier", "Żółty",  "ser",  "Łosoś",
                           "wędzony",  "Ćwikła", "Śliwka", "olej", "rzepakowy",
                           "Źródlana", "woda",   "Ńaś"};
    rt::Date base = rt::Date::fromYmd(2026, 1, 1);
    for (uint32_t i = 0; i < kRecords; ++i) {
      check(wa.appendBlank());
      uint32_t doc = i / 8;
      check(wa.put(0, Value(kinds[doc % 6])));
      // Padding on the left makes the text order of the numbers their numeric order: a space sorts
      // before a digit, so 9 comes before 10.
      check(wa.put(1, Value(rt::padLeft(std::to_string(doc / 6 + 1), 8))));
      check(wa.put(2, Value(rt::padLeft(std::to_string(i % 8 + 1), 3))));
      check(wa.put(3, Value(std::string(1, static_cast<char>('1' + rng() % 3)))));
      check(wa.put(4, Value(rt::padLeft(std::to_string(rng() % 20000), 8))));
      // 2026 has 365 days, so the offsets 0 to 364 run from 1 January to 31 December.
      check(wa.put(5, Value(base + static_cast<int>(doc % 365))));
      // Quantities lie between -10.000 and 89.999, so about one line in ten is negative, and its
      // value with it.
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

// Total raw key text of order k. The widths are sums of the key parts: 3+8+3 = 14, 8+1+8 = 17 and
// 30+6 = 36. They must change together with kKeys and the table structure.
uint64_t keyBytes(int k) {
  static const int kSizes[] = {14, 17, 36};
  return static_cast<uint64_t>(kSizes[k]) * kRecords;
}

// The floor: every record read and its key evaluated into one arena, then a
// stable sort of the record numbers by key.
void BM_Floor_ReadAndSortKeys(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  for (auto _ : state) {
    WorkArea wa;
    check(wa.open(table(), {}, rt::table::Share::kExclusive));
    auto key = rt::expr::Expr::compile(kKeys[k], wa.binder());
    check(key.status());
    auto shape = key->shape();
    // Without a known shape the width falls back to 36, the widest of the three keys.
    size_t len = shape ? static_cast<size_t>(shape->len) : 36;
    bench_alloc::resetPeak();
    // The baseline is taken after the table is open and the key compiled, so the peak reported
    // covers only the arena, the record list and the sort's own buffer.
    long long before = bench_alloc::live.load();
    std::string arena;
    // Reserving the full size keeps the arena from growing on the way; each growth would hold the
    // old and new buffers together and raise the measured peak.
    arena.reserve(len * kRecords);
    for (check(wa.goTop()); !wa.eof(); check(wa.skip(1))) {
      auto v = key->eval();
      check(v.status());
      // Every key is padded to exactly len bytes, because the sort finds key a at offset a * len:
      // with len 14, entry 2 starts at byte 28.
      arena += rt::padRight(v->text(), len);
    }
    std::vector<uint32_t> perm(kRecords);
    std::iota(perm.begin(), perm.end(), 0);
    // Stability keeps records with equal keys in record order, which matters for keys that can
    // repeat, such as date, warehouse and item.
    std::stable_sort(perm.begin(), perm.end(), [&](uint32_t a, uint32_t b) {
      return std::memcmp(arena.data() + a * len, arena.data() + b * len, len) < 0;
    });
    benchmark::DoNotOptimize(perm.data());
    state.counters["peak_MB"] = static_cast<double>(bench_alloc::peakSinceReset() - before) / 1e6;
  }
  state.SetLabel(kKeys[k]);
}
BENCHMARK(BM_Floor_ReadAndSortKeys)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

// Times orderCreate together with opening and closing the table. The .ntx files stay in dir(),
// where openOrders() finds them.
void BM_BuildOrder(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  for (auto _ : state) {
    WorkArea wa;
    check(wa.open(table(), {}, rt::table::Share::kExclusive));
    bench_alloc::resetPeak();
    long long before = bench_alloc::live.load();
    check(wa.orderCreate(dir() + "/dow" + std::to_string(k + 1) + ".ntx", kKeys[k]));
    long long peak = bench_alloc::peakSinceReset() - before;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    // Heap peak per byte of raw key: 1.0 means as much memory as all keys together, so a peak of
    // 28 MB on the 14 MB of the first key gives 2.0.
    state.counters["peak_per_key_bytes"] = static_cast<double>(peak) / keyBytes(k);
    check(wa.close());
  }
  state.SetLabel(kKeys[k]);
}
BENCHMARK(BM_BuildOrder)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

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

void BM_SkipWholeOrder(benchmark::State& state) {
  auto share = state.range(0) ? rt::table::Share::kExclusive : rt::table::Share::kShared;
  for (auto _ : state) {
    WorkArea wa;
    openOrders(wa, share);
    uint32_t n = 0;
    for (check(wa.goTop()); !wa.eof(); check(wa.skip(1))) ++n;
    // The count guards against an order that ends too soon, which would otherwise look like a fast
    // walk.
    if (n < kRecords) state.SkipWithError("walk stopped early");
    check(wa.close());
  }
}
BENCHMARK(BM_SkipWholeOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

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
