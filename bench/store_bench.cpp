// The store's shared-access routines and table copying on tables of a
// month's size: a record lock and its release through REC_LOCK, and
// UPDATE_X_FROM_Y and _APPEND_X_FROM_Y over N source records (every key of
// the update found, as when a month's stock is brought up to date).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"
#include "store/copy_family.h"
#include "store/net.h"

namespace {

// Ends the whole run on the first failed step, so no timing is ever reported for work that did not
// happen.
void check(const rt::Status& s) {
  if (!s.ok()) {
    fprintf(stderr, "%s\n", s.message().c_str());
    abort();
  }
}

struct Dir {
  Dir() {
    // mkdtemp writes the chosen name over the six X's, so it needs this writable buffer; path
    // copies the finished name.
    std::string t = (std::filesystem::temp_directory_path() / "sklad-store-bench-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Dir() { std::filesystem::remove_all(path); }
  std::string path;
};

// Each record gets its own MAG+INDEKS key: record i holds "1" and 10000000 + i, so 100,000 records
// run from 10000000 to 10099999, always filling the eight characters of INDEKS.
void makeTable(const std::string& path, int records) {
  auto st =
      rt::table::parseStructure("t,MAG,C,1,0,INDEKS,C,8,0,NAZWA,C,40,0,ILOSC,N,12,3,CENA,N,12,2");
  check(st.status().ok() ? rt::Status::Ok() : st.status());
  check(rt::table::DbfFile::create(rt::io::Fs::real(), path, st->fields));
  rt::table::WorkArea wa;
  check(wa.open(path, {}, rt::table::Share::kExclusive));
  for (int i = 0; i < records; ++i) {
    check(wa.appendBlank());
    check(wa.put("MAG", rt::Value("1")));
    check(wa.put("INDEKS", rt::Value(std::to_string(10'000'000 + i))));
    check(wa.put("NAZWA", rt::Value("Towar " + std::to_string(i))));
    // Quantities run from 0 to 99 and are never negative, so the condition "ILOSC >= 0" of the
    // append benchmark holds for every record.
    check(wa.put("ILOSC", rt::Value(i % 100)));
    check(wa.put("CENA", rt::Value(i * 0.01)));
  }
  check(wa.close());
}

// Area 2 holds the empty target x with its MAG+INDEKS order, area 3 the filled source y. Area 3 is
// selected last, so current() is y afterwards. The member order matters: s is built from dir and
// term, and being declared last it is destroyed first, before Dir removes the files.
struct Fixture {
  explicit Fixture(int records, rt::table::Share target_share) {
    makeTable(dir.path + "/y.dbf", records);
    makeTable(dir.path + "/x.dbf", 0);
    check(s.areas().select(2));
    check(s.areas().use(dir.path + "/x.dbf", "x", target_share));
    check(s.areas().current().orderCreate(dir.path + "/x.ntx", "MAG+INDEKS"));
    check(s.areas().select(3));
    check(s.areas().use(dir.path + "/y.dbf", "y"));
  }
  Dir dir;
  rt::term::HeadlessTerminal term;
  shell::Session s{{.root = dir.path, .term = &term}};
};

void BM_RecLockAndUnlock(benchmark::State& state) {
  Fixture f(1000, rt::table::Share::kShared);
  auto& y = f.s.areas().current();
  uint32_t r = 1;
  for (auto _ : state) {
    check(y.goTo(r));
    if (!store::REC_LOCK(f.s, 1)) abort();
    check(y.unlock());
    // Walks the records 1 to 1000 in a circle: 1 gives 2, and 1000 gives 1000 % 1000 + 1 = 1.
    r = r % 1000 + 1;
  }
}
BENCHMARK(BM_RecLockAndUnlock);

void BM_UpdateXFromY(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n, rt::table::Share::kShared);
  if (!store::UPDATE_X_FROM_Y(f.s, 2, 3, "MAG+INDEKS")) abort();  // every key there from now on
  for (auto _ : state) {
    if (!store::UPDATE_X_FROM_Y(f.s, 2, 3, "MAG+INDEKS")) abort();
  }
  // Counts source records, so the rates for 10,000 and 100,000 records can be compared directly.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UpdateXFromY)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_AppendXFromY(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n, rt::table::Share::kExclusive);
  for (auto _ : state) {
    if (!store::u_APPEND_X_FROM_Y(f.s, 2, 3, "ILOSC >= 0")) abort();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendXFromY)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
