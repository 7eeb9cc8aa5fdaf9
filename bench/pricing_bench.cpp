// The document totals that finishing recomputes on every key of the line
// screen, for a document of 1,000 lines: JAKA_WARTOSC on the lines in
// memory (the check of every line, the sums per rate and the penny
// adjustment), the same over the station's working table on disk (the
// lines read from the DBF and the changed ones written back), and the
// floors: one pass summing three amounts per line into its rate, in memory
// and from the working table's bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "documents/pricing.h"
#include "documents/pricing_session.h"
#include "rt/table/dbf.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/net.h"

namespace {

using documents::Line;

// Prints the name of the failed step and aborts the whole run, so that no figure is reported for a
// benchmark whose setup or read failed.
void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "%s failed\n", what);
    abort();
  }
}

// The kind as the pricing code takes it in memory. Station writes the same five values into its
// slow table, so a change here must be made there too.
documents::Kind invoice() {
  documents::Kind k;
  k.RD = "FV ";
  k.R_P = "R";
  k.S_Z = "S";
  k.CUV = "U";
  k.NB = "N";
  return k;
}

// The generator starts from a fixed seed, so every call with the same n gives the same lines and
// the benchmarks can be compared with their floors. ILOSC runs from 0 to 99.999 and CENA from 0 to
// 999.99.
std::vector<Line> document(const documents::Pricing& pr, int n) {
  std::mt19937 rng(7);
  // Each rate is two characters wide, padded on the left, because the working table's floor reads
  // exactly two bytes of the field.
  const char* rates[] = {"23", " 8", " 5", " 0"};
  std::vector<Line> lines(static_cast<size_t>(n));
  for (Line& l : lines) {
    l.INDEKS = "A";
    l.ILOSC = (rng() % 100000) / 1000.0;
    l.CENA = (rng() % 100000) / 100.0;
    l.PODATEK0 = rates[rng() % 4];
    l.item_rate = l.PODATEK0;
    // Comes last, once the quantity, price and rate it works from are set.
    documents::lineValues(pr, l);
  }
  return lines;
}

void BM_Totals(benchmark::State& state) {
  const documents::Pricing pr(invoice(), documents::Params());
  std::vector<Line> lines = document(pr, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    documents::Totals t = documents::JAKA_WARTOSC(pr, lines, true);
    benchmark::DoNotOptimize(t);
  }
  // Items are lines here, so the reported rate is lines per second, as in the floor.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Totals)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The floor: every line's three amounts added into its rate, nothing more.
void BM_TotalsFloor(benchmark::State& state) {
  const documents::Pricing pr(invoice(), documents::Params());
  const std::vector<Line> lines = document(pr, static_cast<int>(state.range(0)));
  std::vector<int> rate;
  // The rates are turned into numbers before the timing, which leaves only the additions in the
  // loop.
  for (const Line& l : lines) rate.push_back(static_cast<int>(documents::vatRate(l.PODATEK0)));
  for (auto _ : state) {
    // Each rate has three neighbouring slots, so 78 of them cover rates 0 to 25. A higher rate
    // would index past the end.
    std::array<double, 78> sums{};
    for (size_t i = 0; i < lines.size(); ++i) {
      sums[static_cast<size_t>(rate[i]) * 3] += lines[i].WARTOSC;
      sums[static_cast<size_t>(rate[i]) * 3 + 1] += lines[i].PODATEK;
      sums[static_cast<size_t>(rate[i]) * 3 + 2] += lines[i].BRUTTO;
    }
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TotalsFloor)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A session of its own in a temporary directory, with one kind in slow and an empty dd open in its
// area for the benchmark to fill.
struct Station {
  Station() {
    std::string t = (std::filesystem::temp_directory_path() / "sklad-pricing-XXXXXX").string();
    // mkdtemp replaces the X characters in place, hence the writable string.
    dir = mkdtemp(t.data());
    s = std::make_unique<shell::Session>(shell::SessionOptions{dir, &term, nullptr, nullptr});
    s->vars().set(shell::HH, rt::Value(std::string("14\\03")));
    s->vars().set(shell::STACJA, rt::Value(2.0));
    s->vars().set(shell::M_RD, rt::Value("FV "));
    check(store::createTable(*s, "slow"), "slow");
    check(store::createTable(*s, "dd"), "dd");
    rt::table::WorkArea kinds;
    check(kinds.open(s->path(store::tablePath(*s, "slow") + ".dbf")).ok(), "open slow");
    check(kinds.appendBlank().ok(), "kind");
    for (auto [f, v] :
         {std::pair{"RD", "FV "}, {"R_P", "R"}, {"S_Z", "S"}, {"CUV", "U"}, {"NB", "N"}})
      check(kinds.put(f, rt::Value(v)).ok(), f);
    check(kinds.commit().ok(), "commit kind");
    // NET_USE is given no area number, so the area must be selected first; the benchmarks later
    // fetch dd from this one.
    check(s->areas().select(store::kDdArea).ok(), "select");
    check(store::NET_USE(*s, store::tablePath(*s, "dd"), "dd", true, 1), "open dd");
  }
  ~Station() {
    // The session goes before its directory. Left to the member destructors, it would still be
    // alive while its files were being removed.
    s.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  // The session holds a pointer to this terminal, so it is declared before s and destroyed after
  // it.
  rt::term::HeadlessTerminal term;
  std::unique_ptr<shell::Session> s;
};

void BM_TotalsOfTheWorkingTable(benchmark::State& state) {
  Station st;
  const documents::Pricing pr(invoice(), documents::Params());
  rt::table::WorkArea& dd = st.s->areas().area(store::kDdArea);
  for (const Line& l : document(pr, static_cast<int>(state.range(0)))) {
    check(dd.appendBlank().ok(), "line");
    check(dd.put("MAG", rt::Value("1")).ok() && dd.put("INDEKS", rt::Value("A")).ok() &&
              dd.put("ILOSC", rt::Value(l.ILOSC)).ok() && dd.put("CENA", rt::Value(l.CENA)).ok() &&
              dd.put("PODATEK0", rt::Value(l.PODATEK0)).ok(),
          "fields");
    check(documents::writeLine(dd, l).ok(), "values");
  }
  // One run outside the timing, so that work found only on the first pass over fresh lines is not
  // measured.
  check(documents::JAKA_WARTOSC(*st.s, 999.0).ok(), "first totals");
  for (auto _ : state) {
    auto t = documents::JAKA_WARTOSC(*st.s, 999.0);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TotalsOfTheWorkingTable)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The floor of the working table: its file read whole and the three amounts
// of every record parsed from their bytes into their rate.
void BM_WorkingTableFloor(benchmark::State& state) {
  Station st;
  const documents::Pricing pr(invoice(), documents::Params());
  rt::table::WorkArea& dd = st.s->areas().area(store::kDdArea);
  for (const Line& l : document(pr, static_cast<int>(state.range(0)))) {
    // Quantity, price and item are left blank, since the loop below parses only the rate and the
    // three amounts.
    check(dd.appendBlank().ok() && dd.put("PODATEK0", rt::Value(l.PODATEK0)).ok(), "line");
    check(documents::writeLine(dd, l).ok(), "values");
  }
  // The loop reads the file through its own handle, past the work area, so all the records must be
  // written out by now.
  check(dd.commit().ok(), "commit");
  const rt::table::DbfFile& f = *dd.table();
  const int header = dd.headerLen(), width = dd.recordLen();
  const int rate_at = f.fieldOffset(dd.fieldIndex("PODATEK0"));
  int amount_at[3], amount_len[3];
  const char* names[] = {"WARTOSC", "PODATEK", "BRUTTO"};
  for (int k = 0; k < 3; ++k) {
    const int i = dd.fieldIndex(names[k]);
    amount_at[k] = f.fieldOffset(i);
    amount_len[k] = dd.field(i).len;
  }
  const std::string path = dd.path();
  for (auto _ : state) {
    FILE* in = fopen(path.c_str(), "rb");
    // The length ends with the last record, so nothing that follows the records is read.
    std::string bytes(static_cast<size_t>(header + width * state.range(0)), '\0');
    check(in && fread(bytes.data(), 1, bytes.size(), in) == bytes.size(), "read");
    fclose(in);
    std::array<double, 78> sums{};
    for (int64_t r = 0; r < state.range(0); ++r) {
      const char* rec = bytes.data() + header + r * width;
      // The field has no terminating zero in the record, so its two bytes are copied out first.
      // atoi skips the leading blank: " 8" gives 8.
      const int rate = atoi(std::string(rec + rate_at, 2).c_str());
      for (int k = 0; k < 3; ++k) {
        // The zeroed buffer ends the number where the field ends; otherwise strtod could run on
        // into the next field. The field must be shorter than 32 bytes.
        char field[32] = {};
        memcpy(field, rec + amount_at[k], static_cast<size_t>(amount_len[k]));
        // For rate 23, PODATEK (k = 1) goes to slot 23 * 3 + 1 = 70.
        sums[static_cast<size_t>(rate * 3 + k)] += strtod(field, nullptr);
      }
    }
    benchmark::DoNotOptimize(sums);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorkingTableFloor)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
