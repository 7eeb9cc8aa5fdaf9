// Re-indexing a period of realistic size (100,000 stock items, 200,000
// document headers, 1,000,000 document lines, 200,000 settlement items)
// against the sum of building the same indexes one by one with the table
// engine: what the upkeep around the index builds costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "period_gen.h"
#include "rt/term/headless.h"
#include "store/net.h"
#include "store/reindex.h"
#include "store/store_hooks.h"

namespace {

struct Dir {
  Dir() {
    std::string t =
        (std::filesystem::temp_directory_path() / "sklad-reindex-bench-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Dir() { std::filesystem::remove_all(path); }
  std::string path;
};

// The generated period, made once for all benchmarks of the run.
struct Period {
  Period()
      : clock(rt::io::FixedClock::at(2014, 3, 17, 9, 0, 0)),
        session({.root = dir.path, .term = &term, .clock = &clock}) {
    store::storeHooks(session).message = [](shell::Session&, std::string_view, double) {};
    bench_period::generate(session);
  }
  Dir dir;
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock;
  shell::Session session;
};

Period& period() {
  static Period p;
  return p;
}

const char* const kTables[] = {"as",    "zo",   "zd",    "zp",   "zf", "dow",
                               "dowod", "fa_n", "fa_nx", "slow", "pk"};

void BM_InitNtx(benchmark::State& state) {
  shell::Session& s = period().session;
  for (auto _ : state) {
    (void)s.areas().select(1);
    bench_period::check(store::NET_USE(s, "firma", "firma", true, 0.5)
                            ? rt::Status::Ok()
                            : rt::Status::Locked("firma"),
                        "firma");
    if (!store::INIT_NTX(s)) bench_period::check(rt::Status::Invalid("INIT_NTX"), "reindex");
    state.PauseTiming();
    s.areas().closeAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitNtx)->Unit(benchmark::kSecond)->Iterations(3);

// Every index of the catalogue for the period's tables, built one by one on
// its table opened exclusively: the floor INIT_NTX is measured against.
void BM_IndexesOneByOne(benchmark::State& state) {
  shell::Session& s = period().session;
  s.vars().set(shell::HH, "14\\03");
  for (auto _ : state) {
    for (const char* t : kTables) {
      rt::table::WorkArea a;
      bench_period::check(
          a.open(s.path(store::tablePath(s, t) + ".dbf"), {}, rt::table::Share::kExclusive), t);
      for (const auto& ix : store::catalogueIndexes(s, t, a))
        bench_period::check(a.orderCreate(s.paths().lower(ix.file) + ".ntx", ix.key), t);
      bench_period::check(a.close(), t);
    }
  }
}
BENCHMARK(BM_IndexesOneByOne)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
