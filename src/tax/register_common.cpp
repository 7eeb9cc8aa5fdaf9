/*
 * Holds the steps that the register prints share before and around their tables. Session variables
 * and markers become a period, a style and reading options, and periodDocuments reads the period's
 * documents with those options and keeps the ones that pass chosen. The other functions make the
 * title, the notes, the list of documents to mend and the closing line. Those that print append to
 * the caller's PrintLines, so the order of calls is the order on paper.
 */
#include "tax/register_common.h"

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"

namespace tax::reg {

// HH holds the year and month as two digits each with one character between, so 16\04 becomes
// 20160401. A value shorter than five characters gives an empty date.
rt::Date periodOf(shell::Session& s) {
  const std::string hh = s.vars()[shell::HH];
  if (hh.size() < 5) return {};
  return rt::Date::fromDtos("20" + hh.substr(0, 2) + hh.substr(3, 2) + "01");
}

rt::Date lastDay(rt::Date first) {
  return rt::Date::fromYmd(first.year(), first.month(),
                           rt::daysInMonth(first.year(), first.month()));
}

RegisterStyle styleOf(shell::Session& s, Side side) {
  RegisterStyle st;
  st.side = side;
  st.period = periodOf(s);
  st.gross_value = rt::beginsEq(s.vars()[shell::J_REJ_NETT], "N");
  // Purchases are wide whatever the parameter says; for sales J_BOGATY_R decides.
  st.wide = rt::beginsEq(s.vars()[shell::J_BOGATY_R], "T") || side == Side::kPurchases;
  st.rrr = shell::marker(s, shell::Marker::kRrr);
  st.delivery_date =
      shell::marker(s, shell::Marker::kDataWyd) || shell::marker(s, shell::Marker::kDataWz);
  st.branch = rt::trimAll(s.vars()[shell::J_FV_SYMBO]);
  return st;
}

// Padding comes before the cut, so the result is three characters long even when the variable is
// shorter, and can be compared directly with a document's kind.
std::string jSd(shell::Session& s) { return rt::padRight(s.vars()[shell::J_SD], 3).substr(0, 3); }

bool receiptsKind(shell::Session& s, const std::string& rd) {
  return rd == jSd(s) || rt::trimRight(rd) == "SD";
}

// The length decides the wording: one character is a single warehouse, more are several. An empty
// choice gives an empty text, which callers take as nothing to print.
std::string chosenWarehouses(const std::string& w) {
  const std::string t = rt::trimAll(w);
  if (t.empty()) return "";
  return (t.size() > 1 ? "Wybrane magazyny: " : "Wybrany magazyn : ") + t;
}

void ending(PrintLines& out) {
  out.line(rt::pl("RE+Varireri   » VAT.BAT «"));
  // Written raw so that no line end follows the form feed.
  out.raw("\f");
}

ReadOptions readOptions(shell::Session& s, const RegisterChoice& c, const std::string& sides) {
  ReadOptions o;
  o.from = c.from;
  o.to = c.to;
  o.sides = sides;
  o.kind = c.kind;
  o.skip_index = c.skip_index;
  o.skip_word = c.skip_word;
  o.warehouses = c.warehouses;
  o.odb = c.odb;
  o.skip_kinds = s.vars()[shell::M_RD_POMIN];
  return o;
}

// The first match wins, so the order of the tests matters. The document's own type and keywords
// come before the dialogue's basis: a purchase marked kOdwrotne gets the reverse charge title even
// with basis 2. Sales are told apart by the first letter of the kind, and an empty kind falls
// through to the last title.
std::string periodTitle(const VatDocument& first, const RegisterChoice& c) {
  std::string title;
  const bool zakupy = first.s_z == "Z";
  const char letter = first.rd.empty() ? ' ' : first.rd[0];
  if (zakupy && first.r_p == "K")
    title = "REJESTR KOREKT ZAKUPOW ";
  else if (zakupy && first.kw.has(store::Keyword::kOdwrotne))
    title = rt::pl("REJESTR ZAKUPÓW Z ODWROTNYM OBCIAZENIEM ");
  else if (zakupy && first.kw.has(store::Keyword::kWewn))
    title = "REJESTR FAKTUR WEWNETRZNYCH ";
  else if (zakupy && (first.kw.has(store::Keyword::kPolNaPol) || c.basis == 4))
    title = "REJESTR ZAKUPOW  50/50 ";
  else if (zakupy && c.basis == 2)
    title = "REJESTR ZAKUPOW  NA PODSTAWIE DOWODOW WZ ";
  else if (zakupy && c.basis == 5)
    title = "REJESTR FAKTUR WEWNETRZNYCH ";
  else if (zakupy && c.basis == 6)
    title = rt::pl("REJESTR ZAKUPÓW Z ODWROTNYM OBCIAZENIEM ");
  else if (zakupy)
    title = "REJESTR ZAKUPOW  NA PODSTAWIE FAKTUR ";
  else if (first.r_p == "K")
    title = letter == 'F' ? "REJESTR FAKTUR VAT KORYGUJACYCH " : "REJESTR RACHUNKOW KORYGUJACYCH ";
  else if (letter == 'F' || letter == 'U')
    title = first.kw.has(store::Keyword::kFakturaVatMarza)
                ? "REJESTR SPRZEDAZY NA FAKTURY VAT MARZA "
                : "REJESTR SPRZEDAZY NA FAKTURY VAT ";
  else if (letter == 'P' || letter == 'R')
    title = "REJESTR SPRZEDAZY NA RACHUNKI UPROSZCZONE ";
  else
    title = "REJESTR SPRZEDAZY BEZ RACHUNKOW ";
  const bool one_day = c.from == c.to;
  title += one_day ? "W DNIU " + shortDate(c.from) + "r"
                   : "W OKRESIE " + shortDate(c.from) + "-" + shortDate(c.to) + "r";
  return title;
}

// The basis is applied only to purchases and the delivery date only to other documents, while the
// currency applies to both. Basis 1 and 2 are opposites on the WZ prefix, 7 and 8 on the [PN]
// mark. A basis not listed keeps every purchase.
bool chosen(const VatDocument& d, const RegisterChoice& c, rt::Date period) {
  const auto has = [&](const char* text) { return d.odbiorca.find(text) != std::string::npos; };
  if (d.s_z == "Z") {
    const bool wz = rt::beginsEq(d.odbiorca, "WZ ");
    switch (c.basis) {
      case 1:
        if (wz) return false;
        break;
      case 2:
        if (!wz) return false;
        break;
      case 4:
        if (!has(" 50/50 ") && !d.kw.has(store::Keyword::kPolNaPol)) return false;
        break;
      case 5:
        if (!has("WEWN")) return false;
        break;
      case 6:
        if (!has("ODWROTNE")) return false;
        break;
      case 7:
        if (!has("[PN]")) return false;
        break;
      case 8:
        if (has("[PN]")) return false;
        break;
      default:
        break;
    }
  } else if (c.delivery != 1) {
    const rt::Date last = lastDay(period);
    const rt::Date w = d.data_wyd;
    // A document without a delivery date counts as delivered in the current month. For April 2016
    // an empty date or 30 April passes choice 2, 31 March passes 3 and 1 May passes 4.
    if (c.delivery == 2 && !(w.empty() || (w >= period && w <= last))) return false;
    if (c.delivery == 3 && !(!w.empty() && w < period)) return false;
    if (c.delivery == 4 && !(!w.empty() && w > last)) return false;
  }
  const std::string cur = rt::trimAll(c.currency);
  if (!cur.empty()) {
    const std::string own = rt::trimAll(d.waluta);
    // A blank currency on the document means zloty, so choosing PLN keeps both blank and PLN;
    // other currencies must match exactly.
    if (cur == "PLN" ? !(own.empty() || own == "PLN") : own != cur) return false;
  }
  return true;
}

rt::Result<std::vector<VatDocument>> periodDocuments(shell::Session& s, const RegisterChoice& c) {
  auto docs = readDocuments(s, s.vars()[shell::HH], readOptions(s, c, "SZ"));
  if (!docs.ok()) return docs;
  const rt::Date period = periodOf(s);
  std::vector<VatDocument> kept;
  for (VatDocument& d : *docs)
    if (chosen(d, c, period)) kept.push_back(std::move(d));
  return kept;
}

void unmended(PrintLines& out, const std::vector<VatDocument>& docs, bool nb) {
  bool any = false;
  for (const VatDocument& d : docs) {
    std::string why;
    if (nb && d.blank_nb > 0)
      why = rt::trimRight(d.rd) == "SD" ? "puste NB czytane jako B" : "puste NB czytane jako N";
    // This reason replaces the one about a blank NB, so a document with both is listed once.
    if (d.non_vat_lines > 0) why = "rachunek bez VAT czytany jako NP";
    if (why.empty()) continue;
    // The heading waits for the first document to report, so nothing is printed when there is
    // none.
    if (!any) {
      out.line();
      out.line("Dowody do poprawienia (tabele nie zmienione):");
      out.line("---------------------------------------------");
      any = true;
    }
    out.line(d.rd + "-" + d.nrd + "  " + why);
  }
  if (any) out.line();
}

// Each note is underlined to its own length. Choices that restrict nothing, such as a blank
// currency or delivery 1, leave no note.
void choiceNotes(PrintLines& out, const RegisterChoice& c) {
  auto note = [&](const std::string& text) {
    out.line(text);
    out.line(std::string(text.size(), '='));
  };
  if (!rt::trimAll(c.currency).empty()) note("Waluta: " + rt::trimAll(c.currency));
  if (c.basis == 7) note("Tylko te do rozliczenia w miesiacu nastepnym");
  if (c.basis == 8) note("Pominieto te do rozliczenia w miesiacu nastepnym");
  if (c.delivery == 2) note(rt::pl("Data dostawy: TYLKO BIEŻĄCY MIESIĄC"));
  if (c.delivery == 3) note(rt::pl("Data dostawy: TYLKO WCZEŚNIEJSZY MIESIĄC"));
  if (c.delivery == 4) note(rt::pl("Data dostawy: TYLKO PÓŹNIEJSZY MIESIĄC"));
}

}  // namespace tax::reg
