// The invoice print-out of a 1000-line document: reading it from the
// stored tables into one print context, and printing that context through
// the invoice engine into the station's print file. Beside them their
// floors: a plain scan of the same line table's records, and writing the
// print's bytes to the same file in one go.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "documents/invoice_print.h"
#include "documents/print/channel.h"
#include "rt/io/clock.h"
#include "rt/io/file.h"
#include "rt/table/workarea.h"
#include "rt/term/headless.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"

namespace {

// Sets how many records dow and as each receive, so the load, the print and the scan all grow with
// it.
constexpr int kLines = 1000;

// One fixture serves all four benchmarks. The session keeps pointers to term and clock, so both
// are declared before it.
struct Data {
  std::filesystem::path dir;
  rt::term::HeadlessTerminal term;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
  std::unique_ptr<shell::Session> s;
  // Filled by BM_PrintInvoice and read by BM_WritePrintBytes; empty until the former has run.
  std::string print_bytes;

  Data() {
    // mkdtemp overwrites the X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/sklad-inv-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    s = std::make_unique<shell::Session>(
        shell::SessionOptions{dir.string(), &term, nullptr, &clock});
    s->vars().set(shell::STACJA, 1);
    s->vars().set(shell::HH, "14\\03");
    // The table zo is created but gets no records here; firma, slow and dowod get one each.
    for (const char* t : {"firma", "slow", "dowod", "dow", "zo", "as"})
      if (!store::createTable(*s, t)) abort();
    add("firma", {{"NODB", rt::Value("HURTOWNIA")}, {"MODB", rt::Value("Warszawa")}});
    add("slow", {{"RD", rt::Value("FV ")},
                 {"OPIS", rt::Value("FAKTURA VAT")},
                 {"R_P", rt::Value("R")},
                 {"S_Z", rt::Value("S")}});
    // The number is right-aligned in eight characters. The dow records below repeat the same RD,
    // NRD and DATA, which ties them to this header.
    add("dowod", {{"RD", rt::Value("FV ")},
                  {"NRD", rt::Value("       1")},
                  {"DATA", rt::Value(rt::Date::fromYmd(2014, 3, 5))},
                  {"SPZ", rt::Value("P")}});
    // Both areas stay open for the whole loop, whereas add() opens and closes its table for a
    // single record.
    rt::table::WorkArea dow, as;
    if (!dow.open(store::tableFile(*s, "dow")).ok() || !as.open(store::tableFile(*s, "as")).ok())
      abort();
    for (int i = 0; i < kLines; ++i) {
      const std::string idx = "T" + std::to_string(i);
      const double cena = 1 + i % 97 * 0.37;
      const char* rate = i % 3 == 0 ? " 8" : "23";
      if (!dow.appendBlank().ok()) abort();
      for (auto& [k, v] : std::initializer_list<std::pair<const char*, rt::Value>>{
               {"RD", rt::Value("FV ")},
               {"NRD", rt::Value("       1")},
               {"DATA", rt::Value(rt::Date::fromYmd(2014, 3, 5))},
               {"MAG", rt::Value("1")},
               {"INDEKS", rt::Value(idx)},
               {"NAZWA", rt::Value("Towar " + idx)},
               {"JM", rt::Value("SZT")},
               {"ILOSC", rt::Value(3.0)},
               {"CENA", rt::Value(cena)},
               {"PODATEK0", rt::Value(rate)}})
        if (!dow.put(k, v).ok()) abort();
      // Each document line gets a stock record with the same MAG and INDEKS.
      if (!dow.commit().ok() || !as.appendBlank().ok() || !as.put("MAG", rt::Value("1")).ok() ||
          !as.put("INDEKS", rt::Value(idx)).ok() || !as.commit().ok())
        abort();
    }
    if (!dow.close().ok() || !as.close().ok()) abort();
  }
  ~Data() {
    // The session is destroyed before its folder is removed.
    s.reset();
    std::filesystem::remove_all(dir);
  }
  void add(const std::string& table,
           std::initializer_list<std::pair<const char*, rt::Value>> fields) {
    rt::table::WorkArea a;
    if (!a.open(store::tableFile(*s, table)).ok() || !a.appendBlank().ok()) abort();
    for (auto& [k, v] : fields)
      if (!a.put(k, v).ok()) abort();
    if (!a.commit().ok() || !a.close().ok()) abort();
  }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so creating the
// tables is not measured.
Data& data() {
  static Data d;
  return d;
}

void BM_LoadInvoiceContext(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state) {
    // A new context per pass keeps lines from piling up; destroying it is timed as well.
    documents::PrintContext c;
    if (!documents::loadStored(*d.s, "FV ", "1", {}, &c).ok()) state.SkipWithError("load");
    benchmark::DoNotOptimize(c.lines.data());
  }
}
BENCHMARK(BM_LoadInvoiceContext)->Unit(benchmark::kMillisecond);

// Floor: one scan of the line table reading the fields a line needs.
void BM_ScanLineTable(benchmark::State& state) {
  Data& d = data();
  for (auto _ : state) {
    // Opening and closing the table is part of the measured scan.
    rt::table::WorkArea a;
    if (!a.open(store::tableFile(*d.s, "dow")).ok()) state.SkipWithError("open");
    double sum = 0;
    for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
      auto v = a.get("CENA");
      // The name is not summed, but fetching it adds the cost of a text field.
      auto n = a.get("NAZWA");
      if (v.ok()) sum += v->num();
      benchmark::DoNotOptimize(n);
    }
    benchmark::DoNotOptimize(sum);
    if (!a.close().ok()) state.SkipWithError("close");
  }
}
BENCHMARK(BM_ScanLineTable)->Unit(benchmark::kMillisecond);

void BM_PrintInvoice(benchmark::State& state) {
  Data& d = data();
  documents::PrintContext c;
  // Loaded once outside the loop, so reading the tables does not count towards printing.
  if (!documents::loadStored(*d.s, "FV ", "1", {}, &c).ok()) state.SkipWithError("load");
  for (auto _ : state) {
    if (!print::INITDRUK(*d.s, "rob\\wydruk01.prn").ok()) state.SkipWithError("init");
    // Each pass prints from its own copy, so changes made while printing cannot carry over; the
    // copying is timed.
    documents::PrintContext pass = c;
    documents::FV_FAKTURA(pass);
    if (!print::CLOSEDRUK(*d.s).ok()) state.SkipWithError("close");
  }
  // Read back after timing to learn the size of the print. If reading fails, the size counts as
  // zero and BM_WritePrintBytes reports an error.
  auto bytes = rt::io::readWholeFile(d.s->fs(), (d.dir / "rob/wydruk01.prn").string());
  d.print_bytes = bytes.ok() ? *bytes : "";
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.print_bytes.size()));
}
BENCHMARK(BM_PrintInvoice)->Unit(benchmark::kMillisecond);

// Floor: the same bytes written to the same file at once.
void BM_WritePrintBytes(benchmark::State& state) {
  Data& d = data();
  // Benchmarks run in the order they are registered, so a filter that leaves out BM_PrintInvoice
  // ends up here.
  if (d.print_bytes.empty()) state.SkipWithError("run BM_PrintInvoice first");
  const std::string path = (d.dir / "rob/raw01.prn").string();
  for (auto _ : state) {
    if (!rt::io::writeFileAtomic(d.s->fs(), path, d.print_bytes).ok()) state.SkipWithError("w");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.print_bytes.size()));
}
BENCHMARK(BM_WritePrintBytes)->Unit(benchmark::kMillisecond);

}  // namespace
