/*
 * Builds and sends what surrounds the lines of a fiscal receipt: invoice header, closing with
 * payment, and deposit settlement. currentDocument gathers the session's variables and the current
 * kind and company records into a Document, which the other functions then take as input. Its
 * posnet flag chooses between POSNET commands and ESC P frames, while marker files choose among
 * the ESC P closing forms. Results of the sends are dropped here; a failure stays recorded in the
 * driver, where sendFailed() reports it.
 */
#include "fiscal/closing.h"

#include "fiscal/frame_text.h"
#include "fiscal/frames.h"
#include "rt/core/xtext.h"
#include "rt/text/codepage.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace fiscal {

namespace {

using shell::Marker;
using shell::marker;

double R(double x) { return shell::NEWROUND(x, 2); }
std::string amt(double x) { return moneyTrim(x); }

std::string textVar(shell::Session& s, shell::Var<'U'> v) {
  const rt::Value& x = s.vars()[v];
  // A variable holding something other than text reads as empty.
  return x.isText() ? x.text() : "";
}

std::string docNumber(const Document& d) {
  const std::string nrd = rt::trimLeft(d.nrd);
  // A number longer than 8 characters stands alone, a shorter one gets the kind in front: "FZ "
  // and "       3" give "FZ3".
  return nrd.size() > 8 ? nrd : rt::trimRight(d.rd) + nrd;
}

// The buyer's letters for the printer: plain capitals on POSNET, the
// Mazovia capitals on ESC P printers.
std::string buyerLetters(std::string_view cp852, bool posnet) {
  const std::string clean = frameText(cp852);
  if (posnet) return rt::upperAscii(transliterate(clean));
  std::u32string up;
  // Decoded to single code points because the Polish letters take several bytes in UTF-8 and an
  // ASCII upper-casing would leave them small.
  std::string utf8 = rt::toUtf8(clean), out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = rt::nextUtf8(utf8, i);
    switch (c) {
      case U'ą':
        c = U'Ą';
        break;
      case U'ć':
        c = U'Ć';
        break;
      case U'ę':
        c = U'Ę';
        break;
      case U'ł':
        c = U'Ł';
        break;
      case U'ń':
        c = U'Ń';
        break;
      case U'ó':
        c = U'Ó';
        break;
      case U'ś':
        c = U'Ś';
        break;
      case U'ź':
        c = U'Ź';
        break;
      case U'ż':
        c = U'Ż';
        break;
      default:
        if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    }
    rt::appendUtf8(out, c);
  }
  return rt::fromUtf8(out, rt::CodePage::kMazovia);
}

std::string paymentText(std::string_view spz) {
  if (spz == "G") return "GOTOWKA";
  if (spz == "T") return "F.TERMINOWA";
  if (spz == "B") return "F.BEZGOTOWKOWA";
  if (spz == "C") return "KARTA";
  // Codes not listed above, "P" and an empty one among them, count as a transfer.
  return "PRZELEW";
}

// The general ESC P closing rule.
void generalClosing(shell::Session& s, const Document& d, double paid, double total) {
  std::string body;
  if (d.kw.has(store::Keyword::kProblem)) {
    body = "1;0$e01A\r";
  } else if (marker(s, Marker::kSdNrd) || d.fisk_invoice || d.card() || marker(s, Marker::kBony)) {
    const bool bony = marker(s, Marker::kBony);
    shell::Vars& v = s.vars();
    // Value of the vouchers from their counts: two of 50 and one of 10 give V = 110. Without the
    // marker V is 0 whatever the variables hold.
    const double V = bony ? 100 * v[shell::M_B100] + 50 * v[shell::M_B50] + 20 * v[shell::M_B20] +
                                10 * v[shell::M_B10] + 5 * v[shell::M_B05]
                          : 0;
    // Cash without vouchers needs no payment form, so it only fills body and goes on to the common
    // send below.
    if (d.cash() && V == 0) {
      if (bony) store::showMessage(s, "PLATNOSC " + d.spz, 1);
      body = "1;0;1;0$e" + d.kasa + d.nr + "\r" + rt::trimRight(d.rd) + " " + rt::trimLeft(d.nrd) +
             "\r";
    } else {
      store::showMessage(s, d.card() ? "PLATNOSC KARTA" : "PLATNOSC " + d.spz, 1);
      // Cash gets here only with a V other than 0, so the cash case can name the voucher form
      // without testing V again.
      esc::Payment how = d.card()   ? (V > 0 ? esc::Payment::kCardVouchers : esc::Payment::kCard)
                         : d.cash() ? esc::Payment::kCashVouchers
                                    : esc::Payment::kOther;
      (void)sendEsc(s, esc::paymentForms(how, docNumber(d), total, paid, V));
      // paymentForms already carries the amounts; going on would send a second closing.
      return;
    }
  } else {
    body = "1;0;0$e" + d.kasa + " " + d.nr + "\r";
  }
  // The thermal marker replaces whichever body was chosen above, the one for kProblem included.
  if (marker(s, Marker::kThermal))
    body =
        "1;0;1;0$e" + d.kasa + d.nr + "\r" + rt::trimRight(d.rd) + " " + rt::trimLeft(d.nrd) + "\r";
  (void)sendEsc(s, body + money10(paid) + "/" + money10(total) + "/");
}

}  // namespace

Document currentDocument(shell::Session& s) {
  shell::Vars& v = s.vars();
  Document d;
  d.printer = printerName(s);
  d.posnet = d.printer.posnet();
  d.rd = v[shell::M_RD];
  d.nrd = v[shell::M_NRD];
  // Trimmed so that cash(), card() and the other comparisons with one-letter codes match.
  d.spz = rt::trimAll(v[shell::M_SPZ]);
  d.buyer = v[shell::M_ODBIORCA];
  d.kasa = frameText(v[shell::M_NR_KASY]);
  d.nr = frameText(v[shell::M_NR]);
  d.nazwisko = frameText(v[shell::M_NAZWISKO]);
  d.hh = v[shell::HH];
  d.wplaca = v[shell::M_WPLACA];
  d.klucz = static_cast<int>(v[shell::KLUCZ]);
  d.gross = rt::trimAll(v[shell::M_NB]) == "B";
  rt::table::WorkArea& slow = s.areas().area(store::kSlowArea);
  // Without a current kind record the keywords stay empty, so fisk_invoice, read from them below,
  // is false.
  if (slow.used() && !slow.eof()) {
    d.kw = store::KindKeywords(store::get(slow, store::slow::OPIS));
    d.slow_nb = store::get(slow, store::slow::NB);
  }
  d.fisk_invoice = d.kw.has(store::Keyword::kFisk);
  rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (firma.used() && !firma.eof()) {
    d.firma_nodb = rt::upperAscii(store::get(firma, store::firma::NODB));
    d.firma_nrbo = frameText(rt::trimAll(store::get(firma, store::firma::NRBO)));
  }
  return d;
}

// The width must be at least 1, or the loop would make no progress.
std::vector<std::string> wrapBuyer(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string rest = rt::trimAll(text);
  // Gives one empty line instead of none, so the caller still writes one CR for the buyer.
  if (rest.empty()) return {""};
  while (!rest.empty()) {
    if (rest.size() <= width) {
      lines.push_back(rest);
      break;
    }
    // A blank just past the width lets a full line through: "ALFA BETA GAMMA" at width 9 gives
    // "ALFA BETA"; starting the search one place earlier would cut after "ALFA".
    size_t from = rest[width] == ' ' ? width : width - 1;
    size_t cut = std::string::npos;
    // Counts down with the test before the decrement, so index 0 is examined and the unsigned
    // index does not wrap inside the body.
    for (size_t i = from + 1; i-- > 0;)
      if (rest[i] == ' ' || rest[i] == ',' || rest[i] == '.' || rest[i] == '/') {
        cut = i;
        break;
      }
    // No break character, or only one at the very start: the text is cut hard at the width.
    if (cut == std::string::npos || cut == 0) {
      lines.push_back(rest.substr(0, width));
      rest = rt::trimAll(rest.substr(width));
    } else {
      // The break character stays with the line before it, so commas and dots are kept; trimAll
      // removes a blank.
      lines.push_back(rt::trimAll(rest.substr(0, cut + 1)));
      rest = rt::trimAll(rest.substr(cut + 1));
    }
  }
  return lines;
}

void sendInvoiceHeader(shell::Session& s, const Document& d) {
  shell::Vars& v = s.vars();
  std::string buyer = rt::trimAll(v[shell::M_NODB]);
  for (auto n : {shell::M_NODB1, shell::M_NODB2})
    if (!rt::trimAll(v[n]).empty()) buyer += " " + rt::trimAll(v[n]);
  const size_t width = d.posnet ? 40 : 44;
  std::vector<std::string> lines = wrapBuyer(buyer, width);
  const std::string street = rt::trimAll(textVar(s, shell::M_UODB));
  const std::string town = rt::trimAll(textVar(s, shell::M_MODB));
  const std::string code = rt::trimAll(textVar(s, shell::M_KODB));
  // Up to three name lines leave room for street and town on lines of their own, five in all. A
  // longer name is wrapped again together with the address as one running text.
  if (lines.size() <= 3) {
    if (!street.empty()) lines.push_back("ul. " + street);
    if (!town.empty()) lines.push_back(code + " " + town);
  } else {
    lines = wrapBuyer(buyer + " " + code + " " + town + " " + street, 44);
  }
  std::string joined;
  // Letters are converted after wrapping, and each line gets its own CR; the ESC P body also
  // states the number of lines, so both must come from the same list.
  for (std::string& l : lines) joined += buyerLetters(l, d.posnet) + "\r";
  const std::string regon = frameText(rt::trimAll(textVar(s, shell::M_REGON)));
  // The payment term is added as days: 5 March with a term of 14 gives 19 March.
  const rt::Date due = v[shell::M_DATA] + static_cast<int>(v[shell::M_TEZ]);
  const std::string operator_name = rt::upperAscii(transliterate(rt::trimAll(d.nazwisko)));
  const std::string number = frameText(rt::trimRight(d.rd) + "-" + rt::trimLeft(d.nrd));
  if (d.posnet) {
    (void)sendPosnet(s, "trfvinit",
                     {"nb" + number, "na" + joined, "ni" + regon, "pd" + due.dtoc(),
                      "pt" + paymentText(d.spz), "ss" + operator_name, "ps1"});
    return;
  }
  std::string body = "0;" + std::to_string(lines.size() % 10) + ";1;0;0;0;0;0;0;0$h" + number +
                     "\r" + joined + regon + "\r" + due.dtoc() + "\r" + paymentText(d.spz) + "\r";
  // A transfer names the company's bank account in this field, other payments the receiver.
  body += d.spz == "P" ? "BANK: " + d.firma_nrbo + "\r"
                       : frameText(rt::trimAll(v[shell::M_ODBIORC1])) + "\r";
  body += rt::trimAll(d.nazwisko) + "\r\r";
  (void)sendEsc(s, body);
}

void ZATWIERDZ(shell::Session& s, const Document& d, double paid, double total) {
  if (d.posnet) {
    if (d.fisk_invoice) {
      (void)sendPosnet(s, "trend", {"to" + grosze(total)});
      return;
    }
    const bool footer = marker(s, Marker::kSdNrd);
    // close() takes total before paid, the reverse of the order in this function.
    for (const std::string& f : posnet::close(total, paid, d.cash(), footer))
      (void)SEND_STRING(s, f);
    // The footer with the document number follows the closing commands: first its line, then the
    // command that ends it.
    if (footer) {
      (void)sendPosnet(s, "trftrln",
                       {"id0", "na" + frameText(rt::trimRight(d.rd) + "-" + rt::trimLeft(d.nrd))});
      (void)sendPosnet(s, "trftrend", {});
    }
    return;
  }
  if (!d.fisk_invoice && marker(s, Marker::kSdNrd)) {
    // kPosnetOld is asked first and wins when both markers are present. These markers only choose
    // an ESC P form; POSNET commands were handled above by the printer's name.
    if (marker(s, Marker::kPosnetOld)) {
      generalClosing(s, d, paid, total);
    } else if (marker(s, Marker::kPosnet)) {
      if (d.card())
        generalClosing(s, d, paid, total);
      else
        PPZATWIERDZ(s, d, paid, total);
    } else {
      ZZZATWIERDZ(s, d, paid, total, 0);
    }
    return;
  }
  generalClosing(s, d, paid, total);
}

void PPZATWIERDZ(shell::Session& s, const Document& d, double paid, double total) {
  (void)sendEsc(s, "0;3;0;0;3;0;0;1;0;0;1;0$y" + rt::trimAll(d.kasa) + "\r" + d.nr + "\r" +
                       rt::trimRight(d.rd) + "-" + rt::trimLeft(d.nrd) + "\r" + amt(total) + "/" +
                       "0/" + amt(0) + "/" + amt(paid) + "/" + amt(0) + "/");
  (void)sendEsc(s, "28;0$z");
}

void ZZZATWIERDZ(shell::Session& s, const Document& d, double paid, double total, double discount) {
  // ZATWIERDZ comes here only without this marker, so the empty document number concerns direct
  // callers.
  const bool posnet_marker = marker(s, Marker::kPosnet);
  const double due = R(total - discount);
  std::string body = d.cash() ? "0;0;1;0;3;0;0;1;0;1;1;0;$y" : "0;0;1;0;3;0;0;1;1;0;0;1;$y";
  body += rt::trimAll(d.kasa) + "\r" + d.nr + "\r" +
          (posnet_marker ? "" : rt::trimRight(d.rd) + "-" + rt::trimLeft(d.nrd)) + "\r";
  if (!d.cash()) body += rt::pl("płatnicza") + "\r";
  body += amt(due) + "/" + "0/" + amt(0) + "/";
  if (d.cash()) {
    // Rounded so that a binary remainder does not show up as change: 50.00 given for 36.90 due
    // leaves 13.10.
    const double change = R(paid - due);
    body += amt(paid) + "/" + (change > 0 ? amt(change) + "/" : "0/0/");
  } else {
    body += amt(0) + "/" + amt(paid) + "/" + amt(0) + "/";
  }
  (void)sendEsc(s, body + "0/0/");
}

void closeWithDeposit(shell::Session& s, const Document& d, double sale, double deposit) {
  const double P = deposit;
  // The deposit goes to the printer before any closing, also when there is no sale.
  if (P >= 0)
    (void)sendEsc(s, esc::depositTaken(P));
  else
    (void)sendEsc(s, esc::depositReturned(P));
  if (sale == 0) {
    if (P > 0)
      (void)sendEsc(s, "1;0$e1A\r" + money10(P) + "/" + money10(0) + "/");
    else
      ZATWIERDZ(s, d, -P, 0);
    return;
  }
  // Change counts only when the payment covers sale and deposit. With 100 given, a sale of 60 and
  // a deposit of 15, C is 25 and sale + P + C is again 100; with no payment entered it is 75.
  const double C = d.wplaca > 0 && d.wplaca >= sale + P ? R(d.wplaca - sale - P) : 0;
  std::string body = std::string("0;0;0;0;") + (d.cash() ? "1;0" : "0;1") +
                     (P > 0 ? ";0;0;1;0;0$x" : ";0;0;0;1;0$x") + docNumber(d) +
                     std::string(9, '\r') + money10(sale) + "/0/" + (d.cash() ? "" : "0/") +
                     money10(sale + P + C) + "/" + (P > 0 ? "0/0/" : "0/0/0/") +
                     (d.cash() ? "0/" : "") + money10(P < 0 ? -P : P) + "/" +
                     (P > 0 ? "0/0/" : "0/");
  (void)sendEsc(s, body);
}

bool repriceForCurrency(shell::Session& s, const Document& d, std::vector<ReceiptLine>& lines) {
  // All four conditions must hold; otherwise the lines stay as they are and the result is still
  // true.
  if (!(d.gross && d.kw.has(store::Keyword::kExport) && d.kw.has(store::Keyword::kWykazTxt) &&
        marker(s, Marker::kSpec)))
    return true;
  const double kurs = s.vars()[shell::M_KURS];
  // Tested before the loop, so no line is changed and nothing is divided by zero.
  if (kurs <= 0) {
    store::showMessage(s, "Brak kursu waluty - nie wyslano do fiskalnej", 3);
    return false;
  }
  for (ReceiptLine& l : lines) {
    // The value is computed from the rounded price so that quantity times printed price agrees:
    // 10.00 at a rate of 4.20 becomes 2.38, and 100 pieces give 238.00, not 238.10.
    l.CENA = R(l.CENA / kurs);
    l.BRUTTO = R(l.ILOSC * l.CENA);
  }
  return true;
}

}  // namespace fiscal
