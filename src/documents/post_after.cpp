/*
 * Carries out what follows once a document is stored. afterPosting is the entry and runs the steps
 * in a fixed order: the link of a correction, the advance register, the order, the price checker
 * table, follow-up documents and last the KSeF routine. The steps find the document by the RD and
 * NRD in Posted, and the correction link also reads the KOR_ session variables. A failing step is
 * told and logged and does not stop the ones after it, because the document stays stored whatever
 * happens here.
 */
#include "documents/post_after.h"

#include <map>

#include "documents/post_advances.h"
#include "documents/post_followups.h"
#include "documents/post_orders.h"
#include "documents/post_side_tables.h"
#include "rt/core/xtext.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using rt::table::WorkArea;

namespace {

// The plain columns hold the corrected document and those ending in an underscore the correction
// itself.
constexpr std::string_view kLinkFields =
    "RD,C,3,0,NRD,C,8,0,DATA,D,8,0,ODB,C,8,0,RD_,C,3,0,NRD_,C,8,0,DATA_,D,8,0,ODB_,C,8,0,X_,C,1,0";
constexpr std::string_view kLinkKey = "rd+nrd+DTOS(data)+STR(RECNO(),4)";

// Told in the message window and kept in the error log: the document
// itself is stored.
void tell(shell::Session& s, const rt::Status& st, std::string_view what) {
  if (st.ok()) return;
  store::logFailure(s, st, what);
  store::showMessage(s, std::string(what) + ": " + st.message(), 3);
}

// The item keys of the stored lines, in line order, each once.
rt::Result<std::vector<std::string>> storedItems(shell::Session& s, const Posted& p) {
  WorkArea& dow = s.areas().area(store::kDowArea);
  const std::string key = p.RD + p.NRD;
  std::vector<std::string> out;
  RT_TRY(dow.setOrder(1));
  RT_TRY(dow.seek(Value(key)));
  while (!dow.eof() && store::get(dow, store::dow::RD) + store::get(dow, store::dow::NRD) == key) {
    // One character of MAG and then INDEKS, the form in which updatePriceChecker seeks the stock
    // item and splits the key again.
    const std::string item =
        store::get(dow, store::dow::MAG).substr(0, 1) + store::get(dow, store::dow::INDEKS);
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    RT_TRY(dow.skip(1));
  }
  return out;
}

}  // namespace

// Does nothing for kinds outside group "KS" or when the session names no corrected document. A new
// correction is appended without a search, so a document corrected twice has two links.
rt::Status linkCorrection(shell::Session& s, const Document& d, const Kind& k, const Posted& p) {
  const std::string kor_rd = s.vars()[shell::KOR_RD];
  const std::string kor_nrd = s.vars()[shell::KOR_NRD];
  if (k.group() != "KS" || rt::trimAll(kor_rd).empty() || rt::trimAll(kor_nrd).empty())
    return rt::Status::Ok();
  const rt::Date kor_data = s.vars()[shell::KOR_DATA];
  // The table is chosen by the year of the corrected document, or by the correction's own year
  // when that date is empty. 2014 gives KOREK_14 and 2009, padded with a zero, KOREK_09.
  const int year = kor_data.empty() ? d.h.M_DATA.year() : kor_data.year();
  std::string yy = std::to_string(year % 100);
  if (yy.size() < 2) yy = "0" + yy;
  WorkArea a;
  RT_TRY(openSideTable(s, a,
                       {"KOREKTY\\KOREK_" + yy, std::string(kLinkFields), std::string(kLinkKey)}));
  const std::string rd = rt::padRight(kor_rd, 3).substr(0, 3);
  // Padded on the left to eight places, as NRD stands in the key; an unpadded number would not be
  // found.
  const std::string nrd = rt::padLeft(rt::trimAll(kor_nrd), 8);
  // Saving a changed correction again must not add a second link, so an entry already there for
  // the corrected document is kept as it is.
  if (d.mode == Mode::kCorrect) {
    RT_TRY(a.seek(Value(rd + nrd + kor_data.dtos())));
    if (a.found()) return a.close();
  }
  store::Edit e(s, 10);
  e.append(a)
      .set("RD", Value(rd))
      .set("NRD", Value(nrd))
      .set("DATA", Value(kor_data))
      .set("ODB", Value(std::string(s.vars()[shell::KOR_ODB])))
      .set("RD_", Value(p.RD))
      .set("NRD_", Value(p.NRD))
      .set("DATA_", Value(d.h.M_DATA))
      .set("ODB_", Value(d.h.M_ODB));
  rt::Status st = e.write();
  rt::Status closed = a.close();
  return st.ok() ? closed : st;
}

// Runs for every kind with the marker kWeryfikaIlo, but with kWeryfika alone just for "PZ".
// Without a KOD13 field in the stock table there is no barcode to key on, and nothing is done.
rt::Status updatePriceChecker(shell::Session& s, const Kind& k, const Posted& p) {
  WorkArea& as = s.areas().area(store::kAsArea);
  const bool ilo = shell::marker(s, shell::Marker::kWeryfikaIlo);
  if (as.fieldIndex("KOD13") < 0 ||
      !(ilo || (shell::marker(s, shell::Marker::kWeryfika) && k.is("PZ"))))
    return rt::Status::Ok();
  const bool keyed = s.fs().exists(s.path("WERYFIKA\\m_indeks.txt"));
  std::string fields = "KODPASK,C,13,0,NAZWA,C,20,0,CENA,C,10,0";
  if (keyed) fields += ",MAG,C,1,0,INDEKS,C,8,0";
  if (ilo) fields += ",ILOSC,N,12,2";
  const SideTable t{"weryfika\\tow", fields, "KODPASK"};

  // The items as they are now, one per barcode.
  auto items = storedItems(s, p);
  if (!items.ok()) return items.status();
  struct Row {
    std::string nazwa, cena, mag, indeks;
    double ilosc = 0;
  };
  // Keyed by the barcode at its full 13 characters. When two items share a barcode, the later one
  // in line order replaces the earlier.
  std::map<std::string, Row> rows;
  RT_TRY(as.setOrder(1));
  for (const std::string& key : *items) {
    RT_TRY(as.seek(Value(key)));
    if (!as.found()) continue;
    const std::string kod = rt::trimAll(store::get(as, store::as::KOD13));
    if (kod.empty()) continue;
    Row r;
    r.nazwa = rt::padRight(store::get(as, store::as::NAZWA), 20).substr(0, 20);
    r.cena = rt::strNum(store::get(as, store::as::CENA2), 10, 2);
    r.mag = key.substr(0, 1);
    r.indeks = key.substr(1);
    // Stock below zero is passed on as 0, so -3 becomes 0.
    r.ilosc = std::max(0.0, static_cast<double>(store::get(as, store::as::ILOSC)));
    rows[rt::padRight(kod, 13).substr(0, 13)] = r;
  }
  if (rows.empty()) return rt::Status::Ok();

  WorkArea a;
  RT_TRY(openSideTable(s, a, t));
  // A table made before a marker asked for its field is made again with
  // it, its records kept, while this station has it alone.
  const bool lacks = (keyed && (a.fieldIndex("MAG") < 0 || a.fieldIndex("INDEKS") < 0)) ||
                     (ilo && a.fieldIndex("ILOSC") < 0);
  if (lacks) {
    // Closed first, because the rebuild needs the table to itself; it is opened again afterwards
    // for the seeks below.
    RT_TRY(a.close());
    RT_TRY(rebuildSideTable(s, t));
    RT_TRY(openSideTable(s, a, t));
  }
  store::Edit e(s, 10);
  for (const auto& [kod, r] : rows) {
    // Updates the barcode's record or adds one. The additions are written together after the loop,
    // so a seek here could not see them; the map's single row per barcode is what prevents
    // doubles.
    RT_TRY(a.seek(Value(kod)));
    store::Edit::Part& part = a.found() ? e.record(a, a.recno()) : e.append(a);
    part.set("KODPASK", Value(kod)).set("NAZWA", Value(r.nazwa)).set("CENA", Value(r.cena));
    if (keyed) part.set("MAG", Value(r.mag)).set("INDEKS", Value(r.indeks));
    if (ilo) part.set("ILOSC", Value(r.ilosc));
  }
  rt::Status st = e.write();
  rt::Status closed = a.close();
  return st.ok() ? closed : st;
}

bool goesToKsef(shell::Session& s, const Document& d, const Kind& k) {
  using K = store::Keyword;
  // Every condition must hold: a new, issued sales document that is no receipt, pro-forma or kWewn
  // kind, on an installation with the configuration file and the routine registered.
  return d.mode == Mode::kNew && k.issue() && k.sale() && !receiptKind(s, k) &&
         !k.has(K::kParagon) && !k.has(K::kProforma) && !k.has(K::kWewn) &&
         s.fs().exists(s.path("ksef\\ksef.cfg")) && s.routines().has("KSEF_WYSTAW");
}

void afterPosting(shell::Session& s, Document& d, const Kind& k, const Posted& p) {
  // A document posted as a follow-up skips the correction link, the advance, the order and KSeF.
  // It still refreshes the price checker, since its lines concern stock items too, and still goes
  // through postFollowUps.
  const bool follow_up = postingFollowUp(s);
  if (!follow_up) tell(s, linkCorrection(s, d, k, p), "KOREKTY");
  if (const std::string adv = advanceMode(s, d, k); !follow_up && !adv.empty())
    DOD_ZALICZKI(s, d, p, adv);
  if (!follow_up) tell(s, reduceOrder(s, d, k, p), "ZAMOWIENIE");
  tell(s, updatePriceChecker(s, k, p), "WERYFIKA");
  postFollowUps(s, d, k, p);
  if (!follow_up && goesToKsef(s, d, k)) {
    // The routine tells its own failure; the invoice is stored either way.
    const Value args[] = {Value(std::string(s.vars()[shell::HH])), Value(p.RD), Value(p.NRD)};
    // Called by name; goesToKsef has already made sure that the routine is registered.
    auto r = s.routines().call(s, "KSEF_WYSTAW", args);
    if (!r.ok()) tell(s, r.status(), "KSeF");
  }
}

}  // namespace documents
