// A month of 50,000 sales and purchase documents (three lines each) to a
// JPK_V7M(3) file checked against its schema, against the floor of
// reading the month's line and header tables as raw bytes. Target: the
// whole file under 5 s.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "rt/io/clock.h"
#include "rt/io/file.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/views.h"
#include "tax/firmajpk.h"
#include "tax/jpk_v7m.h"

namespace {

// Builds one synthetic month in a temporary directory and times four jobs on it: writing the whole
// return, collecting its rows, validating a written file, and reading two tables raw. The data is
// made once, on the first call of month(), and shared by all four, so building it falls outside
// the timed loops. The document index d alone decides side, date and party, which keeps the lines
// in dow and the headers in dowod in agreement.
constexpr int kDocuments = 50'000;
constexpr int kParties = 2'000;

// Ends the process on a failed setup step, so no benchmark runs on half-filled tables.
void check(const rt::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.message().c_str());
    std::abort();
  }
}

// Pads with spaces on the left: number(42, 8) is six spaces and "42". The buffer holds 15
// characters, so anything longer is cut.
std::string number(int n, int width) {
  char b[16];
  std::snprintf(b, sizeof b, "%*d", width, n);
  return b;
}

struct Month {
  std::filesystem::path dir;
  // The session is given pointers to clock and term, so both are declared before it and outlive
  // it.
  rt::io::FixedClock clock{rt::io::FixedClock::at(2026, 3, 5, 10, 0, 0)};
  rt::term::HeadlessTerminal term;
  std::unique_ptr<shell::Session> s;

  Month() {
    char tmpl[] = "/tmp/sklad-jpk-bench-XXXXXX";
    // mkdtemp fills in the X's in place, hence a writable array.
    dir = mkdtemp(tmpl);
    s = std::make_unique<shell::Session>(
        shell::SessionOptions{.root = dir.string(), .term = &term, .clock = &clock});
    std::ofstream(dir / "KSEF.TXT");
    // BM_ReadMonthBytes names this period's directory as 26/02, so the two must change together.
    s->vars().set(shell::HH, rt::Value("26\\02"));
    for (const char* t : {"firma", "dow", "dowod", "slow", "zo", "zd", "zp", "zf"})
      if (!store::createTable(*s, t)) std::abort();
    fill("firma", 1, [](rt::table::WorkArea& a, int) {
      check(store::put(a, store::firma::NODB, "Hurtownia Bench"), "firma");
      check(store::put(a, store::firma::REGON, "526-000-12-46"), "firma");
      check(store::put(a, store::firma::E_MAIL, "biuro@example.pl"), "firma");
    });
    check(tax::storeFirmaJpk(*s, {.kod_us = "1206",
                                  .regon = "",
                                  .woj = "",
                                  .pow = "",
                                  .gmina = "",
                                  .ulica = "",
                                  .nr_domu = "",
                                  .poczta = ""}),
          "firmajpk");
    fill("slow", 2, [](rt::table::WorkArea& a, int i) {
      namespace k = store::slow;
      check(store::put(a, k::RD, i == 0 ? "FV " : "PZ "), "slow");
      check(store::put(a, k::R_P, i == 0 ? "R" : "P"), "slow");
      check(store::put(a, k::S_Z, i == 0 ? "S" : "Z"), "slow");
      check(store::put(a, k::OPIS, i == 0 ? "FAKTURA VAT" : "PRZYJECIE"), "slow");
    });
    for (const char* reg : {"zo", "zd"})
      fill(reg, kParties, [](rt::table::WorkArea& a, int i) {
        namespace z = store::zo;
        // Parties are numbered 1 to 2,000, the same range the documents draw ODB from, so no
        // document names a missing party.
        check(store::put(a, z::ODB, number(i + 1, 8)), "zo");
        check(store::put(a, z::NODB, "Kontrahent " + std::to_string(i)), "zo");
        check(store::put(a, z::REGON, "111-111-" + number(10 + i % 90, 2) + "-11"), "zo");
      });
    const char* rates[] = {"23", " 8", " 5"};
    fill("dow", kDocuments * 3, [&](rt::table::WorkArea& a, int i) {
      // Three lines in a row share a document. Line i = 7 gives d = 2: a sale numbered 3, dated 3
      // February, with value 17, rate " 8" and tax 1.36.
      const int d = i / 3;
      const bool sale = d % 5 != 0;
      namespace w = store::dow;
      check(store::put(a, w::R_P, sale ? "R" : "P"), "dow");
      check(store::put(a, w::S_Z, sale ? "S" : "Z"), "dow");
      check(store::put(a, w::RD, sale ? "FV " : "PZ "), "dow");
      check(store::put(a, w::NRD, number(d + 1, 8)), "dow");
      // Days run from 1 to 28, which is the whole of February 2026 and never an invalid date.
      check(store::put(a, w::DATA, rt::Date::fromYmd(2026, 2, 1 + d % 28)), "dow");
      check(store::put(a, w::KTO, sale ? "O" : "D"), "dow");
      // Because 5 divides 2,000, a party stays on one side: d = 0 and d = 2000 are both purchases
      // from party 1.
      check(store::put(a, w::ODB, number(1 + d % kParties, 8)), "dow");
      check(store::put(a, w::NB, "N"), "dow");
      const double value = 10 + (i % 97);
      check(store::put(a, w::WARTOSC, value), "dow");
      check(store::put(a, w::PODATEK0, rates[i % 3]), "dow");
      // The factor follows the same i % 3 as the rate text above, so the two must be changed
      // together. A document's three lines carry one rate each.
      check(store::put(a, w::PODATEK,
                       value * (i % 3 == 0   ? 0.23
                                : i % 3 == 1 ? 0.08
                                             : 0.05)),
            "dow");
    });
    // Repeats the formulas used for dow, since a header and its lines share kind, number and date;
    // changing one side alone would part them.
    fill("dowod", kDocuments, [&](rt::table::WorkArea& a, int d) {
      const bool sale = d % 5 != 0;
      namespace v = store::dowod;
      check(store::put(a, v::R_P, sale ? "R" : "P"), "dowod");
      check(store::put(a, v::S_Z, sale ? "S" : "Z"), "dowod");
      check(store::put(a, v::RD, sale ? "FV " : "PZ "), "dowod");
      check(store::put(a, v::NRD, number(d + 1, 8)), "dowod");
      check(store::put(a, v::DATA, rt::Date::fromYmd(2026, 2, 1 + d % 28)), "dowod");
      check(store::put(a, v::KTO, sale ? "O" : "D"), "dowod");
      check(store::put(a, v::ODB, number(1 + d % kParties, 8)), "dowod");
      check(store::put(a, v::REGON, "111-111-11-11"), "dowod");
      // The ampersand cannot stand raw in XML text and has to be escaped there.
      check(store::put(a, v::NODB, "Kontrahent & Syn"), "dowod");
      if (!sale) check(store::put(a, v::ODBIORCA, "FZ/" + std::to_string(d)), "dowod");
    });
    ::setenv("SKLAD_SCHEMAS", SKLAD_SOURCE_DIR "/../shared/schemas", 1);
  }
  ~Month() {
    // The session goes first, so that it is no longer using the directory when the directory is
    // deleted.
    s.reset();
    std::filesystem::remove_all(dir);
  }

  // Appends n blank records and lets row(a, i) fill the current one. The table must already exist;
  // it is held exclusively until the commit and close, so row must not open it again.
  template <class Row>
  void fill(const char* table, int n, Row row) {
    rt::table::WorkArea a;
    check(a.open(s->path(store::tablePath(*s, table) + ".dbf"), {}, rt::table::Share::kExclusive),
          table);
    for (int i = 0; i < n; ++i) {
      check(a.appendBlank(), table);
      row(a, i);
    }
    check(a.commit(), table);
    check(a.close(), table);
  }
};

Month& month() {
  static Month m;
  return m;
}

void BM_JpkV7m3Month(benchmark::State& state) {
  Month& m = month();
  for (auto _ : state) {
    auto f = tax::writeV7m(*m.s, {.year = 2026, .month = 2});
    // There are two ways to fail: the call returns an error, or a result comes back marked not
    // valid. Each has its own message.
    if (!f.ok() || !f->valid) {
      state.SkipWithError(f.ok() ? f->message.c_str() : f.status().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(f->p);
  }
  state.counters["documents"] = kDocuments;
}
BENCHMARK(BM_JpkV7m3Month)->Unit(benchmark::kMillisecond)->Iterations(3);

// Its parts: the month's documents read and classified into rows, and the
// written file checked against the schema.
void BM_CollectRows(benchmark::State& state) {
  Month& m = month();
  for (auto _ : state) {
    // The range must match the days generated above, or part of the month would go unmeasured.
    auto docs =
        tax::collectRange(*m.s, rt::Date::fromYmd(2026, 2, 1), rt::Date::fromYmd(2026, 2, 28));
    if (!docs.ok()) {
      state.SkipWithError(docs.status().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(tax::jpkRows(*docs, tax::Layout::kV7m));
  }
}
BENCHMARK(BM_CollectRows)->Unit(benchmark::kMillisecond);

void BM_ValidateFile(benchmark::State& state) {
  Month& m = month();
  // Written once before the loop, so only the validation of this same file is timed.
  auto f = tax::writeV7m(*m.s, {.year = 2026, .month = 2});
  if (!f.ok() || !f->valid) {
    state.SkipWithError("the file was not written");
    return;
  }
  for (auto _ : state) {
    const rt::Status st = tax::validateJpk(tax::schemaRoot(*m.s), tax::JpkForm::kV7m3, f->path);
    if (!st.ok()) {
      state.SkipWithError(st.message().c_str());
      return;
    }
  }
}
BENCHMARK(BM_ValidateFile)->Unit(benchmark::kMillisecond);

// The floor: the month's lines and headers read as raw bytes.
void BM_ReadMonthBytes(benchmark::State& state) {
  Month& m = month();
  for (auto _ : state) {
    // The sizes are summed only to give the reads a result that is used; no record is parsed.
    size_t n = 0;
    for (const char* f : {"26/02/dow.dbf", "26/02/dowod.dbf"}) {
      auto bytes = rt::io::readWholeFile(m.s->fs(), (m.dir / f).string());
      if (!bytes.ok()) {
        state.SkipWithError(bytes.status().message().c_str());
        return;
      }
      n += bytes->size();
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadMonthBytes)->Unit(benchmark::kMillisecond);

}  // namespace
