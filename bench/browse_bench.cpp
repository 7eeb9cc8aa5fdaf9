// The table browser on 1,000,000 records in key order: one page down (the
// rows read, formatted through their pictures and drawn), one page up, and
// a typed search that rebuilds the page around the record found. Once over
// rows in memory, which is the browser's own cost, and once over a shared
// DBF table with an NTX order, as a register screen runs. A page must come
// up in well under 2 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rt/table/dbf.h"
#include "rt/table/structure.h"
#include "rt/table/workarea.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/ui/browse.h"
#include "temp_folder.h"

namespace {

using rt::Value;
using rt::ui::Browser;

constexpr uint32_t kRecords = 1'000'000;

void check(const rt::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "bench: %s\n", s.message().c_str());
    std::abort();
  }
}

// Keys in an order unrelated to the record order, so that paging in key
// order reads records all over the file.
std::string keyOf(uint32_t i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%010u", static_cast<unsigned>((i * 2654435761u) % kRecords));
  return buf;
}

std::string nameOf(uint32_t i) { return "Towar nr " + std::to_string(i) + " opak. zbiorcze"; }

rt::ui::BrowseOptions options() {
  rt::ui::BrowseOptions o;
  o.top = 1;
  o.bottom = 23;  // a heading, the rule and 21 rows
  return o;
}

struct MemoryBrowse {
  MemoryBrowse() {
    std::vector<rt::ui::MemorySource::Row> rows;
    rows.reserve(kRecords);
    for (uint32_t i = 0; i < kRecords; ++i)
      rows.push_back({keyOf(i), {Value(keyOf(i)), Value(nameOf(i)), Value(i * 0.37)}, i + 1});
    src = std::make_unique<rt::ui::MemorySource>(std::move(rows));
    b = std::make_unique<Browser>(*src, options());
    b->addColumn({"Indeks", [this] { return src->value(0); }, ""});
    b->addColumn({"Nazwa", [this] { return src->value(1); }, "@S30"});
    b->addColumn({"Cena", [this] { return src->value(2); }, "9 999 999.99"});
    b->addColumn(
        {"Brutto", [this] { return Value(src->value(2).num() * 1.23); }, "@Z 9 999 999.99"});
    check(b->refreshAll());
  }
  std::unique_ptr<rt::ui::MemorySource> src;
  std::unique_ptr<Browser> b;
};

MemoryBrowse& memory() {
  static MemoryBrowse m;
  return m;
}

std::string dir() {
  static const bench_temp::TempFolder d{bench_temp::makeFolder("sklad_browse_bench_")};
  return d.path;
}

// Written once per run: the table exclusively, then its order.
const std::string& tablePath() {
  static std::string path = [] {
    std::string p = dir() + "/towary.dbf";
    auto st = rt::table::parseStructure("towary,INDEKS,C,10,0,NAZWA,C,30,0,CENA,N,12,2");
    check(st.status());
    check(rt::table::DbfFile::create(rt::io::Fs::real(), p, st->fields));
    rt::table::WorkArea wa;
    check(wa.open(p, {}, rt::table::Share::kExclusive));
    for (uint32_t i = 0; i < kRecords; ++i) {
      check(wa.appendBlank());
      check(wa.put(0, Value(keyOf(i))));
      check(wa.put(1, Value(nameOf(i))));
      check(wa.put(2, Value(i * 0.37)));
    }
    check(wa.orderCreate(dir() + "/towary.ntx", "INDEKS"));
    check(wa.close());
    return p;
  }();
  return path;
}

struct TableBrowse {
  TableBrowse() {
    check(wa.open(tablePath()));  // shared, as every station opens it
    check(wa.orderAdd(dir() + "/towary.ntx"));
    check(wa.setOrder(1));
    src = std::make_unique<rt::ui::WorkAreaSource>(wa);
    b = std::make_unique<Browser>(*src, options());
    for (const char* f : {"INDEKS", "NAZWA", "CENA"}) {
      auto c = rt::ui::fieldColumn(wa, f);
      check(c.status());
      b->addColumn(std::move(*c));
    }
    check(b->refreshAll());
  }
  rt::table::WorkArea wa;
  std::unique_ptr<rt::ui::WorkAreaSource> src;
  std::unique_ptr<Browser> b;
};

TableBrowse& table() {
  static TableBrowse t;
  return t;
}

// Pages through the whole order and starts again at the top.
void pageDown(benchmark::State& state, Browser& b, rt::ui::BrowseSource& src) {
  rt::term::Screen screen;
  check(b.goTop());
  long pages = 0;
  for (auto _ : state) {
    uint64_t before = src.recno();
    check(b.pageDown());
    if (src.recno() == before) check(b.goTop());
    b.draw(screen);
    ++pages;
  }
  state.counters["pages"] = static_cast<double>(pages);
}

void pageUp(benchmark::State& state, Browser& b, rt::ui::BrowseSource& src) {
  rt::term::Screen screen;
  check(b.goBottom());
  for (auto _ : state) {
    uint64_t before = src.recno();
    check(b.pageUp());
    if (src.recno() == before) check(b.goBottom());
    b.draw(screen);
  }
}

void seekPage(benchmark::State& state, Browser& b) {
  rt::term::Screen screen;
  uint32_t n = 0;
  for (auto _ : state) {
    auto r = b.seek(keyOf((n++ * 7919u) % kRecords), true);
    check(r.status());
    b.draw(screen);
  }
}

void BM_Memory_PageDown(benchmark::State& state) { pageDown(state, *memory().b, *memory().src); }
BENCHMARK(BM_Memory_PageDown)->Unit(benchmark::kMicrosecond);

void BM_Memory_PageUp(benchmark::State& state) { pageUp(state, *memory().b, *memory().src); }
BENCHMARK(BM_Memory_PageUp)->Unit(benchmark::kMicrosecond);

void BM_Memory_SeekAndPage(benchmark::State& state) { seekPage(state, *memory().b); }
BENCHMARK(BM_Memory_SeekAndPage)->Unit(benchmark::kMicrosecond);

void BM_Table_PageDown(benchmark::State& state) { pageDown(state, *table().b, *table().src); }
BENCHMARK(BM_Table_PageDown)->Unit(benchmark::kMicrosecond);

void BM_Table_PageUp(benchmark::State& state) { pageUp(state, *table().b, *table().src); }
BENCHMARK(BM_Table_PageUp)->Unit(benchmark::kMicrosecond);

void BM_Table_SeekAndPage(benchmark::State& state) { seekPage(state, *table().b); }
BENCHMARK(BM_Table_SeekAndPage)->Unit(benchmark::kMicrosecond);

}  // namespace
