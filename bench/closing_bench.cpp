// Closing a period of realistic size (100,000 stock items, 1,000,000
// document lines, 200,000 settlement items) and reconciling its stock,
// against the floor of copying the period's bytes and of re-indexing it:
// what the closing and the reconciliation add to the work they cannot avoid.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "period_gen.h"
#include "rt/term/headless.h"
#include "store/closing.h"
#include "store/korekta_as.h"
#include "store/net.h"
#include "store/reindex.h"
#include "store/store_hooks.h"

namespace {

namespace fs = std::filesystem;

struct Dir {
  Dir() {
    std::string t = (fs::temp_directory_path() / "sklad-closing-bench-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Dir() { fs::remove_all(path); }
  std::string path;
};

// The generated period, kept as a pristine copy that every run starts from.
struct Period {
  Period() {
    rt::term::HeadlessTerminal term;
    rt::io::FixedClock clock(rt::io::FixedClock::at(2014, 3, 31, 9, 0, 0));
    shell::Session s({.root = pristine.path, .term = &term, .clock = &clock});
    store::storeHooks(s).message = [](shell::Session&, std::string_view, double) {};
    bench_period::generate(s);
    // Lines of the customers' register, so that none is dropped as broken.
    rt::table::WorkArea a;
    bench_period::check(a.open(s.path("14\\03\\dow.dbf"), {}, rt::table::Share::kExclusive), "dow");
    for (bench_period::check(a.goTop(), "dow"); !a.eof(); bench_period::check(a.skip(1), "dow"))
      bench_period::put(a, "KTO", rt::Value("O"));
    bench_period::check(a.close(), "dow");
  }
  Dir pristine;
};

Period& period() {
  static Period p;
  return p;
}

// A fresh copy of the pristine tree.
void reset(const std::string& to) {
  fs::remove_all(to);
  fs::copy(period().pristine.path, to, fs::copy_options::recursive);
}

struct Run {
  explicit Run(const std::string& root)
      : clock(rt::io::FixedClock::at(2014, 3, 31, 9, 0, 0)),
        session({.root = root, .term = &term, .clock = &clock}) {
    store::storeHooks(session).message = [](shell::Session&, std::string_view, double) {};
    (void)session.areas().select(1);
    bench_period::check(store::NET_USE(session, "firma", "firma", true, 0.5)
                            ? rt::Status::Ok()
                            : rt::Status::Locked("firma"),
                        "firma");
  }
  ~Run() { session.areas().closeAll(); }
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock;
  shell::Session session;
};

void BM_MonthClosing(benchmark::State& state) {
  Dir work;
  const std::string root = work.path + "/tree";
  for (auto _ : state) {
    state.PauseTiming();
    reset(root);
    {
      Run r(root);
      state.ResumeTiming();
      if (!store::M_CLOSE(r.session, true))
        bench_period::check(rt::Status::Invalid("M_CLOSE"), "close");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MonthClosing)->Unit(benchmark::kSecond)->Iterations(2);

// The reconciliation alone on the re-indexed month (the month reset done).
void BM_Reconciliation(benchmark::State& state) {
  Dir work;
  const std::string root = work.path + "/tree";
  for (auto _ : state) {
    state.PauseTiming();
    reset(root);
    {
      Run r(root);
      r.session.vars().set(shell::KOREKTA__AS, true);
      store::reindexHooks(r.session).KOREKTA_AS = nullptr;
      if (!store::INIT_NTX(r.session, "BEZ_INIT_DBF"))
        bench_period::check(rt::Status::Invalid("INIT_NTX"), "reindex");
      state.ResumeTiming();
      if (!store::KOREKTA_AS(r.session))
        bench_period::check(rt::Status::Invalid("KOREKTA_AS"), "reconcile");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Reconciliation)->Unit(benchmark::kSecond)->Iterations(2);

// Floor of the closing: the period's bytes copied once and re-indexed once.
void BM_FloorCopyAndReindex(benchmark::State& state) {
  Dir work;
  const std::string root = work.path + "/tree";
  for (auto _ : state) {
    state.PauseTiming();
    reset(root);
    state.ResumeTiming();
    fs::copy(root + "/14/03", root + "/14/04", fs::copy_options::recursive);
    {
      Run r(root);
      if (!store::INIT_NTX(r.session, "BEZ_INIT_DBF"))
        bench_period::check(rt::Status::Invalid("INIT_NTX"), "reindex");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FloorCopyAndReindex)->Unit(benchmark::kSecond)->Iterations(2);

// Floor of the reconciliation: one pass reading every line and stock record.
void BM_FloorReadLinesAndStock(benchmark::State& state) {
  const std::string root = period().pristine.path;
  for (auto _ : state) {
    double sum = 0;
    for (const char* t : {"14/03/dow.dbf", "14/03/as.dbf"}) {
      rt::table::WorkArea a;
      bench_period::check(a.open(root + "/" + t), t);
      const int i = a.fieldIndex("ILOSC");
      for (bench_period::check(a.goTop(), t); !a.eof(); bench_period::check(a.skip(1), t))
        sum += a.get(i)->num();
      bench_period::check(a.close(), t);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FloorReadLinesAndStock)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
