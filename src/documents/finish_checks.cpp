// The checks a document passes before it is left or printed: commission,
// serial numbers, the delivery address form, a sale below the minimum
// price, suspicious VAT rates and the customer's credit limit.
#include <cmath>
#include <functional>

#include "documents/doget.h"
#include "documents/finish.h"
#include "documents/pricing.h"
#include "documents/pricing_session.h"
#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "documents/reserve.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/color.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/boss.h"
#include "shell/base/dialogs.h"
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
namespace as = store::as;
namespace k = rt::term;

// namesClean in finish.cpp searches names for this byte, so both places must change together.
constexpr std::string_view kShade = "\xB1";  // ▒ in code page 852

std::string ftext(const WorkArea& a, std::string_view f) { return rt::table::text(a, f); }
double num(const WorkArea& a, std::string_view f) { return rt::table::number(a, f); }
void say(shell::Session& s, std::string_view t, double seconds = 1) {
  store::showMessage(s, t, seconds);
}

// Every live line of the working table in record order; the table is put
// back on the line it stood on. `fn` returns false to stop.
rt::Status eachLine(shell::Session& s, const std::function<bool(WorkArea&)>& fn) {
  WorkArea& dd = lines(s);
  // A table that is not open counts as one without lines: the callback is never called and the
  // checks built on it pass.
  if (!dd.used()) return rt::Status::Ok();
  const uint32_t here = dd.eof() ? 0 : dd.recno();
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    // A line that cannot be read ends the walk with its error at once, and the old position is
    // then not restored.
    RT_TRY(dd.goTo(r));
    if (dd.deleted()) continue;
    if (!fn(dd)) break;
  }
  // 0 means the table stood at its end, and then it stays where the walk stopped.
  if (here >= 1 && here <= dd.lastRec()) RT_TRY(dd.goTo(here));
  return rt::Status::Ok();
}

// The stock area on the line's item; false when it has none.
bool onItem(shell::Session& s, const WorkArea& dd) {
  // The key is one character of MAG followed by eight of INDEKS, so "AB12" in store 1 is sought as
  // "1AB12    ". On success the stock area stands on the item, and callers read its fields
  // straight away, before another seek moves it.
  WorkArea& a = s.areas().area(store::kAsArea);
  if (!a.used()) return false;
  if (a.order() != 1 && !a.setOrder(1).ok()) return false;
  return a.seek(Value(rt::padRight(ftext(dd, "MAG"), 1) + rt::padRight(ftext(dd, "INDEKS"), 8)))
             .ok() &&
         a.found();
}

std::string quantityText(double q) {
  // Both pictures are nine characters wide, so whole and fractional quantities line up: 12 leaves
  // blanks where 12.50 has its decimals.
  return q == std::floor(q) ? rt::transform(Value(q), "@Z 999999   ")
                            : rt::transform(Value(q), "@Z 999999.99");
}

std::string reportFile(shell::Session& s) { return std::string(s.vars()[shell::PLIK]); }

// The party's register record of the document (the stock area of its kind
// left on it); false when the party is not there.
bool onParty(shell::Session& s, const Document& d) {
  WorkArea& a = s.areas().area(partyAreaOf(d.kind));
  if (!a.used()) return false;
  if (a.order() != 1 && !a.setOrder(1).ok()) return false;
  return a.seek(Value(rt::padRight(d.h.M_ODB, 8))).ok() && a.found();
}

}  // namespace

int partyAreaOf(const Kind& k) {
  if (k.KTO == "D") return store::areaOf("zd");
  if (k.KTO == "P") return store::areaOf("zp");
  if (k.KTO == "F") return store::areaOf("zf");
  // The register for "O" and for every letter not handled above.
  return store::kZoArea;
}

double documentValue(shell::Session& s) {
  rt::Result<Totals> t = JAKA_WARTOSC(s, 999.0);
  if (!t.ok()) {
    // A failure is logged and comes back as 0, the same answer as a document worth nothing.
    store::logFailure(s, t.status(), "JAKA_WARTOSC");
    return 0;
  }
  return t->total;
}

// Compares each line's commission with the one in the stock record and marks the lines that
// differ. The walk goes on after a mismatch, so one pass marks all wrong lines and the operator
// can correct them together.
bool DOBRA_PROWIZJA(shell::Session& s) {
  bool good = true;
  rt::Status st = eachLine(s, [&](WorkArea& dd) {
    // Returns, lines without commission and lines without a stock record have nothing to compare
    // and are passed over.
    if (num(dd, "ILOSC") <= 0 || num(dd, "PROWIZJA") == 0 || !onItem(s, dd)) return true;
    const WorkArea& a = s.areas().area(store::kAsArea);
    const double own = rt::table::number(a, "PROWIZJA");
    if (own > 0 && std::abs(own - num(dd, "PROWIZJA")) > 0.001) {
      // The name is cut to 20 characters to make room for the mark: 20 + 1 + 8 + 1 fills 30, the
      // width the reports give a name. A stock commission of 5 appears as "    5.00" between the
      // two shades.
      const std::string name = rt::padRight(ftext(dd, "NAZWA"), 20).substr(0, 20) +
                               std::string(kShade) + rt::strNum(own, 8, 2) + std::string(kShade);
      store::logFailure(s, store::putFields(dd, {{"NAZWA", Value(name)}}), "dd");
      good = false;
    }
    return true;
  });
  store::logFailure(s, st, "dd");
  say(s, good ? "Dobra prowizja" : "Zla prowizja");
  return good;
}

bool SA_NR_SERII(shell::Session& s) {
  bool all = true;
  store::logFailure(
      s,
      eachLine(s,
               [&](WorkArea& dd) {
                 // Any quantity other than zero needs a serial number, returns included. Returning
                 // `all` stops the walk at the first line without one.
                 if (num(dd, "ILOSC") != 0 && rt::trimAll(ftext(dd, "NR_SERII")).empty())
                   all = false;
                 return all;
               }),
      "dd");
  return all;
}

bool addressAsked(shell::Session& s, const Document& d) {
  const Kind& kd = d.kind;
  if (!(kd.sale() || kd.is("WZ")) || d.mode == Mode::kView) return false;
  WorkArea& dowod = s.areas().area(store::kDowodArea);
  // The form is of use only when the document register has a field to keep the answer in.
  const bool adres = rt::table::has(dowod, "ADRES"), transport = rt::table::has(dowod, "TRANSPORT");
  if (!adres && !transport) return false;
  // A transport, address or order number already entered means the form was answered, so a later
  // run of the checks does not open it again.
  if (!rt::trimAll(s.vars()[shell::M_TRANSPORT]).empty()) return false;
  if (kd.is("S") && rt::trimAll(d.h.M_ODB).empty()) return false;
  if (shell::marker(s, shell::Marker::kAdresDashes)) return false;
  if (!rt::trimAll(s.vars()[shell::E_ADRES]).empty() ||
      !rt::trimAll(s.vars()[shell::E_NR_ZAM]).empty())
    return false;
  if (lineCount(s) == 0) return false;
  // Two ways lead to the form: the address marker without its opposite, or a kind with the
  // kWykazTxt keyword under the kSpec marker. The second is the carrier layout of ADR_DOSTAWY.
  return (shell::marker(s, shell::Marker::kAdres) && !shell::marker(s, shell::Marker::kAdrespla)) ||
         (kd.has(store::Keyword::kWykazTxt) && shell::marker(s, shell::Marker::kSpec));
}

void ADR_DOSTAWY(shell::Session& s, const Document& d) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  WorkArea& dowod = s.areas().area(store::kDowodArea);
  const bool carrier =
      d.kind.has(store::Keyword::kWykazTxt) && shell::marker(s, shell::Marker::kSpec);
  // The carrier layout has one more row for the weight, so save and clear must use the same bottom
  // row, 10 or 9.
  const k::Region back = sc.save(7, 0, carrier ? 10 : 9, 79);
  // The values are padded to full width before editing, so the operator has the whole field to
  // type in.
  Value adres(rt::padRight(std::string(s.vars()[shell::E_ADRES]), 50));
  Value nr_zam(rt::padRight(std::string(s.vars()[shell::E_NR_ZAM]), 30));
  Value transport(rt::padRight(std::string(s.vars()[shell::M_TRANSPORT]), 1));
  Value waga(s.vars().has("M_WAGA") && s.vars().get("M_WAGA").isNum() ? s.vars().get("M_WAGA")
                                                                      : Value(0.0));
  // The values live outside the loop, so a repeated form shows what was typed before.
  for (int round = 1;; ++round) {
    sc.clear(7, 0, carrier ? 10 : 9, 79, t.colors().standard);
    rt::ui::Form f(t);
    if (rt::table::has(dowod, "ADRES"))
      f.sayGet(7, 0,
               carrier ? "Srodek transportu, nr rej.  :" : "Adres dostawy               :", adres,
               "@!");
    if (rt::table::has(dowod, "NR_ZAM"))
      f.sayGet(8, 0,
               carrier ? "Warunki dostawy             :" : "Nr zamowienia               :", nr_zam,
               std::string(30, 'X'));
    if (rt::table::has(dowod, "TRANSPORT"))
      f.sayGet(9, 0, "TRANSPORT [S-sprz,N-nabywcy]:", transport, "!").valid([](Value& v) {
        const std::string c = rt::padRight(v.isText() ? v.text() : "", 1);
        // A blank is let through here so the operator can leave the field; the loop below is what
        // insists on an answer.
        return c == " " || std::string_view("NWSM").find(c[0]) != std::string_view::npos;
      });
    if (carrier)
      f.sayGet(10, 0, "Waga........................:", waga, "999999.99").valid([](Value& v) {
        return !v.isNum() || v.num() >= 0;
      });
    f.read();
    // Without a TRANSPORT field one round is enough. With it a blank brings the form back, and
    // after the fifth blank answer "N" is taken, so the loop cannot hold the operator for good.
    if (!rt::table::has(dowod, "TRANSPORT") || !rt::trimAll(transport.text()).empty()) break;
    if (round >= 5) {
      transport = Value("N");
      break;
    }
    say(s, "Czyj transport ?");
  }
  // All three variables are written back, also those whose field was not shown; these keep the
  // value they were loaded with. The weight is stored only where M_WAGA exists.
  s.vars().set(shell::E_ADRES, Value(rt::padRight(adres.text(), 50)));
  s.vars().set(shell::E_NR_ZAM, Value(rt::padRight(nr_zam.text(), 30)));
  s.vars().set(shell::M_TRANSPORT, Value(rt::padRight(transport.text(), 1)));
  if (carrier && s.vars().has("M_WAGA")) s.vars().assign("M_WAGA", waga);
  sc.restore(back);
}

// One line below its minimum price.
struct LossLine {
  std::string mag, indeks, nazwa;
  // Both prices are for one unit, with the sale price already net and converted; the loss is for
  // the whole quantity.
  double ilosc = 0, minimum = 0, price = 0, loss = 0;
};

std::vector<LossLine> lossLines(shell::Session& s) {
  std::vector<LossLine> out;
  const double kurs = s.vars()[shell::M_KURS];
  // No exchange rate, or one that is not positive, means prices are used as they stand.
  const double rate = kurs > 0 ? kurs : 1;
  store::logFailure(
      s,
      eachLine(s,
               [&](WorkArea& dd) {
                 const double q = num(dd, "ILOSC");
                 // Returns and lines without a stock record cannot make a loss, and neither can an
                 // item with no minimum price.
                 if (q <= 0 || !onItem(s, dd)) return true;
                 const double minimum = store::get(s.areas().area(store::kAsArea), as::CENAM);
                 if (minimum <= 0) return true;
                 double price = num(dd, "CENA");
                 // A price marked "B" includes VAT, which is taken out first: 123.00 at 23 %
                 // becomes 100.00. The net is brought to two decimals before the exchange rate, so
                 // at a rate of 4 it gives 400.00; the other order could differ by some grosze.
                 if (rt::beginsEq(ftext(dd, "NB"), "B"))
                   price = stored(price / (1 + vatRate(ftext(dd, "PODATEK0")) / 100), 2);
                 price = stored(price * rate, 2);
                 // A price equal to the minimum is no loss. Three pieces sold at 9.50 against a
                 // minimum of 10.00 give 3 * 0.50 = 1.50.
                 if (price >= minimum) return true;
                 out.push_back({ftext(dd, "MAG"), ftext(dd, "INDEKS"), ftext(dd, "NAZWA"), q,
                                minimum, price, stored(q * (minimum - price), 2)});
                 return true;
               }),
      "dd");
  return out;
}

double DD_STRATA(shell::Session& s, const Document& d, int mode) {
  const std::vector<LossLine> found = lossLines(s);
  double total = 0;
  for (const LossLine& l : found) total += l.loss;
  total = stored(total, 2);
  // Mode 1 ends here without a report, and so does mode 0 when there is no loss to show.
  if (mode != 0 || total <= 0) return total;
  const bool currency = !rt::trimAll(d.h.M_WALUTA).empty() && !rt::exactEq(d.h.M_WALUTA, "PLN");
  (void)print::VIEW_DRUK(
      s,
      [&](shell::Session& s) {
        print::PrintOut& o = print::out(s);
        o.line(std::string("SPRZEDAZ PONIZEJ CENY MINIMALNEJ") +
               (currency ? " w przeliczeniu na PLN" : ""));
        o.line(std::string(80, '='));
        o.line("M INDEKS   NAZWA                          ILOSC   Cena min CENA sprz  STRATA ");
        o.line(std::string(80, '='));
        // The columns add up to the 80 characters of the rule: 1 + 8 + 30 + 9 + 8 + 8 + 10 and six
        // spaces. A change of width must be made in the heading as well.
        for (const LossLine& l : found)
          o.line(rt::padRight(l.mag, 1) + " " + rt::padRight(l.indeks, 8) + " " +
                 rt::padRight(l.nazwa, 30) + " " + quantityText(l.ilosc) + " " +
                 rt::transform(Value(l.minimum), "99999.99") + " " +
                 rt::transform(Value(l.price), "99999.99") + " " +
                 rt::transform(Value(l.loss), "9999999.99"));
        o.line(std::string(80, '='));
        o.line(std::string(66, ' ') + rt::transform(Value(total), "9999999.99"));
        o.write("\f");
      },
      reportFile(s));
  return total;
}

// The rate codes a sale may carry now.
bool currentRate(std::string_view code) {
  // One-digit rates are right-aligned, so " 8" matches and "8 " does not.
  for (std::string_view c : {"23", " 8", " 5", " 0", "ZW", "NP"})
    if (rt::exactEq(rt::padRight(code, 2).substr(0, 2), c)) return true;
  return false;
}
// Leaves out 0, ZW and NP: such a line is current, but does not show that the sale carries a rate
// above zero, which is what vatCheck asks.
bool fullRate(std::string_view code) {
  for (std::string_view c : {"23", " 8", " 5"})
    if (rt::exactEq(rt::padRight(code, 2).substr(0, 2), c)) return true;
  return false;
}

struct VatLines {
  std::vector<std::string> rows;  // the report's rows of suspicious lines
  bool any_full = false;          // a line at 23, 8 or 5 %
  bool advance = false;           // a suspicious line of an advance
};

VatLines vatLines(shell::Session& s) {
  VatLines v;
  store::logFailure(
      s,
      eachLine(s,
               [&](WorkArea& dd) {
                 const double q = num(dd, "ILOSC");
                 // Lines of quantity zero are ignored, but returns are examined, unlike in the
                 // loss check.
                 if (q == 0) return true;
                 const std::string rate = rt::padRight(ftext(dd, "PODATEK0"), 2).substr(0, 2);
                 // Must stand before the next test, which leaves the callback for each line at a
                 // current rate.
                 if (fullRate(rate)) v.any_full = true;
                 if (currentRate(rate)) return true;
                 if (ftext(dd, "NAZWA").find("ZALICZ") != std::string::npos) v.advance = true;
                 // The row is laid out for the heading in vatReport, so the two must be changed
                 // together.
                 v.rows.push_back(rt::padLeft(rt::trimAll(ftext(dd, "LP")), 3) + "  " +
                                  rt::padRight(ftext(dd, "MAG"), 1) + " " +
                                  rt::padRight(ftext(dd, "INDEKS"), 8) + "  " +
                                  rt::padRight(ftext(dd, "NAZWA"), 30) + " " + quantityText(q) +
                                  " " + rt::transform(Value(num(dd, "CENA")), "99999.99") + "   " +
                                  rate);
                 return true;
               }),
      "dd");
  return v;
}

void vatReport(shell::Session& s, const VatLines& v) {
  (void)print::VIEW_DRUK(
      s,
      [&](shell::Session& s) {
        print::PrintOut& o = print::out(s);
        o.line("Sprzedaz w podejrzanej stawce vat");
        o.line(std::string(80, '='));
        o.line(" Lp  M INDEKS   NAZWA                          ILOSC     CENA   Stawka_VAT");
        o.line(std::string(80, '='));
        for (const std::string& r : v.rows) o.line(r);
        o.line(std::string(80, '='));
        o.line(std::string(66, ' ') + rt::transform(Value(double(v.rows.size())), "9999999") +
               " poz.");
        o.write("\f");
      },
      reportFile(s));
}

double DD_VAT(shell::Session& s, const Document&, int mode) {
  const VatLines v = vatLines(s);
  if (mode == 0 && !v.rows.empty()) vatReport(s, v);
  // The answer is a count of lines, not an amount.
  return static_cast<double>(v.rows.size());
}

namespace {

bool vatCheck(shell::Session& s, const Document& d) {
  const VatLines v = vatLines(s);
  if (v.rows.empty()) return true;
  // With no line at 23, 8 or 5 % the operator's own consent is enough, and no password is asked.
  if (!v.any_full) {
    say(s, "Sprawdz stawki VAT");
    vatReport(s, v);
    return shell::OKNO(s, "Akceptujesz stawki VAT ?", "");
  }
  // An advance is recognised by a suspicious line's name, by the kind or by the buyer's two name
  // lines.
  const bool advance = v.advance || d.kind.has(store::Keyword::kZalicz) ||
                       d.h.M_ODBIORCA.find("ZALICZ") != std::string::npos ||
                       d.h.M_ODBIORC1.find("ZALICZ") != std::string::npos;
  // A sale mixing a current rate above zero with a suspicious one, say 23 and 22, is refused
  // outright in group RS unless it is an advance or the marker allows it.
  if (d.kind.group() == "RS" && !advance && !shell::marker(s, shell::Marker::kGetVat)) {
    say(s, "ZLE stawki VAT", 4);
    return false;
  }
  // What remains needs both the operator's consent and the J_BOSS password, in that order.
  vatReport(s, v);
  if (!shell::OKNO(s, "Akceptujesz stawki VAT ?", "")) return false;
  return master::HASLO(s, s.vars()[shell::J_BOSS]);
}

// The row-0 title of the line screen.
void titleRow(shell::Session& s) {
  const std::string hh = s.vars()[shell::HH];
  std::string month;
  // HH starts with a two-digit year and has the month at position 3: "14.03" gives month 03 of
  // 2014, "99.05" month 05 of 1999. A shorter value leaves the month out.
  if (hh.size() >= 5)
    month =
        shell::MIESIAC(hh.substr(3, 2), std::string(hh[0] == '9' ? "19" : "20") + hh.substr(0, 2));
  s.term().screen().put(0, 0,
                        rt::padRight(rt::trimRight(s.vars()[shell::M_NAZWISKO]) +
                                         "    E D Y C J A   D O W O D O W    " + month,
                                     80),
                        k::Attr{15, 1});
}

}  // namespace

bool bossGiven(shell::Session& s) {
  const std::string given = s.vars()[shell::L_BOSS0];
  // "####" stands for no password given and is rejected even if the stored one is equal to it.
  return given != "####" && given == std::string(s.vars()[shell::M_BOSS0]);
}

// Passes early wherever the limit does not apply, then sets the party's balance and this document
// against its limit. Over the limit, operator rights are tried first and the boss password last,
// so the password is asked only when nothing else lets the document through.
bool JEST_LIMIT(shell::Session& s, const Document& d, bool in_line_screen) {
  if (bossGiven(s)) return true;
  const Kind& kd = d.kind;
  const std::string spz = rt::padRight(d.h.M_SPZ, 1);
  if (d.mode != Mode::kNew || kd.KTO != "O" || rt::trimAll(d.h.M_ODB).empty()) return true;
  if (kd.is("FE") || spz == "H") return true;
  const bool sale = kd.sale() && spz != "B" && spz != "G" && spz != "N";
  if (!sale && !kd.is("WZ ")) return true;
  auto right = [&](int n) { return shell::hooks(s).PRAWA(s, n); };
  if (!rt::beginsEq(s.vars()[shell::J_BLOKOWAC], "T") && right(15)) return true;
  // Also places the register on the party's record, from which the limit and balances are read
  // next; a party not in the register has no limit to exceed.
  if (!onParty(s, d)) return true;
  const WorkArea& zo = s.areas().area(partyAreaOf(kd));
  namespace z = store::zo;
  const double limit = store::get(zo, z::KREDYT);
  // A limit of zero or less means none was set.
  if (limit <= 0) return true;
  const double debits =
      store::get(zo, z::BOWN) + store::get(zo, z::OBNAWN) + store::get(zo, z::OBWN);
  const double credits =
      store::get(zo, z::BOMA) + store::get(zo, z::OBNAMA) + store::get(zo, z::OBMA);
  const double value = documentValue(s);
  // With debits 900, credits 100 and limit 1000, a document of 300 gives 1200 - 1100 = 100 over
  // and is stopped; one of 200 gives 0 and passes.
  const double exposure = stored(debits + value - (credits + limit), 2);
  if (exposure <= 0) {
    // Away from the lines the operator is told what is left to spend.
    if (!in_line_screen)
      say(s,
          rt::pl("Dostępny kredyt: ") +
              rt::trimAll(
                  rt::transform(Value(stored(limit - (debits - credits), 2)), "99999999999.99")),
          5);
    // Puts the title back over a warning that an earlier run may have left in row 0.
    titleRow(s);
    return true;
  }
  k::Attr blinking = k::attrOr("W+*/R", s.term().colors().standard);
  blinking.blink = true;
  s.term().screen().put(
      0, 0,
      rt::padRight(
          "Przekroczony kredyt kupiecki.              Masz do dyspozycji " +
              rt::transform(Value(stored(limit - (debits - credits), 2)), "99999999999.99") +
              " zl.",
          80),
      blinking);
  s.term().bell();
  s.term().bell();
  say(s, "Przekroczony kredyt kupiecki", 2);
  // "G" can get here only on a "WZ ", because a sale with that method has already returned.
  if (right(1) || right(15) || spz == "G") return true;
  if (shell::HASLO_BOSS0(s)) {
    say(s, rt::pl("Wyjątkowo nie blokuję"), 3);
    return true;
  }
  return false;
}

// Runs the chosen checks in their fixed order and stops at the first that fails, so later
// questions are not put for a document that must be corrected anyway.
Checked runChecks(shell::Session& s, Document& d, int first, int last) {
  const Kind& kd = d.kind;
  WorkArea& dd = lines(s);
  auto runs = [&](int n) { return first <= n && n <= last; };
  // The field is tested before the check because a working table may lack it, and the check is
  // then skipped.
  if (runs(kCheckCommission) && kd.receipt() && kd.has(store::Keyword::kProwizja) &&
      rt::table::has(dd, "PROWIZJA") && !DOBRA_PROWIZJA(s)) {
    say(s, "Problem z PROWIZJA");
    return Checked::kFailed;
  }
  if (runs(kCheckSerials) && kd.has(store::Keyword::kNrSerii) && rt::table::has(dd, "NR_SERII") &&
      !SA_NR_SERII(s)) {
    say(s, "Brak NR SERII");
    return Checked::kFailed;
  }
  // The address form only collects data and cannot fail the document.
  if (runs(kCheckAddress) && addressAsked(s, d)) ADR_DOSTAWY(s, d);
  // The loss is first computed silently; the report is built only when there is something to show.
  if (runs(kCheckLoss) && kd.sale() && shell::marker(s, shell::Marker::kStrataDd) &&
      DD_STRATA(s, d, 1) > 0) {
    say(s, "Sprawdz CENY");
    (void)DD_STRATA(s, d, 0);
    if (!shell::OKNO(s, "Akceptujesz strate ?", "")) return Checked::kFailed;
  }
  // A text comparison on the period: "11.01" and "14.03" are checked, "10.12" is not.
  if (runs(kCheckVat) && kd.sale() && std::string(s.vars()[shell::HH]) >= "11" &&
      !shell::marker(s, shell::Marker::kNorwegia) && !vatCheck(s, d))
    return Checked::kFailed;
  if (runs(kCheckCredit) && !JEST_LIMIT(s, d)) {
    if (d.mode == Mode::kNew && shell::OKNO(s, "Skasowac dowod ?", "")) {
      // Reservations go first: if they cannot be released, the lines are still there and the
      // document stays on the screen.
      const rt::Status st = ZW_REZ_WYJSCIE(s, d);
      if (!st.ok()) {
        store::showEditFailure(s, st, "rezerwacje nie zwolnione");
        return Checked::kFailed;
      }
      rt::Status z = dd.zap();
      if (z.ok()) z = dd.commit();
      if (!z.ok()) {
        store::showEditFailure(s, z);
        return Checked::kFailed;
      }
      // Tells leaveLineScreen to leave without WYJSCIE, as there is nothing left to finish.
      return Checked::kDropped;
    }
    return Checked::kFailed;
  }
  return Checked::kPassed;
}

bool finishingChecks(shell::Session& s, Document& d, int first, int last) {
  // A dropped document also gives false, so a caller that must know whether the lines were emptied
  // uses runChecks.
  return runChecks(s, d, first, last) == Checked::kPassed;
}

}  // namespace documents
