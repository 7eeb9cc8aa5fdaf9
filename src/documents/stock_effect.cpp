/*
 * Works out, in memory, how a document line changes its stock item. stockParams condenses the
 * settings and the currency rate once per document, and readItemState loads the item's values.
 * applyLine then updates the after state line by line, settling the purchase price before it moves
 * the quantities, since the average depends on the stock held before the receipt. itemFields
 * finally compares before with after and yields the values to write.
 */
#include "documents/stock_effect.h"

#include <algorithm>

#include "documents/ile_wplaca.h"
#include "documents/pricing.h"
#include "documents/purchase_price.h"
#include "rt/core/xtext.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "store/views.h"

namespace documents {

using rt::Value;

// ILOSC_SD also grows with issues, but it is reset to zero at times as well, and it is not counted
// here.
bool countingField(std::string_view f) {
  return f == "ILOSC" || f == "B_P_I" || f == "B_R_I" || f == "B_R_I_SD" || f == "REZERWA0";
}

StockParams stockParams(shell::Session& s, const Document& d) {
  StockParams p;
  p.odch = rt::beginsEq(s.vars()[shell::J_ODCH], "T");
  // Book prices win: with J_ODCH at "T" this setting has no effect.
  p.zle_uzgo = rt::beginsEq(s.vars()[shell::J_ZLE_UZGO], "T") && !p.odch;
  // Only an "N" switches stock movement off; a blank setting leaves it on.
  p.fvzmieni = !rt::beginsEq(s.vars()[shell::J_FVZMIENI], "N");
  const double kurs = d.h.M_KURS;
  // The rate counts only for a purchase with a named currency and a dowod table that has KURS.
  // Otherwise k stays 1 and multiplying by it changes nothing.
  if (d.kind.purchase() && kurs > 0 && kurs != 1 &&
      s.areas().area(store::kDowodArea).fieldIndex("KURS") >= 0 &&
      !rt::trimAll(d.h.M_WALUTA).empty()) {
    p.k = kurs;
    p.foreign = true;
  }
  return p;
}

ItemState readItemState(const rt::table::WorkArea& a) {
  // exists is not filled from the record and stays false here, while itemFields treats a before
  // state without it as a new item.
  ItemState st;
  st.MAG = store::get(a, store::as::MAG);
  st.INDEKS = store::get(a, store::as::INDEKS);
  st.NAZWA = store::get(a, store::as::NAZWA);
  st.JM = store::get(a, store::as::JM);
  st.PKWIU = store::get(a, store::as::PKWIU);
  st.PODATEK0 = store::get(a, store::as::PODATEK0);
  st.KOD13 = store::get(a, store::as::KOD13);
  st.ODB = store::get(a, store::as::ODB);
  st.PODGRUPA = store::get(a, store::as::PODGRUPA);
  st.S_Z_PZ = store::get(a, store::as::S_Z_PZ);
  st.RD_PZ = store::get(a, store::as::RD_PZ);
  st.NRD_PZ = store::get(a, store::as::NRD_PZ);
  st.ILOSC = store::get(a, store::as::ILOSC);
  st.B_P_I = store::get(a, store::as::B_P_I);
  st.B_R_I = store::get(a, store::as::B_R_I);
  st.B_R_I_SD = store::get(a, store::as::B_R_I_SD);
  st.REZERWA0 = store::get(a, store::as::REZERWA0);
  st.CENA0 = store::get(a, store::as::CENA0);
  st.CENA_PZ = store::get(a, store::as::CENA_PZ);
  st.CENA = store::get(a, store::as::CENA);
  st.CENA2 = store::get(a, store::as::CENA2);
  st.ILOSC_SD = store::get(a, store::as::ILOSC_SD);
  st.ILOSC_PZ = store::get(a, store::as::ILOSC_PZ);
  st.TEZ_PZ = store::get(a, store::as::TEZ_PZ);
  st.DATA_PZ = store::get(a, store::as::DATA_PZ);
  st.DATA_SD = store::get(a, store::as::DATA_SD);
  st.DATA_BO = store::get(a, store::as::DATA_BO);
  return st;
}

namespace {

// A field that is absent or not text reads as empty.
std::string text(const std::map<std::string, Value, std::less<>>& f, std::string_view n) {
  auto it = f.find(n);
  return it == f.end() || !it->second.isText() ? std::string() : it->second.text();
}

void createFrom(ItemState& it, const LineInput& in,
                const std::map<std::string, Value, std::less<>>& line, const StockParams& p) {
  it.MAG = text(line, "MAG");
  it.INDEKS = text(line, "INDEKS");
  it.NAZWA = text(line, "NAZWA");
  it.JM = text(line, "JM");
  it.PKWIU = text(line, "PKWIU");
  it.PODATEK0 = text(line, "PODATEK0");
  it.KOD13 = text(line, "KOD13");
  // CENA0 is kept in local money: a price of 10.00 at a rate of 4.25 gives 42.50. CENA keeps the
  // line's price unconverted.
  it.CENA0 = p.foreign ? shell::NEWROUND(in.p * p.k, 2) : in.cena0;
  it.CENA = in.p;
  // in.rate is a percentage: 100.00 at 23 becomes 123.00.
  it.CENA2 = stored(in.p * (1 + in.rate / 100), 2);
}

void issue(const LineContext& c, ItemState& a, const LineInput& in) {
  const Kind& k = *c.kind;
  const double q = in.q;
  a.ILOSC -= q;
  a.B_R_I += q;
  if (k.sale()) a.B_R_I_SD += q;
  // Only a positive quantity releases the reservation. If the line held 5 and REZERWA0 is 3, the
  // result is 0, not -2.
  if ((k.R_P == "R" || k.R_P == "M") && c.mode != Mode::kView && !k.is("ZAM") && q > 0)
    a.REZERWA0 = std::max(0.0, a.REZERWA0 - in.held);  // never below nothing held
  const bool stats_kind = k.group() == "RS" || k.group() == "KS" || !(k.is("BO") || k.is("ZB"));
  if (stats_kind && c.mode == Mode::kNew && !rt::beginsEq(c.remarks, "SD")) {
    // An item with no receipt on record starts its sales count at this document's date, so the
    // test below lets the quantity in.
    if (a.ILOSC_PZ <= 0 && a.DATA_PZ.empty()) {
      a.DATA_PZ = c.date;
      a.ILOSC_SD = 0;
    }
    // ILOSC_SD counts issues since the last receipt. With a receipt on the 10th, an issue dated
    // the 8th is left out and one dated the 10th is included.
    if (!(a.DATA_PZ > c.date)) {
      a.ILOSC_SD += q;
      if (a.ILOSC_SD > 99999999) a.ILOSC_SD = 0;
      a.DATA_SD = c.date;
    }
  }
}

void receipt(const LineContext& c, ItemState& a, const LineInput& in) {
  const Kind& k = *c.kind;
  const double q = in.q;
  a.ILOSC += q;
  a.B_P_I += q;
  const std::string odb = rt::trimAll(in.odb);
  if (!odb.empty()) {
    // "#" only fills an empty ODB. Another party code replaces the stored one on a purchase and
    // otherwise fills an empty field too.
    if (odb == "#") {
      if (rt::trimAll(a.ODB).empty()) a.ODB = in.odb;
    } else if (k.purchase() || rt::trimAll(a.ODB).empty()) {
      a.ODB = in.odb;
    }
  }
  // Comes last, so a supplier given on the line overrides whatever ODB was set above.
  if (!rt::trimAll(in.dost).empty()) a.ODB = in.dost;
  const double last = c.params.foreign ? shell::NEWROUND(in.p * c.params.k, 2) : in.p;
  // Negative quantities leave the last price alone. A purchase replaces it; other receipts set it
  // only while it is 0.
  if (!k.combined() && q > 0 && !(k.is("BO ") && a.CENA_PZ != 0)) {
    if (k.purchase() || a.CENA_PZ == 0) a.CENA_PZ = last;
  }
  // A receipt dated before the recorded one does not replace it. One that does also restarts the
  // count of issues since the last receipt.
  if (!k.is("BO ") && c.mode != Mode::kView && q > 0 && !(a.DATA_PZ > c.date)) {
    a.S_Z_PZ = std::string(1, k.purchase() ? 'Z' : 'D');
    a.DATA_PZ = c.date;
    a.RD_PZ = c.rd;
    a.NRD_PZ = c.nrd;
    a.TEZ_PZ = k.purchase() || c.spz == "T" ? c.tez : 14;
    a.ILOSC_PZ = q;
    a.ILOSC_SD = 0;
    a.DATA_SD = c.date;
  }
  // DATA_BO only moves forward, so an earlier opening balance leaves it as it is.
  if (k.is("BO ") && c.mode != Mode::kView && (a.DATA_BO.empty() || c.date > a.DATA_BO))
    a.DATA_BO = c.date;
}

}  // namespace

double applyLine(const LineContext& c, ItemChange& item, const LineInput& in,
                 const std::map<std::string, Value, std::less<>>& line) {
  const Kind& k = *c.kind;
  ItemState& a = item.after;
  // createFrom fills INDEKS, so as long as the line names one, a later line on the same new item
  // does not overwrite what earlier lines built up.
  if (!a.exists && rt::trimAll(a.INDEKS).empty()) createFrom(a, in, line, c.params);
  double cena0 = in.cena0;
  const bool fresh = c.mode == Mode::kNew;
  if (fresh && !c.params.odch && k.group() == "KS" && cena0 == 0) cena0 = a.CENA0;

  if (receiptFamily(k)) {
    AverageInput av;
    // Still the quantity before this line, because receipt() runs further down. Moving it up would
    // count the received goods twice in the average.
    av.s = a.ILOSC;
    av.c0 = a.CENA0;
    av.q = in.q;
    av.p = in.p;
    av.line_cena0 = cena0;
    av.k = c.params.k;
    av.x_kind = k.S_Z == "X";
    av.foreign = c.params.foreign;
    av.bo_correction = c.mode == Mode::kCorrect && k.is("BO ") && !c.params.odch;
    av.zle_uzgo = c.params.zle_uzgo;
    const bool was_negative = a.ILOSC < 0;
    const double avg = averagePurchasePrice(av);
    if (!c.params.odch) {
      a.CENA0 = avg;
      const bool keeps_own =
          k.has(store::Keyword::kProwizja) || k.S_Z == "X" || (k.group() == "PD" && !k.is("BO"));
      // These kinds keep the line's own price, while the item still takes the new average.
      if (!keeps_own) cena0 = avg;
    }
    // Stock below zero gives no usable base for an average, so the item starts again from the
    // line's price, as does a correction that finds CENA0 at 0.
    if ((a.CENA0 == 0 && c.mode == Mode::kCorrect) || was_negative)
      a.CENA0 = c.params.foreign && a.CENA0 == 0 ? shell::NEWROUND(in.p * c.params.k, 2) : cena0;
  }
  // An issue from positive stock is valued at the item's current price. The quantity is tested
  // before issue() lowers it, so the line that takes the last piece still gets that price.
  if (fresh && issueFamily(k) && a.ILOSC > 0 && !k.correction() &&
      !(k.has(store::Keyword::kFakturaVatMarza)) &&
      !(k.has(store::Keyword::kCenaPz) && k.warehouse()) && !k.has(store::Keyword::kDysk))
    cena0 = a.CENA0;
  if (c.mode == Mode::kCorrect && k.group() == "RD" && k.CUV == "C") cena0 = in.p;

  const bool sale_side = k.group() == "RS" || k.group() == "KS";
  // Services and work ("W", "U" alone in the subgroup) have no stock.
  const std::string sub = rt::trimAll(a.PODGRUPA);
  const bool service = sub == "W" || sub == "U";
  // Sales skip all stock movement when J_FVZMIENI is "N" or the item is a service; receipts and
  // other issues go on regardless.
  if (!(sale_side && (!c.params.fvzmieni || service))) {
    if (issueFamily(k))
      issue(c, a, in);
    else if (receiptFamily(k))
      receipt(c, a, in);
  }
  // A purchase in a currency keeps its last price in PLN (set above).
  if (k.group() == "PZ" && in.q > 0 && in.p > 0 && !c.params.foreign) a.CENA_PZ = in.p;
  return cena0;
}

// The values are new totals, not differences: issuing 2 from 50 yields ILOSC 48. PODGRUPA is never
// among them, as applyLine only reads it.
std::map<std::string, Value, std::less<>> itemFields(const ItemChange& item) {
  std::map<std::string, Value, std::less<>> out;
  const ItemState& b = item.before;
  const ItemState& a = item.after;
  const bool all = !b.exists;
  auto txt = [&](const char* n, const std::string& x, const std::string& y) {
    if (all || x != y) out[n] = Value(y);
  };
  auto num = [&](const char* n, double x, double y) {
    if (all || x != y) out[n] = Value(y);
  };
  auto dat = [&](const char* n, rt::Date x, rt::Date y) {
    if (all || !(x == y)) out[n] = Value(y);
  };
  txt("MAG", b.MAG, a.MAG);
  txt("INDEKS", b.INDEKS, a.INDEKS);
  txt("NAZWA", b.NAZWA, a.NAZWA);
  txt("JM", b.JM, a.JM);
  txt("PKWIU", b.PKWIU, a.PKWIU);
  txt("PODATEK0", b.PODATEK0, a.PODATEK0);
  txt("KOD13", b.KOD13, a.KOD13);
  txt("ODB", b.ODB, a.ODB);
  txt("S_Z_PZ", b.S_Z_PZ, a.S_Z_PZ);
  txt("RD_PZ", b.RD_PZ, a.RD_PZ);
  txt("NRD_PZ", b.NRD_PZ, a.NRD_PZ);
  num("ILOSC", b.ILOSC, a.ILOSC);
  num("B_P_I", b.B_P_I, a.B_P_I);
  num("B_R_I", b.B_R_I, a.B_R_I);
  num("B_R_I_SD", b.B_R_I_SD, a.B_R_I_SD);
  num("REZERWA0", b.REZERWA0, a.REZERWA0);
  num("CENA0", b.CENA0, a.CENA0);
  num("CENA_PZ", b.CENA_PZ, a.CENA_PZ);
  num("CENA", b.CENA, a.CENA);
  num("CENA2", b.CENA2, a.CENA2);
  num("ILOSC_SD", b.ILOSC_SD, a.ILOSC_SD);
  num("ILOSC_PZ", b.ILOSC_PZ, a.ILOSC_PZ);
  num("TEZ_PZ", b.TEZ_PZ, a.TEZ_PZ);
  dat("DATA_PZ", b.DATA_PZ, a.DATA_PZ);
  dat("DATA_SD", b.DATA_SD, a.DATA_SD);
  dat("DATA_BO", b.DATA_BO, a.DATA_BO);
  return out;
}

}  // namespace documents
