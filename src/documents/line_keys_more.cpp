/*
 * Carries out special keys of the line screen on the working line table, the document header and,
 * for some, the item register. bindMoreKeys() is the entry point: a handler checks the document's
 * kind and, where it matters, the mode and markers, then calls the function that does the work and
 * in most cases asks the screen to redraw. The functions ask their own questions, and a return of
 * false or zero covers refusal as well as failure, so handlers mostly ignore it.
 */
#include "documents/line_keys_more.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "documents/cash_voucher.h"
#include "documents/finish.h"
#include "documents/line_keys_rest.h"
#include "documents/pricing.h"
#include "documents/pricing_session.h"
#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "documents/reserve.h"
#include "documents/wydruk.h"
#include "master/items_internal.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;
namespace as = store::as;

std::string dtext(const WorkArea& a, std::string_view f) { return rt::table::text(a, f); }
double dnum(const WorkArea& a, std::string_view f) { return rt::table::number(a, f); }

// The form in a framed box, restored afterwards; false when left with Esc.
bool boxed(shell::Session& s, int top, int left, int bottom, int right,
           const std::function<void(rt::ui::Form&)>& fields) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.save(top, left, bottom, right);
  sc.clear(top, left, bottom, right, t.colors().standard);
  sc.box(top, left, bottom, right, k::kBoxSingle, t.colors().standard);
  // The caller's function only places the fields; the dialog runs here. The screen is put back
  // before the outcome is looked at, so Esc and acceptance leave the same picture behind.
  rt::ui::Form f(t);
  fields(f);
  f.read();
  sc.restore(saved);
  return !f.abandoned();
}

// The kinds whose documents another installation can load.
bool copied(const Kind& k) {
  const std::string g = k.group();
  return g == "RX" || g == "RY" || g == "RD" || g == "RS" || g == "PZ" || g == "PD" || g == "MD";
}

}  // namespace

bool pennyDifferences(shell::Session& s) {
  Value v(static_cast<double>(s.vars()[shell::M_RESZTA]));
  if (!boxed(s, 10, 25, 12, 54,
             [&](rt::ui::Form& f) { f.sayGet(11, 27, "Roznice groszowe", v, "@ 9999.99"); }))
    return false;
  s.vars().set(shell::M_RESZTA, Value(shell::NEWROUND(v.num(), 2)));
  return true;
}

// Does two jobs in one pass: a line whose item is found is updated, and one priced above the
// item's last purchase price also becomes a report row. The rows are finished text before the
// viewer opens, so printing reads neither lines nor items.
bool priceRiseReport(shell::Session& s, Document& d) {
  WorkArea& dd = lines(s);
  WorkArea& item = s.areas().area(store::kAsArea);
  std::vector<std::string> rows;
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
    const std::string mag = dtext(dd, "MAG"), indeks = dtext(dd, "INDEKS");
    // Puts the item area on this line's item, which the reads below depend on. A line without an
    // item record is neither changed nor reported.
    if (!standOnItem(s, mag, indeks).ok()) continue;
    const double qty = dnum(dd, "ILOSC"), price = dnum(dd, "CENA");
    const double last = store::get(item, as::CENA_PZ), sale = store::get(item, as::CENA);
    std::string rate = dtext(dd, "PODATEK0");
    double vat = dnum(dd, "PODATEK");
    const std::string own = store::get(item, as::PODATEK0);
    // The item's own rate wins when it is filled in and differs, and VAT is then worked out anew:
    // 10 pieces at 5.00 with a rate of 23 give 50 * 23 / 100 = 11.50. Otherwise the line's rate
    // and VAT are written back as read.
    if (!rt::trimAll(own).empty() && !rt::exactEq(rt::trimAll(own), rt::trimAll(rate))) {
      rate = own;
      vat = shell::NEWROUND(qty * price * vatRate(rate) / 100, 2);
    }
    const bool priced = price != 0 && sale != 0;
    // Mark-up on the purchase price to two decimals: bought at 80 and sold at 100, (100 - 80) / 80
    // gives 25.00. With either price at zero it is 0, which also avoids dividing by zero.
    const double markup = priced ? std::round((sale - price) / price * 100 * 100) / 100 : 0;
    // UPUST0 takes the mark-up only strictly between -9.9 and 99.9, otherwise 0. The report row
    // prints the full figure, so 150 is stored as 0 but printed as 150.00%.
    const double kept = markup > -9.9 && markup < 99.9 ? markup : 0;
    rt::Status w = store::putFields(dd, {{"DATA", Value(d.h.M_DATA)},
                                         {"PODATEK0", Value(rate)},
                                         {"PODATEK", Value(vat)},
                                         {"UPUST0", Value(kept)}});
    if (!w.ok()) {
      store::showEditFailure(s, w, "pozycja nie poprawiona");
      return false;
    }
    if (!(last > 0 && price > last)) continue;
    // 0.001 prints as 0.
    const std::string q =
        rt::transform(Value(std::abs(qty - 0.001) < 1e-9 ? 0.0 : qty), "@Z 999999.999");
    const std::string m = priced ? rt::strNum(markup, 7, 2) + "%" : std::string(8, ' ');
    rows.push_back(dtext(dd, "LP") + " " + rt::padRight(mag, 1) + "   " + rt::padRight(indeks, 8) +
                   " " + rt::padRight(dtext(dd, "NAZWA"), 30) + " " +
                   rt::padRight(dtext(dd, "JM"), 3) + " " + q + " " +
                   rt::transform(Value(price), "@Z 999999.99") + " " +
                   rt::transform(Value(last), "@Z 999999.99") + " " + m + "  " +
                   rt::trimRight(store::get(item, as::KOD13)));
  }
  const std::string file = print::viewFile(s);
  return print::VIEW_DRUK(
      s,
      [&](shell::Session& ps) {
        print::PrintOut& o = print::out(ps);
        o.line(print::sequence(ps, print::Role::kBody) + "RAPORT WZROSTU CEN ZAKUPU " + d.h.M_RD +
               "-" + d.h.M_NRD + "          DATA " + d.h.M_DATA.dtoc());
        o.line(std::string(120, '-'));
        o.line("DOSTAWCA  :  " + d.h.M_ODB);
        o.line("Nr faktury:  " + d.h.M_ODBIORCA);
        o.line(std::string(120, '='));
        o.line(
            " Lp MAG INDEKS   NAZWA                          JM   ILOSC       CENA     stara "
            "cena");
        o.line(std::string(120, '='));
        for (const std::string& r : rows) o.line(r);
        o.line(std::string(120, '='));
        for (int i = 0; i < 10; ++i) o.line("");
        o.write(print::kPageEject);
      },
      file);
}

bool costInPlace(shell::Session& s, int row) {
  WorkArea& dd = lines(s);
  if (dd.eof()) return false;
  Value cost(dnum(dd, "CENA0"));
  rt::ui::Form f(s.term());
  f.get(row, 50, cost, "9999.9999");
  f.read();
  if (f.abandoned()) return false;
  // Only CENA0 is written; the line's price, value and VAT stay as they are.
  const rt::Status st = store::putFields(dd, {{"CENA0", Value(cost.num())}});
  if (!st.ok()) store::showEditFailure(s, st, "pozycja nie poprawiona");
  return st.ok();
}

int pricesFromFile(shell::Session& s) {
  if (!shell::OKNO(s, "Pobrac ceny z asss.dbf ?", "N")) return 0;
  if (!master::HASLO(s, std::string(s.vars()[shell::J_BOSS]))) return 0;
  // A work area of its own, outside the session's, so opening and closing the file moves none of
  // the areas the screen uses.
  WorkArea prices(s.fs());
  if (const rt::Status st = prices.open(s.path("ASSS.DBF"), "ASSS"); !st.ok()) {
    store::showEditFailure(s, st, "ASSS.DBF niedostepny");
    return 0;
  }
  const char* field = prices.fieldIndex("CENA0") >= 0 ? "CENA0" : "CENA";
  // Keyed by warehouse padded to 1 and item padded to 8, exactly as in the lookup below, so
  // trailing blanks cannot part equal codes. A code that occurs twice keeps the price read last.
  std::map<std::string, double> price;
  for (rt::Status st = prices.goTop(); st.ok() && !prices.eof(); st = prices.skip(1))
    price[rt::padRight(dtext(prices, "MAG"), 1) + rt::padRight(dtext(prices, "INDEKS"), 8)] =
        dnum(prices, field);
  (void)prices.close();
  WorkArea& dd = lines(s);
  int changed = 0;
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
    auto it = price.find(rt::padRight(dtext(dd, "MAG"), 1) + rt::padRight(dtext(dd, "INDEKS"), 8));
    if (it == price.end()) continue;
    const double qty = dnum(dd, "ILOSC");
    const double value = shell::NEWROUND(qty * it->second, 2);
    // The gross is the new value plus the VAT already on the line: 3 pieces at 2.50 give 7.50, and
    // with 1.73 of VAT a gross of 9.23.
    st = store::putFields(dd, {{"CENA", Value(it->second)},
                               {"CENA0", Value(it->second)},
                               {"WARTOSC", Value(value)},
                               {"BRUTTO", Value(value + dnum(dd, "PODATEK"))}});
    if (!st.ok()) {
      store::showEditFailure(s, st, "pozycja nie poprawiona");
      break;
    }
    ++changed;
  }
  (void)JAKA_WARTOSC(s);
  return changed;
}

rt::Result<std::string> copyForAnotherInstallation(shell::Session& s, const Document& d) {
  if (!copied(d.kind)) return rt::Status::Invalid("rodzaj dowodu nie do przeniesienia");
  const std::string name =
      "KOPIA\\" + rt::trimAll(d.h.M_RD) + "_" + rt::trimAll(d.h.M_NRD) + ".DBF";
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(s.path(name)).parent_path(), ec);
  RT_TRY(lines(s).copyTo(s.path(name)));
  return name;
}

bool deliveryDate(shell::Session& s, Document& d) {
  Value date(d.h.M_DATA_WYD.empty() ? d.h.M_DATA : d.h.M_DATA_WYD);
  if (!boxed(s, 12, 20, 14, 55,
             [&](rt::ui::Form& f) { f.sayGet(13, 22, "Data dostawy towaru:", date); }))
    return false;
  d.h.M_DATA_WYD = date.date();
  publish(s, d);
  if (d.mode != Mode::kView) return true;
  // Viewing: the stored document takes the date at once.
  WorkArea& dowod = s.areas().area(store::kDowodArea);
  // Kind and number joined are the key sought in the first order. Without the table, an order or a
  // match nothing is stored and the result is false.
  if (!dowod.used() || dowod.orderCount() == 0 || !dowod.setOrder(1).ok() ||
      !dowod.seek(Value(d.h.M_RD + d.h.M_NRD)).ok() || !dowod.found())
    return false;
  store::Edit e(s);
  e.record(dowod, dowod.recno()).set(store::dowod::DATA_WYD, Value(d.h.M_DATA_WYD));
  const rt::Status st = e.write();
  if (!st.ok()) store::showEditFailure(s, st, "data dostawy nie zapisana");
  return st.ok();
}

std::string templateFor(shell::Session& s, const std::string& odb) {
  // Has to build the same name under the same conditions as saveTemplate(), or a party's saved
  // template would not be found. The general file also stands in for a party that has none yet.
  if (shell::marker(s, shell::Marker::kWzorNew) && !rt::trimAll(odb).empty()) {
    const std::string own = "WZOR\\" + rt::trimAll(odb) + ".DBF";
    if (s.paths().exists(own)) return own;
  }
  return "WZOR.DBF";
}

bool saveTemplate(shell::Session& s, const Document& d) {
  const bool own = shell::marker(s, shell::Marker::kWzorNew) && !rt::trimAll(d.h.M_ODB).empty();
  const std::string question = own ? "Utworzyc wzor faktury dla " + rt::trimAll(d.h.M_ODB) + " ?"
                                   : std::string("Utworzyc wzor faktury ?");
  if (!shell::OKNO(s, question, "N")) return false;
  const std::string name = own ? "WZOR\\" + rt::trimAll(d.h.M_ODB) + ".DBF" : "WZOR.DBF";
  std::error_code ec;
  if (own)
    std::filesystem::create_directories(std::filesystem::path(s.path(name)).parent_path(), ec);
  const rt::Status st = lines(s).copyTo(s.path(name));
  if (!st.ok()) store::showEditFailure(s, st, "wzor nie zapisany");
  return st.ok();
}

void priceCheck(shell::Session& s) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.save(24, 0, 24, 79);
  // At least 1, so the field and its picture are not empty when LEN_KOD13 is 0.
  const int w = std::max(1, static_cast<int>(double(s.vars()[shell::LEN_KOD13])));
  std::string shown;
  for (;;) {
    sc.clear(24, 0, 24, 79, t.colors().standard);
    t.say(24, 0, shown.empty() ? std::string("KOD:") : shown);
    Value code(std::string(static_cast<size_t>(w), ' '));
    rt::ui::Form f(t);
    // The field follows the "KOD:" prompt or, after a gap of one column, the last result. The cap
    // keeps it on the row: with a width of 13 it starts no further right than column 66 and ends
    // at 78.
    f.get(24, shown.empty() ? 4 : std::min(79 - w, static_cast<int>(shown.size()) + 1), code,
          std::string(static_cast<size_t>(w), 'X'));
    f.read();
    if (f.abandoned()) break;
    const std::string typed = rt::trimAll(code.text());
    if (typed.empty()) continue;
    // The search uses the normalised form, while the row shows the code as typed. Record 0 stands
    // for no owner.
    const std::string stored = master::items::normaliseScan(s, typed);
    const uint32_t rec = master::items::barcodeOwner(s, stored, 0);
    WorkArea& a = s.areas().area(store::kAsArea);
    if (rec && a.goTo(rec).ok())
      shown = "KOD:" + typed + "  " + rt::trimRight(store::get(a, as::NAZWA)) + " " +
              rt::transform(Value(store::get(a, as::CENA2)), "99999999999.99") + " / " +
              store::get(a, as::JM);
    else
      shown = "KOD:" + typed + "  nie znalazlem";
  }
  sc.restore(saved);
}

// The handlers keep s and d by reference and outlive this call, so both must live as long as the
// key table can call them. The hooks are copied; redraw and line_row are called without a check
// and must be set, while finished may be empty.
void bindMoreKeys(shell::Session& s, Document& d, shell::KeyTable& keys,
                  const LineScreenHooks& hooks) {
  const bool editing = d.mode != Mode::kView;
  // The first branch that fits wins, so a purchase with the XML marker gets the report even when
  // M_SPZ begins with G. While viewing, the price file and RX branches are still taken but only
  // redraw.
  keys.on(k::K_F3, [&s, &d, hooks, editing] {
    if (d.kind.is("BO ") && s.paths().exists("ASSS.DBF")) {
      if (editing) (void)pricesFromFile(s);
    } else if (d.kind.purchase() && shell::marker(s, shell::Marker::kXml)) {
      (void)priceRiseReport(s, d);
    } else if (d.kind.purchase() && rt::beginsEq(d.h.M_SPZ, "G")) {
      (void)cashOutVoucher(s, d);
    } else if (d.kind.is("WZ") && !rt::trimAll(d.h.M_ODB).empty()) {
      const rt::Result<Totals> total = JAKA_WARTOSC(s);
      const Value args[] = {Value(""), Value(std::string(s.vars()[shell::J_XKP])), Value(d.h.M_RD),
                            Value(d.h.M_NRD), Value(total.ok() ? total->total : 0.0)};
      (void)shell::callByName(s, "EW_NAL_ZOB", args);
      publish(s, d);
    } else if (d.kind.group() == "RX") {
      if (editing) (void)costInPlace(s, hooks.line_row());
    } else if (d.kind.sale() && !rt::trimAll(d.h.M_ODB).empty()) {
      const Value args[] = {Value(1.0)};
      (void)shell::callByName(s, "FA_N_ROZLICZANIE", args);
      publish(s, d);
    }
    hooks.redraw();
  });
  keys.on(k::K_F6, [&s, &d, hooks] {
    if (d.kind.purchase()) {
      (void)pennyDifferences(s);
    } else if (d.kind.issue()) {
      WydrukArgs a;
      a.mode = 999;
      a.last_key = k::K_F6;
      (void)WYDRUK(s, a);
    }
    hooks.redraw();
  });
  keys.on(k::K_F10, [&s, &d, hooks] {
    if (!copied(d.kind)) return;
    rt::Result<std::string> name = copyForAnotherInstallation(s, d);
    if (name.ok())
      store::showMessage(s, "Skopiowalem do " + *name, 2);
    else
      store::showEditFailure(s, name.status(), "kopia nie zapisana");
    hooks.redraw();
  });
  keys.on(k::altKey('D'), [&s, &d, hooks] {
    WorkArea& dowod = s.areas().area(store::kDowodArea);
    if (!d.kind.sale() || !rt::table::has(dowod, "DATA_WYD")) return;
    (void)deliveryDate(s, d);
    hooks.redraw();
  });
  keys.on(k::ctrlF(12), [&s, &d, hooks] {
    if (!d.kind.sale() && !d.kind.is("WZ")) return;
    (void)saveTemplate(s, d);
    hooks.redraw();
  });
  keys.on({k::altKey('L'), k::ctrlKey('P')}, [&s, hooks] {
    if (!s.vars()[shell::JEST_KOD13]) return;
    priceCheck(s);
    hooks.redraw();
  });
  keys.on(k::altF(4), [&s, &d, hooks, editing] {
    if (!editing || !(d.kind.purchase() || d.kind.is("ZAM"))) return;
    (void)recodeLine(s, d, hooks.line_row());
    hooks.redraw();
  });
  keys.on(k::altF(6), [&s, &d, hooks] {
    // Outside correction mode the key runs cashInVoucher() for a sale whose M_SPZ begins with G;
    // every other case goes on to the change of kind and number.
    if (d.mode != Mode::kCorrect && d.kind.sale() && rt::beginsEq(d.h.M_SPZ, "G")) {
      (void)cashInVoucher(s, d);
      return hooks.redraw();
    }
    // A change that did not happen only redraws. After one that did, WYJSCIE() decides: true hands
    // control to finished in place of the redraw, false stays on the line screen.
    if (!changeKindAndNumber(s, d)) return hooks.redraw();
    // The document is finished under its new kind and number.
    if (WYJSCIE(s, d, true) && hooks.finished) return hooks.finished();
    hooks.redraw();
  });
  // Alt-C takes the current line's price, Alt-V writes it into another line.
  auto taken = std::make_shared<double>(0);
  // Both handlers hold the same number through the shared pointer, which lives as long as they do
  // and starts at 0. Taking a price works while viewing too; writing it needs an editing mode.
  keys.on(k::altKey('C'), [&s, &d, taken] {
    WorkArea& dd = lines(s);
    if (!d.kind.purchase() || dd.eof()) return;
    *taken = dnum(dd, "CENA");
    store::showMessage(s, "READ_cena:" + rt::strNum(*taken, 8, 2), 1);
  });
  keys.on(k::altKey('V'), [&s, &d, hooks, taken, editing] {
    WorkArea& dd = lines(s);
    if (!d.kind.purchase() || dd.eof() || !editing) return;
    const double p = *taken, qty = dnum(dd, "ILOSC");
    // The amounts that depend on the price are written together with it, at the line's own rate:
    // 10 pieces at 4.00 give a value of 40.00, and at 23 percent a VAT of 9.20 and a gross of
    // 49.20.
    const double value = std::round(qty * p * 100) / 100;
    const double vat = value * vatRate(dtext(dd, "PODATEK0")) / 100;
    const rt::Status st = store::putFields(dd, {{"CENA0", Value(p)},
                                                {"CENA", Value(p)},
                                                {"WARTOSC", Value(value)},
                                                {"PODATEK", Value(vat)},
                                                {"BRUTTO", Value(value + vat)}});
    if (!st.ok()) return store::showEditFailure(s, st, "pozycja nie poprawiona");
    store::showMessage(s, "SAVE_cena:" + rt::strNum(p, 8, 2), 1);
    (void)JAKA_WARTOSC(s);
    hooks.redraw();
  });
  bindRestKeys(s, d, keys, hooks);
}

}  // namespace documents
