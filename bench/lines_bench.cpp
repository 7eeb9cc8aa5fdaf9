// The line screen over the demo generator's 100,000 items with a document
// of 500 lines on the headless terminal: new lines entered one after
// another (Down, the code typed, the quantity typed, the price kept; each
// line looked up, checked, reserved under the item's lock, priced and the
// total redrawn), counted per line and per key. The floor is the least a
// key stroke must do: the working table's bytes read whole and its gross
// amounts summed for the total.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "documents/doget.h"
#include "documents/kinds.h"
#include "documents/mydow.h"
#include "documents/reserve.h"
#include "rt/core/xtext.h"
#include "rt/io/clock.h"
#include "rt/table/fields.h"
#include "rt/term/headless.h"
#include "rt/term/keys.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "tools/demo_data.h"

namespace {

namespace k = rt::term;
using rt::Value;

constexpr int kDocumentLines = 500;
constexpr int kLinesPerRun = 20;

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "%s failed\n", what);
    abort();
  }
}

struct Station {
  std::filesystem::path dir;
  rt::io::FixedClock clock{rt::io::FixedClock::at(2014, 3, 5, 12, 0, 0)};
  k::HeadlessTerminal term;
  std::unique_ptr<shell::Session> s;
  documents::Document d;
  std::vector<std::string> codes;  // codes of warehouse 1 spread over the register

  Station() {
    char tmpl[] = "/tmp/sklad-lines-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("SKLAD_GUARD_DIR", (dir / "guard").c_str(), 1);
    s = std::make_unique<shell::Session>(
        shell::SessionOptions{dir.string(), &term, nullptr, &clock});
    tools::DemoSize z = tools::demoSize(1);
    z.items = 100000;
    z.documents = 0;
    check(tools::makeDemo(*s, z).ok(), "demo");
    s->areas().setShowDeleted(false);
    s->vars().set(shell::STACJA, Value(1.0));
    s->vars().set(shell::J_UPUST, Value("N"));
    store::storeHooks(*s).message = [](shell::Session&, std::string_view, double) {};
    check(store::INIT_DBF(*s), "INIT_DBF");
    rt::table::WorkArea& a = s->areas().area(store::kAsArea);
    check(a.setOrder(1).ok(), "order");
    int n = 0;
    for ((void)a.goTop(); !a.eof() && codes.size() < 4000; (void)a.skip(1), ++n) {
      if (n % 23 != 0) continue;
      if (rt::trimAll(rt::table::text(a, "MAG")) == "1" && rt::table::number(a, "ILOSC") > 50)
        codes.push_back(rt::trimAll(rt::table::text(a, "INDEKS")));
    }
    check(codes.size() > kDocumentLines + kLinesPerRun, "codes");
    auto kind = documents::findKind(*s, "WZ ");
    check(kind.has_value(), "kind");
    d.kind = *kind;
    d.h.M_RD = "WZ ";
    d.h.M_NRD = "       1";
    d.h.M_DATA = s->today();
    d.h.M_MAG = "1";
    documents::publish(*s, d);
    rt::table::WorkArea& dd = documents::lines(*s);
    for (int i = 0; i < kDocumentLines; ++i) {
      check(documents::appendLine(*s, d).ok(), "line");
      check(store::putFields(dd, {{"INDEKS", Value(codes[i])}, {"ILOSC", Value(1.0)}}).ok(),
            "fields");
    }
  }
  ~Station() {
    s.reset();
    std::filesystem::remove_all(dir);
  }
  // Back to the document's 500 lines.
  void trim() {
    rt::table::WorkArea& dd = documents::lines(*s);
    for (uint32_t r = kDocumentLines + 1; r <= dd.lastRec(); ++r) {
      check(dd.goTo(r).ok(), "goTo");
      check(documents::REZ_ZW(*s).ok(), "release");
      check(dd.deleteRecord().ok() && dd.commit().ok(), "delete");
    }
    check(dd.pack().ok(), "pack");
    check(dd.goBottom().ok(), "bottom");
  }
};

Station& data() {
  static Station st;
  return st;
}

// Twenty new lines per run on the 500-line document, then leaving.
void BM_LineEntered(benchmark::State& state) {
  Station& st = data();
  int64_t lines = 0, keys = 0;
  size_t next = kDocumentLines;
  for (auto _ : state) {
    state.PauseTiming();
    st.trim();
    // Down to the last line first, then each new line below it.
    st.term.pushKey(k::K_CTRL_PGDN);
    for (int i = 0; i < kLinesPerRun; ++i) {
      const std::string& code = st.codes[next++ % st.codes.size()];
      if (next >= st.codes.size()) next = kDocumentLines;
      st.term.pushKey(k::K_DOWN);
      st.term.pushText(code);
      st.term.pushKey(k::K_ENTER);
      st.term.pushText("2");
      st.term.pushKeys({k::K_ENTER, k::K_ENTER});
      keys += static_cast<int64_t>(code.size()) + 4;
    }
    // Leaving gives the document up.
    st.term.pushKeys({k::K_ESC, 'T', k::K_ENTER});
    lines += kLinesPerRun;
    state.ResumeTiming();
    benchmark::DoNotOptimize(documents::MYDOW(*st.s, st.d));
    state.PauseTiming();
    if (documents::lineCount(*st.s) != kDocumentLines + kLinesPerRun) {
      fprintf(stderr, "%d lines\n%s\n", documents::lineCount(*st.s), st.term.screenText().c_str());
      abort();
    }
    state.ResumeTiming();
  }
  state.counters["per_line_ms"] =
      benchmark::Counter(static_cast<double>(lines) / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_key_ms"] =
      benchmark::Counter(static_cast<double>(keys) / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LineEntered)->Unit(benchmark::kMillisecond);

// The floor of a key stroke: the working table's bytes read whole and the
// gross amount of every line parsed and summed.
void BM_LineFloor(benchmark::State& state) {
  Station& st = data();
  st.trim();
  rt::table::WorkArea& dd = documents::lines(*st.s);
  check(dd.commit().ok(), "commit");
  const std::string path = st.s->path(store::tablePath(*st.s, "dd") + ".dbf");
  const int gross = dd.fieldIndex("BRUTTO");
  int offset = 1;
  for (int i = 0; i < gross; ++i) offset += dd.field(i).len;
  const int width = dd.field(gross).len;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint16_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const uint16_t rec = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    double total = 0;
    for (size_t at = header; at + rec <= bytes.size(); at += rec)
      if (bytes[at] != '*') total += std::strtod(bytes.substr(at + offset, width).c_str(), nullptr);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_LineFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
