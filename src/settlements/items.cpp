/*
 * Turns fa_N records into Item values and back, and finds and updates the party accounts that
 * belong to them. Amounts are whole grosze in memory and zloty in the tables, so they are
 * converted wherever a record is read or written. The reading functions go through walk, which
 * puts the work area's order and position back, because the areas are shared by the whole session.
 * Items are therefore snapshots: an edit made from one can use sameItem to check that the record
 * still matches before it is changed.
 */
#include "settlements/items.h"

#include <algorithm>
#include <cmath>

#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "store/views.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;
namespace fa = store::fa_n;

// Rounds to the nearest grosz, since a plain cast would lose one to binary fractions: 0.29 * 100
// is slightly below 29 and would become 28.
Grosze grosze(double amount) { return static_cast<Grosze>(std::llround(amount * 100.0)); }

double zl(Grosze g) { return static_cast<double>(g) / 100.0; }

// A rate that is not above zero means the amount is already in PLN and comes back unchanged.
// Otherwise 10000 at 4.30 gives 100.00 * 4.30 = 430.00, that is 43000.
Grosze pln(Grosze amount, double kurs) {
  if (!(kurs > 0)) return amount;
  return grosze(shell::NEWROUND(zl(amount) * kurs, 2));
}

// An item is foreign only with both a code other than PLN and a positive rate; in other cases the
// result is empty.
std::string Item::currency() const {
  const std::string code = rt::trimAll(waluta);
  if (code.empty() || code == "PLN" || !(kurs > 0)) return "";
  return code;
}

std::string Item::party() const { return partyKey(kto.empty() ? ' ' : kto[0], odb); }

std::string Item::reference() const { return rt::trimAll(rd) + "-" + rt::trimAll(nrd); }

// The code is trimmed before padding, so "K1" and "K1      " give the same key: the kto letter and
// eight characters.
std::string partyKey(char kto, std::string_view odb) {
  return std::string(1, kto) + rt::padRight(rt::trimRight(odb), 8);
}

// Reads the current record without looking at its deletion mark; callers test that themselves.
Item readItem(const WorkArea& a) {
  Item i;
  i.rec = a.recno();
  i.r_p = store::get(a, fa::R_P);
  i.rd = store::get(a, fa::RD);
  i.nrd = store::get(a, fa::NRD);
  i.data = store::get(a, fa::DATA);
  i.mag = store::get(a, fa::MAG);
  i.tresc = store::get(a, fa::TRESC);
  i.kto = store::get(a, fa::KTO);
  i.odb = store::get(a, fa::ODB);
  i.wn = grosze(store::get(a, fa::OBWN));
  i.ma = grosze(store::get(a, fa::OBMA));
  i.termin = store::get(a, fa::TERMIN);
  i.spz = store::get(a, fa::SPZ);
  i.tez = store::get(a, fa::TEZ);
  i.waluta_x = store::get(a, fa::WALUTA_X);
  i.waluta = store::get(a, fa::WALUTA);
  i.kurs = store::get(a, fa::KURS);
  i.dolar = store::get(a, fa::DOLAR);
  i.kurs_1 = store::get(a, fa::KURS_1);
  i.zap = store::get(a, fa::ZAP);
  return i;
}

// Writes back each field readItem takes, but not rec, which only says where the item was read. A
// field added to one of the two must be added to the other, or a rewritten item loses it.
void putItem(store::Edit::Part& p, const Item& i) {
  p.set(fa::R_P, Value(i.r_p))
      .set(fa::RD, Value(i.rd))
      .set(fa::NRD, Value(i.nrd))
      .set(fa::DATA, Value(i.data))
      .set(fa::MAG, Value(i.mag))
      .set(fa::TRESC, Value(i.tresc))
      .set(fa::KTO, Value(i.kto))
      .set(fa::ODB, Value(i.odb))
      .set(fa::OBWN, Value(zl(i.wn)))
      .set(fa::OBMA, Value(zl(i.ma)))
      .set(fa::TERMIN, Value(i.termin))
      .set(fa::SPZ, Value(i.spz))
      .set(fa::TEZ, Value(i.tez))
      .set(fa::WALUTA_X, Value(i.waluta_x))
      .set(fa::WALUTA, Value(i.waluta))
      .set(fa::KURS, Value(i.kurs))
      .set(fa::DOLAR, Value(i.dolar))
      .set(fa::KURS_1, Value(i.kurs_1))
      .set(fa::ZAP, Value(i.zap));
}

// Compares what identifies the item and its value. Amounts are compared in grosze, and rates
// within half of the sixth decimal, so binary noise is not taken for a change. Other fields, such
// as tresc, termin and zap, are not compared.
Status sameItem(store::EditFields& f, const Item& i) {
  auto txt = [&f](std::string_view field) { return rt::trimRight(f.stored(field).text()); };
  auto num = [&f](std::string_view field) { return f.stored(field).num(); };
  auto day = [&f](std::string_view field) { return f.stored(field).date().dtos(); };
  const bool same = txt(fa::RD) == rt::trimRight(i.rd) && txt(fa::NRD) == rt::trimRight(i.nrd) &&
                    txt(fa::KTO) == rt::trimRight(i.kto) && txt(fa::ODB) == rt::trimRight(i.odb) &&
                    txt(fa::MAG) == rt::trimRight(i.mag) && day(fa::DATA) == i.data.dtos() &&
                    grosze(num(fa::OBWN)) == i.wn && grosze(num(fa::OBMA)) == i.ma &&
                    std::fabs(num(fa::KURS) - i.kurs) < 5e-7 &&
                    txt(fa::WALUTA) == rt::trimRight(i.waluta);
  if (same) return Status::Ok();
  return Status::Changed("pozycja " + i.reference() + " zmieniona na innym stanowisku");
}

namespace {

void byDate(std::vector<Item>& v) {
  // The dtos text, year first, sorts in calendar order; items of one day follow their record
  // numbers.
  std::stable_sort(v.begin(), v.end(), [](const Item& a, const Item& b) {
    return a.data.dtos() != b.data.dtos() ? a.data.dtos() < b.data.dtos() : a.rec < b.rec;
  });
}

// Reads through the table with its order and position put back after.
template <class Fn>
Status walk(WorkArea& f, int order, const Value* key, Fn&& fn) {
  // Without a key the walk starts at the top, and fn ends it by returning false. Order and
  // position are put back even after a failure, and the failure of the reading itself is the one
  // reported first.
  const int was_order = f.order();
  const uint32_t at = f.recno();
  Status st = f.setOrder(order);
  if (st.ok()) st = key ? f.seek(*key) : f.goTop();
  for (; st.ok() && !f.eof(); st = f.skip(1))
    if (!fn(f)) break;
  Status back = f.setOrder(was_order);
  if (back.ok() && at > 0) back = f.goTo(at);
  return st.ok() ? back : st;
}

}  // namespace

rt::Result<std::vector<Item>> openItems(Session& s, char kto, std::string_view odb) {
  WorkArea& f = s.areas().area(store::kFaNArea);
  if (!f.used()) return Status::NotFound("Plik fa_N niedostepny");
  const std::string key = partyKey(kto, odb);
  std::vector<Item> out;
  // With the second order present the walk seeks the key and stops at the first record of another
  // party; without it the whole table is read. A deleted record is left out but does not end the
  // walk.
  const bool indexed = f.orderCount() >= 2;
  const Value k(key);
  Status st = walk(f, indexed ? 2 : 0, indexed ? &k : nullptr, [&](WorkArea& a) {
    const bool mine = rt::padRight(store::get(a, fa::KTO), 1) + store::get(a, fa::ODB) == key;
    if (mine && !a.deleted()) out.push_back(readItem(a));
    return mine || !indexed;
  });
  if (!st.ok()) return st;
  byDate(out);
  return out;
}

// The items come in table order, not sorted by date as in openItems.
rt::Result<std::vector<Item>> allItems(Session& s) {
  WorkArea& f = s.areas().area(store::kFaNArea);
  if (!f.used()) return Status::NotFound("Plik fa_N niedostepny");
  std::vector<Item> out;
  Status st = walk(f, 0, nullptr, [&](WorkArea& a) {
    if (!a.deleted()) out.push_back(readItem(a));
    return true;
  });
  if (!st.ok()) return st;
  return out;
}

// The result is an area and a record number, not a positioned record: walk has moved the area
// back, so the caller must goTo(rec) before reading fields.
rt::Result<Account> findAccount(Session& s, char kto, std::string_view odb) {
  const master::PartyRegister* r = master::partyRegisterOf(kto);
  if (!r) return Status::NotFound(std::string("Brak kartoteki ") + kto);
  WorkArea& a = s.areas().area(r->area);
  if (!a.used()) return Status::NotFound("Plik " + std::string(r->table) + " niedostepny");
  const std::string code = rt::trimRight(odb);
  Account found;
  const bool indexed = a.orderCount() >= 1;
  const Value k(rt::padRight(code, 8));
  Status st = walk(a, indexed ? 1 : 0, indexed ? &k : nullptr, [&](WorkArea& w) {
    const bool same = rt::trimRight(store::get(w, store::zo::ODB)) == code;
    if (same && !w.deleted()) {
      found = {&a, w.recno()};
      return false;
    }
    // With an index the search goes on while the code is the same, so a deleted record does not
    // hide a live one with that code behind it.
    return !indexed || same;
  });
  if (!st.ok()) return st;
  if (!found.area) return Status::NotFound("Brak kontrahenta " + code);
  return found;
}

Turnover turnover(const WorkArea& a) {
  return {grosze(store::get(a, store::zo::OBWN)), grosze(store::get(a, store::zo::OBMA))};
}

// The sum is formed inside the edit from the value the record has there, not from a turnover read
// earlier, and in grosze so that fractions do not pile up.
void addTurnover(store::Edit::Part& p, Turnover delta) {
  p.derive([delta](store::EditFields& f) {
    f.set(store::zo::OBWN, Value(zl(grosze(f.num(store::zo::OBWN)) + delta.wn)));
    f.set(store::zo::OBMA, Value(zl(grosze(f.num(store::zo::OBMA)) + delta.ma)));
  });
}

Turnover sums(const std::vector<Item>& items) {
  Turnover t;
  for (const Item& i : items) {
    t.wn += i.plnWn();
    t.ma += i.plnMa();
  }
  return t;
}

// "14\03" gives 1 to 31 March 2014. Years starting with 9 belong to the 1900s, the others to the
// 2000s. Missing digits or a month outside 1 to 12 give nullopt; the separator is not checked.
std::optional<PeriodDays> workingPeriod(Session& s) {
  const std::string hh = s.vars()[shell::HH];
  auto digit = [&hh](size_t i) { return i < hh.size() && hh[i] >= '0' && hh[i] <= '9'; };
  if (!digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
  const int y = (hh[0] == '9' ? 1900 : 2000) + std::stoi(hh.substr(0, 2));
  const int m = std::stoi(hh.substr(3, 2));
  if (m < 1 || m > 12) return std::nullopt;
  PeriodDays p;
  p.first = rt::Date::fromYmd(y, m, 1);
  // The day before the first of the next month, which needs no table of month lengths; December
  // steps into the next year.
  p.last = (m == 12 ? rt::Date::fromYmd(y + 1, 1, 1) : rt::Date::fromYmd(y, m + 1, 1)) - 1;
  return p;
}

}  // namespace settlements
