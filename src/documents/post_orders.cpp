/*
 * Stores customer orders as tables of their own and lowers them as later documents fill them.
 * REP_ZAM_WITH_D copies the working table into a table under a temporary name, takes the next
 * number from the kind's record, and only then renames the table to that number. reduceOrder
 * starts from a document already posted: it sums that document's stored lines, subtracts them from
 * the order named in M_NR_ZAM and removes the table when no line remains. Both find the table
 * through orderTable, so the naming must stay the same for storing and reducing.
 */
#include "documents/post_orders.h"

#include "rt/core/xtext.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/tworz.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using rt::table::WorkArea;

namespace {

// Name, type, width and decimals in fours, as TWORZ takes them. Lines are copied by field name, so
// a field added here is filled when the working table has one of the same name and otherwise stays
// blank.
constexpr std::string_view kOrderFields =
    "ODB,C,8,0,DATA,D,8,0,MAG,C,1,0,INDEKS,C,8,0,NAZWA,C,30,0,JM,C,3,0,KOD13,C,13,0,"
    "ILOSC,N,12,3,ZAMAWIAM,N,12,3,CENA,N,14,2,NB,C,1,0,PODATEK0,C,2,0,WARTOSC,N,14,2";

std::string textField(const WorkArea& a, std::string_view f) {
  auto v = a.get(f);
  return v.ok() && v->isText() ? v->text() : std::string();
}
// A field that is missing or can't be read counts as 0, as textField gives an empty text.
double numField(const WorkArea& a, std::string_view f) {
  auto v = a.get(f);
  return v.ok() ? v->num() : 0;
}

std::string station(shell::Session& s) {
  std::string n = std::to_string(static_cast<int>(s.vars()[shell::STACJA]) % 100);
  return n.size() < 2 ? "0" + n : n;
}

}  // namespace

bool customerOrder(shell::Session& s, const Kind& k) {
  return shell::marker(s, shell::Marker::kFvZal) && k.sale() &&
         (k.has(store::Keyword::kZamowien) || k.is("ZAM"));
}

// The number is trimmed because it is carried padded to eight: "      77" on a purchase gives
// ZAMD\77.
std::string orderTable(shell::Session& s, const Kind& k, std::string_view number) {
  const std::string folder =
      k.purchase() ? std::string("ZAMD") : rt::trimAll(std::string(s.vars()[shell::M_ZAM]));
  return folder + "\\" + rt::trimAll(number);
}

// False means the number could not be taken and the operator has been told; other failures before
// the table is in place come back as a status.
rt::Result<bool> REP_ZAM_WITH_D(shell::Session& s, Document& d, Posted* out) {
  if (rt::trimAll(d.h.M_ODB).empty()) d.h.M_ODB = "AAAAA   ";
  const std::string folder = rt::trimAll(std::string(s.vars()[shell::M_ZAM]));
  RT_TRY(s.fs().makeDirs(s.path(folder)));
  // The order is made aside first and put in place under its number, so
  // that no half-written order is ever found under one.
  const std::string aside = folder + "\\zam_" + station(s);
  // A table left by an earlier attempt that stopped before the rename.
  if (s.fs().exists(s.path(aside + ".dbf"))) RT_TRY(s.fs().remove(s.path(aside + ".dbf")));
  if (!store::TWORZ(s, aside + "," + std::string(kOrderFields)))
    return rt::Status::Io("Problem z " + aside);
  WorkArea& dd = s.areas().area(store::kDdArea);
  {
    WorkArea o;
    RT_TRY(o.open(s.path(aside + ".dbf"), {}, rt::table::Share::kExclusive));
    // Errors are collected here instead of returned at once, so that the table is closed before
    // either status is checked.
    rt::Status st;
    for (uint32_t r = 1; st.ok() && r <= dd.lastRec(); ++r) {
      st = dd.goTo(r);
      if (!st.ok() || dd.deleted()) continue;
      st = o.appendBlank();
      for (int i = 0; st.ok() && i < o.fieldCount(); ++i) {
        const std::string& f = o.field(i).name;
        if (dd.fieldIndex(f) >= 0) st = o.put(f, *dd.get(f));
      }
      // ZAMAWIAM starts equal to ILOSC and is the part still open: reduceOrder lowers it and
      // leaves ILOSC as ordered. These three fields are set after the copying, so they win over
      // working table values of the same name.
      if (st.ok()) st = o.put("ZAMAWIAM", Value(numField(dd, "ILOSC")));
      if (st.ok()) st = o.put("ODB", Value(d.h.M_ODB));
      if (st.ok()) st = o.put("DATA", Value(d.h.M_DATA));
    }
    if (st.ok()) st = o.commit();
    rt::Status closed = o.close();
    RT_TRY(st);
    RT_TRY(closed);
  }
  double number = 0;
  store::Edit e(s, 30);
  e.record(s.areas().area(store::kSlowArea), d.kind.recno).derive([&](store::EditFields& f) {
    // The number is computed inside the edit from the record's own counter, 14 giving 15, and is
    // carried out through the captured variable for the table name.
    number = f.num("NRD") + 1;
    f.set("NRD", Value(number));
  });
  if (rt::Status st = e.write(); !st.ok()) {
    store::showEditFailure(s, st, "zamowienie nie zapisane");
    return false;
  }
  const std::string nrd = rt::strNum(number, 8, 0);
  RT_TRY(s.fs().rename(s.path(aside + ".dbf"), s.path(orderTable(s, d.kind, nrd) + ".dbf")));
  d.h.M_NRD = nrd;
  d.number_taken = true;
  // The order already stands under its number, so a failure to clear the lines is shown but the
  // result is still true.
  rt::Status z = dd.zap();
  if (z.ok()) z = dd.commit();
  if (!z.ok()) store::showEditFailure(s, z, "wiersze zostaly w tabeli roboczej");
  if (out) {
    out->RD = d.kind.RD;
    out->NRD = nrd;
  }
  return true;
}

rt::Status reduceOrder(shell::Session& s, const Document& d, const Kind& k, const Posted& p) {
  const std::string nr = s.vars()[shell::M_NR_ZAM];
  // Only a new document of group PZ or RS that names an order goes further; anything else, or an
  // order table no longer there, is a success with nothing done.
  if (d.mode != Mode::kNew || rt::trimAll(nr).empty() || (k.group() != "PZ" && k.group() != "RS"))
    return rt::Status::Ok();
  const std::string table = s.path(orderTable(s, k, nr) + ".dbf");
  if (!s.fs().exists(table)) return rt::Status::Ok();
  // The stored lines: quantity by item key and by barcode.
  std::map<std::string, double> by_item, by_code;
  WorkArea& dow = s.areas().area(store::kDowArea);
  const std::string key = p.RD + p.NRD;
  RT_TRY(dow.setOrder(1));
  RT_TRY(dow.seek(Value(key)));
  while (!dow.eof() && store::get(dow, store::dow::RD) + store::get(dow, store::dow::NRD) == key) {
    const double q = store::get(dow, store::dow::ILOSC);
    // Lines of the same item add up under one key, the one-character MAG followed by INDEKS. The
    // order side pads its fields to the same nine characters, or the keys would not match.
    by_item[store::get(dow, store::dow::MAG).substr(0, 1) + store::get(dow, store::dow::INDEKS)] +=
        q;
    if (dow.fieldIndex("KOD13") >= 0 && !rt::trimAll(textField(dow, "KOD13")).empty())
      by_code[rt::trimAll(textField(dow, "KOD13"))] += q;
    RT_TRY(dow.skip(1));
  }
  WorkArea o;
  RT_TRY(o.open(table, {}, rt::table::Share::kExclusive));
  const bool by_barcode = k.sale() && o.fieldIndex("KOD13") >= 0 && dow.fieldIndex("KOD13") >= 0;
  rt::Status st;
  uint32_t left = 0;
  for (uint32_t r = 1; st.ok() && r <= o.lastRec(); ++r) {
    st = o.goTo(r);
    if (!st.ok() || o.deleted()) continue;
    double q = 0;
    bool found = false;
    // An order line with a barcode is looked up by barcode alone, with no second try by item. The
    // item key serves lines with a blank barcode, purchases, and tables without KOD13.
    if (by_barcode && !rt::trimAll(textField(o, "KOD13")).empty()) {
      auto it = by_code.find(rt::trimAll(textField(o, "KOD13")));
      found = it != by_code.end();
      if (found) q = it->second;
    } else {
      auto it = by_item.find(rt::padRight(textField(o, "MAG"), 1).substr(0, 1) +
                             rt::padRight(textField(o, "INDEKS"), 8).substr(0, 8));
      found = it != by_item.end();
      if (found) q = it->second;
    }
    if (!found) {
      ++left;
      continue;
    }
    // Ordered 10 and delivered 4 leaves 6, and the line stays. Ordered 4 and delivered 5 gives -1,
    // so the line is deleted just as at 0.
    const double rest = numField(o, "ZAMAWIAM") - q;
    st = store::putFields(o, {{"ZAMAWIAM", Value(rest)}});
    if (st.ok() && rest <= 0) {
      st = o.deleteRecord();
      if (st.ok()) st = o.commit();
    } else {
      ++left;
    }
  }
  rt::Status closed = o.close();
  RT_TRY(st);
  RT_TRY(closed);
  // Reached only after the table closed without error. Lines the document didn't mention count in
  // left, so one of them is enough to keep the table.
  if (left == 0) return s.fs().remove(table);
  return rt::Status::Ok();
}

}  // namespace documents
