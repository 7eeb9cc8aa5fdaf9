// Closing a period of realistic size (100,000 stock items, 1,000,000
// document lines, 200,000 settlement items) and reconciling its stock,
// against the floor of copying the period's bytes and of re-indexing it,
// and of reading and writing the reconciled tables' bytes once: what the
// closing and the reconciliation add to the work they cannot avoid.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
  explicit Period(bool lines_on_stock) {
    rt::term::HeadlessTerminal term;
    rt::io::FixedClock clock(rt::io::FixedClock::at(2014, 3, 31, 9, 0, 0));
    shell::Session s({.root = pristine.path, .term = &term, .clock = &clock});
    store::storeHooks(s).message = [](shell::Session&, std::string_view, double) {};
    bench_period::Size z;
    z.lines_on_stock = lines_on_stock;
    bench_period::generate(s, z);
    // Lines of the customers' register, so that none is dropped as broken.
    rt::table::WorkArea a;
    bench_period::check(a.open(s.path("14\\03\\dow.dbf"), {}, rt::table::Share::kExclusive), "dow");
    for (bench_period::check(a.goTop(), "dow"); !a.eof(); bench_period::check(a.skip(1), "dow"))
      bench_period::put(a, "KTO", rt::Value("O"));
    bench_period::check(a.close(), "dow");
  }
  Dir pristine;
};

Period& period(bool lines_on_stock = false) {
  if (lines_on_stock) {
    static Period p(true);
    return p;
  }
  static Period p(false);
  return p;
}

// A fresh copy of the pristine tree.
void reset(const std::string& to, bool lines_on_stock = false) {
  fs::remove_all(to);
  fs::copy(period(lines_on_stock).pristine.path, to, fs::copy_options::recursive);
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

// Closing the month again once the next month exists (its period taken
// back with ZM_BMR): the next month, without documents of its own yet,
// rebuilt from its backups, re-indexed, reconciled and its settlements
// replayed.
void BM_MonthClosingAgain(benchmark::State& state) {
  Dir work;
  const std::string root = work.path + "/tree";
  for (auto _ : state) {
    state.PauseTiming();
    reset(root, true);
    {
      Run r(root);
      if (!store::M_CLOSE(r.session, true))
        bench_period::check(rt::Status::Invalid("M_CLOSE"), "close");
      r.term.pushKey('T');  // Chcesz miec ... ?
      if (!store::ZM_BMR(r.session)) bench_period::check(rt::Status::Invalid("ZM_BMR"), "back");
      state.ResumeTiming();
      if (!store::M_CLOSE(r.session, true))
        bench_period::check(rt::Status::Invalid("M_CLOSE"), "close again");
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MonthClosingAgain)->Unit(benchmark::kSecond)->Iterations(2);

// The reconciliation alone on the re-indexed month (the month reset done).
// `range(0)` 1: every line on a stock record of its warehouse; 0: two in
// three on records the reconciliation appends (200,000 of them).
void BM_Reconciliation(benchmark::State& state) {
  const bool on_stock = state.range(0) == 1;
  Dir work;
  const std::string root = work.path + "/tree";
  for (auto _ : state) {
    state.PauseTiming();
    reset(root, on_stock);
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
BENCHMARK(BM_Reconciliation)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(2);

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

// The physical floor of the reconciliation: the bytes of the lines and the
// stock read once and written once (a whole copy of each file).
void BM_FloorRawBytes(benchmark::State& state) {
  const std::string root = period(true).pristine.path;
  Dir work;
  for (auto _ : state) {
    size_t bytes = 0;
    for (const char* t : {"dow.dbf", "as.dbf", "dowod.dbf"}) {
      std::FILE* in = std::fopen((root + "/14/03/" + t).c_str(), "rb");
      std::FILE* out = std::fopen((work.path + "/" + t).c_str(), "wb");
      if (!in || !out) bench_period::check(rt::Status::Io(t), "raw");
      std::vector<char> buf(1 << 20);
      for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0; bytes += n)
        if (std::fwrite(buf.data(), 1, n, out) != n) bench_period::check(rt::Status::Io(t), "raw");
      std::fclose(in);
      if (std::fclose(out) != 0) bench_period::check(rt::Status::Io(t), "raw");
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_FloorRawBytes)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
