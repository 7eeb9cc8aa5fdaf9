/*
 * Builds the netting note for a party as a list of text lines, in one form from the marking and in
 * another from a stored batch. Both forms start with heading(), lay their items out in two money
 * columns, add up the two sides as they go and close the table with a total and a balance line
 * from saldo(). The first form ends with footer(), while the second writes its own shorter
 * signature block. The session supplies the printer kind, the company record and the party's
 * account.
 */
#include "settlements/netting_note.h"

#include "documents/print/channel.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "shell/base/markers.h"
#include "store/names.h"
#include "store/views.h"

namespace settlements {

using rt::Value;

namespace {

// The @Z picture blanks a zero but keeps its width, so money(0) fills the unused column of a row
// without shifting the frame.
std::string money(Grosze g) { return rt::transform(Value(zl(g)), "@Z 999 999 999.99"); }

bool pagePrinter(Session& s) { return print::isPagePrinter(print::printerKind(s)); }

// The company's heading and the party's address block.
void heading(Session& s, const Item& party_of, const rt::Date& date, int rule,
             std::vector<std::string>& out) {
  // rule is the frame width of the calling note, 69 or 67, and serves here to tell the two notes
  // apart: it picks the title line and decides whether NODB2 is printed.
  const bool page = pagePrinter(s);
  const std::string setup = page ? print::sequence(s, print::Role::kBody) : print::DRUK(0x1C, 0x11);
  rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
  out.push_back(setup);
  // The company name is appended to the setup line, so the printer codes take up no line of their
  // own. If the company record can't be reached, the codes stand alone and the rest of the block
  // is left out.
  if (firma.used() && firma.goTo(1).ok()) {
    out.back() += rt::trimRight(store::get(firma, store::firma::NODB)) + std::string(24, ' ') +
                  date.dtoc() + " r.";
    out.push_back(rt::trimAll(store::get(firma, store::firma::KODB)) + " " +
                  rt::trimAll(store::get(firma, store::firma::MODB)));
    out.push_back("ul. " + rt::trimAll(store::get(firma, store::firma::UODB)));
  }
  out.push_back("");
  const std::string in(22, ' ');
  // An empty kto is looked up as 'O'. When no account is found, the address block is left out and
  // the note goes on.
  auto acc = findAccount(s, party_of.kto.empty() ? 'O' : party_of.kto[0], party_of.odb);
  if (acc.ok() && acc->area->goTo(acc->rec).ok()) {
    const rt::table::WorkArea& a = *acc->area;
    out.push_back(in + rt::trimRight(store::get(a, store::zo::NODB)));
    const std::string n1 = rt::trimRight(store::get(a, store::zo::NODB1));
    if (!n1.empty()) out.push_back(in + n1);
    // The reprint from the journal names the third name line too.
    if (rule == 67 && rt::table::has(a, "NODB2")) {
      const std::string n2 = rt::trimRight(rt::table::text(a, "NODB2"));
      if (!n2.empty()) out.push_back(in + n2);
    }
    out.push_back(in + rt::trimAll(store::get(a, store::zo::KODB)) + " " +
                  rt::trimAll(store::get(a, store::zo::MODB)));
    out.push_back(in + "ul. " + rt::trimAll(store::get(a, store::zo::UODB)));
  }
  out.push_back("");
  if (!page) out.push_back("");
  out.push_back(rule == 69 ? ".                  POWIADOMIENIE O KOMPENSACIE"
                           : "                   POWIADOMIENIE O KOMPENSACIE");
  out.push_back("");
}

// With the marker "KOD_ODB.TXT" the party's code (and its KOMU) stands
// above the signature, for the firm's filing of the note.
void footer(Session& s, const Item& party_of, const rt::Date& date, std::vector<std::string>& out) {
  const bool page = pagePrinter(s);
  if (!page) out.push_back("");
  const std::string code = rt::trimAll(party_of.odb);
  if (shell::marker(s, shell::Marker::kKodOdb) && !code.empty()) {
    // Stays empty when the account is not found, and the line then holds the code alone.
    std::string komu;
    auto acc = findAccount(s, party_of.kto.empty() ? 'O' : party_of.kto[0], party_of.odb);
    if (acc.ok() && acc->area->goTo(acc->rec).ok())
      komu = rt::trimAll(store::get(*acc->area, store::zo::KOMU));
    out.push_back("KOD: " + code + (komu.empty() ? "" : ", " + komu));
  }
  out.push_back("");
  out.push_back("");
  out.push_back(std::string(42, ' ') + "podpis" + std::string(13, ' '));
  for (int i = 0; i < (page ? 3 : 5); ++i) out.push_back("");
  out.push_back("DATA : " + date.dtoc() + " r.             ................................. ");
  if (page) {
    out.push_back(std::string(print::kPageEject));
  } else {
    for (int i = 0; i < 5; ++i) out.push_back("");
  }
  out.push_back("");
}

// Puts the difference on the heavier side: 500 against 300 prints 200 in the first column, 300
// against 500 leaves the first blank and prints 200 in the second, and equal sides print blanks.
// The blanks argument is the gap that brings the amount under the first money column, the same as
// in the caller's RAZEM line.
std::string saldo(Grosze wn, Grosze ma, int blanks) {
  const std::string pad(static_cast<size_t>(blanks), ' ');
  if (wn > ma) return "  SALDO" + pad + money(wn - ma);
  if (ma > wn) return "  SALDO" + pad + money(0) + "   " + money(ma - wn);
  return "  SALDO" + pad + money(0);
}

}  // namespace

std::vector<std::string> KOMPENSDRUK(Session& s, const Marking& m) {
  std::vector<std::string> out;
  const std::vector<Item> marked = m.markedItems();
  // With nothing marked, a default Item stands in, so the heading and footer still run, with an
  // empty party.
  const Item first = marked.empty() ? Item{} : marked.front();
  heading(s, first, s.today(), 69, out);
  out.push_back(std::string(69, '='));
  out.push_back("|                    |            |            NA DOBRO             |");
  out.push_back("| DOKUMENT           |  DATA      |---------------------------------|");
  out.push_back("|                    |            |       NASZE    |       WASZE    |");
  out.push_back(std::string(69, '='));
  Grosze wn = 0, ma = 0;
  for (const Item& i : marked) {
    const std::string t12 = rt::padRight(i.tresc, 12).substr(0, 12);
    // The description names the document unless it is blank or rd starts with "F"; then rd and nrd
    // are printed instead, even if a description exists.
    const std::string doc =
        rt::trimAll(t12).empty() || i.rd.starts_with("F") ? i.rd + "-" + i.nrd : t12;
    std::string l = "| " + doc + std::string(6, ' ') + " | " + i.data.dtoc() + " | ";
    // Each nonzero side writes both money columns, so a row fits the frame when exactly one side
    // is nonzero.
    if (i.wn != 0) l += money(i.wn) + " | " + money(0) + " |";
    if (i.ma != 0) l += money(0) + " | " + money(i.ma) + " |";
    out.push_back(l);
    wn += i.wn;
    ma += i.ma;
  }
  out.push_back(std::string(69, '='));
  out.push_back("  RAZEM" + std::string(29, ' ') + money(wn) + "   " + money(ma));
  out.push_back(std::string(69, '-'));
  out.push_back(saldo(wn, ma, 29));
  footer(s, first, s.today(), out);
  return out;
}

std::vector<std::string> KOMPENS_8_DRUK(Session& s, const Item& ko, const Batch& b) {
  std::vector<std::string> out;
  heading(s, ko, ko.data, 67, out);
  out.push_back(std::string(67, '='));
  out.push_back("|                    |          |            NA DOBRO             |");
  out.push_back("| DOKUMENT           | DATA     |---------------------------------|");
  out.push_back("|                    |          |       NASZE    |       WASZE    |");
  out.push_back(std::string(67, '='));
  Grosze wn = 0, ma = 0;
  for (const Item& i : b.entries) {
    // The sign of the difference picks the column, so a negative amount moves across: wn -200 with
    // ma 0 gives d = -200, printed as 200 in the second column and added to ma.
    const Grosze d = i.wn - i.ma;
    const rt::Date when = i.termin.empty() ? i.data : i.termin;
    out.push_back("| " + i.rd + "-" + i.nrd + std::string(6, ' ') + " |" + when.dtoc() + "| " +
                  (d >= 0 ? money(d) + " | " + money(0) : money(0) + " | " + money(-d)) + " |");
    (d >= 0 ? wn : ma) += d >= 0 ? d : -d;
  }
  out.push_back("  RAZEM" + std::string(27, ' ') + money(wn) + "   " + money(ma));
  out.push_back(std::string(67, '-'));
  out.push_back(saldo(wn, ma, 27));
  out.push_back("");
  out.push_back(std::string(42, ' ') + "podpis" + std::string(13, ' '));
  out.push_back("");
  out.push_back("DATA: " + ko.data.dtoc() + " r.               ................................. ");
  return out;
}

}  // namespace settlements
