// The line tables of the invoice bodies, net and gross, with and without
// per-line discounts, and the choice between them.
#include <cmath>
#include <cstdlib>

#include "documents/invoice_print.h"
#include "rt/core/xtext.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using rt::trimRight;
using shell::NEWROUND;

namespace {

std::string tr(double v, std::string_view mask) { return rt::transform(rt::Value(v), mask); }

// An empty word is found in any text, so callers whose word comes from a setting or a line also
// check that it is not empty.
bool has(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Only the first character of the code is looked up in J_MAG_U. An empty or blank code is not in
// the list, even if the setting itself contains a blank.
bool inMagU(const PrintContext& c, std::string_view mag) {
  return !mag.empty() && mag[0] != ' ' && has(c.s->vars()[shell::J_MAG_U], mag.substr(0, 1));
}

bool specyfik(const PrintContext& c) { return beginsEq(c.s->vars()[shell::J_SPECYFIK], "T"); }
bool exportCompany(const PrintContext& c) { return has(c.s->vars()[shell::J_NAZWA], "EXPORT"); }

// Codes without digits, such as "ZW" or "NP", give 0, so a gross price worked out from them equals
// the net one.
double ratePercent(std::string_view code) { return std::atof(std::string(code).c_str()); }

// Returnable packaging is settled apart on invoices, corrections,
// warehouse documents and every sale and purchase; a transfer or another
// document moves it as any goods.
bool packaging(const PrintContext& c, const InvoiceLine& l) {
  // With J_OPA empty nothing is packaging; without that test a line with a blank index would
  // match. The line tables skip what this accepts and printPackaging prints it, so both sides must
  // keep using the same test.
  const std::string opa = trimAll(c.s->vars()[shell::J_OPA]);
  if (opa.empty() || trimAll(l.indeks) != opa) return false;
  return c.layout == "FV" || c.layout == "FK" || c.layout == "DU" || beginsEq(c.kind.s_z, "S") ||
         beginsEq(c.kind.s_z, "Z");
}

// Both the kind and an item must carry "HURT", and the line's stored rate must be exactly " 0".
// One such line is enough to keep bodyFor from choosing a discount table for the whole document.
bool reverseCharge(const PrintContext& c) {
  if (!c.kind.has("HURT")) return false;
  for (const InvoiceLine& l : c.lines)
    if (l.podatek0 == " 0" && has(l.t_w_o_k, "HURT")) return true;
  return false;
}

// The name cell: 35 characters with the line number, before its "|".
std::string nameCell(const PrintContext& c, const InvoiceLine& l, int n) {
  // The number of lines in the document, not the current number, sets the width, so the column
  // stays even: 3 + 1 + 30 + 1 gives the 35 characters. Above 999 lines the number takes four and
  // the cell 36.
  std::string out = tr(n, c.lines.size() > 999 ? "9999" : "999") + " ";
  const std::string name = trimAll(l.nazwa_ex).empty() ? l.nazwa : l.nazwa_ex;
  // The name is cut to 17 characters to make room for a blank and the 13-character code: 17 + 1 +
  // 13 takes the same 31 as a 30-character name and its blank.
  if (c.kind.has("KOD13") && !trimAll(l.kod13).empty() && !c.markers.alfabet)
    return out + rt::padRight(l.nazwa.substr(0, std::min<size_t>(17, l.nazwa.size())), 17) + " " +
           rt::padRight(l.kod13, 13);
  // Only this form prints nazwa_ex, when it is filled. The forms with the bar code or the index
  // print nazwa.
  if (beginsEq(c.s->vars()[shell::J_DRUK_IND], "N") || inMagU(c, l.mag))
    return out + rt::padRight(name, 30) + " ";
  // The index takes its stored length out of the 30 characters: an index of 8 leaves 22 for the
  // name, and one of 30 or more leaves none. The subtraction is capped so that the unsigned size
  // cannot wrap below zero.
  const size_t keep = 30 - std::min<size_t>(30, l.indeks.size());
  return out + rt::padRight(l.nazwa, keep).substr(0, keep) + l.indeks + " ";
}

// The classification: 14 characters.
std::string classText(const PrintContext& c, const InvoiceLine& l) {
  const std::string& mode = c.s->vars()[shell::J_PKWIU];
  // The order keywords come first and replace the classification with the warehouse letter and
  // index, in the same 14 characters: 1 + 1 + 2 + 8 + 2.
  if (c.kind.has("ZAMOWIEN") || c.kind.has("[INDEKS]"))
    return " " + rt::padRight(l.mag, 1) + "  " + rt::padRight(l.indeks, 8) + "  ";
  // The item's PKWiU needs all three: a document on or after the cut-off date, the field in the
  // item table, and a mode of "T", "X" or "-". Otherwise the SWW code below is printed, even
  // though the column heading goes by the mode alone.
  if (c.doc.data >= rt::Date::fromYmd(1999, 7, 1) && l.as_has_pkwiu &&
      (beginsEq(mode, "T") || beginsEq(mode, "X") || beginsEq(mode, "-")))
    return AS_PKWIU(c, l);
  // The item's own code comes before the one stored on the line. Outside FV and FK a line with
  // neither falls back to its index.
  std::string sww = trimAll(l.as_sww).empty() ? trimAll(l.sww) : trimAll(l.as_sww);
  if (sww.empty() && c.layout != "FV" && c.layout != "FK") sww = trimAll(l.indeks);
  return " " + rt::padRight(sww, 8) + "     ";
}

// The classification cell and the unit, up to the quantity.
std::string classCell(const PrintContext& c, const InvoiceLine& l) {
  return classText(c, l) + "| " + rt::padRight(l.jm, 3) + " | ";
}

std::string quantityCell(const PrintContext& c, const InvoiceLine& l) {
  static constexpr const char* kWhole[] = {"SZT", "PAR", "OP", "ZG", "TR", "KPL", "KEG", "KAR"};
  const std::string jm = trimAll(l.jm);
  bool whole_unit = false;
  for (const char* u : kWhole) whole_unit = whole_unit || jm == u;
  // Decimals are dropped only if the unit is in the list and the quantity has no fraction: 12 SZT
  // prints as 12, while 2.5 SZT and 12 of an unlisted unit keep their decimals.
  const bool whole = whole_unit && l.ilosc == static_cast<double>(static_cast<long long>(l.ilosc));
  const bool i3 = beginsEq(c.s->vars()[shell::J_I3], "3");
  if (c.kind.kw.has(store::Keyword::kBigI) || c.markers.ilosc_big)
    return tr(l.ilosc, whole ? "99999999999" : "99999999.99") + " ";
  // The blanks at the end of the whole-number masks stand where the decimals would be, so both
  // forms are ten characters wide and the digits line up.
  if (whole) return tr(l.ilosc, i3 ? "999999    " : "9999999   ") + " ";
  return tr(l.ilosc, i3 ? "999999.999" : "9999999.99") + " ";
}

std::string rateText(const PrintContext& c, const InvoiceLine& l);

// The rate cell, noting the lines the foot's reverse-charge clause is for.
std::string rateCell(PrintContext& c, const InvoiceLine& l) {
  // The flags depend on the exact text from rateText. Only the export branch returns " NP " in
  // capitals; the ordinary lower-case " np " sets nothing. Change the two functions together.
  std::string r = rateText(c, l);
  if (r == " oo ") c.reverse_lines = true;
  if (r == " NP ") c.np_lines = true;
  return r;
}

std::string rateText(const PrintContext& c, const InvoiceLine& l) {
  const std::string& r = l.podatek0;
  // A stored " 0" can meet several of these tests, so their order decides: reverse charge first,
  // then export with the item's "NP", then the plain zero.
  if ((l.podatek == 0 && c.kind.has("ODWROTNE")) ||
      (r == " 0" && c.kind.has("HURT") && has(l.t_w_o_k, "HURT")))
    return " oo ";
  if (c.exportKind() && trimAll(l.as_podatek0) == "NP" && (r == " 0" || trimAll(r) == "NP"))
    return " NP ";
  if (trimAll(r) == "NP") return " np ";
  if (r == " 0") return exportCompany(c) ? " -- " : "  0 ";
  if (trimAll(r) == "ZW") return " zw.";
  if (r.size() >= 4) return r.substr(0, 4);
  const std::string code = trimAll(r);
  // One- and two-character codes come out four wide: "23" as " 23 " and "8" as "  8 ".
  return " " + std::string(2 - std::min<size_t>(2, code.size()), ' ') + code + " ";
}

bool vatFree(const PrintContext& c, const InvoiceLine& l) {
  // Zero VAT on the line is not enough by itself, as J_VAT must also be "0"; the rate "NP" needs
  // nothing else. The net bodies then print dashes or a zero in place of the VAT amount.
  return (l.podatek == 0 && trimAll(c.s->vars()[shell::J_VAT]) == "0") ||
         trimAll(l.podatek0) == "NP";
}

std::string bigPriceMask(const PrintContext& c, bool shorter) {
  // The callers tell the large mask from the ordinary one by its length (11 against 9, or 10
  // against 8 when shorter) to choose the cell's ending, so a changed mask must stay on its side
  // of their limits.
  const bool big = c.kind.kw.has(store::Keyword::kBigC) ||
                   c.kind.kw.has(store::Keyword::kBigCena) || c.markers.cena_big;
  if (big) return shorter ? "99999999.99" : "999999999.99";
  return shorter ? "99999.99" : "999999.99";
}

// The column J_OPA_DRUK (whole packages of the line) or J_MAG_DRUK (its
// warehouse) adds after the last one; six characters with its "|".
struct ExtraColumn {
  // One column at most is added: when both settings are "T", the packages win over the warehouse.
  enum Kind { kNone, kWarehouse, kPackages } kind = kNone;
  explicit ExtraColumn(const PrintContext& c) {
    if (beginsEq(c.s->vars()[shell::J_OPA_DRUK], "T"))
      kind = kPackages;
    else if (beginsEq(c.s->vars()[shell::J_MAG_DRUK], "T"))
      kind = kWarehouse;
  }
  // The rules are lengthened by this width, so head(), empty() and cell() must each return exactly
  // six characters, or none when there is no column.
  int width() const { return kind == kNone ? 0 : 6; }
  std::string head() const {
    return kind == kPackages ? " OPA |" : kind == kWarehouse ? " MAG |" : "";
  }
  std::string empty() const { return kind == kNone ? "" : "     |"; }
  std::string cell(const InvoiceLine& l) const {
    if (kind == kWarehouse) return "  " + rt::padRight(l.mag, 1).substr(0, 1) + "  |";
    if (kind == kNone) return "";
    // Only a quantity of whole packages has a count.
    const double k = l.op > 0 ? l.ilosc / l.op : 0;
    // The tolerance absorbs the division's rounding error. With 12 to a package, 24 prints 2,
    // while 30 gives 2.5 and prints blank; an item without a package size gives 0, also blank.
    const bool whole = k != 0 && std::fabs(k - std::round(k)) < 1e-9;
    return tr(whole ? std::round(k) : 0, "@Z 999") + "  |";
  }
};

void tableHead(PrintContext& c, const std::string& rule, std::initializer_list<std::string> heads) {
  // Stored before the first bodyLine, which may break the page and is given no rule of its own.
  c.rule = rule;
  bodyLine(c, rule);
  for (const std::string& h : heads) bodyLine(c, h);
  bodyLine(c, rule);
}

// The totals every body sums while printing.
struct Sums {
  // The flag tells VatSummary whether the values added are net or gross, so it has to agree with
  // the prices the body works in.
  explicit Sums(bool gross = false) : vat(gross) {}
  VatSummary vat;
  double list_value = 0, discount = 0;
  double settles = 0;  // the gross of the lines with a positive quantity
};

void sumDiscount(Sums& sums, const InvoiceLine& l, double list_price, double value) {
  // Ten pieces listed at 12.00 and sold for 100.00 add 120.00 to the list value and 20.00 to the
  // discount. A line without a list price adds its own value and no discount, so list value less
  // discount stays equal to the sum of the line values. A list price below the one charged makes
  // the discount negative.
  if (list_price > 0) {
    const double list = NEWROUND(l.ilosc * list_price, 2);
    sums.list_value += list;
    sums.discount += list - value;
  } else {
    sums.list_value += value;
  }
}

// A text line: the description of the line above continued.
bool textLine(PrintContext& c, const InvoiceLine& l, const std::string& empty_cells) {
  // A zero quantity returns true even if nothing is printed, so the caller skips the line. That
  // keeps text lines out of the numbering and the sums, and keeps the later divisions by the
  // quantity from dividing by zero.
  if (l.ilosc != 0) return false;
  if (inMagU(c, l.mag) || beginsEq(c.s->vars()[shell::J_WIELE_W], "T"))
    bodyLine(c, "    " + rt::padRight(trimRight(l.nazwa), 31) + empty_cells);
  return true;
}

void finish(PrintContext& c, const std::string& rule, Sums& sums, bool gross_body) {
  // The penny differences must be set before the summary prints and before gross() is read,
  // because they are part of the printed "Razem" and of the total passed on.
  if (beginsEq(c.kind.s_z, "Z")) sums.vat.pennies(c.doc.reszta);
  bodyLine(c, rule);
  const int limit = pageLimit(c);
  // Breaks early so that the summary does not start at the very bottom: with a limit of 60 the
  // page is broken once 55 lines are on it.
  if (limit > 0 && c.counter > limit - 6) pageBreak(c, rule);
  if (gross_body)
    sums.vat.printGross(c);
  else
    sums.vat.print(c);
  const double total = sums.vat.gross();
  // The totals go into the context before the closing parts run; printPackaging and FZ_STOPA read
  // them from there later.
  c.total_net = sums.vat.net();
  c.total_vat = sums.vat.vat();
  c.total_gross = total;
  c.settles = sums.settles;
  // The limit is asked for again because the break above may have moved the print to a later page,
  // which has a limit of its own. Eight more lines must fit before the amount due starts.
  if (limit > 0 && c.counter + 8 > pageLimit(c)) pageBreak(c, rule);
  if (warehouseLayout(c)) {
    printWarehouseEnd(c, total);
    return;
  }
  printAmountDue(c, total);
  printFoot(c, sums.list_value, sums.discount);
}

// The discount of a line against its list price, 7 characters with the
// closing "|": an amount, or a percentage with RABAT_PP.TXT.
std::string discountCell(const PrintContext& c, const InvoiceLine& l) {
  // A line with no price, or with a price not below the list, gets a blank cell of the same seven
  // characters.
  if (!(l.cena > 0 && l.cena < l.cena_n)) return tr(0, "@Z 999   ") + "|";
  const double off = l.cena_n - l.cena;
  // This form has room for two digits before the point, so a discount of 100 or more is left
  // blank.
  if (c.markers.rabat_gr) return (off >= 100 ? std::string(5, ' ') : tr(off, "@Z 99.99")) + " |";
  if (c.markers.rabat_pp) {
    // A list price of 20.00 sold at 17.00 gives 3 / 20 * 100, printed as 15.0%. The test above
    // ensures that the divisor is greater than zero.
    const double pct = NEWROUND(off / l.cena_n * 100, 1);
    return tr(pct > 999.9 ? 0 : pct, "@Z 999.9") + "%|";
  }
  return tr(off, "999.99") + "|";
}

}  // namespace

bool symbolicDiscount(const PrintContext& c) {
  // Both ends are excluded: 0 means no discount, and 100 or more is not taken as one.
  const double p = c.s->vars()[shell::M_SRAB];
  return p > 0 && p < 100;
}

// The keyword alone is not enough: the print must be gross and the item table must have CENA3,
// otherwise bodyFor goes on to the ordinary bodies.
bool marginInvoice(const PrintContext& c) {
  return c.gross && c.kind.kw.has(store::Keyword::kFakturaVatMarza) && c.items_cena3;
}

bool commissionStatement(const PrintContext& c) {
  // Besides the keyword, the kind must be "X" or "Y" and the lines must carry PROWIZJA. From the
  // cut-off date onward the marker is needed as well.
  return c.kind.kw.has(store::Keyword::kProwizja) &&
         (beginsEq(c.kind.s_z, "X") || beginsEq(c.kind.s_z, "Y")) && c.commission_lines &&
         (c.doc.data < rt::Date::fromYmd(2006, 4, 20) ||
          shell::marker(*c.s, shell::Marker::kProwizjaXxx));
}

std::string bodyFor(const PrintContext& c) {
  // The two special bodies are tested first, since their documents would also meet the conditions
  // of the ordinary ones below: a margin invoice is gross, and a "Y" statement would end in
  // FV_BS_FAK.
  if (commissionStatement(c)) return "FV_PROWIZJA_FAK";
  if (marginInvoice(c)) return "FV_MARZA_FAK";
  const bool rabat_pp = shell::marker(*c.s, shell::Marker::kRabatPpDashes);
  const bool rab_poz = beginsEq(c.s->vars()[shell::J_RAB_POZ], "T");
  const bool y_kind = beginsEq(c.kind.s_z, "Y");
  if (c.gross || y_kind) {
    // On gross prints J_RAB_POZ alone selects the discount table, even if no line is below its
    // list price. "Y" kinds, reverse charge and the dashes marker keep the plain one.
    if ((rab_poz || symbolicDiscount(c)) && !reverseCharge(c) && !rabat_pp && !y_kind)
      return "FV_B_FAK";
    return "FV_BS_FAK";
  }
  // On net prints J_RAB_POZ also needs at least one line priced below its list price, and no
  // export. A symbolic discount, or a DU layout with "[DU]", selects the discount table without
  // such a line.
  bool below_list = false;
  for (const InvoiceLine& l : c.lines) below_list = below_list || (l.cena < l.cena_n);
  if (((rab_poz && below_list && !c.exportKind()) || symbolicDiscount(c) ||
       (c.layout == "DU" && c.kind.has("[DU]"))) &&
      !rabat_pp && !reverseCharge(c))
    return "FV_N_FAK";
  return "FV_NS_FAK";
}

void FV_NS_FAK(PrintContext& c) {
  // This only picks the column heading. The emptiness test is needed because an empty mode would
  // be found in "TX-" and would select PKWiU.
  const bool pkwiu =
      has("TX-", c.s->vars()[shell::J_PKWIU].substr(0, 1)) && !c.s->vars()[shell::J_PKWIU].empty();
  const ExtraColumn extra(c);
  const std::string rule(149 + extra.width(), '-');
  const bool invoice = c.layout == "FV" || c.layout == "FK";
  // A PLN export invoice to a customer paying in euro shows each line's
  // euro value in the last column.
  const bool pln = trimAll(c.doc.waluta).empty() || trimAll(c.doc.waluta) == "PLN";
  // WAL_SEEK gives 0 when there is no rate, and the ordinary gross unit price column then stays.
  // The heading and the line cells both test eur > 0, so they agree and the division below never
  // has a zero rate.
  const double eur =
      invoice && c.sale() && c.exportKind() && pln && c.party.bodb.find("EUR") != std::string::npos
          ? WAL_SEEK(*c.s, "EUR", c.doc.data)
          : 0;
  tableHead(
      c, rule,
      {std::string("                                   |              |     |            |    "
                   "Cena     |    Wartosc    |    Podatek VAT   |    Wartosc    |") +
           (eur > 0 ? "   Wartosc   |" : "     Cena    |") + extra.empty(),
       std::string(" Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | "
                   "jednostkowa |   sprzedazy   |------------------|  sprzedazy    |") +
           (eur > 0 ? "  sprzedazy  |" : " jednostkowa |") + extra.head(),
       std::string("                                   |") +
           (pkwiu ? "   PKWiU      " : "    SWW       ") +
           "|     |            |    netto    |     netto     |  % |    kwota    |     brutto  "
           "  |" +
           (eur > 0 ? " netto [EUR] |" : "    brutto   |") + extra.empty()});
  // Hides the unit price, the value and the last column. The line is still added to the sums, so
  // the summary and the amount due are the same with or without it.
  const bool no_prices = c.kind.has("[-C]") || trimAll(c.doc.odbiorca) == "-C";
  const bool batches = c.batch_numbers && c.sale() && shell::marker(*c.s, shell::Marker::kNrpartii);
  // Any one of these sources turns the certificates on, but a line prints one only if its item has
  // the text.
  const bool atest = beginsEq(c.s->vars()[shell::J_ATEST_DR], "T") ||
                     has(c.doc.odbiorca, "ATEST") || has(c.doc.odbiorc1, "ATEST") ||
                     (c.sale() && has(c.party.notes, "ATEST"));
  Sums sums;
  int n = 0;
  for (const InvoiceLine& l : c.lines) {
    if (packaging(c, l)) continue;
    // The empty cells must repeat the table's column widths and start with "|", because textLine
    // puts its 35 characters in front of them.
    if (textLine(c, l,
                 "|              |     |            |             |               |    |"
                 "             |               |             |" +
                     extra.empty()))
      continue;
    // Each line is rounded before it is summed, so the sums use the printed amounts. Since podatek
    // is the VAT amount and not the rate, 3 at 9.99 with 6.8931 VAT gives 29.97, 6.89 and a gross
    // of 36.86.
    const double value = NEWROUND(l.ilosc * l.cena, 2);
    const double vat = NEWROUND(l.podatek, 2);
    sums.vat.add(l.podatek0, value, vat);
    sumDiscount(sums, l, l.cena_n, value);
    // Lines with a negative quantity are left out here, although they do reduce the document's
    // totals. FZ_STOPA takes this sum as what a partial invoice settles.
    if (l.ilosc > 0) sums.settles += value + vat;
    std::string t = nameCell(c, l, ++n) + "|" + classCell(c, l) + quantityCell(c, l);
    t += no_prices ? "|             |               |"
                   : "| " + tr(l.cena, "9999 999.99") + " | " + tr(value, "99 999 999.99") + " |";
    t += rateCell(c, l);
    // The batch text takes the place of the VAT, gross and last columns, and the line ends there,
    // without the extra column or the certificate and SWW lines. A missing number prints as
    // fifteen dots with blanks between them.
    if (batches) {
      std::string batch = trimAll(l.nrpartii);
      if (batch.empty()) {
        for (int i = 0; i < 15; ++i) batch += ". ";
        batch = trimRight(batch);
      }
      bodyLine(c, t + (n == 1 ? "|    Nr partii: " : "|       -||-  : ") + batch);
      continue;
    }
    // The order matters: an invoice without J_SPECYFIK "T" leaves VAT and gross blank before the
    // VAT-free test is reached. Another document with "N" still shows the gross and blanks only
    // the VAT.
    if (invoice && !specyfik(c))
      t += "|             |               | ";
    else if (vatFree(c, l))
      t += std::string(exportCompany(c) || trimAll(l.podatek0) == "NP" ? "|     ---     | "
                                                                       : "|       0     | ") +
           tr(value + vat, "99 999 999.99") + " | ";
    else if (!invoice && beginsEq(c.s->vars()[shell::J_SPECYFIK], "N"))
      t += "| " + tr(0, "@Z 9999 999.99").substr(0, 11) + " | " + tr(value + vat, "99 999 999.99") +
           " | ";
    else
      t += "| " + tr(vat, "9999 999.99") + " | " + tr(value + vat, "99 999 999.99") + " | ";
    if (invoice && eur > 0) {
      // Converted from the unrounded product and rounded once: 10 at 43.00 with a rate of 4.30
      // gives 100.00.
      t += no_prices ? std::string(12, ' ') + "|"
                     : tr(NEWROUND(l.ilosc * l.cena / eur, 2), "99999999.99") + " |";
    } else if (invoice) {
      double unit = 0;
      // Without J_SPECYFIK "T" the gross price comes from the rate code: 10.00 at "23" gives
      // 12.30. With it, the line's stored VAT is spread over the quantity, so the price follows
      // the VAT actually booked. The quantity cannot be zero here, because textLine has already
      // taken such lines.
      if (!specyfik(c))
        unit = NEWROUND(l.cena * (1 + ratePercent(l.podatek0) / 100), 2);
      else
        unit = NEWROUND((value + l.podatek) / l.ilosc, 2);
      const std::string mask = bigPriceMask(c, false);
      t += no_prices ? std::string(12, ' ') + "|"
                     : tr(unit, mask) + (mask.size() > 9 ? "|" : "   |");
    }
    bodyLine(c, t + extra.cell(l));
    // The certificate and the SWW code under the line.
    const std::string empty =
        "|              |     |            |             |               |    |"
        "             |               |             |" +
        extra.empty();
    if (!trimAll(l.atest).empty() && atest)
      bodyLine(c, rt::padRight("    " + trimRight(l.atest) + "       ", 35) + empty);
    // Mode "X" adds the SWW code on a line of its own, below the cell that classText filled.
    if (beginsEq(c.s->vars()[shell::J_PKWIU], "X") && !trimAll(l.as_sww).empty())
      bodyLine(c, rt::padRight("    " + trimRight(l.as_sww) + "       ", 35) + empty);
  }
  finish(c, rule, sums, false);
}

void FV_N_FAK(PrintContext& c) {
  // The gross unit price column is dropped when the first letter of J_MAG_GLOW is listed in
  // J_MAG_U. The rule, headings, empty cells and line cells all follow this flag and must stay in
  // step at 12 characters.
  const bool gross_col =
      !(c.s->vars()[shell::J_MAG_GLOW].size() &&
        has(c.s->vars()[shell::J_MAG_U], c.s->vars()[shell::J_MAG_GLOW].substr(0, 1)));
  const bool pasze = has(c.s->vars()[shell::J_NAZWA], "PASZE");
  const bool pkwiu =
      has("TX-", c.s->vars()[shell::J_PKWIU].substr(0, 1)) && !c.s->vars()[shell::J_PKWIU].empty();
  const ExtraColumn extra(c);
  const std::string rule(140 + (gross_col ? 12 : 0) + extra.width(), '-');
  tableHead(
      c, rule,
      {std::string("                                   |             |     |           | Cena "
                   "jedn.|") +
           (pasze ? "BONIF." : " RABAT") +
           "| Cena jedn.|  Wartosc  |   Podatek VAT  |  Wartosc  |" +
           (gross_col ? " Cena jedn.|" : "") + extra.empty(),
       std::string(" Lp Nazwa przedmiotu sprzedazy     |   Symbol    | J.m.|   Ilosc   |    netto"
                   "  |      |   netto   | sprzedazy |----------------|sprzedazy  |") +
           (gross_col ? "   brutto  |" : "") + extra.head(),
       std::string("                                   |") +
           (pkwiu ? "   PKWiU     " : "    SWW      ") + "|     |           |   CENNIK  |      |" +
           (pasze ? " z bonifik." : " z rabatem ") + "|   netto   |  % |   kwota   |   brutto  |" +
           (gross_col ? " z rabatem |" : "") + extra.empty()});
  Sums sums;
  int n = 0;
  for (const InvoiceLine& l : c.lines) {
    if (packaging(c, l)) continue;
    if (textLine(c, l,
                 "|             |     |           |           |      |           |         "
                 "  |    |           |           |" +
                     std::string(gross_col ? "           |" : "") + extra.empty()))
      continue;
    const double value = NEWROUND(l.ilosc * l.cena, 2);
    const double vat = NEWROUND(l.podatek, 2);
    sums.vat.add(l.podatek0, value, vat);
    sumDiscount(sums, l, l.cena_n, value);
    if (l.ilosc > 0) sums.settles += value + vat;
    // The symbol column is 13 characters wide here against 14 in the other tables, so the cell
    // loses its last character and classCell cannot be used.
    std::string t = nameCell(c, l, ++n) + "|" + classText(c, l).substr(0, 13) + "| " +
                    rt::padRight(l.jm, 3) + " |" + quantityCell(c, l);
    // Shows the higher of the two prices, so a line sold above its list price shows its own price
    // and a blank discount. With a list price of 12.00 and a price of 10.00 the cells read 12.00,
    // 2.00 and 10.00.
    t += "|" + tr(l.cena_n > l.cena ? l.cena_n : l.cena, "999 999.99") + " |";
    t += discountCell(c, l);
    t += tr(l.cena, "999 999.99") + " |" + tr(value, "999 999.99") + " |";
    std::string rate = rateCell(c, l);
    t += rate;
    // Unlike in FV_NS_FAK, this applies to all layouts: without J_SPECYFIK "T" both the VAT and
    // the gross cells stay blank.
    if (!specyfik(c))
      t += "|           |           |";
    else if (vatFree(c, l))
      t += std::string(exportCompany(c) || trimAll(l.podatek0) == "NP" ? "|    ---    |"
                                                                       : "|      0    |") +
           tr(value + vat, "999 999.99") + " |";
    else
      t += "|" + tr(vat, "999 999.99") + " |" + tr(value + vat, "999 999.99") + " |";
    if (gross_col) {
      // The same two ways to the gross unit price as in FV_NS_FAK; keep them alike, or one line
      // would show different prices in the two tables.
      const double unit = !specyfik(c) ? NEWROUND(l.cena * (1 + ratePercent(l.podatek0) / 100), 2)
                                       : NEWROUND((value + l.podatek) / l.ilosc, 2);
      const std::string mask = bigPriceMask(c, true);
      t += tr(unit, mask) + (mask.size() > 8 ? "|" : "   |");
    }
    bodyLine(c, t + extra.cell(l));
  }
  finish(c, rule, sums, false);
}

namespace {

void grossBody(PrintContext& c, bool discounts) {
  const bool pkwiu =
      has("TX-", c.s->vars()[shell::J_PKWIU].substr(0, 1)) && !c.s->vars()[shell::J_PKWIU].empty();
  const bool pasze = has(c.s->vars()[shell::J_NAZWA], "PASZE");
  const ExtraColumn extra(c);
  // The two layouts differ by one character in width, so each needs its own rule length.
  const std::string rule((discounts ? 148 : 149) + extra.width(), '-');
  const std::string second = pkwiu ? "   PKWiU      " : "    SWW       ";
  if (discounts)
    tableHead(c, rule,
              {std::string("                                   |              |     |            | "
                           "Cena jedn. | ") +
                   (pasze ? "BONIF." : "RABAT ") +
                   "| Cena jedn. |  Wartosc   |   Podatek VAT   |  Wartosc   |" + extra.empty(),
               " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    |   brutto   "
               "|       |   brutto   | sprzedazy  |-----------------| sprzedazy  |" +
                   extra.head(),
               "                                   |" + second +
                   "|     |            |   CENNIK   |  "
                   "     |" +
                   (pasze ? "z bonifikata" : " z rabatem  ") +
                   "|   brutto   |  % |    kwota   |   netto    |" + extra.empty()});
  else
    tableHead(
        c, rule,
        {"                                   |              |     |            |    Cena     "
         "|    Wartosc    |    Podatek VAT   |    Wartosc    |     Cena    |" +
             extra.empty(),
         " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | jednostkowa "
         "|   sprzedazy   |------------------|   sprzedazy   | jednostkowa |" +
             extra.head(),
         "                                   |" + second +
             "|     |            |   brutto    |     brutto    |  % |    kwota    |     netto "
             "    |     netto   |" +
             extra.empty()});
  Sums sums(true);
  int n = 0;
  for (const InvoiceLine& l : c.lines) {
    if (packaging(c, l)) continue;
    if (textLine(c, l,
                 std::string(
                     discounts ? "|              |     |            |            |       |       "
                                 "     |            |    |            |            |"
                               : "|              |     |            |             |               "
                                 "|    |             |               |             |") +
                     extra.empty()))
      continue;
    const double value = NEWROUND(l.ilosc * l.cena, 2);
    const double vat = NEWROUND(l.podatek, 2);
    // Prices here include VAT, so the net is what remains: 123.00 with 23.00 VAT leaves 100.00.
    // The value goes into the sums as gross and VAT is not added to it again.
    const double net = value - vat;
    sums.vat.add(l.podatek0, value, vat);
    if (l.ilosc > 0) sums.settles += value;
    std::string t = nameCell(c, l, ++n) + "|" + classCell(c, l) + quantityCell(c, l);
    if (discounts) {
      // A line without a higher list price becomes its own list price, so the discount it adds is
      // zero and not negative.
      double list = l.cena;
      if (l.cena_n > l.cena) list = l.cena_n;
      sumDiscount(sums, l, list, value);
      t += "| " + tr(list, "999 999.99") + " |";
      // Both forms come to nine characters, which keeps the price column in place whether or not
      // there is a discount.
      if (l.cena > 0 && l.cena < list)
        t += tr(list - l.cena, "9999.99") + "| ";
      else
        t += tr(0, "@Z 9999  ") + " | ";
      t += tr(l.cena, "999 999.99") + " | " + tr(value, "999 999.99") + " |" + rateCell(c, l);
      if (!specyfik(c))
        t += "|            |            | ";
      else if (vat == 0 && trimAll(c.s->vars()[shell::J_VAT]) == "0")
        t += std::string(exportCompany(c) ? "|     ---    | " : "|       0    | ") +
             tr(net, "999 999.99") + " | ";
      else
        t += "| " + tr(vat, "999 999.99") + " | " + tr(net, "999 999.99") + " | ";
    } else {
      sumDiscount(sums, l, l.cena_n, value);
      t += "| " + tr(l.cena, "9999 999.99") + " | " + tr(value, "99 999 999.99") + " |" +
           rateCell(c, l);
      // Without J_SPECYFIK "T" the VAT, net and net unit price cells are all blank; the gross
      // value and the rate still print.
      if (!specyfik(c))
        t += "|             |               | " + std::string(12, ' ') + "|";
      else
        t += "| " + tr(vat, "9999 999.99") + " | " + tr(net, "99 999 999.99") + " | " +
             tr(NEWROUND(net / l.ilosc, 2), c.kind.has("CENA_N4") ? "9999.9999" : "999999.99") +
             "   |";
    }
    // The discount layout ends its last cell with a blank the column takes.
    if (extra.width() > 0 && !t.empty() && t.back() == ' ') t.pop_back();
    bodyLine(c, t + extra.cell(l));
  }
  finish(c, rule, sums, true);
}

}  // namespace

void printPackaging(PrintContext& c) {
  // Holds pointers into c.lines, so the lines must not be added to or reordered before the block
  // is printed. Zero quantities are left out, as they are text lines.
  std::vector<const InvoiceLine*> opa;
  for (const InvoiceLine& l : c.lines)
    if (packaging(c, l) && l.ilosc != 0) opa.push_back(&l);
  // An advance of an order settles no packaging.
  if (opa.empty() || c.orderAdvance()) return;
  Session& s = *c.s;
  const std::string rule(149, '=');
  emit(c, "");
  emit(c, "");
  emit(c, rule);
  emit(c, "");
  emit(c, "");
  // The title sequence stays in force until the body one is written, so the two must remain paired
  // or the table below would print in title type.
  print::out(s).write(print::sequence(s, print::Role::kTitle));
  emit(c, "OPAKOWANIE ZWROTNE KAUCJONOWANE :");
  print::out(s).write(print::sequence(s, print::Role::kBody));
  emit(c, rule);
  // The packaging has a summary of its own and leaves the context's totals as the body set them.
  VatSummary sums(c.gross);
  int n = 0;
  for (const InvoiceLine* l : opa) {
    const double value = NEWROUND(l->ilosc * l->cena, 2);
    const double vat = NEWROUND(l->podatek, 2);
    sums.add(l->podatek0, value, vat);
    bodyLine(c, nameCell(c, *l, ++n) + "|" + classCell(c, *l) + quantityCell(c, *l) + "| " +
                    tr(l->cena, "9999 999.99") + " | " + tr(value, "99 999 999.99") + " |" +
                    rateCell(c, *l) + "| " + tr(vat, "9999 999.99") + " | " +
                    tr(c.gross ? value : value + vat, "99 999 999.99") + " |");
  }
  emit(c, std::string(149, '-'));
  if (c.gross)
    sums.printGross(c);
  else
    sums.print(c);
  if (c.layout == "FV") {
    print::out(s).write(print::sequence(s, print::Role::kTitle));
    // Adds the packaging to the gross the body left in the context, so the body must have run
    // first: 500.00 of goods and 60.00 of packaging give 560.00.
    emit(c, "Razem do zapl\x08/aty: " + trimAll(tr(c.total_gross + sums.gross(), "99 999 999.99")) +
                " zl\x08/.");
    print::out(s).write(print::sequence(s, print::Role::kBody));
    emit(c, std::string(92, ' ') + trimRight(s.vars()[shell::M_NAZWISKO]));
    // Returned crates are signed for as goods are, not as the invoice is.
    emit(c, "");
    emit(c, std::string(40, '.') + std::string(49, ' ') + std::string(40, '.'));
    emit(c,
         "            podpis odbiorcy                                                        "
         "         piecze\x08,c\x08' i podpis wystawcy rachunku   ");
  }
}

void FV_MARZA_FAK(PrintContext& c) {
  const bool pkwiu =
      has("TX-", c.s->vars()[shell::J_PKWIU].substr(0, 1)) && !c.s->vars()[shell::J_PKWIU].empty();
  const std::string rule(99, '-');
  tableHead(c, rule,
            {"                                   |              |     |            |    Cena     "
             "|    Wartosc    |",
             " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | jednostkowa "
             "|   sprzedazy   |",
             std::string("                                   |") +
                 (pkwiu ? "   PKWiU      " : "    SWW       ") +
                 "|     |            |   brutto    |     brutto    |"});
  Sums sums(true);
  int n = 0;
  for (const InvoiceLine& l : c.lines) {
    if (packaging(c, l)) continue;
    if (textLine(c, l, "|              |     |            |             |               |"))
      continue;
    const double value = NEWROUND(l.ilosc * l.cena, 2);
    sums.vat.add(l.podatek0, value, NEWROUND(l.podatek, 2));
    if (l.ilosc > 0) sums.settles += value;
    bodyLine(c, nameCell(c, l, ++n) + "|" + classCell(c, l) + quantityCell(c, l) + "| " +
                    tr(l.cena, "9999 999.99") + " | " + tr(value, "99 999 999.99") + " |");
  }
  // The margin's VAT is the seller's own reckoning: the invoice states
  // gross amounts only.
  double total = 0, vat = 0;
  // Applies the same selection as the loop above, without packaging and zero quantities, so that
  // "Razem" equals the sum of the printed values.
  for (const InvoiceLine& l : c.lines)
    if (!packaging(c, l) && l.ilosc != 0) {
      total += NEWROUND(l.ilosc * l.cena, 2);
      vat += NEWROUND(l.podatek, 2);
    }
  bodyLine(c, rule);
  bodyLine(c, std::string(70, ' ') + "    Razem    | " + tr(total, "99 999 999.99") + " |");
  bodyLine(c, std::string(70, ' ') + std::string(29, '-'));
  // This body does not go through finish(), so it fills in the context's totals itself before the
  // closing parts. The VAT is recorded here although the table shows none.
  c.total_gross = total;
  c.total_vat = vat;
  c.total_net = total - vat;
  c.settles = sums.settles;
  const int limit = pageLimit(c);
  if (limit > 0 && c.counter + 8 > limit) pageBreak(c, rule);
  printAmountDue(c, total);
  // The zeros tell the foot that there is no list value and no discount; this table has no
  // discount column.
  printFoot(c, 0, 0);
}

void FV_PROWIZJA_FAK(PrintContext& c) {
  const bool pkwiu =
      has("TX-", c.s->vars()[shell::J_PKWIU].substr(0, 1)) && !c.s->vars()[shell::J_PKWIU].empty();
  const std::string rule(137, '-');
  tableHead(c, rule,
            {"                                   |              |     |            |    Cena     "
             "|    Wartosc    |      Prowizja       |    Wartosc    |",
             " Lp Nazwa przedmiotu sprzedazy     |   Symbol     | J.m.|   Ilosc    | jednostkowa "
             "|   sprzedazy   |---------------------|  do wyplaty   |",
             std::string("                                   |") +
                 (pkwiu ? "   PKWiU      " : "    SWW       ") +
                 "|     |            |             |               |   %   |    kwota    |"
                 "  komitentowi  |"});
  Sums sums(c.gross);
  double value_sum = 0, commission_sum = 0;
  int n = 0;
  for (const InvoiceLine& l : c.lines) {
    if (packaging(c, l)) continue;
    if (textLine(c, l,
                 "|              |     |            |             |               |       |"
                 "             |               |"))
      continue;
    const double value = NEWROUND(l.ilosc * l.cena, 2);
    // The commission is an amount per unit: 10 at 20.00 with 3.00 each gives a value of 200.00, a
    // commission of 30.00, a share of 15.0 and 170.00 to pay out.
    const double commission = NEWROUND(l.ilosc * l.prowizja, 2);
    // The commission as a share of the price, as the line screen shows it.
    const double pct = l.cena != 0 ? NEWROUND(l.prowizja / l.cena * 100, 1) : 0;
    sums.vat.add(l.podatek0, value, NEWROUND(l.podatek, 2));
    value_sum += value;
    commission_sum += commission;
    bodyLine(c, nameCell(c, l, ++n) + "|" + classCell(c, l) + quantityCell(c, l) + "| " +
                    tr(l.cena, "9999 999.99") + " | " + tr(value, "99 999 999.99") + " | " +
                    tr(pct > 999.9 || pct < -99.9 ? 0 : pct, "999.9") + " | " +
                    tr(commission, "9999 999.99") + " | " +
                    tr(value - commission, "99 999 999.99") + " |");
  }
  // Rounded again because adding and subtracting doubles can leave a tiny remainder.
  const double due = NEWROUND(value_sum - commission_sum, 2);
  bodyLine(c, rule);
  bodyLine(c, std::string(70, ' ') + "    Razem    | " + tr(value_sum, "99 999 999.99") +
                  " |       | " + tr(commission_sum, "9999 999.99") + " | " +
                  tr(due, "99 999 999.99") + " |");
  bodyLine(c, std::string(70, ' ') + std::string(67, '-'));
  // Net and VAT come from the full value of the goods, while the gross is what is due after
  // commission, so here net plus VAT need not equal the gross.
  c.total_net = sums.vat.net();
  c.total_vat = sums.vat.vat();
  c.total_gross = due;
  c.settles = due;
  // finish() is not used here either, so the check that eight more lines fit is repeated before
  // the commission and amount due lines.
  const int limit = pageLimit(c);
  if (limit > 0 && c.counter + 8 > limit) pageBreak(c, rule);
  emit(c, "");
  emit(c, "Prowizja: " + trimAll(tr(commission_sum, "99 999 999.99")) + " zl\x08/.");
  printAmountDue(c, due);
  printFoot(c, 0, 0);
}

void FV_BS_FAK(PrintContext& c) {
  // Printed above the table only when the document's kind and both words in the description match;
  // the table itself is the same either way.
  if (beginsEq(c.doc.rd, "SD ") && c.kind.has("%DOWOD WZ%") && c.kind.has("DETALICZNA"))
    emit(c, "SPRZEDAZ DETALICZNA");
  grossBody(c, false);
}

void FV_B_FAK(PrintContext& c) { grossBody(c, true); }

}  // namespace documents
