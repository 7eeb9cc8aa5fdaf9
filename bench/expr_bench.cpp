// The expression evaluator on index keys and a FOR condition over
// 1,000,000 in-memory document lines: the cost of one evaluation per
// record, apart from the table engine; and the cost of compiling a key.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/expr/expr.h"

namespace {

using rt::Date;
using rt::Shape;
using rt::Type;
using rt::Value;

// Sizes the line vector, bounds the evaluation loop and scales the item count, so one timed
// iteration is 1,000,000 evaluations.
constexpr size_t kRecords = 1'000'000;

struct Line {
  std::string rd, nrd, lp, mag, indeks, nazwa, r_p, s_z;
  Date data;
  double ilosc;
};

// Builds the records on the first call and returns the same vector afterwards. The fields are
// stored at the widths LineBinder declares, so a change of format here needs the same change
// there.
const std::vector<Line>& lines() {
  static const std::vector<Line> all = [] {
    std::vector<Line> v(kRecords);
    char buf[32];
    for (size_t i = 0; i < kRecords; ++i) {
      Line& l = v[i];
      l.rd = i % 3 == 0 ? "PZ" : "WZ";
      // Ten consecutive records share a number and differ in lp: record 123456 gets nrd "012345"
      // and lp "  6".
      std::snprintf(buf, sizeof buf, "%06zu", i / 10);
      l.nrd = buf;
      std::snprintf(buf, sizeof buf, "%3zu", i % 10);
      l.lp = buf;
      l.mag = "01";
      // 7919 shares no factor with 100000, so the codes run through all 100,000 values out of
      // order before repeating; each occurs ten times.
      std::snprintf(buf, sizeof buf, "IX-%07zu", (i * 7919) % 100000);
      l.indeks = buf;
      l.nazwa = rt::padRight("towar " + std::to_string(i % 5000) + " \xA5\x86", 40);
      l.r_p = i % 2 ? "P" : "R";
      l.s_z = "Z";
      // Days stop at 28, so the date exists in every month.
      l.data = Date::fromYmd(2014, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28));
      // Eighths are exact in binary. The values run from 0 to 124.875, so ilosc>50 holds for 599
      // of every 1,000 records.
      l.ilosc = static_cast<double>(i % 1000) / 8;
    }
    return v;
  }();
  return all;
}

// Fields read the current record, as a work area's getters do.
class LineBinder : public rt::expr::Binder {
 public:
  // Zero-based position that the getters read when they run, not when they are bound; moving it
  // moves every field of a compiled expression. The getters keep a pointer to this binder, so it
  // must outlive the expression.
  size_t recno = 0;
  std::optional<rt::expr::FieldBinding> field(std::string_view alias,
                                              std::string_view name) override {
    // There is one unnamed table here, so a name with an alias does not bind.
    if (!alias.empty()) return std::nullopt;
    // The returned getter copies the member pointer and the binder's address, so it stays usable
    // after field() has returned.
    auto text = [this](std::string Line::*m, int len) {
      return rt::expr::FieldBinding{[this, m] { return Value(lines()[recno].*m); },
                                    Shape{Type::kChar, len, 0}};
    };
    if (name == "RD") return text(&Line::rd, 2);
    if (name == "NRD") return text(&Line::nrd, 6);
    if (name == "LP") return text(&Line::lp, 3);
    if (name == "MAG") return text(&Line::mag, 2);
    if (name == "INDEKS") return text(&Line::indeks, 10);
    if (name == "NAZWA") return text(&Line::nazwa, 40);
    if (name == "R_P") return text(&Line::r_p, 1);
    if (name == "S_Z") return text(&Line::s_z, 1);
    if (name == "DATA")
      return rt::expr::FieldBinding{[this] { return Value(lines()[recno].data); },
                                    Shape{Type::kDate, 8, 0}};
    if (name == "ILOSC")
      return rt::expr::FieldBinding{[this] { return Value(lines()[recno].ilosc); },
                                    Shape{Type::kNum, 10, 3}};
    return std::nullopt;
  }
  std::optional<rt::expr::Function> function(std::string_view name) override {
    if (name == "RECNO")
      return rt::expr::Function([this](std::span<const Value>) -> rt::Result<Value> {
        return Value(static_cast<double>(recno + 1));
      });
    return std::nullopt;
  }
};

// The benchmark argument is an index into this array: a new entry needs a wider DenseRange, and
// BM_Compile takes entry 4 by position.
const char* const kTexts[] = {
    "rd+nrd+lp",
    "DTOS(data)+mag+indeks",
    "UPPER(nazwa)+STR(RECNO(),6)",
    "DESCEND(DTOS(data))+nrd",
    "DTOS(data)+IIF(r_p=\"P\",\"A\",r_p)+s_z+rd+nrd+lp",
    "r_p='P' .AND. ilosc>50 .AND. 'PZ'$rd",
};

void BM_EvalAllRecords(benchmark::State& state) {
  const char* text = kTexts[state.range(0)];
  // Builds the records before the timed loop, which would otherwise include their construction in
  // its first pass.
  lines();
  LineBinder binder;
  auto e = rt::expr::Expr::compile(text, binder);
  if (!e.ok()) {
    state.SkipWithError(e.status().message().c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    // The loop counter is the binder's own position, so one compiled expression serves all
    // records.
    for (binder.recno = 0; binder.recno < kRecords; ++binder.recno) {
      auto v = e->eval();
      bytes += v->text().size();
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetLabel(text);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_EvalAllRecords)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State& state) {
  LineBinder binder;
  for (auto _ : state) {
    auto e = rt::expr::Expr::compile(kTexts[4], binder);
    benchmark::DoNotOptimize(e);
  }
  state.SetLabel(kTexts[4]);
}
BENCHMARK(BM_Compile);

}  // namespace
