/*
 * Settles what has to be known or corrected before a document is posted. preparePosting reports
 * through Prepared whether the document is refused, stored as an order or posted, and on the way
 * corrects the header and creates or updates party records. prepareLines then works on the working
 * table: it stamps the header's SPZ and TEZ on a line and passes the document to
 * convertToCurrency. The Document is changed in place, so the later steps see the buyer and the
 * amounts set here.
 */
#include "documents/post_prepare.h"

#include "documents/post_followups.h"
#include "documents/post_orders.h"
#include "documents/pricing.h"
#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

using rt::Value;
using rt::table::WorkArea;

namespace {

bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// Returns 0 when the code isn't there, which can't be mistaken for a record because record numbers
// start at 1. The code is padded to eight characters, as ensureCustomer stores it.
rt::Result<uint32_t> findParty(WorkArea& zo, const std::string& odb) {
  RT_TRY(zo.setOrder(1));
  RT_TRY(zo.seek(Value(rt::padRight(odb, 8))));
  return zo.found() ? zo.recno() : 0u;
}

// A party record of the customers made with its code and name when missing.
rt::Status ensureCustomer(shell::Session& s, const std::string& odb, double wait) {
  WorkArea& zo = s.areas().area(store::kZoArea);
  auto rec = findParty(zo, odb);
  if (!rec.ok()) return rec.status();
  if (*rec != 0) return rt::Status::Ok();
  // No name is known at this point, so the code without its trailing blanks serves as the name
  // too.
  store::Edit e(s, wait);
  e.append(zo)
      .set(store::zo::ODB, Value(rt::padRight(odb, 8)))
      .set(store::zo::NODB, Value(rt::trimRight(odb)));
  return e.write();
}

// The card operator takes the document: its record carries the buyer of
// the last card sale, as the header gave it.
rt::Status cardOperator(shell::Session& s, Document& d, double wait) {
  // Both codes are eight characters long, hence the blank after POLKARD.
  const std::string code = shell::marker(s, shell::Marker::kEservice) ? "ESERVICE" : "POLKARD ";
  d.h.M_ODB = code;
  WorkArea& zo = s.areas().area(store::kZoArea);
  auto rec = findParty(zo, code);
  if (!rec.ok()) return rec.status();
  store::Edit e(s, wait);
  // One chain of fields serves a found record and a new one; only the new one also needs its code.
  store::Edit::Part& p = *rec != 0 ? e.record(zo, *rec) : e.append(zo);
  if (*rec == 0) p.set(store::zo::ODB, Value(code));
  const Header& h = d.h;
  // Every field is overwritten, also with an empty value, so nothing of an earlier buyer remains
  // in them. Only an empty name is replaced, by the code.
  p.set(store::zo::NODB, Value(h.M_NODB.empty() ? rt::trimRight(code) : h.M_NODB))
      .set(store::zo::NODB1, Value(h.M_NODB1))
      .set(store::zo::NODB2, Value(h.M_NODB2))
      .set(store::zo::KODB, Value(h.M_KODB))
      .set(store::zo::MODB, Value(h.M_MODB))
      .set(store::zo::UODB, Value(h.M_UODB))
      .set(store::zo::REGON, Value(h.M_REGON))
      .set(store::zo::NIP_KRAJ, Value(h.M_NIP_KRAJ));
  if (zo.fieldIndex("AUTO") >= 0) p.set(store::zo::AUTO, Value(""));
  return e.write();
}

// The quantity of the first line with a positive quantity whose item is
// marked "MOD11" in its class or certificate.
rt::Result<double> loyaltyQuantity(shell::Session& s) {
  WorkArea& dd = s.areas().area(store::kDdArea);
  WorkArea& as = s.areas().area(store::kAsArea);
  const bool klasa = as.fieldIndex("T_W_O_K") >= 0, atest = as.fieldIndex("ATEST") >= 0;
  // Without either field no item can carry the mark, so the lines needn't be read.
  if (!klasa && !atest) return 0.0;
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    auto q = dd.get("ILOSC");
    if (!q.ok()) return q.status();
    if (q->num() <= 0) continue;
    auto mag = dd.get("MAG");
    auto indeks = dd.get("INDEKS");
    if (!mag.ok() || !indeks.ok()) return rt::Status::Corrupt("dd: MAG, INDEKS");
    RT_TRY(as.setOrder(1));
    RT_TRY(as.seek(Value(rt::padRight(mag->text(), 1).substr(0, 1) +
                         rt::padRight(indeks->text(), 8).substr(0, 8))));
    if (!as.found()) continue;
    for (const char* f : {"T_W_O_K", "ATEST"}) {
      if (as.fieldIndex(f) < 0) continue;
      auto v = as.get(f);
      // The search ends at the first marked line: with marked lines of 3 and 5 the result is 3,
      // not 8.
      if (v.ok() && v->isText() && contains(v->text(), "MOD11")) return q->num();
    }
  }
  return 0.0;
}

}  // namespace

// The total starts again at 10 on reaching the limit: 9999997 and 1 give 9999998, but 9999998 and
// 1 give 10.
double loyaltyAfter(double stored, double add) {
  const double n = stored + add;
  return n >= 9999999 ? 10 : n;
}

rt::Result<Prepared> preparePosting(shell::Session& s, Document& d, const Kind& k, double wait) {
  Prepared out;
  Header& h = d.h;
  const bool fresh = d.mode == Mode::kNew;
  // Only a new sale with OFERTA in the buyer text is asked about, and a refusal leaves before
  // anything has been changed.
  if (fresh && k.sale() && contains(h.M_ODBIORCA, "OFERTA") &&
      !shell::OKNO(s, rt::pl("Zapisac OFERTĘ ?"), "")) {
    out.refused = true;
    return out;
  }

  // An order leaves here, ahead of the steps that change the header or write party records.
  if (customerOrder(s, k)) {
    out.order = true;
    return out;
  }
  if (fresh && k.has(store::Keyword::kMMinusPlus) && transferTarget(s, k).empty()) {
    store::showMessage(s, "Nie wiem gdzie przesunac", 3);
    out.refused = true;
    return out;
  }
  if (k.sale() && h.M_SPZ == "C") {
    if (!shell::marker(s, shell::Marker::kPolkardDashes)) {
      const std::string odb = rt::trimAll(h.M_ODB);
      // With either marker the card operator replaces any buyer. Without them, a buyer code
      // starting with POL or AMERI is kept and other codes are replaced.
      const bool always =
          shell::marker(s, shell::Marker::kPolkard) || shell::marker(s, shell::Marker::kEservice);
      if (always || !(rt::beginsEq(odb, "POL") || rt::beginsEq(odb, "AMERI")))
        RT_TRY(cardOperator(s, d, wait));
    } else if (rt::trimAll(h.M_ODB).empty()) {
      h.M_ODB = "DETAL   ";
      RT_TRY(ensureCustomer(s, h.M_ODB, wait));
    }
  }
  // Needs a named buyer and a quantity field in the party table. The quantity is only handed on in
  // out.loyalty; here the party record is at most created, so that there is one to count on.
  if (fresh && k.group() == "RS" && k.is("S") && !rt::trimAll(h.M_ODB).empty() &&
      s.areas().area(store::kZoArea).fieldIndex("ILOSC") >= 0) {
    auto q = loyaltyQuantity(s);
    if (!q.ok()) return q.status();
    if (*q > 0) {
      RT_TRY(ensureCustomer(s, h.M_ODB, wait));
      out.loyalty = *q;
    }
  }

  // Runs after the card step, so for a transfer of kind SDP the code PARAGON replaces whatever
  // buyer was set there.
  if (shell::marker(s, shell::Marker::kDetalSd)) {
    if (k.is("SDP") && k.transfer()) {
      h.M_ODB = "PARAGON ";
    } else if (k.is("SD") && h.M_SPZ == "G") {
      h.M_ODB = "DETAL   ";
      h.M_NODB.clear();
      h.M_NODB1.clear();
      h.M_NODB2.clear();
      h.M_MODB.clear();
      h.M_UODB.clear();
      h.M_REGON.clear();
    }
  }
  // Drops the first three characters, so "SD ABC" becomes "ABC" and three blanks. The length test
  // keeps substr from starting past the end of a shorter text, which becomes just the blanks.
  if (rt::beginsEq(h.M_ODBIORCA, "SD") && pricedNet(s, k))
    h.M_ODBIORCA = rt::trimLeft(h.M_ODBIORCA.size() > 3 ? h.M_ODBIORCA.substr(3) : "") + "   ";
  return out;
}

rt::Status prepareLines(shell::Session& s, Document& d, const Kind& k) {
  WorkArea& dd = s.areas().area(store::kDdArea);
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    // Only the first live line receives the two values, and only where the table has the fields;
    // the loop then ends.
    if (dd.fieldIndex("SPZ") >= 0) RT_TRY(dd.put("SPZ", Value(d.h.M_SPZ)));
    if (dd.fieldIndex("TEZ") >= 0) RT_TRY(dd.put("TEZ", Value(d.h.M_TEZ)));
    RT_TRY(dd.commit());
    break;
  }
  return convertToCurrency(s, d, k);
}

rt::Status convertToCurrency(shell::Session& s, Document& d, const Kind& k) {
  // Conversion applies to a new export or currency sale in a currency other than PLN. A rate of 0
  // or less could not be divided by and a rate of 1 would change nothing, so both leave the lines
  // alone. The converted flag keeps a second call from dividing the prices again.
  const double rate = d.h.M_KURS;
  // A stored document's lines (a correction) are in its currency already.
  if (d.converted || d.mode != Mode::kNew || !k.sale() ||
      !(k.has(store::Keyword::kExport) || k.has(store::Keyword::kWalut)) ||
      rt::trimAll(d.h.M_WALUTA).empty() || rt::exactEq(rt::trimAll(d.h.M_WALUTA), "PLN") ||
      rate <= 0 || rate == 1 || !shell::marker(s, shell::Marker::kWalDbf) ||
      shell::marker(s, shell::Marker::kWalutaPln))
    return rt::Status::Ok();
  WorkArea& dd = s.areas().area(store::kDdArea);
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    auto get = [&](const char* f) {
      auto v = dd.get(f);
      return v.ok() ? v->num() : 0.0;
    };
    auto nb = dd.get("NB");
    auto code = dd.get("PODATEK0");
    const double q = get("ILOSC");
    const double pct = code.ok() && code->isText() ? vatRate(code->text()) : 0;
    // The unit price is rounded first and the amounts are built from it, so price times quantity
    // agrees with the line. At a rate of 4.3 a price of 100 becomes 23.26, and three of them make
    // 69.78, where dividing 300 would give 69.77.
    const double cena = shell::NEWROUND(get("CENA") / rate, 2);
    double wartosc, podatek, brutto;
    // With NB "B" the price includes tax, so the tax is taken out of the amount: 123.00 at 23
    // percent holds 23.00, and WARTOSC stays 123.00. Otherwise tax is added on top: 69.78 gives
    // 16.05 and a gross of 85.83.
    if (nb.ok() && nb->isText() && nb->text() == "B") {
      brutto = shell::NEWROUND(q * cena, 2);
      podatek = rt::roundHalfAway(brutto * pct / (pct + 100), 2);
      wartosc = brutto;
    } else {
      wartosc = rt::roundHalfAway(q * cena, 2);
      podatek = rt::roundHalfAway(wartosc * pct / 100, 2);
      brutto = wartosc + podatek;
    }
    RT_TRY(dd.put("CENA", Value(cena)));
    RT_TRY(dd.put("WARTOSC", Value(wartosc)));
    RT_TRY(dd.put("PODATEK", Value(podatek)));
    if (dd.fieldIndex("BRUTTO") >= 0) RT_TRY(dd.put("BRUTTO", Value(brutto)));
  }
  RT_TRY(dd.commit());
  // Set only after all lines are changed and committed.
  d.converted = true;
  return rt::Status::Ok();
}

}  // namespace documents
