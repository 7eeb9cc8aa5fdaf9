// The extended period register (R_FV_23): every document in two lines with
// its net and VAT by rate code, the kind's totals, and the summary by kind
// that the basic version prints too.
#include <map>

#include "rt/core/value.h"
#include "rt/core/xtext.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/vars.h"
#include "tax/register_common.h"
#include "tax/registers.h"

namespace tax {

namespace {

using shell::NEWROUND;
using namespace reg;

// Eleven characters, the same width as n11, so an empty cell keeps the columns in line.
const std::string kNone = "     ---   ";

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string n12(double x) { return rt::transform(rt::Value(x), "999999999.99"); }
std::string n11(double x) { return rt::transform(rt::Value(x), "99999999.99"); }
// Rounds before comparing, so an amount under half a grosz shows as dashes and not as 0.00.
std::string cell(double x) { return NEWROUND(x, 2) == 0 ? kNone : n11(x); }

std::string netColumns(const ColumnSums& c) {
  std::string out;
  for (int i = 0; i < kRateColumns; ++i) out += cell(c.net[i]);
  return out;
}

std::string vatColumns(const ColumnSums& c) {
  std::string out;
  // Only the columns from c22 to c05 carry VAT. The 33 blanks stand for the three cells of 0%, ZW
  // and NP, which keeps the last VAT under the last net.
  for (int i = c22; i <= c05; ++i) out += cell(c.vat[i]);
  return out + blanks(33) + cell(c.vat[cOther]);
}

void heading(PrintLines& out, bool zakupy) {
  const std::string rule(161, '=');
  out.line(rule);
  out.line(std::string("    |            |  Kod   |     Nr      |  Wartosc |                 ") +
           (zakupy ? "Zakupy opodatkowane wg stawek   " : "Sprzedaz opodatkowana wg stawek ") +
           "                                                            ");
  out.line(std::string(" Lp.| Nr faktury |") + (zakupy ? "dostawcy" : "odbiorcy") +
           "|  identyfi-  | " + (zakupy ? "  zakupow" : "sprzedazy") +
           "|-------------------------------------------------------------------------------------"
           "------------------------");
  out.line(
      "    |            |   w    |   kacyjny   |  BRUTTO  | netto 22%  netto 23%   netto 7%   "
      "netto 8%   netto 3%   netto 5%   netto 0%   netto ZW   netto NP   netto ??");
  out.line(
      "    |            | komp.  |             |    VAT   |   vat 22%    vat 23%     vat 7%     "
      "vat 8%     vat 3%     vat 5%                                      vat ??");
  out.line(rule);
}

// Works on a copy, so the document keeps its stored sums. A difference of 0.01 raises both the
// last net column and the gross by 0.01 and leaves the VAT alone; internal purchases are left
// without it.
ColumnSums columnsOf(const VatDocument& d) {
  ColumnSums c = d.columns;
  // The document's rounding difference is shown in the last column.
  if (!(d.s_z == "Z" && d.kw.has(store::Keyword::kWewn))) {
    c.net[cOther] += d.reszta;
    c.gross += d.reszta;
  }
  return c;
}

// Decides by the first document whether a summary follows: kinds starting with F and without a
// hyphen, such as FV, or purchases with type P. A register of SD receipts gets none.
bool summarised(const VatDocument& first) {
  const std::string rd = rt::trimRight(first.rd);
  const bool invoice = !rd.empty() && rd[0] == 'F' && rd.find('-') == std::string::npos;
  return invoice || (first.r_p == "P" && first.s_z == "Z");
}

}  // namespace

namespace reg {

// The summary by kind of every document of the same side in the range.
void kindSummary(shell::Session& s, PrintLines& out, const RegisterChoice& c,
                 const VatDocument& first) {
  if (!summarised(first)) return;
  RegisterChoice all = c;
  all.kind.clear();
  auto docs = readDocuments(s, s.vars()[shell::HH], readOptions(s, all, first.s_z));
  if (!docs.ok()) return;
  struct Kind {
    std::string first, last;
    ColumnSums sums;
    std::map<int32_t, ColumnSums> days;  // the receipts, recomputed per day
    bool shown = false;
  };
  std::map<std::string, Kind> kinds;
  for (const VatDocument& d : *docs) {
    if (d.r_p != first.r_p) continue;
    auto [it, added] = kinds.emplace(d.rd, Kind{});
    it->second.shown = it->second.shown || showsInSummary(d);
    // A new entry takes its first and last number from the document that created it; later ones
    // are compared as numbers, so 9 comes before 10.
    if (added || numberOf(d.nrd) < numberOf(it->second.first)) it->second.first = d.nrd;
    if (added || numberOf(d.nrd) > numberOf(it->second.last)) it->second.last = d.nrd;
    // Receipts are gathered by day first, because their VAT has to be worked out from the whole
    // day's gross. Other kinds add up their documents' own VAT.
    if (receiptsKind(s, d.rd))
      it->second.days[d.date.julian()].add(columnsOf(d));
    else
      it->second.sums.add(columnsOf(d));
  }
  // Must run before anything is printed: until then the receipts are only in days and their kind's
  // sums are empty.
  for (auto& [rd, k] : kinds)
    for (auto& [day, sums] : k.days) {
      sums.vatFromGross(rt::Date::fromJulian(day));
      k.sums.add(sums);
    }
  // Counts the kinds before the hidden ones are removed, so a range with two kinds still prints a
  // summary when only one of them is shown.
  if (kinds.size() < 2) return;
  std::erase_if(kinds, [](const auto& k) { return !k.second.shown; });
  const bool zakupy = first.s_z == "Z";
  out.line();
  out.line(zakupy ? "     ZESTAWIENIE ZBIORCZE ZAKUPOW " : "     ZESTAWIENIE ZBIORCZE SPRZEDAZY ");
  out.line(
      "                                           BRUTTO  | netto 22%  netto 23%   netto 7%   "
      "netto 8%   netto 3%   netto 5%   netto 0%   netto ZW   netto NP   netto ??");
  out.line(
      "                                             VAT   |   vat 22%    vat 23%     vat 7%     "
      "vat 8%     vat 3%     vat 5%                                      vat ??");
  int n = 0;
  for (auto& [rd, k] : kinds) {
    // Rounds once, after all documents and days are in, so that rounding does not build up.
    k.sums.round2();
    // The number, a blank, the three-character kind and this 32-character range make 40
    // characters, the same as the blanks that open the VAT line below.
    const std::string range = "  ( " + rt::trimAll(k.first) + " - " + rt::trimAll(k.last) + " )";
    out.line(rt::transform(rt::Value(++n), "9999") + " " + rd + rt::padRight(range, 32) +
             n11(k.sums.gross) + netColumns(k.sums));
    out.line(blanks(40) + n11(k.sums.vatTotal()) + vatColumns(k.sums));
  }
}

// Text that does not start with a digit gives 0, and padding does not matter: a number stored with
// leading blanks as 12 gives 12.
long numberOf(const std::string& nrd) { return std::atol(rt::trimAll(nrd).c_str()); }

bool showsInSummary(const VatDocument& d) {
  const bool exported =
      !d.rd.empty() && (d.rd[0] == 'F' || d.rd[0] == 'S') && d.kw.has(store::Keyword::kExport);
  // A single document that passes is enough to show its kind, since the caller joins the answers
  // with an or.
  return !exported || d.converted || d.kw.has(store::Keyword::kPlnBracket);
}

}  // namespace reg

// Prints the register from one list of documents: titles and notes, then two lines for each
// document with running totals, then the summary by kind and the documents to mend. Nothing goes
// to the printer here; the caller receives the whole text or a status.
rt::Result<PrintLines> R_FV_23(shell::Session& s, const RegisterChoice& c) {
  auto docs = periodDocuments(s, c);
  if (!docs.ok()) return docs.status();
  // Returning here also guarantees that the list has a first document, which decides the side, the
  // title and the receipts rule below.
  if (docs->empty())
    return rt::Status::NotFound("Brak " + rt::trimRight(c.kind) + " w okresie " +
                                shortDate(c.from) + "-" + shortDate(c.to));
  const VatDocument& first = docs->front();
  const bool zakupy = first.s_z == "Z";
  PrintLines out;
  RegisterPrinter p(s, out, styleOf(s, zakupy ? Side::kPurchases : Side::kSales));
  p.setup();
  if (!p.style().branch.empty()) out.line("ODDz. : " + p.style().branch);
  p.company();
  const std::string title = periodTitle(first, c);
  out.line(title);
  out.line(std::string(title.size(), '='));
  if (const std::string w = chosenWarehouses(c.warehouses); !w.empty()) {
    out.line(w);
    out.line(std::string(w.size(), '='));
  }
  if (!rt::trimAll(c.odb).empty()) {
    out.line("Wybrany odbiorca: " + rt::trimAll(c.odb));
    // 18 is the length of the label in front of the customer, so the rule is as long as the whole
    // line.
    out.line(std::string(18 + rt::trimAll(c.odb).size(), '='));
  }
  choiceNotes(out, c);
  // Leaves out the table and its totals only; the summary and the closing parts below are still
  // printed.
  if (!c.summary_only) {
    heading(out, zakupy);
    ColumnSums total, day;
    rt::Date current;
    int lp = 0;
    // The receipts' VAT is the fiscal printer's: recomputed per day.
    const bool receipts = receiptsKind(s, first.rd);
    // Moves the day's sums into the total and starts a new day. For receipts the VAT is first
    // recomputed from the day's gross, so the total may differ by a grosz or so from the sum of
    // the printed lines. The first call, before any date is set, only adds zeros.
    auto closeDay = [&]() {
      if (receipts && !current.empty()) day.vatFromGross(current);
      total.add(day);
      day = ColumnSums();
    };
    for (const VatDocument& d : *docs) {
      // A day ends when the date changes, so the documents of one day must stand together; a date
      // that came back later would be recomputed as a separate day.
      if (d.date != current) {
        closeDay();
        current = d.date;
      }
      const ColumnSums col = columnsOf(d);
      const std::string regon = rt::padRight(d.regon, 13).substr(0, 13);
      // Both choices are 21 characters wide, so the columns after them do not move.
      const std::string first21 = p.style().delivery_date
                                      ? rt::padRight("Data wyd. " + shortDate(d.data_wyd), 21)
                                      : rt::padRight(d.odbiorca, 21).substr(0, 21);
      out.line(rt::transform(rt::Value(++lp), "9999") + first21 + regon + " " + d.nodb + " " +
               d.modb + " " + d.uodb);
      // The second name line comes from the document, or from the party's record when the document
      // has none. Casual buyers get no such line.
      const std::string nodb1 = !rt::trimAll(d.nodb1).empty() ? d.nodb1 : d.party.nodb1;
      if (!d.casual && !rt::trimAll(nodb1).empty()) out.line(blanks(51) + rt::trimRight(nodb1));
      // The currency and rate take the place of 13 blanks: a three-letter code, a blank and nine
      // characters of rate.
      const bool foreign = d.kurs > 0 && !rt::trimAll(d.waluta).empty();
      out.line(blanks(4) + d.rd + "-" + d.nrd + " " + d.odb +
               (foreign ? d.waluta + " " + rt::strNum(d.kurs, 9, 6) : blanks(13)) + n12(col.gross) +
               netColumns(col));
      out.line(rt::padRight(blanks(17) + "z dnia " + shortDate(d.date), 38) + n12(col.vatTotal()) +
               vatColumns(col));
      day.add(col);
    }
    // The loop closes a day only when the next one begins, so the last day has to be added here,
    // before the total is rounded.
    closeDay();
    total.round2();
    out.line(std::string(161, '='));
    out.line(rt::padRight(blanks(4) + first.rd + " RAZEM    " + "BRUTTO:", 38) + n12(total.gross) +
             netColumns(total));
    out.line(rt::padRight(blanks(32) + "  VAT:", 38) + n12(total.vatTotal()) + vatColumns(total));
    out.line(rt::padRight(blanks(32) + "NETTO:", 38) + n12(total.netTotal()));
  }
  kindSummary(s, out, c, first);
  unmended(out, *docs, true);
  // Comes last because its form feed ends the page.
  ending(out);
  return out;
}

}  // namespace tax
