// One party's open items out of a settlement table of 20,000 items of 400
// parties, as the matching screen reads them (the index seek of the party,
// its records read and valued in grosze), and a party's account rebuilt
// from them under its lock; the floor: the party's records read by their
// known offsets and their amounts parsed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/term/headless.h"
#include "settlements/settle.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/views.h"
#include "tools/demo_data.h"

namespace {

constexpr int kParties = 400;
constexpr int kItems = 20000;

// Stops the whole run on a failure, so that a broken setup or a failed call can't end up as a
// timing in the results.
void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "%s failed\n", what);
    abort();
  }
}

// A throwaway data folder with an open session on it, filled once and shared by the benchmarks
// below. The session is given pointers to term and clock, so both are declared before it and
// outlive it.
struct Tree {
  std::string dir;
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
  std::unique_ptr<shell::Session> s;
  std::string fa_n;

  Tree() {
    // An array rather than a pointer to a literal, because mkdtemp writes the unique suffix into
    // it.
    char tmpl[] = "/tmp/sklad-bench-settle-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("SKLAD_GUARD_DIR", (dir + "/guard").c_str(), 1);
    s = std::make_unique<shell::Session>(
        shell::SessionOptions{.root = dir, .term = &term, .clock = &clock});
    tools::DemoSize z;
    z.items = 5;
    z.customers = 2;
    z.suppliers = 1;
    z.employees = 1;
    z.others = 1;
    z.notes = 1;
    z.documents = 1;
    z.max_lines = 1;
    check(tools::makeDemo(*s, z).ok(), "demo");
    s->areas().setShowDeleted(false);
    s->vars().set(shell::STACJA, rt::Value(1.0));
    check(store::INIT_DBF(*s), "INIT_DBF");
    rt::table::WorkArea& zo = s->areas().area(store::kZoArea);
    rt::table::WorkArea& f = s->areas().area(store::kFaNArea);
    for (int p = 0; p < kParties; ++p) {
      store::Edit e(*s);
      e.append(zo)
          .set(store::zo::ODB, rt::Value("B" + std::to_string(p)))
          .set(store::zo::NODB, rt::Value("KONTRAHENT"));
      check(e.write().ok(), "party");
    }
    // Item i goes to party i % 400, so a party gets 50 items whose numbers lie 400 apart. As 400
    // is divisible by 2 and by 100, all of them have one kind and one amount: party 7 has items 7,
    // 407, 807 and so on, each "FV " with 19.34 in OBWN, while party 8 has "KP " with 20.34 in
    // OBMA. The dates run from today back to 27 days ago.
    for (int i = 0; i < kItems; ++i) {
      store::Edit e(*s);
      e.append(f)
          .set(store::fa_n::RD, rt::Value(i % 2 ? "FV " : "KP "))
          .set(store::fa_n::NRD, rt::Value(rt::padLeft(std::to_string(i), 8)))
          .set(store::fa_n::DATA, rt::Value(s->today() - (i % 28)))
          .set(store::fa_n::MAG, rt::Value(i % 2 ? "1" : "0"))
          .set(store::fa_n::KTO, rt::Value("O"))
          .set(store::fa_n::ODB, rt::Value("B" + std::to_string(i % kParties)))
          .set(i % 2 ? store::fa_n::OBWN : store::fa_n::OBMA, rt::Value(12.34 + i % 100));
      check(e.write().ok(), "item");
    }
    fa_n = s->path(store::tablePath(*s, "fa_n") + ".dbf");
  }
  ~Tree() {
    // The session is closed before its folder is deleted from under it.
    s.reset();
    std::filesystem::remove_all(dir);
  }
};

Tree& tree() {
  // Built by the first benchmark that asks, outside its timed loop, and destroyed at exit, which
  // removes the folder.
  static Tree t;
  return t;
}

void BM_OpenItems(benchmark::State& state) {
  Tree& t = tree();
  int p = 0;
  for (auto _ : state) {
    auto items = settlements::openItems(*t.s, 'O', "B" + std::to_string(p++ % kParties));
    // 20000 / 400 = 50 items are expected. The constants must divide evenly, or this check fails
    // for every party.
    check(items.ok() && items->size() == kItems / kParties, "openItems");
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * (kItems / kParties));
}
BENCHMARK(BM_OpenItems)->Unit(benchmark::kMicrosecond);

void BM_Rebuild(benchmark::State& state) {
  Tree& t = tree();
  int p = 0;
  for (auto _ : state)
    check(settlements::rebuild(*t.s, 'O', "B" + std::to_string(p++ % kParties)).ok(), "rebuild");
  state.SetItemsProcessed(state.iterations() * (kItems / kParties));
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMicrosecond);

// The floor: the party's records, their numbers known beforehand, read by
// their offsets from the open file and their two amounts parsed; no index,
// no work area.
void BM_OpenItemsFloor(benchmark::State& state) {
  Tree& t = tree();
  rt::table::WorkArea& f = t.s->areas().area(store::kFaNArea);
  const size_t header = static_cast<size_t>(f.headerLen());
  const size_t len = static_cast<size_t>(f.recordLen());
  // Offsets start at 1 because the first byte of a DBF record is its deletion flag.
  size_t off = 1, kto_off = 0, wn_off = 0, ma_off = 0;
  for (int i = 0; i < f.fieldCount(); ++i) {
    if (f.field(i).name == "KTO") kto_off = off;
    if (f.field(i).name == "OBWN") wn_off = off;
    if (f.field(i).name == "OBMA") ma_off = off;
    off += static_cast<size_t>(f.field(i).len);
  }
  std::ifstream in(t.fa_n, std::ios::binary);
  std::vector<char> all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::vector<size_t>> recs(kParties);
  // Only whole records are taken, so an end-of-file byte after the last one is left out.
  for (size_t at = header, r = 0; at + len <= all.size(); at += len, ++r) {
    // ODB is read as the 8 bytes straight after a one-byte KTO, so this depends on the two fields
    // standing side by side in that order. For "B17" padded with spaces, stoi stops at the padding
    // and gives 17.
    const std::string odb(&all[at + kto_off + 1], 8);
    if (all[at + kto_off] == 'O' && odb[0] == 'B')
      recs[static_cast<size_t>(std::stoi(odb.substr(1)))].push_back(at);
  }
  FILE* fp = fopen(t.fa_n.c_str(), "rb");
  std::vector<char> rec(len);
  int p = 0;
  for (auto _ : state) {
    long long sum = 0;
    for (size_t at : recs[static_cast<size_t>(p++ % kParties)]) {
      check(fseek(fp, static_cast<long>(at), SEEK_SET) == 0 && fread(rec.data(), 1, len, fp) == len,
            "read");
      // The 14 bytes are copied into a string to give strtod a terminator; a blank amount parses
      // as 0. Rounding comes after the multiplication, since 19.34 * 100 need not be exactly 1934
      // in binary.
      sum += std::llround(std::strtod(std::string(&rec[wn_off], 14).c_str(), nullptr) * 100) +
             std::llround(std::strtod(std::string(&rec[ma_off], 14).c_str(), nullptr) * 100);
    }
    benchmark::DoNotOptimize(sum);
  }
  fclose(fp);
  state.SetItemsProcessed(state.iterations() * (kItems / kParties));
}
BENCHMARK(BM_OpenItemsFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
