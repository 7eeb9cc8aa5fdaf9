/*
 * Reads the live lines of the working table into memory, builds the merged lines there and writes
 * them back over the same records. SD_ZABIEG either groups by item and reprices each group, or
 * hands a net sale correction to perRate, which groups by VAT rate. Both paths share readAll and
 * writeAll, tied together by the list of record numbers. Reservations must be dealt with before
 * writeAll, since it overwrites the records that hold them.
 */
#include "documents/sd_zabieg.h"

#include <map>
#include <vector>

#include "documents/doget.h"
#include "documents/pricing.h"
#include "documents/reserve.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace as = store::as;

// Fields added up over a group. The price is not among them: it stays that of the group's first
// line. WARTOSC and BRUTTO are then recomputed by revalue, so only the quantity, the reservation
// and, for a margin invoice, the tax keep their plain sums.
constexpr const char* kSummed[] = {"ILOSC", "WARTOSC", "PODATEK", "BRUTTO", "REZ_ILOSC"};

double R2(double x) { return shell::NEWROUND(x, 2); }

struct Record {
  std::vector<Value> values;
  uint32_t recno = 0;
};

bool tagged(const Document& d) {
  const std::string& remarks = d.h.M_ODBIORCA;
  return remarks.find("[1]") != std::string::npos || remarks.find("[Z]") != std::string::npos ||
         d.kind.has(store::Keyword::kOneBracket) || d.kind.has(store::Keyword::kZBracket);
}

// The live lines in record order, each as its values.
rt::Result<std::vector<Record>> readAll(WorkArea& dd, std::vector<uint32_t>& recnos) {
  // `out` and `recnos` grow in step: entry j of both is the same live line. Deleted records are
  // skipped, so record numbers may have gaps.
  std::vector<Record> out;
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    Record rec;
    for (int i = 0; i < dd.fieldCount(); ++i) {
      rt::Result<Value> v = dd.get(i);
      if (!v.ok()) return v.status();
      rec.values.push_back(*v);
    }
    rec.recno = r;
    out.push_back(std::move(rec));
    recnos.push_back(r);
  }
  return out;
}

// The records take the first live records in turn; the rest are deleted.
rt::Status writeAll(shell::Session& s, WorkArea& dd, const std::vector<uint32_t>& recnos,
                    const std::vector<Record>& recs) {
  for (size_t j = 0; j < recs.size(); ++j) {
    if (j < recnos.size()) {
      RT_TRY(dd.goTo(recnos[j]));
    } else {
      RT_TRY(dd.appendBlank());
    }
    // Every field is copied, the old line number among them, which is why renumber has to run once
    // the surplus records are gone.
    for (int i = 0; i < dd.fieldCount(); ++i) RT_TRY(dd.put(i, recs[j].values[i]));
    RT_TRY(dd.commit());
  }
  for (size_t j = recs.size(); j < recnos.size(); ++j) {
    RT_TRY(dd.goTo(recnos[j]));
    RT_TRY(dd.deleteRecord());
    RT_TRY(dd.commit());
  }
  RT_TRY(renumber(s));
  // An empty table has no first record to return to, hence the test.
  if (!recnos.empty()) RT_TRY(dd.goTo(recnos.front()));
  return rt::Status::Ok();
}

// Field positions looked up once by name. A negative position means the table lacks the field: num
// then reads 0, txt an empty string, and set does nothing.
struct Fields {
  explicit Fields(const WorkArea& dd) {
    auto at = [&dd](const char* f) { return dd.fieldIndex(f); };
    mag = at("MAG"), indeks = at("INDEKS"), nazwa = at("NAZWA"), jm = at("JM");
    ilosc = at("ILOSC"), cena = at("CENA"), cena0 = at("CENA0"), wartosc = at("WARTOSC");
    podatek = at("PODATEK"), podatek0 = at("PODATEK0"), brutto = at("BRUTTO");
  }
  int mag, indeks, nazwa, jm, ilosc, cena, cena0, wartosc, podatek, podatek0, brutto;
};

double num(const Record& r, int i) { return i < 0 ? 0 : r.values[size_t(i)].num(); }
std::string txt(const Record& r, int i) { return i < 0 ? "" : r.values[size_t(i)].text(); }
void set(Record& r, int i, Value v) {
  if (i >= 0) r.values[size_t(i)] = std::move(v);
}

// A merged line revalued as its kind prices it.
void revalue(shell::Session& s, const Document& d, const Fields& f, Record& r) {
  // Needs the summed quantity already in the record, so it runs after the group's fields are added
  // up.
  const double q = num(r, f.ilosc), rate = vatRate(txt(r, f.podatek0));
  // Gross pricing: the price includes VAT, and the tax is taken out of the total. Three pieces at
  // 48.371 with 23% give a price of 48.37, a gross of 145.11 and a tax of 145.11 * 23 / 123, about
  // 27.13.
  if (d.kind.is("SD") || !pricedNet(s, d.kind)) {
    const double cena = R2(num(r, f.cena));
    const double brutto = R2(q * cena);
    set(r, f.cena, Value(cena));
    set(r, f.brutto, Value(brutto));
    set(r, f.wartosc, Value(brutto));
    // A margin invoice keeps the summed tax, as it can't be derived from the gross and the rate.
    if (!d.kind.has(store::Keyword::kFakturaVatMarza))
      set(r, f.podatek, Value(brutto * rate / (rate + 100)));
    return;
  }
  // Net pricing: the tax is added on top. Three pieces at 10.00 with 23% give 30.00 net, 6.90 tax
  // and 36.90 gross.
  const double price = d.kind.S_Z == "X" ? num(r, f.cena0) : num(r, f.cena);
  const double wartosc = R2(q * price);
  const bool exporting =
      d.kind.is("FE") || (d.kind.has(store::Keyword::kExport) && !d.kind.is("S"));
  const double podatek = exporting ? 0 : R2(wartosc * rate / 100);
  set(r, f.wartosc, Value(wartosc));
  set(r, f.podatek, Value(podatek));
  set(r, f.brutto, Value(wartosc + podatek));
}

// The discount item of a rate, added to the stock register when missing.
rt::Status discountItem(shell::Session& s, const std::string& code, const std::string& name,
                        const std::string& rate) {
  WorkArea& a = s.areas().area(store::kAsArea);
  if (!a.used()) return rt::Status::Ok();
  RT_TRY(a.setOrder(1));
  // The key is the one-character MAG followed by INDEKS padded to eight, so the code has to be
  // padded as well for the seek to match.
  RT_TRY(a.seek(Value("U" + rt::padRight(code, 8))));
  if (a.found()) return rt::Status::Ok();
  store::Edit e(s);
  e.append(a)
      .set(as::MAG, Value("U"))
      .set(as::INDEKS, Value(code))
      .set(as::NAZWA, Value(name))
      .set(as::JM, Value("---"))
      .set(as::PODATEK0, Value(rate));
  return e.write();
}

// A net sale correction: one discount line per VAT rate.
rt::Status perRate(shell::Session& s, Document& d) {
  WorkArea& dd = lines(s);
  RT_TRY(REZ_ZW0(s));
  std::vector<uint32_t> recnos;
  auto recs = readAll(dd, recnos);
  if (!recs.ok()) return recs.status();
  if (recs->empty()) return rt::Status::Ok();
  const Fields f(dd);
  // Keyed by the rate as text, blanks included, so " 8" sorts before "23" and the discount lines
  // come out in that order.
  std::map<std::string, double> by_rate;
  std::map<std::string, Record> first;
  for (const Record& r : *recs) {
    const std::string rate = txt(r, f.podatek0);
    by_rate[rate] += num(r, f.wartosc);
    first.emplace(rate, r);
  }
  std::vector<Record> out;
  for (const auto& [rate, value] : by_rate) {
    Record r = first.at(rate);
    const std::string code = "RABAT-" + rt::trimAll(rate);
    const std::string name = "RABAT POTRANSAKCYJNY - VAT " + rate + "%";
    RT_TRY(discountItem(s, code, name, rate));
    // Lines of -10.00 and -5.00 at 23% give a value of -15.00: quantity -1, price 15.00, tax
    // -3.45, gross -18.45. The sign sits in the quantity and the price is never negative.
    const double v = R2(value), podatek = R2(v * vatRate(rate) / 100);
    set(r, f.mag, Value("U"));
    set(r, f.indeks, Value(code));
    set(r, f.nazwa, Value(name));
    set(r, f.jm, Value("---"));
    set(r, f.ilosc, Value(v < 0 ? -1.0 : 1.0));
    set(r, f.cena, Value(v < 0 ? -v : v));
    set(r, f.cena0, Value(0.0));
    set(r, f.wartosc, Value(v));
    set(r, f.podatek, Value(podatek));
    set(r, f.brutto, Value(v + podatek));
    if (const int h = dd.fieldIndex("REZ_ILOSC"); h >= 0) set(r, h, Value(0.0));
    out.push_back(std::move(r));
  }
  d.h.M_MAG = "U";
  publish(s, d);
  return writeAll(s, dd, recnos, out);
}

}  // namespace

bool mergesAtPrint(shell::Session& s, const Document& d) {
  // The parameter and the view mode are tested first, so a tag can't force a merge when either
  // rules it out.
  if (!rt::beginsEq(s.vars()[shell::J_SD_SCAL], "T")) return false;
  if (d.mode == Mode::kView) return false;
  return d.kind.transfer() || d.kind.sale() || tagged(d);
}

rt::Status SD_ZABIEG(shell::Session& s, Document& d) {
  if (d.kind.group() == "KS" && pricedNet(s, d.kind) && shell::marker(s, shell::Marker::kFvKor))
    return perRate(s, d);
  WorkArea& dd = lines(s);
  std::vector<uint32_t> recnos;
  auto recs = readAll(dd, recnos);
  if (!recs.ok()) return recs.status();
  const Fields f(dd);
  const bool by_price = shell::marker(s, shell::Marker::kDdCena);
  // The groups point into `recs`, which must not grow or shrink while they are in use.
  std::map<std::string, std::vector<Record*>> groups;
  for (Record& r : *recs) {
    // Fixed widths keep the parts of the key apart. The map sorts by this key, so merged lines
    // come out by MAG, then INDEKS, and not in the order they were entered.
    std::string key = rt::padRight(txt(r, f.mag), 1) + rt::padRight(txt(r, f.indeks), 8);
    if (by_price) key += rt::strNum(num(r, f.cena), 10, 2);
    groups[key].push_back(&r);
  }
  std::vector<Record> out;
  for (auto& [key, members] : groups) {
    Record merged = *members.front();
    for (const char* name : kSummed) {
      const int i = dd.fieldIndex(name);
      if (i < 0) continue;
      double sum = 0;
      for (const Record* m : members) sum += num(*m, i);
      set(merged, i, Value(sum));
    }
    if (num(merged, f.ilosc) == 0) {
      // A line dropped gives back what it holds first.
      for (const Record* m : members) {
        // REZ_ZW is given only the session and works on the current record, so each member is made
        // current first. This has to precede writeAll, which reuses or deletes these records.
        RT_TRY(dd.goTo(m->recno));
        RT_TRY(REZ_ZW(s));
      }
      continue;
    }
    revalue(s, d, f, merged);
    out.push_back(std::move(merged));
  }
  return writeAll(s, dd, recnos, out);
}

}  // namespace documents
