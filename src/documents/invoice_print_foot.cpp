// What follows the VAT summary: the amount due with its words, and the
// foot items of an invoice down to the end of the document.
#include "documents/invoice_ksef.h"
#include "documents/invoice_print.h"
#include "documents/slownie.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/station.h"

namespace documents {

using rt::beginsEq;
using rt::trimAll;
using rt::trimRight;
using shell::NEWROUND;

namespace {

// The picture holds eight integer digits and two decimals, grouped by spaces, and the trim drops
// its left padding so that the figure sits directly after its label.
std::string amount(double v) { return trimAll(rt::transform(rt::Value(v), "99 999 999.99")); }

// A blank currency counts as zloty. The comparison is exact after trimming, so any spelling other
// than PLN makes the document a foreign one.
bool foreignCurrency(const PrintContext& c) {
  const std::string w = trimAll(c.doc.waluta);
  return !w.empty() && w != "PLN";
}

// A text file of the data tree as printed lines; none when it is missing.
std::vector<std::string> fileLines(Session& s, std::string_view name) {
  std::vector<std::string> out;
  // The name is checked before it is mapped to a path. A refused name, a missing file and a failed
  // read all give an empty list, so the callers' loops print nothing.
  if (!print::checkPrintName(name).ok() || !s.paths().exists(name)) return out;
  auto r = rt::io::readWholeFile(s.fs(), s.paths().map(name));
  if (!r.ok()) return out;
  std::string line;
  for (char ch : *r) {
    if (ch == '\n') {
      out.push_back(line);
      // Carriage returns and the DOS end-of-file byte are dropped, so CRLF files and files closed
      // with Ctrl-Z give the same lines as plain ones.
      line.clear();
    } else if (ch != '\r' && ch != '\x1a') {
      line += ch;
    }
  }
  // A last line without a newline is still kept, while a newline at the very end adds no empty
  // line.
  if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

// The searched fragments leave out the letters that take Polish marks, such as the S of
// OSWIADCZENIE and the Z after UPOWA, so a match does not depend on how those were typed. One hit
// in any of the three texts is enough.
bool statementNoted(const PrintContext& c) {
  for (const std::string* t : {&c.party.notes, &c.doc.odbiorca, &c.doc.odbiorc1})
    if (t->find("WIADCZENIE") != std::string::npos || t->find("UPOWA") != std::string::npos)
      return true;
  return false;
}

// Only letters, digits, underscore and hyphen pass, so the result names a file directly under
// stopa: "A1" gives stopa\A1.txt, while a dot or a path separator gives an empty name. printFoot
// treats the empty name as having no text of its own.
std::string stopaFile(std::string_view stopa) {
  const std::string t = trimAll(stopa);
  if (t.empty()) return "";
  for (unsigned char ch : t)
    if (!(std::isalnum(ch) || ch == '_' || ch == '-')) return "";
  return "stopa\\" + t + ".txt";
}

// Reads the whole table and keeps the latest rate dated on or before the given day, so the records
// need no order. With rates of the 1st, 5th and 9th, a document of the 7th takes the 5th. Among
// records of the same day the later one read wins. Zero means no table or no matching rate, and
// callers must test for it before dividing.
double WAL_SEEK(Session& s, std::string_view currency, rt::Date date) {
  rt::table::WorkArea a(s.fs());
  const std::string file = store::tableFile(s, "wal");
  if (!s.fs().exists(file) || !a.open(file).ok()) return 0;
  double rate = 0;
  rt::Date best;
  for (rt::Status st = a.goTop(); st.ok() && !a.eof(); st = a.skip()) {
    const rt::Date d = rt::table::date(a, "DATA");
    if (trimAll(rt::table::text(a, "WALUTA")) != trimAll(currency) || d > date || d < best)
      continue;
    best = d;
    rate = rt::table::number(a, "KURS");
  }
  store::closeLogged(s, a);
  return rate;
}

// A blank spz is treated like G, as cash. The first matching case decides the wording: vouchers,
// plain cash, cash on an advance invoice, B, and then everything else as an amount still to pay.
// Cash on an order also falls to that last case.
void printAmountDue(PrintContext& c, double total) {
  emit(c, "");
  const std::string spz = trimAll(c.doc.spz);
  const bool advance = c.kind.kw.has(store::Keyword::kFakturaZaliczkowa);
  const bool order = c.kind.has("ZAMOWIEN");
  // In the texts \x08 is a backspace: the character after it belongs over the letter before it, as
  // / over l. Such a string is therefore longer than its printed width.
  const std::string unit = foreignCurrency(c) ? " " + trimAll(c.doc.waluta) : " zl\x08/.";
  // With a total of 100.00 and vouchers of 30.00 the line splits into 70.00 cash and 30.00
  // vouchers. Vouchers equal to or above the total leave no cash part, which also keeps a negative
  // amount off the print.
  if ((spz == "G" || spz.empty()) && !advance && !order && c.doc.bony > 0)
    emit(c, "Zapl\x08/acono: " + amount(total) + unit +
                (c.doc.bony >= total ? " ( bony )"
                                     : " ( " + amount(total - c.doc.bony) + " goto\x08'wka + " +
                                           amount(c.doc.bony) + " bony )"));
  else if ((spz == "G" || spz.empty()) && !advance && !order)
    emit(c, "ZAPL\x08/ACONO GOTO\x08'WKA\x08,: " + amount(total) + unit);
  else if ((spz == "G" || spz.empty()) && advance)
    emit(c, "Zapl\x08/acono zaliczke\x08,: " + amount(total) + unit);
  else if (spz == "B")
    emit(c, "Wartosc: " + amount(total) + unit);
  else
    emit(c, "Do zapl\x08/aty: " + amount(total) + unit);
  // The conversion stands before the return below, so documents that get no amount in words still
  // state their zloty values.
  PRZELICZWAL(c, total);
  const bool retail = trimRight(c.doc.rd) == trimRight(c.s->vars()[shell::J_SD]);
  if ((retail && (spz == "G" || spz.empty())) || spz == "B") return;
  if (foreignCurrency(c))
    emit(c,
         "Sl\x08/ownie " + trimAll(c.doc.waluta) + " : " + u_SLOWNIE(total, trimAll(c.doc.waluta)));
  else
    emit(c, "Sl\x08/ownie zl\x08/.: " + u_SLOWNIE(total, ""));
  const bool saldo =
      beginsEq(c.s->vars()[shell::J_FV_SALDO], "T") || trimAll(c.doc.odbiorca) == "SALDO";
  // The debt is rounded before the test, so a remainder such as 0.004 prints no line. On-screen
  // viewing leaves the debt out.
  if (saldo && !c.request.viewing && NEWROUND(c.party.debt, 2) > 0)
    emit(c, "Aktualne zadl\x08/uz\x08.enie : " + amount(c.party.debt) + " zl\x08/.");
}

namespace {

// Whether foot item 3 states the zloty values itself.
bool footStatesZloty(const PrintContext& c) {
  Session& s = *c.s;
  // PRZELICZWAL and foot item 3 both ask this one question, so the zloty values are not stated
  // twice. When a condition fails, for example when the VAT is zero, the line under the amount due
  // takes over, provided the rate is above zero.
  return !shell::marker(s, shell::Marker::kWalDbf) && c.total_vat != 0 && foreignCurrency(c) &&
         c.doc.kurs != 0 && c.sale() &&
         (c.kind.has("EUR/PLN") || shell::marker(s, shell::Marker::kEurPln));
}

}  // namespace

void PRZELICZWAL(PrintContext& c, double total) {
  // An invoice in a currency states its VAT in zloty as well; the foot
  // says it once when the kind asks for its own wording.
  if (!foreignCurrency(c) || c.doc.kurs <= 0 || footStatesZloty(c)) return;
  auto str = [](double v, int len, int dec) { return rt::trimLeft(rt::strNum(v, len, dec)); };
  // A total of 100.00 with VAT of 20.00 at a rate of 4.25 states 425.00 and 85.00 PLN, each
  // rounded on its own.
  emit(c, "Przy kursie : " + str(c.doc.kurs, 12, 6) +
              " wartosc: " + str(NEWROUND(total * c.doc.kurs, 2), 12, 2) +
              " PLN, podatek VAT: " + str(NEWROUND(c.total_vat * c.doc.kurs, 2), 12, 2) + " PLN");
}

// The items print in a fixed order and the call finishes the document through printEnd, so a
// caller must not end it again. The totals, the reverse_lines and np_lines flags and the recipient
// are read from the context and must be settled before the call.
void printFoot(PrintContext& c, double list_value, double discount) {
  Session& s = *c.s;
  auto& v = s.vars();
  const std::string spz = trimAll(c.doc.spz);
  const bool advance = c.kind.kw.has(store::Keyword::kFakturaZaliczkowa);
  // 1. The discount given.
  bool list_prices = false;
  // One line with a list price is enough to allow the discount text.
  for (const InvoiceLine& l : c.lines) list_prices = list_prices || l.cena_n > 0;
  if (!advance && beginsEq(v[shell::J_DRU_RABA], "T") && c.layout == "FV" &&
      NEWROUND(discount, 2) > 0 && list_prices && !beginsEq(c.doc.rd, "FE") && !c.exportKind() &&
      !foreignCurrency(c)) {
    std::string t = "Udzielono  " + amount(discount) + " zl\x08/." +
                    (c.gross ? " rabatu brutto  " : " rabatu netto  ");
    if (discount < list_value && !shell::marker(s, shell::Marker::kRabatGr)) {
      // A discount of 31 on a list value of 250 is 12.4 percent: it prints as 12 by default and as
      // 12.4 under kRabatD1, unless a symbolic discount supplies its own figure. The tiny addend
      // to the divisor does not change the printed digits.
      const double share = discount * 100 / (list_value + 0.0000000001);
      if (!shell::marker(s, shell::Marker::kRabatD1))
        t += "( " + rt::transform(rt::Value(NEWROUND(share, 0)), "9999") + " % )";
      else if (symbolicDiscount(c))
        t += "( " + rt::transform(rt::Value(double(v[shell::M_SRAB])), "999.9") + " % )";
      else
        t += "( " + rt::transform(rt::Value(NEWROUND(share, 1)), "9999.9") + " % )";
    }
    // A role stays in force on the printer until another is written, so each change in the foot is
    // followed by a return to kBody.
    print::out(s).write(print::sequence(s, print::Role::kBold));
    emit(c, t);
    print::out(s).write(print::sequence(s, print::Role::kBody));
  }
  // 2. The euro value of a PLN export invoice.
  auto str = [](double v, int len, int dec) { return rt::trimLeft(rt::strNum(v, len, dec)); };
  if (c.sale() && c.exportKind() && c.party.bodb.find("EUR") != std::string::npos &&
      !foreignCurrency(c)) {
    // The document is in zloty here, so the gross is divided by the table's rate: 430.00 at 4.30
    // gives 100.00 EUR. Without a rate the item is left out.
    const double rate = WAL_SEEK(s, "EUR", c.doc.data);
    if (rate > 0) {
      emit(c, "");
      emit(c, "Przy kursie : " + str(rate, 12, 6) +
                  " wartosc brutto: " + str(NEWROUND(c.total_gross / rate, 2), 12, 2) + " EUR");
    }
  }
  // 3. The PLN value of a currency invoice.
  const bool eur_pln = shell::marker(s, shell::Marker::kEurPln);
  if (footStatesZloty(c)) {
    // Gross and VAT are rounded first and the net is their difference, so the three printed
    // figures add up. Gross 12.30 with VAT 2.30 at 4.1234 gives 50.72 and 9.48, hence net 41.24,
    // where converting the net of 10.00 directly would give 41.23.
    const double pln = NEWROUND(c.total_gross * c.doc.kurs, 2);
    const double vat = NEWROUND(c.total_vat * c.doc.kurs, 2);
    emit(c, "");
    if (eur_pln)
      emit(c, "Przy kursie : " + str(c.doc.kurs, 12, 6) + " wartosc brutto: " + str(pln, 12, 2) +
                  " PLN" + ", netto: " + str(pln - vat, 12, 2) + " PLN" +
                  ", podatek VAT: " + str(vat, 12, 2) + " PLN");
    else
      emit(c,
           "Przy kursie : " + str(c.doc.kurs, 12, 6) + "   wartosc: " + str(pln, 12, 2) + " PLN");
  }
  // 4. Excise.
  if (c.sale() && c.kind.has("AKCYZA") && shell::marker(s, shell::Marker::kAkcyza) &&
      shell::marker(s, shell::Marker::kAkcyzafv)) {
    double excise = 0;
    for (const InvoiceLine& l : c.lines) {
      if (trimAll(l.kod_cn).empty()) continue;
      // The rate applies per unit T, and other units are divided by 1000 first: at a rate of 30, 2
      // T give 60.00 and 500 of another unit give 15.00. Rounding is done line by line, before the
      // sum.
      excise += trimAll(l.jm) == "T" ? NEWROUND(l.ilosc * l.sta_akcy, 2)
                                     : NEWROUND(l.ilosc / 1000 * l.sta_akcy, 2);
    }
    if (excise > 0) {
      emit(c, "");
      emit(c, "Cena we\x08,gla zawiera podatek akcyzowy w kwocie " + str(excise, 10, 2) +
                  " zl\x08/" + " netto");
    }
  }
  // 5. Late payment.
  if (!advance && beginsEq(v[shell::J_STRASZYC], "T") && !spz.empty() &&
      std::string("TPFHG").find(spz[0]) != std::string::npos) {
    // The party's own text replaces the standard interest clause. For spz G only that own text can
    // appear.
    const std::string own = stopaFile(c.party.stopa);
    if (!own.empty() && s.paths().exists(own)) {
      for (const std::string& l : fileLines(s, own)) emit(c, l);
    } else if (spz != "G") {
      emit(c, "");
      emit(c, kLateInterest);
    }
  }
  // 6. Reverse charge.
  if (c.sale() && (beginsEq(c.kind.r_p, "R") || beginsEq(c.kind.r_p, "K")) &&
      (c.kind.has("HURT") || c.exportKind()) && (c.reverse_lines || c.np_lines)) {
    print::out(s).write(print::sequence(s, print::Role::kTitle));
    emit(c, kReverseCharge);
    print::out(s).write(print::sequence(s, print::Role::kBody));
    emit(c, c.exportKind() ? std::string("Podatek rozlicza nabywca dla towaru ze stawka\x08, NP")
                           : std::string(kReverseChargeArt));
    if (shell::marker(s, shell::Marker::kOswiadcz)) {
      emit(c, "");
      emit(c, kBuyersStatement);
    }
    // The marker's name doubles as the name of the text file to print.
    if (shell::marker(s, shell::Marker::kOswiadczXxx))
      for (const std::string& l : fileLines(s, shell::markerName(shell::Marker::kOswiadczXxx)))
        emit(c, l);
  }
  // 7. Fixed texts.
  if (!advance) {
    // For a document FV this is FV_STOPA.TXT. The kind must mention the name and the file must
    // exist; it then replaces both general texts.
    const std::string kind_foot = trimRight(c.doc.rd).substr(0, 2) + "_STOPA.TXT";
    if (c.kind.has(kind_foot) && s.paths().exists(kind_foot)) {
      for (const std::string& l : fileLines(s, kind_foot)) emit(c, l);
    } else {
      const std::string st = trimAll(v[shell::J_ST_TEKST]);
      if (st == "STALY.TXT" && s.paths().exists("STALY.TXT")) {
        for (const std::string& l : fileLines(s, "STALY.TXT")) emit(c, l);
      } else if (!st.empty()) {
        emit(c, "");
        emit(c, trimRight(v[shell::J_ST_TEKST]));
      }
      if (!trimAll(v[shell::J_ST_TEKS1]).empty()) emit(c, trimRight(v[shell::J_ST_TEKS1]));
    }
    if (beginsEq(c.doc.odbiorc1, "FZ ")) FZ_STOPA(c);
  }
  // 8. Factoring.
  if (spz == "F") {
    const std::string bank = c.party.bodb;
    const bool second = bank.find("FAKTORIN2") != std::string::npos ||
                        bank.find("FAKTORING2") != std::string::npos ||
                        bank.find("FAKTORI2") != std::string::npos;
    const std::string clause = second ? "FAKTORI2.TXT" : trimAll(v[shell::J_FAKTORIN]);
    const std::vector<std::string> text = fileLines(s, clause);
    // The test keeps the bold switch from being written when the clause file is missing or empty.
    if (!text.empty()) {
      print::out(s).write(print::sequence(s, print::Role::kBold));
      for (const std::string& l : text) emit(c, l);
      print::out(s).write(print::sequence(s, print::Role::kBody));
    }
  }
  // 9. The issuer.
  emit(c, "");
  const std::string name = trimRight(v[shell::M_NAZWISKO]);
  if (!c.recipient.empty()) {
    if (c.recipient.find("DATA") != std::string::npos) emit(c, "");
    emit(c, c.recipient + std::string(62, ' ') + name);
  } else if (c.invoiceKind() && statementNoted(c) &&
             !(trimAll(c.doc.odbiorca).empty() && trimAll(c.doc.odbiorc1).empty())) {
    // The label takes 16 columns and the gap 76, so the issuer's name starts at column 92, as it
    // does when it stands alone.
    emit(c, "    OSWIADCZENIE" + std::string(76, ' ') + name);
  } else {
    emit(c, std::string(92, ' ') + name);
  }
  // 10. Signatures.
  if (!c.kind.has("OFERTA") && !c.kind.has("ZAMOWIEN")) {
    emit(c, "");
    if (c.invoiceKind() || advance) {
      emit(c, std::string(52, '.') + std::string(30, ' ') + std::string(53, '.'));
      emit(c,
           " Podpis osoby uprawnionej do otrzymania faktury VAT                                "
           "Podpis osoby uprawnionej do wystawienia faktury VAT ");
    } else {
      emit(c, std::string(40, '.') + std::string(49, ' ') + std::string(40, '.'));
      emit(c,
           "            podpis odbiorcy                                                        "
           "         piecze\x08,c\x08' i podpis wystawcy rachunku   ");
    }
    const std::string& glow = v[shell::J_MAG_GLOW];
    // Only the first character of J_MAG_GLOW is looked up in J_MAG_U, and the empty test must come
    // before it is read. An empty value counts as goods, so the receipt lines print.
    const bool service = !glow.empty() && v[shell::J_MAG_U].find(glow[0]) != std::string::npos;
    if (!service && !advance && !beginsEq(c.doc.rd, "S")) {
      emit(c, "       oraz potwierdzenie odbioru towaru");
      emit(c, "            FAKTURE\x08, AKCEPTUJE\x08,");
    }
  }
  // 11. Weight.
  double waga = 0;
  for (const InvoiceLine& l : c.lines) waga += l.waga;
  if (waga > 0) {
    emit(c, "");
    emit(c, "L\x08/aczna waga : " + rt::transform(rt::Value(waga), "999 999.999") + " KG");
  }
  // 12. Advertising lines.
  if (!advance && !c.kind.has("OFERTA") && (c.layout == "FV" || c.layout == "FK") &&
      (!trimAll(v[shell::J_REKLAMA1]).empty() || !trimAll(v[shell::J_REKLAMA2]).empty())) {
    emit(c, "");
    print::out(s).write(print::sequence(s, print::Role::kTitle));
    if (!trimAll(v[shell::J_REKLAMA1]).empty()) emit(c, trimRight(v[shell::J_REKLAMA1]));
    if (!trimAll(v[shell::J_REKLAMA2]).empty()) emit(c, trimRight(v[shell::J_REKLAMA2]));
    print::out(s).write(print::sequence(s, print::Role::kBody));
  }
  if (shell::marker(s, shell::Marker::kKodOdb)) {
    const std::string komu = trimAll(v[shell::M_KOMU]);
    emit(c, "KOD: " + trimAll(c.doc.odb) + (komu.empty() ? "" : ", " + komu));
  }
  // 13. Returnable packaging.
  printPackaging(c);
  printEnd(c);
}

// printFoot and the text correction both end here. The codes and the time must go out before the
// eject, or they would land on the next sheet.
void printEnd(PrintContext& c) {
  Session& s = *c.s;
  printKsefCodes(c);
  auto& v = s.vars();
  if (shell::marker(s, shell::Marker::kRCzas) ||
      c.kind.has(shell::markerName(shell::Marker::kRCzas)))
    print::out(s).line(s.today().dtoc() + " godz." + s.clock().time());
  if (beginsEq(v[shell::J_NEC1], "T")) print::out(s).write("\f");
  if (beginsEq(v[shell::J_NEC2], "T")) print::out(s).write("\r");
  if (print::isPagePrinter(c.printer)) {
    print::out(s).write(print::kPageEject);
  } else if (beginsEq(v[shell::J_EJECT], "T")) {
    print::out(s).write(print::kPageEject);
  } else {
    // Without an eject the paper is advanced by blank lines, at least two: J_PAPIER of 0 gives 2,
    // and 12 gives 12.
    const int n = std::max(2, static_cast<int>(v[shell::J_PAPIER]));
    for (int i = 0; i < n; ++i) print::out(s).line("");
  }
}

}  // namespace documents
