#include "documents/line_keys.h"

#include <algorithm>
#include <map>
#include <vector>

#include "documents/doget.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/ui/form.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "store/edit.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;

constexpr const char* kSummed[] = {"ILOSC", "WARTOSC", "PODATEK", "BRUTTO", "REZ_ILOSC"};

struct Record {
  std::vector<Value> values;
};

}  // namespace

bool mergesLines(const Document& d) { return d.kind.receipt() || d.kind.is("ZAM"); }

rt::Result<int> mergeLines(shell::Session& s) {
  WorkArea& dd = lines(s);
  const int n = dd.fieldCount();
  // Every live line by its item, in item order, each item's lines in entry order.
  std::map<std::string, std::vector<Record>> by_item;
  std::vector<uint32_t> recnos;
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    Record rec;
    for (int i = 0; i < n; ++i) {
      rt::Result<Value> v = dd.get(i);
      if (!v.ok()) return v.status();
      rec.values.push_back(*v);
    }
    by_item[rt::table::text(dd, "MAG") + rt::table::text(dd, "INDEKS")].push_back(std::move(rec));
    recnos.push_back(r);
  }
  std::vector<Record> merged;
  for (auto& [key, recs] : by_item) {
    Record m = recs.front();
    for (size_t j = 1; j < recs.size(); ++j)
      for (const char* f : kSummed) {
        const int i = dd.fieldIndex(f);
        if (i >= 0) m.values[i] = Value(m.values[i].num() + recs[j].values[i].num());
      }
    merged.push_back(std::move(m));
  }
  // The merged lines take the first records in turn; the rest go.
  for (size_t j = 0; j < recnos.size(); ++j) {
    RT_TRY(dd.goTo(recnos[j]));
    if (j < merged.size()) {
      for (int i = 0; i < n; ++i) RT_TRY(dd.put(i, merged[j].values[i]));
      RT_TRY(dd.commit());
    } else {
      RT_TRY(dd.deleteRecord());
      RT_TRY(dd.commit());
    }
  }
  RT_TRY(renumber(s));
  if (!recnos.empty()) RT_TRY(dd.goTo(recnos.front()));
  return static_cast<int>(merged.size());
}

rt::Status simulatedDiscount(shell::Session& s, double percent) {
  if (percent == 0 || percent >= 100) return rt::Status::Ok();
  s.vars().set(shell::M_SRAB, Value(percent));
  WorkArea& dd = lines(s);
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    const double list = shell::NEWROUND(rt::table::number(dd, "CENA") / (1 - percent / 100), 2);
    RT_TRY(store::putFields(dd, {{"CENA_N", Value(list)}}));
  }
  if (here) RT_TRY(dd.goTo(here));
  return rt::Status::Ok();
}

bool RABAT_SYMULOWANY(shell::Session& s) {
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved = sc.save(10, 28, 12, 57);
  sc.clear(10, 28, 12, 57, t.colors().standard);
  sc.box(10, 28, 12, 57, rt::term::kBoxSingle, t.colors().standard);
  Value p(0.0);
  rt::ui::Form f(t);
  f.sayGet(11, 30, "Rabat symulowany :", p, "99.9");
  f.say(11, 54, "%");
  f.read();
  sc.restore(saved);
  if (f.abandoned()) return false;
  const rt::Status st = simulatedDiscount(s, p.num());
  if (!st.ok()) store::showEditFailure(s, st);
  return st.ok();
}

}  // namespace documents
