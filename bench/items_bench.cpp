// The stock item register over 100,000 items on the headless terminal: a
// key stroke (typing search, paging) to a redrawn screen, the opening of
// the register, the item picker of a euro document over ten years of daily
// rates, and a pass of the name conversion.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "master/fields.h"
#include "master/items.h"
#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "shell/base/session.h"
#include "store/catalogue.h"
#include "store/net.h"
#include "tools/demo_data.h"

namespace {

namespace k = rt::term;

struct Register {
  std::filesystem::path dir;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
  k::HeadlessTerminal term;
  std::unique_ptr<shell::Session> s;
  std::vector<std::string> codes;  // item codes of warehouse 1, spread over the table

  Register() {
    char tmpl[] = "/tmp/sklad-items-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("SKLAD_GUARD_DIR", (dir / "guard").c_str(), 1);
    s = std::make_unique<shell::Session>(
        shell::SessionOptions{dir.string(), &term, nullptr, &clock});
    tools::DemoSize z = tools::demoSize(1);
    z.items = 100000;
    z.documents = 0;
    if (!tools::makeDemo(*s, z).ok()) std::abort();
    (void)s->areas().select(1);
    if (!store::NET_USE(*s, "firma", "firma", false, 1)) std::abort();
    (void)s->areas().select(2);
    if (!store::NET_USE(*s, store::tablePath(*s, "as"), "as", false, 1)) std::abort();
    if (!store::attachIndexes(*s, "as").ok()) std::abort();
    rt::table::WorkArea& a = s->areas().area(2);
    (void)a.setOrder(1);
    int n = 0;
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1), ++n) {
      if (n % 997 != 0) continue;
      auto m = a.get("MAG");
      auto i = a.get("INDEKS");
      if (m.ok() && i.ok() && m->text() == "1") codes.push_back(rt::trimAll(i->text()));
    }
    if (codes.empty()) std::abort();
  }
  ~Register() {
    s.reset();
    std::filesystem::remove_all(dir);
  }
};

Register& data() {
  static Register r;
  return r;
}

// Every code of the sample typed in full, each search ended by a cursor key.
void BM_ItemTypingSearch(benchmark::State& state) {
  Register& r = data();
  int64_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& c : r.codes) {
      r.term.pushText(c);
      r.term.pushKey(k::K_LEFT);
      keys += static_cast<int64_t>(c.size()) + 1;
    }
    r.term.pushKey(k::K_ESC);
    state.ResumeTiming();
    benchmark::DoNotOptimize(master::DBU_AS(*r.s));
  }
  state.SetItemsProcessed(keys);
  state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_ItemTypingSearch)->Unit(benchmark::kMillisecond);

// Page down 100 times and back up.
void BM_ItemPaging(benchmark::State& state) {
  Register& r = data();
  int64_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.term.pushKey(k::K_CTRL_PGUP);
    for (int i = 0; i < 100; ++i) r.term.pushKey(k::K_PGDN);
    for (int i = 0; i < 100; ++i) r.term.pushKey(k::K_PGUP);
    r.term.pushKey(k::K_ESC);
    keys += 201;
    state.ResumeTiming();
    benchmark::DoNotOptimize(master::DBU_AS(*r.s));
  }
  state.SetItemsProcessed(keys);
}
BENCHMARK(BM_ItemPaging)->Unit(benchmark::kMillisecond);

// Opening the register (first screen) and leaving it.
void BM_ItemRegisterOpen(benchmark::State& state) {
  Register& r = data();
  for (auto _ : state) {
    r.term.pushKey(k::K_ESC);
    benchmark::DoNotOptimize(master::DBU_AS(*r.s));
  }
}
BENCHMARK(BM_ItemRegisterOpen)->Unit(benchmark::kMicrosecond);

// The picker of a euro document opened and left: the euro rate of the
// document's date is sought among 3,650 daily rates of two currencies.
void BM_ItemPickerEuroOpen(benchmark::State& state) {
  Register& r = data();
  static const bool rates = [&r] {
    if (!store::createTable(*r.s, "wal")) std::abort();
    rt::table::WorkArea w;
    if (!w.open(r.s->path(store::tablePath(*r.s, "wal") + ".dbf")).ok()) std::abort();
    const rt::Date first = rt::Date::fromYmd(2009, 3, 6);
    for (int d = 0; d < 1825; ++d)
      for (const char* cur : {"EUR", "USD"}) {
        (void)w.appendBlank();
        (void)w.put("WALUTA", rt::Value(cur));
        (void)w.put("DATA", rt::Value(first + d));
        (void)w.put("KURS", rt::Value(4.0 + d / 10000.0));
        (void)w.commit();
      }
    return true;
  }();
  benchmark::DoNotOptimize(rates);
  master::AsHelpContext ctx;
  ctx.keywords = store::KindKeywords("FAKTURA EKSPORTOWA [EUR]");
  ctx.date = rt::Date::fromYmd(2014, 3, 5);
  ctx.mag.assign(1, '1');
  for (auto _ : state) {
    r.term.pushKey(k::K_ESC);
    benchmark::DoNotOptimize(master::AS_HELP(*r.s, ctx));
  }
}
BENCHMARK(BM_ItemPickerEuroOpen)->Unit(benchmark::kMicrosecond);

// Alt-P over 100,000 names that need no change: a read of every record.
void BM_PolishNamesPass(benchmark::State& state) {
  Register& r = data();
  for (auto _ : state) {
    r.term.pushKey('t');
    master::convertPolishNames(*r.s, r.s->areas().area(2), {"NAZWA", "NAZWA1"});
  }
  state.SetItemsProcessed(state.iterations() * r.s->areas().area(2).lastRec());
}
BENCHMARK(BM_PolishNamesPass)->Unit(benchmark::kMillisecond);

}  // namespace
