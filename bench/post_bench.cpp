// Posting on the 100,000-item demo tree: one invoice of 100 lines (the
// counter, 100 items, the party, 100 lines, the settlement item and the
// header, each with its indexes, locked and written), against the floor of
// the same record bytes written raw with no lock and no index; the
// correction of such an invoice (loaded, undone and posted again) against
// its own floor; and the throughput of 1 and 4 stations posting 10-line
// invoices at once, each a process of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "demo_tree.h"
#include "documents/correction.h"
#include "documents/kinds.h"
#include "documents/post.h"
#include "documents/pricing.h"
#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "tools/demo_data.h"

namespace {

using rt::Value;

using bench_demo::check;
using bench_demo::clock;

constexpr int kItems = 100000;

// The demo tree, made once per run.
const std::string& tree() { return bench_demo::tree(kItems, 200); }

// Pauses that take real time, as the program's terminal does: a station
// waiting for a record held by another really waits.
class SleepingTerminal : public rt::term::Terminal {
 protected:
  void draw(const rt::term::Screen&, bool) override {}
  int readKey(double seconds) override {
    if (seconds > 0) {
      timespec ts{static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
      ::nanosleep(&ts, nullptr);
    }
    return 0;
  }
  void ring() override {}
  double clock() const override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
};

struct Station {
  SleepingTerminal term;
  shell::Session s;
  std::mt19937 rnd;
  explicit Station(int nr) : s({.root = tree(), .term = &term, .clock = &clock()}), rnd(nr) {
    s.vars().set(shell::STACJA, Value(static_cast<double>(nr)));
    s.vars().set(shell::HH, Value("14\\03"));
    s.areas().setShowDeleted(false);
    check(store::INIT_DBF(s), "INIT_DBF");
  }
  // A new invoice of `n` lines of random items, as line entry leaves it.
  documents::Document invoice(int n) {
    rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
    rt::table::WorkArea& as = s.areas().area(store::kAsArea);
    const uint32_t items = as.lastRec();
    for (int i = 0; i < n; ++i) {
      check(as.goTo(1 + rnd() % items).ok(), "item");
      const double q = 1 + rnd() % 5, price = 1 + (rnd() % 2000) / 100.0;
      const double net = documents::stored(q * price, 2), vat = documents::stored(net * 0.23, 2);
      check(dd.appendBlank().ok(), "line");
      const std::pair<const char*, Value> f[] = {
          {"LP", Value(rt::padLeft(std::to_string(i + 1), 3))},
          {"MAG", *as.get("MAG")},
          {"INDEKS", *as.get("INDEKS")},
          {"NAZWA", *as.get("NAZWA")},
          {"ILOSC", Value(q)},
          {"CENA", Value(price)},
          {"NB", Value("N")},
          {"PODATEK0", Value("23")},
          {"WARTOSC", Value(net)},
          {"PODATEK", Value(vat)},
          {"BRUTTO", Value(net + vat)}};
      for (const auto& [name, v] : f) check(dd.put(name, v).ok(), name);
    }
    check(dd.commit().ok(), "lines");
    documents::Document d;
    auto k = documents::findKind(s, "FV ");
    check(k.has_value(), "kind");
    d.kind = *k;
    d.h.M_RD = k->RD;
    d.h.M_DATA = rt::Date::fromYmd(2014, 3, 5);
    d.h.M_MAG = "1";
    rt::table::WorkArea& zo = s.areas().area(store::kZoArea);
    check(zo.goTo(1 + rnd() % zo.lastRec()).ok(), "party");
    d.h.M_ODB = zo.get("ODB")->text();
    d.h.M_SPZ = "P";
    d.h.M_TEZ = 14;
    return d;
  }
  void post(documents::Document& d) {
    documents::Posted p;
    auto r = documents::REP_DOW_WITH_D(s, d, {}, &p);
    if (!r.ok() || !*r)
      fprintf(stderr, "%s\n", r.ok() ? p.refused.c_str() : r.status().message().c_str());
    check(r.ok() && *r, "posting");
  }
};

void BM_PostInvoice(benchmark::State& state) {
  Station st(1);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    documents::Document d = st.invoice(n);
    state.ResumeTiming();
    st.post(d);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PostInvoice)->Arg(100)->Unit(benchmark::kMillisecond);

// The floor: the bytes of the same records (100 items rewritten in place,
// 100 lines, the header, the settlement item appended and the counter
// rewritten), at the tables' own record lengths, written raw into scratch
// files: no lock, no index, no reading.
void BM_PostInvoiceFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto length = [](const char* table) {
    rt::table::WorkArea a;
    const rt::Status st = a.open(tree() + "/14/03/" + table + ".dbf");
    if (!st.ok()) fprintf(stderr, "%s\n", st.message().c_str());
    check(st.ok(), table);
    return static_cast<size_t>(a.recordLen());
  };
  const size_t as_len = length("as"), dow_len = length("dow"), dowod_len = length("dowod"),
               fa_len = length("fa_n"), slow_len = length("slow");
  char tmpl[] = "/tmp/sklad-post-floor-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  auto scratch = [&](const char* f) {
    const int fd = ::open((dir + "/" + f).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0, f);
    return fd;
  };
  const int as = scratch("as"), dow = scratch("dow"), dowod = scratch("dowod"), fa = scratch("fa"),
            slow = scratch("slow");
  std::string rec(std::max({as_len, dow_len, dowod_len, fa_len, slow_len}), ' ');
  std::mt19937 rnd(3);
  off_t appended = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const off_t at = static_cast<off_t>(rnd() % kItems) * static_cast<off_t>(as_len);
      check(::pwrite(as, rec.data(), as_len, at) > 0, "as");
      check(::pwrite(dow, rec.data(), dow_len, (appended * n + i) * dow_len) > 0, "dow");
    }
    check(::pwrite(dowod, rec.data(), dowod_len, appended * dowod_len) > 0, "dowod");
    check(::pwrite(fa, rec.data(), fa_len, appended * fa_len) > 0, "fa");
    check(::pwrite(slow, rec.data(), slow_len, 0) > 0, "slow");
    ++appended;
  }
  for (int fd : {as, dow, dowod, fa, slow}) ::close(fd);
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PostInvoiceFloor)->Arg(100)->Unit(benchmark::kMillisecond);

// A correction of a posted 100-line invoice, unchanged: the stored
// document loaded and undone in one journalled locked step (100 items,
// the party, the settlement item, 100 lines and the header), then posted
// again. The invoice is posted outside the timing.
void BM_CorrectInvoice(benchmark::State& state) {
  Station st(2);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    documents::Document d = st.invoice(n);
    st.post(d);
    documents::Document c;
    c.mode = documents::Mode::kCorrect;
    c.kind = d.kind;
    c.h = d.h;
    state.ResumeTiming();
    auto r = documents::REP_D_WITH_DOW(st.s, c);
    check(r.ok() && *r, "correction");
    st.post(c);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CorrectInvoice)->Arg(100)->Unit(benchmark::kMillisecond);

// Its floor: the bytes the correction writes, raw into scratch files: the
// deletion marks of the header, the lines and the settlement item, the
// items and the party rewritten, then the posting's own records.
void BM_CorrectInvoiceFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto length = [](const char* table) {
    rt::table::WorkArea a;
    check(a.open(tree() + "/14/03/" + table + ".dbf").ok(), table);
    return static_cast<size_t>(a.recordLen());
  };
  const size_t as_len = length("as"), dow_len = length("dow"), dowod_len = length("dowod"),
               fa_len = length("fa_n"), slow_len = length("slow"), zo_len = length("zo");
  char tmpl[] = "/tmp/sklad-correct-floor-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  auto scratch = [&](const char* f) {
    const int fd = ::open((dir + "/" + f).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0, f);
    return fd;
  };
  const int as = scratch("as"), dow = scratch("dow"), dowod = scratch("dowod"), fa = scratch("fa"),
            slow = scratch("slow"), zo = scratch("zo");
  std::string rec(std::max({as_len, dow_len, dowod_len, fa_len, slow_len, zo_len}), ' ');
  std::mt19937 rnd(3);
  off_t appended = 0;
  for (auto _ : state) {
    const off_t was = appended > 0 ? appended - 1 : 0;
    for (int i = 0; i < n; ++i) {
      const off_t at = static_cast<off_t>(rnd() % kItems) * static_cast<off_t>(as_len);
      check(::pwrite(as, rec.data(), as_len, at) > 0, "as");
      check(::pwrite(dow, "*", 1, (was * n + i) * dow_len) > 0, "dow");
    }
    check(::pwrite(dowod, rec.data(), dowod_len, was * dowod_len) > 0, "dowod");
    check(::pwrite(fa, "*", 1, was * fa_len) > 0, "fa");
    check(::pwrite(zo, rec.data(), zo_len, 0) > 0, "zo");
    for (int i = 0; i < n; ++i) {
      const off_t at = static_cast<off_t>(rnd() % kItems) * static_cast<off_t>(as_len);
      check(::pwrite(as, rec.data(), as_len, at) > 0, "as");
      check(::pwrite(dow, rec.data(), dow_len, (appended * n + i) * dow_len) > 0, "dow");
    }
    check(::pwrite(dowod, rec.data(), dowod_len, appended * dowod_len) > 0, "dowod");
    check(::pwrite(fa, rec.data(), fa_len, appended * fa_len) > 0, "fa");
    check(::pwrite(zo, rec.data(), zo_len, 0) > 0, "zo");
    check(::pwrite(slow, rec.data(), slow_len, 0) > 0, "slow");
    ++appended;
  }
  for (int fd : {as, dow, dowod, fa, slow, zo}) ::close(fd);
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CorrectInvoiceFloor)->Arg(100)->Unit(benchmark::kMillisecond);

// Stations posting at once: each a process that readies its session, then
// posts its invoices of 10 lines when told; the time is from the word go
// to the last station done.
void BM_PostThroughput(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  constexpr int kDocs = 20;
  tree();
  for (auto _ : state) {
    std::vector<pid_t> pids;
    std::vector<int> ready, go;
    for (int i = 0; i < stations; ++i) {
      int up[2], down[2];
      check(::pipe(up) == 0 && ::pipe(down) == 0, "pipe");
      const pid_t pid = ::fork();
      if (pid == 0) {
        Station st(10 + i);
        char c = 'r';
        if (::write(up[1], &c, 1) != 1 || ::read(down[0], &c, 1) != 1) ::_exit(2);
        for (int k = 0; k < kDocs; ++k) {
          documents::Document d = st.invoice(10);
          st.post(d);
        }
        ::_exit(0);
      }
      pids.push_back(pid);
      ready.push_back(up[0]);
      go.push_back(down[1]);
    }
    char c;
    for (int fd : ready) check(::read(fd, &c, 1) == 1, "ready");
    const auto start = std::chrono::steady_clock::now();
    for (int fd : go) check(::write(fd, "g", 1) == 1, "go");
    for (pid_t p : pids) {
      int ws = 0;
      ::waitpid(p, &ws, 0);
      check(WIFEXITED(ws) && WEXITSTATUS(ws) == 0, "station");
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(secs);
    for (int fd : ready) ::close(fd);
    for (int fd : go) ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * stations * kDocs);
}
BENCHMARK(BM_PostThroughput)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
