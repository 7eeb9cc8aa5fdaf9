#include "documents/doget.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "documents/as_edycja.h"
#include "documents/line_fields.h"
#include "documents/pricing_levels.h"
#include "documents/pricing_session.h"
#include "documents/reserve.h"
#include "master/items.h"
#include "master/items_internal.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;
namespace as = store::as;

std::string dtext(const WorkArea& dd, std::string_view f) {
  return rt::trimRight(rt::table::text(dd, f));
}
double dnum(const WorkArea& dd, std::string_view f) { return rt::table::number(dd, f); }

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}
void beep(shell::Session& s, int n) {
  for (int i = 0; i < n; ++i) s.term().bell();
}
void tellAll(shell::Session& s, int beeps, const std::vector<Notice>& notices) {
  beep(s, beeps);
  for (const Notice& n : notices) say(s, n.text, n.seconds);
}

// Receipts and purchase corrections take their lines through the item form.
bool receiptLike(const Kind& k) { return k.receipt() || (k.correction() && k.purchase()); }

// One field typed at (row, col); the key that ended it.
int ask(shell::Session& s, int row, int col, Value& v, std::string_view mask) {
  rt::ui::Form f(s.term());
  f.setReadExit(true);
  f.get(row, col, v, mask);
  f.read();
  return f.lastKey();
}

// The line takes the item the stock area stands on: its name, unit, rate
// and codes; its price and values start again.
rt::Status takeItem(shell::Session& s, std::string_view mag, std::string_view code) {
  const WorkArea& a = s.areas().area(store::kAsArea);
  WorkArea& dd = lines(s);
  return store::putFields(dd, {{"MAG", Value(rt::padRight(mag, 1))},
                               {"INDEKS", Value(rt::padRight(code, 8))},
                               {"NAZWA", Value(store::get(a, as::NAZWA))},
                               {"JM", Value(store::get(a, as::JM))},
                               {"PODATEK0", Value(store::get(a, as::PODATEK0))},
                               {"SWW", Value(store::get(a, as::SWW))},
                               {"PKWIU", Value(store::get(a, as::PKWIU))},
                               {"KOD13", Value(rt::table::text(a, as::KOD13))},
                               {"ILOSC", Value(0.0)},
                               {"CENA", Value(0.0)},
                               {"UPUST0", Value(0.0)},
                               {"WARTOSC", Value(0.0)},
                               {"PODATEK", Value(0.0)},
                               {"BRUTTO", Value(0.0)}});
}

// The pricing steps of the current line, on the values of pricing.h.
struct Priced {
  Pricing pr;
  Item it;
  Line l;
};
rt::Result<Priced> priced(shell::Session& s) {
  rt::Result<Pricing> pr = sessionPricing(s);
  if (!pr.ok()) return pr.status();
  WorkArea& dd = lines(s);
  Line l = readLine(dd);
  std::optional<Item> it = findItem(s, l.MAG, l.INDEKS);
  if (!it) return rt::Status::NotFound("as: " + l.MAG + " " + l.INDEKS);
  l.item_rate = it->PODATEK0;
  return Priced{std::move(*pr), std::move(*it), std::move(l)};
}

// The stock area on the item, without the look-up's checks.
bool onItem(shell::Session& s, std::string_view mag, std::string_view code) {
  WorkArea& a = s.areas().area(store::kAsArea);
  return a.used() && a.setOrder(1).ok() &&
         a.seek(Value(rt::padRight(mag, 1) + rt::padRight(code, 8))).ok() && a.found();
}

bool nameHasAny(shell::Session& s, std::string_view what) {
  const std::string name = s.vars()[shell::J_NAZWA];
  return name.find(what) != std::string::npos;
}

// What entered already may not be reduced by an operator who may not
// correct documents; the digit tells the entry path.
const char* reductionBlock(shell::Session& s, const Document& d, bool fresh, double before,
                           double entered, std::string_view code) {
  if (JEST_POPRAWIACZ(s, d) || !d.kind.sale() || d.kind.is("F")) return nullptr;
  if (!fresh && entered < before &&
      !rt::exactEq(code, rt::trimRight(std::string(s.vars()[shell::J_OPA]))))
    return "1. Blokada kombinacji przy SD";
  if (d.mode == Mode::kNew && entered < 0) return "5. Blokada kombinacji przy sprzedazy";
  return nullptr;
}

// The bar-code field comes before the code when the stock table has bar
// codes: on a new line or one without an item, on any line of a correction;
// not on an invoice filled from goods issue notes, nor (without right 1)
// at producers unless the marker or the printer setting asks for it.
bool offersBarcode(shell::Session& s, const Document& d, bool fresh) {
  if (!s.vars()[shell::JEST_KOD13]) return false;
  if (!fresh && d.mode != Mode::kCorrect) return false;
  if (d.kind.sale() && !d.notes.empty()) return false;
  const bool producer = nameHasAny(s, "MASARNIA") || nameHasAny(s, "PROD") || nameHasAny(s, "(P)");
  if (producer && !shell::hooks(s).PRAWA(s, 1) && !shell::marker(s, shell::Marker::kKod13))
    return false;
  return true;
}

// JEST_SWW: a sale line at a reduced rate needs its classification code
// (PKWiU, or SWW before July 1999 or without J_PKWIU); the line is not left
// without it, and Esc gives it up rather than leave it unclassified.
bool classified(shell::Session& s, const Document& d, int row) {
  WorkArea& dd = lines(s);
  if (!d.kind.sale()) return true;
  const std::string rate = rt::trimAll(rt::table::text(dd, "PODATEK0"));
  if (rate == "22" || rate == "23") return true;
  const std::string j = s.vars()[shell::J_PKWIU];
  const bool pkwiu = d.h.M_DATA >= rt::Date::fromYmd(1999, 7, 1) &&
                     (rt::beginsEq(j, "T") || rt::beginsEq(j, "X") || rt::beginsEq(j, "-"));
  const char* field = pkwiu ? "PKWIU" : "SWW";
  const int width = pkwiu ? 10 : 8;
  while (rt::trimAll(rt::table::text(dd, field)).empty()) {
    s.term().say(row, kNameCol, pkwiu ? "PKWiU:" : "SWW:  ");
    Value code(std::string(static_cast<size_t>(width), ' '));
    if (ask(s, row, kNameCol + 7, code, std::string(static_cast<size_t>(width), '!')) == k::K_ESC)
      return false;
    if (rt::trimAll(code.text()).empty()) continue;
    if (rt::Status st = store::putFields(dd, {{field, Value(code.text())}}); !st.ok()) {
      store::showEditFailure(s, st);
      return false;
    }
  }
  return true;
}

// The warehouse a line may not take: a transfer into its own warehouse
// (the party code's first character), and the consignment warehouses kept
// apart from the other sales.
std::string warehouseRefusal(shell::Session& s, const Document& d, std::string_view mag) {
  const std::string w(mag.substr(0, 1));
  if (d.kind.transfer() && !d.h.M_ODB.empty() && rt::exactEq(d.h.M_ODB.substr(0, 1), w))
    return "Z mag " + w + " na mag " + w + " ?  Nie kombinuj !";
  const std::string komis = s.vars()[shell::J_MAG_KOMI];
  const bool komis_mag = !rt::trimAll(w).empty() && komis.find(w) != std::string::npos;
  if (d.kind.has(store::Keyword::kKomis)) {
    if (!komis_mag) return "KOMIS ma " + komis + " magazyn";
  } else if (d.kind.sale() && komis_mag) {
    return w + " - jest magazynem KOMISU";
  }
  return {};
}

// A count "[n]" in the remarks: the quantity proposed for each line.
std::optional<double> remarksCount(const Document& d) {
  const std::string& r = d.h.M_ODBIORCA;
  for (size_t open = r.find('['); open != std::string::npos; open = r.find('[', open + 1)) {
    const size_t close = r.find(']', open);
    if (close == std::string::npos) break;
    const std::string inside = r.substr(open + 1, close - open - 1);
    if (!inside.empty() && inside.find_first_not_of("0123456789") == std::string::npos)
      return std::atof(inside.c_str());
  }
  return std::nullopt;
}

// Receipts entered by quantity alone: opening balances, warehouse kinds at
// purchase prices, kinds described with "ILOSC", "#" or "[1]", and remarks
// holding a count or "[Z]".
bool quickReceipt(const Document& d) {
  const Kind& k = d.kind;
  return k.is("BO") || (k.warehouse() && k.CUV == "C") || k.has(store::Keyword::kIlosc) ||
         k.has(store::Keyword::kHash) || k.has(store::Keyword::kOneBracket) ||
         remarksCount(d).has_value() || d.h.M_ODBIORCA.find("[Z]") != std::string::npos;
}

// "[n]" within a scanned code: the count n.
std::optional<std::string> bracketCount(const std::string& code) {
  const size_t open = code.find('['), close = code.find(']');
  if (open == std::string::npos || close == std::string::npos || close <= open + 1)
    return std::nullopt;
  const std::string inside = code.substr(open + 1, close - open - 1);
  if (inside.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return inside;
}

// The remarks take the count "[n]" in place of any count they held.
void setRemarksCount(Document& d, const std::string& count) {
  std::string& r = d.h.M_ODBIORCA;
  for (size_t open = r.find('['); open != std::string::npos; open = r.find('[', open + 1)) {
    const size_t close = r.find(']', open);
    if (close == std::string::npos) break;
    const std::string inside = r.substr(open + 1, close - open - 1);
    if (!inside.empty() && inside.find_first_not_of("0123456789") == std::string::npos) {
      r.erase(open, close - open + 1);
      break;
    }
  }
  r = rt::trimRight(r);
  r = (r.empty() ? std::string() : r + " ") + "[" + count + "]";
}

// A scale's label carries the weight after the item's part: with J_KOD13W
// "28" codes beginning "27" are known by 6 characters, "28" by 7.
std::string scaleKey(shell::Session& s, const std::string& code) {
  if (rt::trimAll(std::string(s.vars()[shell::J_KOD13W])) != "28") return code;
  if (rt::beginsEq(code, "27")) return code.substr(0, 6);
  if (rt::beginsEq(code, "28")) return code.substr(0, 7);
  return code;
}

// Whether the warehouse is on the operator's own list M_NR_MAG (any
// warehouse when the list is empty).
bool ownWarehouse(shell::Session& s, std::string_view mag) {
  const std::string list = rt::trimAll(std::string(s.vars()[shell::M_NR_MAG]));
  return list.empty() || (!mag.empty() && list.find(mag[0]) != std::string::npos);
}

// The warehouses a scanned code may lead to: the operator's own, and with
// "KOD13" in the company name and no list of one's own, the line's.
std::function<bool(std::string_view)> scanWarehouses(shell::Session& s, const std::string& mag) {
  const bool line_only =
      nameHasAny(s, "KOD13") && rt::trimAll(std::string(s.vars()[shell::M_NR_MAG])).empty();
  return [&s, mag, line_only](std::string_view m) {
    if (line_only) return rt::exactEq(rt::padRight(m, 1), rt::padRight(mag, 1));
    return ownWarehouse(s, m);
  };
}

// The stock record of the item a pack code of "as_zb" holds; 0 when none.
uint32_t packItem(shell::Session& s, const std::string& code,
                  const std::function<bool(std::string_view)>& take) {
  if (!s.paths().exists("as_zb.dbf")) return 0;
  WorkArea packs(s.fs());
  if (!packs.open(s.path("as_zb.dbf"), "AS_ZB_L").ok()) return 0;
  std::string item;
  for (rt::Status st = packs.goTop(); st.ok() && !packs.eof(); st = packs.skip(1))
    if (!packs.deleted() && rt::trimAll(dtext(packs, "KOD13DISP")) == rt::trimAll(code)) {
      item = rt::trimAll(dtext(packs, "KOD13"));
      break;
    }
  (void)packs.close();
  return item.empty() ? 0 : master::items::barcodeOwnerIn(s, item, take);
}

}  // namespace

bool warehouseColumn(shell::Session& s, const Document& d) {
  return rt::beginsEq(s.vars()[shell::J_DOW1_MAG], "N") && !d.kind.transfer();
}

void showTotals(shell::Session& s) {
  WorkArea& dd = lines(s);
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  store::logFailure(s, JAKA_WARTOSC(s).status(), "JAKA_WARTOSC");
  if (here) store::logFailure(s, dd.goTo(here), "dd");
}

LineSwitches& lineSwitches(shell::Session& s) { return s.services<LineSwitches>(); }

double afterWeightLoss(shell::Session& s, const Document& d, double qty) {
  const WorkArea& a = s.areas().area(store::kAsArea);
  if (!d.kind.sale() || !lineSwitches(s).weight_loss || !rt::table::has(a, "UBYTEK")) return qty;
  if (!rt::beginsEq(store::get(a, as::JM), "KG")) return qty;
  const double loss = rt::table::number(a, "UBYTEK");
  if (loss <= 0) return qty;
  auto date = [&](std::string_view f) {
    if (!rt::table::has(a, f)) return rt::Date();
    auto v = a.get(f);
    return v.ok() ? v->date() : rt::Date();
  };
  const rt::Date from = date("UBYTEK_D1"), to = date("UBYTEK_D2");
  if (from.empty() && to.empty()) return qty;
  if ((!from.empty() && d.h.M_DATA < from) || (!to.empty() && d.h.M_DATA > to)) return qty;
  return stored(qty - qty * loss / 100, 2);
}

bool JEST_POPRAWIACZ(shell::Session& s, const Document& d) {
  if (d.mode != Mode::kNew) return true;
  if (lineSwitches(s).receipt_corrections) return true;
  if (!rt::beginsEq(s.vars()[shell::J_SD_POPRA], "N")) return true;
  return shell::hooks(s).PRAWA(s, 7);
}

std::string quantityMask(shell::Session& s, const Document& d) {
  std::string mask = "999999.99";
  if (d.kind.sale() && nameHasAny(s, "SZT"))
    mask = "999999999";
  else if (rt::beginsEq(s.vars()[shell::J_I3], "3"))
    mask = "99999.999";
  // Sale corrections may go below zero: one more place for the sign.
  return salesCorrection(d) ? "9" + mask : mask;
}

bool salesCorrection(const Document& d) { return d.kind.correction() && d.kind.sale(); }

std::string priceMask(shell::Session&, const Document& d) {
  if (d.kind.warehouse() && d.kind.CUV == "C") return "9999.9999";
  return "999999.99";
}

int lineCount(shell::Session& s) {
  WorkArea& dd = lines(s);
  if (!dd.used()) return 0;
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  int n = 0;
  for (uint32_t r = 1; r <= dd.lastRec(); ++r)
    if (dd.goTo(r).ok() && !dd.deleted()) ++n;
  if (here) store::logFailure(s, dd.goTo(here), "dd");
  return n;
}

rt::Status appendLine(shell::Session& s, const Document& d) {
  const int n = lineCount(s);
  WorkArea& dd = lines(s);
  RT_TRY(dd.appendBlank());
  const std::string mag = rt::trimAll(d.h.M_MAG).empty() ? "1" : d.h.M_MAG;
  return store::putFields(dd, {{"R_P", Value(d.kind.R_P)},
                               {"S_Z", Value(d.kind.S_Z)},
                               {"RD", Value(d.h.M_RD)},
                               {"NRD", Value(d.h.M_NRD)},
                               {"DATA", Value(d.h.M_DATA)},
                               {"MAG", Value(mag)},
                               {"LP", Value(lineNumber(n + 1))},
                               {"KTO", Value(d.kind.KTO)},
                               {"ODB", Value(d.h.M_ODB)},
                               {"SPZ", Value(d.h.M_SPZ)},
                               {"TEZ", Value(d.h.M_TEZ)}});
}

rt::Status renumber(shell::Session& s) {
  WorkArea& dd = lines(s);
  const uint32_t keep = dd.recno();
  int n = 0;
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    const std::string lp = lineNumber(++n);
    if (rt::table::text(dd, "LP") != lp) RT_TRY(store::putFields(dd, {{"LP", Value(lp)}}));
  }
  if (keep >= 1 && keep <= dd.lastRec()) RT_TRY(dd.goTo(keep));
  return rt::Status::Ok();
}

rt::Status KASUJ_POZYCJE(shell::Session& s, Removal) {
  WorkArea& dd = lines(s);
  if (!dd.used() || dd.eof() || dd.recno() == 0) return rt::Status::Ok();
  if (rt::Status st = REZ_ZW(s); !st.ok()) {
    store::showEditFailure(s, st, "pozycja nie skasowana");
    return st;
  }
  const uint32_t gone = dd.recno();
  RT_TRY(dd.deleteRecord());
  RT_TRY(dd.commit());
  RT_TRY(renumber(s));
  // The browse stands on the line before the one removed, or the first.
  for (uint32_t r = gone; r >= 1; --r)
    if (dd.goTo(r).ok() && !dd.deleted()) return rt::Status::Ok();
  RT_TRY(dd.goTop());
  return rt::Status::Ok();
}

bool ZNALEZIONY(shell::Session& s, const Document& d, std::string_view mag, std::string_view code) {
  WorkArea& a = s.areas().area(store::kAsArea);
  const std::string key = rt::padRight(mag, 1) + rt::padRight(code, 8);
  bool found = a.used() && a.setOrder(1).ok() && a.seek(Value(key)).ok() && a.found();
  if (!found) {
    if (!receiptLike(d.kind)) {
      say(s, "NIE ZNAM INDEKSU: " + std::string(mag) + " " + std::string(code));
      return false;
    }
    if (!shell::OKNO(
            s, "CZY DOPISAC DO KARTOTEK: " + std::string(mag) + ", " + std::string(code) + " ?",
            "T"))
      return false;
    const std::string dopi = s.vars()[shell::J_MAG_DOPI];
    const bool may = shell::hooks(s).PRAWA(s, 1) || dopi.find(mag) != std::string::npos;
    if (!may) {
      say(s, "Masz przydzielone male prawa");
      return false;
    }
    s.vars().set(shell::M_MAG, Value(std::string(mag)));
    s.vars().set(shell::M_INDEKS, Value(rt::padRight(code, 8)));
    if (!AS_EDYCJA(s, "NOWY")) return false;
    found = a.setOrder(1).ok() && a.seek(Value(key)).ok() && a.found();
    return found;
  }
  if (!ownWarehouse(s, mag)) {
    say(s, "To nie jest twoj magazyn");
    return false;
  }
  if (const std::string why = warehouseRefusal(s, d, mag); !why.empty()) {
    say(s, why, rt::beginsEq(why, "Z mag ") ? 5 : 1);
    return false;
  }
  if (d.kind.sale()) {
    const RateOutcome r = checkSaleRate(saleRates(s, d), store::get(a, as::PODATEK0));
    tellAll(s, r.beeps, r.notices);
    if (r.refused) return false;
  }
  return true;
}

QtyCheck quantityCheck(shell::Session& s, const Document& d) {
  const shell::Vars& v = s.vars();
  const WorkArea& a = s.areas().area(store::kAsArea);
  const std::string mag = rt::padRight(store::get(a, as::MAG), 1);
  auto listed = [&](const std::string& list) {
    return !rt::trimAll(mag).empty() && list.find(mag) != std::string::npos;
  };
  QtyCheck c;
  c.issue_or_transfer = d.kind.issue() || d.kind.transfer();
  c.warehouse_kind = d.kind.warehouse();
  c.exempt = d.kind.is("ZAM") || (d.kind.sale() && !d.notes.empty()) || listed(v[shell::J_MAG_U]);
  c.by_packages = rt::beginsEq(v[shell::J_MOD_OPA], "T");
  c.negative_ok = !rt::beginsEq(v[shell::J_DOP_UJEM], "N");
  c.tell_negative = rt::beginsEq(v[shell::J_INF_UJEM], "T");
  c.stock_warehouse =
      !listed(v[shell::J_MAG_K]) && !listed(v[shell::J_MAG_U]) && !listed(v[shell::J_MAG_UU]);
  c.package = store::get(a, as::OP);
  c.stock = store::get(a, as::ILOSC);
  c.free = available(a) + held(lines(s));
  return c;
}

SaleRates saleRates(shell::Session& s, const Document& d) {
  const shell::Vars& v = s.vars();
  SaleRates r;
  r.fiscal = {v[shell::J_PTUA], v[shell::J_PTUB], v[shell::J_PTUC], v[shell::J_PTUD],
              v[shell::J_PTUE], v[shell::J_PTUF], v[shell::J_PTUZ]};
  r.correction_or_advance = d.kind.correction() || d.kind.is("FZ");
  return r;
}

int DOGET(shell::Session& s, Document& d, int row, bool append) {
  WorkArea& dd = lines(s);
  if (append) {
    if (rt::Status st = appendLine(s, d); !st.ok()) {
      store::showEditFailure(s, st);
      return k::K_ESC;
    }
  }
  const bool fresh = append || dtext(dd, "INDEKS").empty();
  auto giveUp = [&](Removal why) {
    if (fresh) store::logFailure(s, KASUJ_POZYCJE(s, why), "dd");
    return k::K_ESC;
  };
  std::string mag = dtext(dd, "MAG");
  if (mag.empty()) mag = rt::trimAll(d.h.M_MAG).empty() ? "1" : d.h.M_MAG.substr(0, 1);

  if (warehouseColumn(s, d)) {
    // The warehouse first; it must not be empty.
    for (;;) {
      Value m(rt::padRight(mag, 1));
      const int key = ask(s, row, kMagCol, m, "!");
      if (key == k::K_ESC || key == k::K_UP) return giveUp(Removal::kNoCode);
      if (!rt::trimAll(m.text()).empty()) {
        mag = m.text().substr(0, 1);
        break;
      }
    }
  }

  std::string typed;
  bool scanned = false;
  // A count scanned in brackets goes to the remarks and the code is asked
  // again for the next lines.
  while (offersBarcode(s, d, fresh)) {
    const int w = std::max(1, static_cast<int>(double(s.vars()[shell::LEN_KOD13])));
    const bool any = rt::beginsEq(s.vars()[shell::J_KOD13ZN], "T");
    s.term().say(row, kCodeCol, "KOD ");
    Value bar(std::string(static_cast<size_t>(w), ' '));
    // The field is timed from its first key: a card is scanned, not typed.
    k::Terminal& t = s.term();
    if (!t.nextKey()) t.keyboard({t.inkey(0)});
    const double first_key = t.now();
    const int key =
        ask(s, row, kCodeCol + 4, bar, std::string(static_cast<size_t>(w), any ? 'X' : '9'));
    // Esc or Up skips the code as well: a new line goes, an old one stays.
    if (key == k::K_ESC || key == k::K_UP) return giveUp(Removal::kNoCode);
    const std::string b = rt::trimAll(bar.text());
    if (const std::optional<std::string> count = bracketCount(b)) {
      setRemarksCount(d, *count);
      publish(s, d);
      store::showMessage(s, "[" + *count + "]", 1);
      continue;
    }
    if (rt::beginsEq(b, "29") && shell::marker(s, shell::Marker::kKarta29)) {
      customerCard(s, d, b, s.term().now() - first_key);
      continue;
    }
    // The finishing code ends the entry as F5 would, once there is a total.
    const std::string finish = rt::trimAll(std::string(s.vars()[shell::J_KOD13_F5]));
    if (!finish.empty() && b == finish) {
      const rt::Result<Totals> total = JAKA_WARTOSC(s);
      if (total.ok() && total->total != 0) {
        (void)giveUp(Removal::kNoCode);
        s.term().stuffKeys({k::K_F5});
        return k::K_ESC;
      }
      continue;
    }
    if (!b.empty() && (b[0] == '?' || b[0] == '~' || b[0] == '`')) {
      typed = b;
    } else if (b.size() >= 4) {
      const std::string stored_code = master::items::normaliseScan(s, scaleKey(s, b));
      const auto take = scanWarehouses(s, mag);
      uint32_t rec = master::items::barcodeOwnerIn(s, stored_code, take);
      // A pack's own code leads to the item it holds.
      if (!rec) rec = packItem(s, stored_code, take);
      if (rec) {
        WorkArea& a = s.areas().area(store::kAsArea);
        if (a.goTo(rec).ok()) {
          mag = rt::padRight(store::get(a, as::MAG), 1);
          typed = rt::trimRight(store::get(a, as::INDEKS));
          scanned = true;
        }
      }
      if (!scanned) {
        // Nine beeps: the code is not in the register; the item code is asked.
        for (int i = 0; i < 9; ++i) s.term().bell();
      }
    }
    break;
  }
  // The item code, or the picker for a code beginning "?", "~" or "`".
  if (!scanned && typed.empty()) {
    Value code(rt::padRight(dtext(dd, "INDEKS"), 8));
    const int code_key = ask(s, row, kCodeCol, code, std::string(8, '!'));
    if (code_key == k::K_ESC || code_key == k::K_UP) return giveUp(Removal::kNoCode);
    typed = rt::trimRight(code.text());
  }
  if (typed.empty()) return giveUp(Removal::kNoCode);
  if (typed[0] == '?' || typed[0] == '~' || typed[0] == '`') {
    s.vars().set(shell::M_MAG, Value(mag));
    s.vars().set(shell::M_INDEKS, Value(std::string(8, ' ')));
    if (!master::AS_HELP(s, master::documentContext(s))) return giveUp(Removal::kNoCode);
    mag = rt::padRight(std::string(s.vars()[shell::M_MAG]), 1);
    typed = rt::trimRight(std::string(s.vars()[shell::M_INDEKS]));
  }
  const bool other_item =
      !rt::exactEq(typed, dtext(dd, "INDEKS")) || !rt::exactEq(mag, dtext(dd, "MAG"));
  if (!ZNALEZIONY(s, d, mag, typed)) return giveUp(Removal::kNotFound);
  if (other_item) {
    // The old item's reservation goes before the line takes the new one.
    if (rt::Status st = REZ_ZW(s); !st.ok()) {
      store::showEditFailure(s, st, "pozycja nie zmieniona");
      return k::K_ESC;
    }
    if (!onItem(s, mag, typed)) return giveUp(Removal::kNotFound);
    if (rt::Status st = takeItem(s, mag, typed); !st.ok()) {
      store::showEditFailure(s, st);
      return giveUp(Removal::kNotFound);
    }
    if (auto p = priced(s); p.ok()) {
      USTAL_P(p->pr, p->it, p->l);
      if (rt::Status st = writeLine(dd, p->l); !st.ok()) store::showEditFailure(s, st);
    }
  }

  if (receiptLike(d.kind) && quickReceipt(d)) {
    // Only the quantity; the line is priced at the item's purchase price.
    const double had = dnum(dd, "ILOSC");
    Value q(had != 0 ? had : remarksCount(d).value_or(1));
    const int key = ask(s, row, kQtyCol, q, quantityMask(s, d));
    if (key == k::K_ESC || q.num() == 0) return giveUp(Removal::kQuantity);
    if (rt::Status st = store::putFields(dd, {{"ILOSC", Value(q.num())}}); !st.ok()) {
      store::showEditFailure(s, st);
      return giveUp(Removal::kQuantity);
    }
    rt::Result<Priced> got = priced(s);
    if (!got.ok()) return giveUp(Removal::kPrice);
    got->l.CENA = got->it.CENA_PZ > 0 ? got->it.CENA_PZ : got->it.CENA0;
    lineValues(got->pr, got->l);
    if (rt::Status st = writeLine(dd, got->l); !st.ok()) {
      store::showEditFailure(s, st);
      return giveUp(Removal::kPrice);
    }
    showTotals(s);
    return k::K_ENTER;
  }
  if (receiptLike(d.kind)) {
    // The item form takes the quantity and the purchase price.
    if (!AS_EDYCJA(s, "STARY") && fresh) return giveUp(Removal::kQuantity);
    showTotals(s);
    return k::K_ENTER;
  }

  // The quantity, checked and reserved.
  const double before = dnum(dd, "ILOSC");
  const bool zero_first =
      !d.kind.sale() && d.kind.RD.size() >= 3 && (d.kind.RD[2] == '-' || d.kind.RD[2] == '+');
  double qty = before != 0 ? before : (zero_first ? 0 : 1);
  const std::string qmask = quantityMask(s, d);
  std::optional<Priced> p;
  std::optional<double> weighed;
  bool retyped = false;  // the line's name was open to typing
  // Up in the price field goes back to the quantity.
  for (bool back = true; back;) {
    back = false;
    for (;;) {
      if (!onItem(s, mag, typed)) return giveUp(Removal::kNotFound);
      Value q(qty);
      const int qkey = ask(s, row, salesCorrection(d) ? kQtyCol - 1 : kQtyCol, q, qmask);
      if (qkey == k::K_ESC) {
        if (fresh) return giveUp(Removal::kQuantity);
        return k::K_ESC;
      }
      if (qkey == k::K_UP) {
        if (!(d.kind.is("SD ") && !shell::hooks(s).PRAWA(s, 17))) {
          JEST_P3(s, d, row);
          retyped = true;
        }
        continue;
      }
      double entered = q.num();
      if (!rt::beginsEq(s.vars()[shell::J_I3], "3")) entered = stored(entered, 2);
      // The loss is taken once: a reduced quantity confirmed stays.
      if (fresh && !(weighed && entered == *weighed))
        weighed = entered = afterWeightLoss(s, d, entered);
      if (const char* block = reductionBlock(s, d, fresh, before, entered, typed)) {
        say(s, block);
        if (fresh) return giveUp(Removal::kQuantity);
        return k::K_ESC;
      }
      const QtyOutcome o = checkQuantity(quantityCheck(s, d), entered);
      tellAll(s, o.beeps, o.notices);
      if (o.refused) {
        if (fresh) return giveUp(Removal::kQuantity);
        continue;
      }
      qty = o.qty;
      if (!o.again) break;
    }
    if (rt::Status st = store::putFields(dd, {{"ILOSC", Value(qty)}}); !st.ok()) {
      store::showEditFailure(s, st);
      return giveUp(Removal::kQuantity);
    }
    if (retyped && onItem(s, mag, typed)) keepTypedName(s, d);
    if (rt::Status st = REZ_RE(s, d); !st.ok()) {
      // Without the reservation the line cannot stand: nothing is skipped.
      store::showEditFailure(s, st, "pozycja nie przyjeta");
      if (fresh) return giveUp(Removal::kQuantity);
      store::logFailure(s, store::putFields(dd, {{"ILOSC", Value(before)}}), "dd");
      return k::K_ESC;
    }

    // The price; Tab changes the price level.
    rt::Result<Priced> got = priced(s);
    if (!got.ok()) {
      say(s, got.status().message(), 3);
      return giveUp(Removal::kPrice);
    }
    p = std::move(*got);
    p->l.ILOSC = qty;
    if (!priceEditable(p->pr, p->it, p->l) ||
        priceKept(p->pr, p->l, std::string(s.vars()[shell::M_SPZ])))
      break;
    const std::string pmask = priceMask(s, d);
    for (;;) {
      Value pv(shownPrice(p->pr, p->l));
      const int key = ask(s, row, kPriceCol, pv, pmask);
      if (key == k::K_ESC) break;
      if (key == k::K_UP) {
        back = true;
        break;
      }
      if (key == k::K_TAB) {
        p->pr.setLevel(POZIOMC(s));
        USTAL_P(p->pr, p->it, p->l);
        continue;
      }
      const Outcome o = IS_CENA(p->pr, p->it, p->l, fromShown(p->pr, p->l, pv.num()),
                                rt::beginsEq(std::string(s.vars()[shell::M_ODBIORCA]), "WZ "));
      tell(s, o);
      if (!o.refused) break;
    }
  }
  Line& l = p->l;
  std::optional<double> percent;
  if (discountApplies(p->pr, p->it, l) && discountAsked(p->pr, p->it, l)) {
    Value u(l.UPUST0);
    if (ask(s, row, kDiscountCol, u, "99.9") != k::K_ESC) percent = u.num();
  }
  tell(s, GET_UPUST(p->pr, p->it, l, percent));
  if (!classified(s, d, row)) return giveUp(Removal::kQuantity);
  lineValues(p->pr, l);
  if (rt::Status st = writeLine(dd, l); !st.ok()) {
    store::showEditFailure(s, st);
    return giveUp(Removal::kPrice);
  }
  showTotals(s);
  return k::K_ENTER;
}

}  // namespace documents
