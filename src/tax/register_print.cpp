/*
 * Turns VAT documents and sums into the fixed-width text lines of the registers and sends them to
 * a PrintLines. The printer adds nothing up itself: the caller prints the headings, then passes
 * each document and each LevelSums it has closed. Rows and totals share amounts(), which joins
 * cells of constant width, and what falls in the k12, k03 and kNP slots goes to a second line
 * built by continuation(). RegisterStyle is set at construction and decides the captions, the row
 * layout and whether the value column is net or gross.
 */
#include "tax/register_print.h"

#include <cmath>

#include "documents/print/channel.h"
#include "rt/core/value.h"
#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "store/views.h"
#include "tax/raw_rows.h"

namespace tax {

namespace {

using shell::NEWROUND;

// The dashes take the exact width of the numbers they replace, 14 + 12 = 26 characters for kPair
// and 14 for kOne. If the pictures in n14 or v12 change, these must follow, or the columns to the
// right shift.
const std::string kPair = "       ---         ---    ";
const std::string kOne = "       ---    ";

std::string rule(char c, int n = 160) { return std::string(static_cast<size_t>(n), c); }
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string pic(double x, const char* p) { return rt::transform(rt::Value(x), p); }

std::string pair(const Sums& s, int slot) {
  if (NEWROUND(s.net[slot], 2) == 0 && NEWROUND(s.vat[slot], 2) == 0) return kPair;
  return n14(s.net[slot]) + v12(s.vat[slot]);
}
std::string one(const Sums& s, int slot) {
  return NEWROUND(s.net[slot], 2) == 0 ? kOne : n14(s.net[slot]);
}
bool further(const Sums& s) {
  for (int slot : {k12, k03, kNP})
    if (NEWROUND(s.net[slot], 2) != 0 || NEWROUND(s.vat[slot], 2) != 0) return true;
  return false;
}

// Rate captions of the column heading by period.
void captions(rt::Date period, bool purchases, const char*& basic, const char*& reduced,
              bool rrr = false) {
  // Year and month packed into one number compare in calendar order: April 2008 is 200804 and
  // falls below the limit, May 2008 is 200805 and meets it. The captions are string literals, so
  // the pointers handed back stay valid.
  const int ym = period.year() * 100 + period.month();
  if (rrr && !purchases) {
    basic = ym >= 200805 ? "22 / 6 %" : "22 / 5 %";
    reduced = ym >= 201101 ? "8 / 5 %" : "7 / 3 %";
  } else if (ym >= 201101) {
    basic = "23 / 7 %";
    reduced = "8 / 5 %";
  } else if (!purchases || ym >= 200805) {
    basic = "22 / 6 %";
    reduced = "7 / 3 %";
  } else {
    basic = "22 / 5 %";
    reduced = "7 / 3 %";
  }
}

}  // namespace

std::string n14(double x) { return pic(x, "999 999 999.99"); }
std::string v12(double x) { return pic(x, "9 999 999.99"); }

// Joins "dd.mm." with the last two digits of the year, so 05.03.2011 gives 05.03.11. The text from
// dtoc() must have at least eight characters, because substr throws when its start lies past the
// end.
std::string shortDate(rt::Date d) {
  const std::string t = d.dtoc();
  return t.substr(0, 6) + t.substr(8, 2);
}

void LevelSums::add(const LevelSums& o) {
  sums.add(o.sums);
  reszta += o.reszta;
  reszta_p += o.reszta_p;
  currency += o.currency;
}

void RegisterPrinter::setup(bool pitch22) {
  if (print::isPagePrinter(print::printerKind(s_)))
    out_.raw(print::landscapeReport(pitch22 ? 22 : 20));
  else
    out_.raw(print::DRUK(0x1E, 5));
}

void RegisterPrinter::company() {
  Rows f;
  if (!f.open(s_, "firma").ok() || f.count() < 1 || !f.read(1).ok()) return;
  namespace fm = store::firma;
  auto t = [&](std::string_view n) { return rt::trimRight(f.text(f.index(n))); };
  out_.line(t(fm::NODB) + ",  " + t(fm::MODB) + ",  ul. " + t(fm::UODB));
  for (auto n : {fm::NODB1, fm::NODB2})
    if (!rt::trimAll(t(n)).empty()) out_.line(t(n));
  // The backspace moves the print head back, so the slash strikes over the L and forms the Polish
  // letter. The hex escape ends at the slash, which is no hex digit.
  if (!rt::trimAll(t(fm::ODDZIAL)).empty()) out_.line("ODDZIAL\x08/: " + t(fm::ODDZIAL));
}

void RegisterPrinter::columnHeading() {
  const bool zakupy = st_.side == Side::kPurchases;
  const char *basic, *reduced;
  captions(st_.period, zakupy, basic, reduced, st_.rrr);
  const std::string value = st_.gross_value ? "   brutto    " : "   netto     ";
  const std::string nr = st_.wz_basis ? " Nr WZ      " : " Nr faktury ";
  const std::string np = st_.reverse ? "      oo     " : "      NP     ";
  char rates[80];
  // Each caption sits in a 26-character cell with its bar: 10 + 8 + 7 + 1 for the basic rates, 11
  // + 7 + 7 + 1 for the reduced ones. A caption of another length would move the bars off the rows
  // below.
  std::snprintf(rates, sizeof rates, "          %s       |           %s       |", basic, reduced);
  out_.line(rule('-'));
  if (!zakupy) {
    out_.line(
        "    |            |        |             |             |               Sprzedaz "
        "opodatkowana wg stawki                   |             |             |       |   ");
    out_.line(
        std::string(
            "    |            |  Kod   |     Nr      |   Wartosc   |----------------------------") +
        "-------------------------------------|   Sprzedaz  |  Podatek    |" +
        std::string(st_.rrr ? " RABAT " : "Roznice") + "|   ");
    // With RRR.TXT the last amount column holds the discount.
    out_.line(" Lp.|" + nr + "|odbiorcy|  identyfi-  |  sprzedazy  |" + rates +
              "      0%     |      ZW     | nalezny od  |" + (st_.rrr ? "       " : " grosz.") +
              "|Spz");
    out_.line("    |            |   w    |   kacyjny   |" + value +
              "|-------------------------|-------------------------|-------------|   -------   |  "
              "sprzedazy  |       |   ");
  } else {
    out_.line(
        "    |            |        |             |             |               Zakupy "
        "opodatkowane wg stawki                     |             |             |       |   ");
    out_.line(
        "    |            |  Kod   |     Nr      |   Wartosc   |----------------------------"
        "-------------------------------------|    Zakupy   |   Podatek   |Roznice|   ");
    out_.line(" Lp.|" + nr + "|dostawcy|  identyfi-  |   zakupow   |" + rates +
              "      0%     |      ZW     |" +
              (st_.period_register ? " podlegajacy " : blanks(13)) + "| grosz.|Spz");
    out_.line("    |            |   w    |   kacyjny   |" + value +
              "|-------------------------|-------------------------|-------------|   -------   |" +
              (st_.period_register ? " odliczeniu  " : blanks(13)) + "|       |   ");
  }
  out_.line(
      "    |            | komp.  |             |             |    netto    |    VAT    |    "
      "netto    |    VAT    |    brutto   |" +
      np + "|             |       |   ");
  out_.line(rule('-'));
}

// Purchases and RRR registers count the rounding differences into the value, other sales do not.
// Gross takes both differences at every level; net takes reszta, and reszta_p only in a total.
// With net 100, gross 123, reszta 0.02 and reszta_p 0.01, the gross value is 123.03, the net row
// 100.02 and the net total 100.03.
std::string RegisterPrinter::valueOf(const LevelSums& l, bool kind_level) const {
  const bool adds = st_.side == Side::kPurchases || st_.rrr;
  const Sums& s = l.sums;
  if (st_.gross_value) return n14(s.gross + (adds ? l.reszta + l.reszta_p : 0));
  return n14(s.netTotal() + (adds ? l.reszta + (kind_level ? l.reszta_p : 0) : 0));
}

std::string RegisterPrinter::amounts(const LevelSums& l, bool document_row,
                                     const VatDocument* d) const {
  const Sums& s = l.sums;
  // The order follows the column heading. These cells take 14 + 26 + 26 + 14 + 14 + 14 = 108
  // characters; with a lead of 40 and the 8 + 1 + 3 of a document's tail they fill the 160 of the
  // rules.
  std::string out = valueOf(l, !document_row) + pair(s, k22) + pair(s, k07) + one(s, k00) +
                    one(s, kZW) + n14(s.vatTotal());
  if (document_row) {
    out += NEWROUND(l.reszta, 2) == 0 ? blanks(8) : pic(l.reszta, "99999.99");
    out += d ? rt::padRight(d->spz, 1).substr(0, 1) : " ";
    if (d && d->spz != "G" && d->spz != "B") out += pic(d->tez, "999");
  } else {
    out += pic(l.reszta, "@Z 99999.99");
  }
  return out;
}

// The second line reuses the columns of the first: k12 stands under k22, k03 under k07, dashes
// under k00 and kNP under kZW.
std::string RegisterPrinter::continuation(const Sums& s, const std::string& prefix) const {
  return prefix + pair(s, k12) + pair(s, k03) + kOne + one(s, kNP);
}

void RegisterPrinter::levyLine(double levy) {
  if (NEWROUND(levy, 2) != 0)
    out_.line(rt::pl("     0.1% wartości netto =") + pic(levy, "999 999.99"));
}

void RegisterPrinter::document(int lp, const VatDocument& d, const LevelSums& l, double levy) {
  const bool zakupy = st_.side == Side::kPurchases;
  const std::string doc = d.rd + "-" + d.nrd + (st_.branch.empty() ? "" : "/" + st_.branch);
  // The rate is shown for sales only, and needs a positive kurs and a currency name. A
  // three-letter name gives 1 + 3 + 10 = 14 characters, as many as the blanks that otherwise hold
  // the place.
  const bool foreign = !zakupy && d.kurs > 0 && !rt::trimAll(d.waluta).empty();
  const std::string currency = foreign ? " " + d.waluta + rt::strNum(d.kurs, 10, 6) : blanks(14);
  if (st_.wide || zakupy) {
    std::string first;
    if (zakupy) {
      first = rt::padRight(d.odbiorca, 12).substr(0, 12);
      first += d.data_fa.empty() || d.data_fa == d.date ? blanks(9) : " " + shortDate(d.data_fa);
    } else if (st_.delivery_date) {
      first = rt::padRight("Data dos. " + shortDate(d.data_wyd), 21);
    } else {
      first = rt::padRight(d.odbiorca, 21).substr(0, 21);
    }
    const std::string regon =
        rt::trimAll(d.odb).empty() ? blanks(13) : rt::padRight(d.regon, 13).substr(0, 13);
    // A party that was found replaces modb and uodb unless the document is casual, while nodb
    // stays the document's. For nodb1 the precedence is reversed: the document's text wins and the
    // party only fills a blank.
    const VatParty& p = d.party;
    out_.line(pic(lp, "9999") + first + rt::padRight(d.nip_kraj, 2) + regon + " " + d.nodb + " " +
              (p.found && !d.casual ? p.modb : d.modb) + " " +
              (p.found && !d.casual ? p.uodb : d.uodb));
    const std::string nodb1 =
        !rt::trimAll(d.nodb1).empty() ? d.nodb1 : (!d.casual && p.found ? p.nodb1 : "");
    if (!rt::trimAll(nodb1).empty()) out_.line(blanks(51) + rt::trimRight(nodb1));
    out_.line(blanks(4) + doc + " " + d.odb + currency + amounts(l, true, &d));
  } else {
    out_.line(pic(lp, "9999") + " " + doc + " " + d.odb + " " +
              rt::padRight(d.regon, 13).substr(0, 13) + amounts(l, true, &d));
  }
  if (further(l.sums)) {
    const bool farmer = d.kw.has(store::Keyword::kRolnik);
    out_.line(continuation(
        l.sums, farmer ? rt::padRight(blanks(5) + "FV RR-" + rt::trimAll(d.nrd), 54) : blanks(54)));
  }
  if (foreign) out_.line(blanks(26) + "Wartosc w " + d.waluta + ":" + n14(d.netto + d.vat));
  levyLine(levy);
  if (st_.wide || zakupy) out_.line(rule('-'));
}

void RegisterPrinter::kindTotal(const std::string& rd, bool farmer, rt::Date day,
                                const LevelSums& l, bool j_sd_kind, double levy) {
  const bool zakupy = st_.side == Side::kPurchases;
  // Narrow sales rows are printed without a closing rule, so the total draws one to set itself
  // apart. Wide and purchase rows already end in a rule from document().
  if (!st_.wide && !zakupy && !j_sd_kind) out_.line(rule('-'));
  const std::string label =
      farmer && !j_sd_kind
          ? blanks(4) + " " + "FV RR" + "  Razem w dniu " + shortDate(day) + blanks(5)
          : blanks(4) + " " + rd + " " + "   Razem w dniu " + shortDate(day) + blanks(5);
  out_.line(label + amounts(l, false, nullptr));
  if (further(l.sums)) out_.line(continuation(l.sums, blanks(54)));
  levyLine(levy);
  // The currency name comes from the session and not from the documents, so l.currency has to be
  // in that one currency for the line to be true. A blank name suppresses it.
  const std::string waluta = rt::trimAll(s_.vars()[shell::M_WALUTA]);
  if (!waluta.empty() && NEWROUND(l.currency, 2) != 0)
    out_.line(blanks(26) + "Wartosc w " + waluta + ":" + n14(l.currency));
  out_.line(rule(st_.wide || zakupy ? '=' : '-'));
}

// Prints the counterpart of the value column, net in a gross register and gross in a net one.
// Unlike the net total in valueOf(), the net here leaves out reszta_p.
void RegisterPrinter::secondTotal(const LevelSums& l) {
  const bool adds = st_.side == Side::kPurchases || st_.rrr;
  if (st_.gross_value)
    out_.line(blanks(4) + " " + "       LACZNIE NETTO " + " " + blanks(13) +
              n14(l.sums.netTotal() + (adds ? l.reszta : 0)));
  else
    out_.line(blanks(4) + " " + "       LACZNIE BRUTTO" + " " + blanks(13) +
              n14(l.sums.gross + (adds ? l.reszta + l.reszta_p : 0)));
}

void RegisterPrinter::structure(const LevelSums& l, double shares[kSlots]) {
  const Sums& s = l.sums;
  // The tiny addend keeps the division defined when gross and reszta are both zero, and is too
  // small to move the shares of ordinary amounts.
  const double base = s.gross + l.reszta + 0.000001;
  double total = 0;
  for (int i = 0; i < kSlots; ++i) {
    shares[i] = NEWROUND((s.net[i] + (slotHasVat(i) ? s.vat[i] : 0)) / base * 100, 2);
    total += shares[i];
  }
  // Shares are rounded one by one and can miss 100: three of 33.33 make 99.99. One slot then takes
  // 100 less the others, here 33.34. It is the first with an amount in the order kZW, k00, k07,
  // k12, k03, or k03 when none of them has one.
  if (NEWROUND(total, 2) != 100) {
    int taker = k03;
    for (int i : {kZW, k00, k07, k12, k03})
      if (NEWROUND(s.net[i] + s.vat[i], 2) != 0) {
        taker = i;
        break;
      }
    double others = 0;
    for (int i = 0; i < kSlots; ++i)
      if (i != taker) others += shares[i];
    shares[taker] = NEWROUND(100 - others, 2);
  }
  out_.line(blanks(39) + "|" + rule('-', 14) + "|" + rule('-', 25) + "|" + rule('-', 25) + "|" +
            rule('-', 13) + "|" + rule('-', 13) + "|");
  auto sh = [&](int i) { return pic(shares[i], "999.99") + " %"; };
  out_.line(blanks(47) + "100 %" + blanks(13) + sh(k22) + blanks(18) + sh(k07) + blanks(12) +
            sh(k00) + blanks(6) + sh(kZW));
  if (shares[k12] != 0 || shares[k03] != 0 || shares[kNP] != 0)
    out_.line(blanks(52) + blanks(13) + sh(k12) + blanks(13) + sh(k03) + blanks(20) + blanks(6) +
              sh(kNP));
}

void RegisterPrinter::takings(const LevelSums& l, const double shares[kSlots], double t) {
  const bool now = st_.period.year() >= 2011;
  // The divisors are indexed by slot, so their order is tied to the slot constants. Each taxed one
  // is 100 plus the rate, because share * t / 100 is gross: a share of 50 in takings of 1230 gives
  // 50 * 1230 / 123 = 500 net.
  const double div[kSlots] = {now ? 123.0 : 122.0, now ? 108.0 : 107.0, 100, 100, 100,
                              now ? 106.0 : 112.0, now ? 105.0 : 103.0};
  Sums u;
  for (int i = 0; i < kSlots; ++i) {
    const double share = NEWROUND(shares[i], 2);
    if (slotHasVat(i)) {
      u.net[i] = NEWROUND(share * t / div[i], 2);
      // The tax is what remains of the rounded gross part, 615 - 500 = 115 in that example, so net
      // and tax add up to it again.
      u.vat[i] = NEWROUND(share * t / 100, 2) - u.net[i];
    } else {
      u.net[i] = NEWROUND(share * t / 100, 2);
    }
  }
  const char *basic, *reduced;
  captions(st_.period, false, basic, reduced);
  char rates[80];
  std::snprintf(rates, sizeof rates, "          %s       |           %s       |", basic, reduced);
  out_.line();
  out_.line();
  out_.line("ROZLICZENIE UTARGU  ");
  out_.line(rule('-', 159));
  out_.line(
      "|                         |             |             |               Towar "
      "opodatkowany wg stawki                      |             |             |          ");
  out_.line(
      "|                         |   Wartosc   |   Wartosc   |----------------------------"
      "-------------------------------------|    Towar    |   Podatek   |          ");
  out_.line(std::string("|                         |  sprzedazy  |  sprzedazy  |") + rates +
            "      0%     |      ZW     |   nalezny   |          ");
  out_.line(
      "|                         |    netto    |    brutto   |-------------------------|----"
      "---------------------|-------------|   -------   |     od      |          ");
  out_.line(
      "|                         |             |  / UTARG /  |    netto    |    VAT    |    "
      "netto    |    VAT    |    brutto   |      NP     |  sprzedazy  |          ");
  out_.line(rule('-', 159));
  out_.line(blanks(26) + n14(u.netTotal()) + n14(t) + pair(u, k22) + pair(u, k07) + one(u, k00) +
            one(u, kZW) + n14(u.vatTotal()));
  if (further(u)) out_.line(continuation(u, blanks(54)));
  out_.line(rule('-', 159));
  out_.line(blanks(98) + "Podatek nalezny - podatek naliczony :" +
            pic(u.vatTotal() - l.sums.vatTotal(), "99 999 999.99"));
  out_.line(blanks(98) + rule('-', 50));
}

void RegisterPrinter::groupTotal(const LevelSums& l, bool purchase_kind, double t, double levy) {
  // The pieces of the lead add up to 40 characters. With the 14 of the value column that makes the
  // 54 blanks before the continuation line, so both lines share their columns.
  out_.line(blanks(4) + " " + "       LACZNIE" + " " + blanks(6) + " " + blanks(13) +
            amounts(l, false, nullptr));
  if (further(l.sums)) out_.line(continuation(l.sums, blanks(54)));
  if (purchase_kind) {
    // structure() fills the shares and must run before takings() reads them. Takings of zero or
    // less leave the structure without a settlement.
    double shares[kSlots];
    structure(l, shares);
    if (t > 0) takings(l, shares, t);
  }
  secondTotal(l);
  levyLine(levy);
}

void RegisterPrinter::registerTotal(const LevelSums& l) {
  out_.line(blanks(4) + " " + "       LACZNIE" + " " + blanks(6) + " " + blanks(13) +
            amounts(l, false, nullptr));
  if (further(l.sums)) out_.line(continuation(l.sums, blanks(54)));
  secondTotal(l);
  out_.line(rule('='));
  out_.line();
}

}  // namespace tax
