// The print key on the 100,000-item demo tree: F5 on a new invoice of 100
// lines with automatic posting, from the key to the printed and posted
// document (the number taken under the kind's lock, the lines priced, the
// invoice printed into its print file and shown in the viewer, the posting
// of the stock, the lines, the header and the settlement), against the floor of
// the same print-file bytes and the same table record bytes written raw
// into scratch files with no lock, no index and no reading.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "demo_tree.h"
#include "documents/finish_print.h"
#include "documents/kinds.h"
#include "documents/numbering.h"
#include "documents/pricing.h"
#include "documents/wydruk.h"
#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "tools/demo_data.h"

namespace {

using rt::Value;

using bench_demo::check;
using bench_demo::clock;

constexpr int kItems = 100000;

// The demo tree, made once per run, its prints going to the viewer.
const std::string& tree() { return bench_demo::tree(kItems, 200, {"aaa.txt"}); }

struct Station {
  rt::term::HeadlessTerminal term;
  shell::Session s;
  std::mt19937 rnd{7};
  std::string party, spz;
  double tez = 0;
  Station() : s({.root = tree(), .term = &term, .clock = &clock()}) {
    s.vars().set(shell::STACJA, Value(1.0));
    s.vars().set(shell::HH, Value("14\\03"));
    s.vars().set(shell::J_AUTOMAT, Value("T"));
    s.areas().setShowDeleted(false);
    check(store::INIT_DBF(s), "INIT_DBF");
    // A customer with no standing discount or limit: the print asks nothing.
    rt::table::WorkArea& zo = s.areas().area(store::kZoArea);
    check(zo.goTo(1).ok(), "party");
    store::Edit e(s);
    e.record(zo, 1).set("RABAT", Value(0.0)).set("KREDYT", Value(0.0));
    check(e.write().ok(), "party terms");
    party = zo.get("ODB")->text();
    spz = rt::padRight(zo.get("SPZ")->text(), 1);
    if (spz == " ") spz = "P";
    tez = zo.get("TEZ")->num();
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
          {"RD", Value("FV ")},        {"LP", Value(rt::padLeft(std::to_string(i + 1), 3))},
          {"MAG", *as.get("MAG")},     {"INDEKS", *as.get("INDEKS")},
          {"NAZWA", *as.get("NAZWA")}, {"JM", *as.get("JM")},
          {"ILOSC", Value(q)},         {"CENA", Value(price)},
          {"NB", Value("N")},          {"PODATEK0", Value("23")},
          {"WARTOSC", Value(net)},     {"PODATEK", Value(vat)},
          {"BRUTTO", Value(net + vat)}};
      for (const auto& [name, v] : f) check(dd.put(name, v).ok(), name);
    }
    check(dd.commit().ok(), "lines");
    documents::Document d;
    auto k = documents::findKind(s, "FV ");
    check(k.has_value(), "kind");
    d.kind = *k;
    d.h.M_RD = k->RD;
    d.h.M_NRD = documents::formatNumber(k->NRD + 1);
    d.h.M_DATA = rt::Date::fromYmd(2014, 3, 5);
    d.h.M_MAG = "1";
    d.h.M_ODB = party;
    d.h.M_SPZ = spz;
    d.h.M_TEZ = tez;
    d.fixTerm();
    return d;
  }
  // F5, the viewer closed, the document posted.
  void print(documents::Document& d) {
    term.pushKey(rt::term::K_ESC);
    check(documents::printDocument(s, d, rt::term::K_F5), "printed and posted");
  }
  std::string lastPrintFile(documents::Document& d) {
    documents::PrintContext c;
    c.doc.rd = d.h.M_RD;
    c.doc.nrd = d.h.M_NRD;
    c.doc.data = d.h.M_DATA;
    return s.paths().lower(documents::documentPrintFile(s, c));
  }
};

void BM_PrintKey(benchmark::State& state) {
  Station st;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    documents::Document d = st.invoice(n);
    state.ResumeTiming();
    st.print(d);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrintKey)->Arg(100)->Unit(benchmark::kMillisecond);

// The floor: the print file's bytes and the posted records' bytes (100
// items rewritten in place, 100 lines, the header, the settlement item, the
// counter) at the tables' own record lengths, written raw.
void BM_PrintKeyFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  size_t print_bytes = 0;
  {
    Station st;
    documents::Document d = st.invoice(n);
    st.print(d);
    print_bytes = std::filesystem::file_size(st.lastPrintFile(d));
  }
  auto length = [](const char* table) {
    rt::table::WorkArea a;
    check(a.open(tree() + "/14/03/" + table + ".dbf").ok(), table);
    return static_cast<size_t>(a.recordLen());
  };
  const size_t as_len = length("as"), dow_len = length("dow"), dowod_len = length("dowod"),
               fa_len = length("fa_n"), slow_len = length("slow");
  char tmpl[] = "/tmp/sklad-printkey-floor-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  auto scratch = [&](const char* f) {
    const int fd = ::open((dir + "/" + f).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0, f);
    return fd;
  };
  const int prn = scratch("prn"), as = scratch("as"), dow = scratch("dow"),
            dowod = scratch("dowod"), fa = scratch("fa"), slow = scratch("slow");
  std::string rec(std::max({as_len, dow_len, dowod_len, fa_len, slow_len}), ' ');
  const std::string page(print_bytes, 'x');
  std::mt19937 rnd(3);
  off_t appended = 0;
  for (auto _ : state) {
    check(::pwrite(prn, page.data(), page.size(), 0) == static_cast<ssize_t>(page.size()), "prn");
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
  for (int fd : {prn, as, dow, dowod, fa, slow}) ::close(fd);
  std::filesystem::remove_all(dir);
  state.counters["print_bytes"] = static_cast<double>(print_bytes);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrintKeyFloor)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
