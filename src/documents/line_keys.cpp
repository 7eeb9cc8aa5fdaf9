/*
 * Reworks the document's lines in bulk. mergeLines() and settleAdvance() copy live records into
 * memory, sum or reorder them there, write them back over the same record slots and then call
 * renumber(); all reading ends before the first overwrite, because source and target are the same
 * table. RABAT_SYMULOWANY() and advanceSettlement() are the dialogs in front of
 * simulatedDiscount() and settleAdvance(), and no line changes until their form has been accepted.
 */
#include "documents/line_keys.h"

#include <algorithm>
#include <map>
#include <vector>

#include "documents/doget.h"
#include "documents/fill.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;

// Amounts that add up when lines merge. mergeLines() looks each name up and passes over one the
// table lacks, so the list can name optional fields.
constexpr const char* kSummed[] = {"ILOSC", "WARTOSC", "PODATEK", "BRUTTO", "REZ_ILOSC"};

struct Record {
  std::vector<Value> values;
};

}  // namespace

bool mergesLines(const Document& d) { return d.kind.receipt() || d.kind.is("ZAM"); }

// Example: records 1 to 3 hold item B with 2 pieces, item A with 1 and item B with 3. Grouping
// gives A 1 and B 5, so record 1 takes A, record 2 takes B and record 3 is deleted.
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
    std::vector<std::pair<int, double>> sums;
    for (const char* f : kSummed) {
      const int i = dd.fieldIndex(f);
      if (i < 0) continue;
      double sum = 0;
      for (const Record& r : recs) sum += r.values[static_cast<size_t>(i)].num();
      sums.emplace_back(i, sum);
    }
    // The sums must be ready before this move, which empties the group's first record. Fields
    // outside kSummed, the price among them, stay those of the first line.
    merged.push_back(std::move(recs.front()));
    for (const auto& [i, sum] : sums) merged.back().values[static_cast<size_t>(i)] = Value(sum);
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
  // Zero, and 100 or more, leave everything as it was; at 100 the division below would be by zero.
  if (percent == 0 || percent >= 100) return rt::Status::Ok();
  s.vars().set(shell::M_SRAB, Value(percent));
  WorkArea& dd = lines(s);
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    // The list price from which the discount leads back to CENA: 90.00 at 10 percent is 90 / 0.9 =
    // 100.00.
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

bool settleAdvance(shell::Session& s, Document& d, const std::string& answer) {
  WorkArea& dd = lines(s);
  const int n = dd.fieldCount();
  auto snapshot = [&](uint32_t from) -> rt::Result<std::vector<Record>> {
    std::vector<Record> out;
    for (uint32_t r = from; r <= dd.lastRec(); ++r) {
      RT_TRY(dd.goTo(r));
      if (dd.deleted()) continue;
      Record rec;
      for (int i = 0; i < n; ++i) {
        rt::Result<Value> v = dd.get(i);
        if (!v.ok()) return v.status();
        rec.values.push_back(*v);
      }
      out.push_back(std::move(rec));
    }
    return out;
  };
  rt::Result<std::vector<Record>> own = snapshot(1);
  if (!own.ok()) return false;
  // Records past this number came from the load. That is how its lines are told from the
  // document's own, both for ordering them and for deleting them after a failure.
  const uint32_t before = dd.lastRec();
  // The loader works on a copy that carries the answer in M_ODBIORCA, so d keeps its header until
  // the lines are in place.
  Document advance = d;
  advance.h.M_ODBIORCA = answer;
  if (!REP_FV_RU_WITH_DOW(s, advance) || dd.lastRec() == before) {
    // Lines a failed load appended go again.
    for (uint32_t r = before + 1; r <= dd.lastRec(); ++r)
      if (dd.goTo(r).ok()) {
        rt::Status st = dd.deleteRecord();
        if (st.ok()) st = dd.commit();
        store::logFailure(s, st, "dd");
      }
    store::showMessage(s, "Nie zrobilem korekty FZ", 2);
    return false;
  }
  rt::Result<std::vector<Record>> loaded = snapshot(before + 1);
  if (!loaded.ok()) return false;
  std::vector<Record> order = std::move(*loaded);
  order.insert(order.end(), own->begin(), own->end());
  // The advance's lines take the first records, the document's own follow.
  size_t j = 0;
  for (uint32_t r = 1; r <= dd.lastRec() && j < order.size(); ++r) {
    // Deleted records are skipped here as in snapshot(), so each row finds a live record. With own
    // lines in records 1 and 2 and one loaded into 3, the records receive the old 3, 1 and 2 in
    // turn.
    if (!dd.goTo(r).ok() || dd.deleted()) continue;
    for (int i = 0; i < n; ++i)
      if (!dd.put(i, order[j].values[i]).ok()) return false;
    if (!dd.commit().ok()) return false;
    ++j;
  }
  if (!renumber(s).ok()) return false;
  d.h.M_ODBIORC1 = answer;
  store::showMessage(s, "Koryguje FZ", 1);
  return true;
}

bool advanceSettlement(shell::Session& s, Document& d) {
  if (d.kind.group() != "RS" || !rt::beginsEq(d.kind.NB, "B")) return false;
  if (!shell::OKNO(s, "Zrobic " + rt::trimRight(d.kind.RD) + " do FZ ?", " ")) return false;
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved = sc.save(12, 2, 15, 77);
  sc.clear(12, 2, 15, 77, t.colors().standard);
  sc.box(12, 2, 15, 77, rt::term::kBoxSingle, t.colors().standard);
  t.say(14, 4, "napisz np.: FZ 158         ");
  Value answer(std::string(50, ' '));
  rt::ui::Form f(t);
  f.sayGet(13, 4, "Rd nrd faktury zaliczkowej:", answer, std::string(50, '!'));
  f.read();
  sc.restore(saved);
  // The field starts as 50 blanks; an answer that does not begin with "FZ " ends the key like Esc.
  if (f.abandoned() || !rt::beginsEq(answer.text(), "FZ ")) return false;
  return settleAdvance(s, d, rt::trimRight(answer.text()));
}

}  // namespace documents
