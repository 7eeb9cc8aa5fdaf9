/*
 * Sends a document's lines to the fiscal printer as one or more receipts and reports whether the
 * printer accepted them. printReceipts checks whether sending is allowed, reprices a copy of the
 * lines and calls ZALATW_PARAGON until the lines run out or a receipt fails. Each such call sends
 * a header, the lines and a closing, then asks the printer's status; the closing alone doesn't
 * make a receipt count. Send failures are gathered in a session flag, cleared before sending
 * starts and looked at after the closing. KP_DO_DF takes the same path for a single amount without
 * a table.
 */
#include "fiscal/receipt.h"

#include <cmath>

#include "fiscal/closing.h"
#include "fiscal/driver.h"
#include "fiscal/frame_text.h"
#include "fiscal/frames.h"
#include "fiscal/ports.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "shell/base/dialogs.h"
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

// Amounts are rounded to the grosz at each step, so that the totals kept here are sums of rounded
// line values.
double R(double x) { return shell::NEWROUND(x, 2); }

constexpr int kMaxLines = 200;
constexpr int kAltW = 273;

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Whether the line is returnable packaging settled as a deposit instead
// of being sent.
bool packaging(shell::Session& s, const ReceiptLine& l) {
  // All four conditions must hold: a packaging code is set, the line's index equals it apart from
  // trailing blanks, the name has no "OPAL" in it, and J_OPA_DF is "N".
  const std::string opa = rt::trimRight(s.vars()[shell::J_OPA]);
  return !opa.empty() && !contains(rt::upperAscii(l.NAZWA), "OPAL") &&
         rt::trimRight(l.INDEKS) == opa && rt::trimAll(s.vars()[shell::J_OPA_DF]) == "N";
}

char letterOf(shell::Session& s, const Document& d, const ReceiptLine& l) {
  // The letter E replaces the usual one for a rate of "0" when the marker, the line's T_W_O_K and
  // the document's keyword all agree. POSNET documents take the usual letter.
  if (marker(s, Marker::kHurtE) && rt::trimAll(l.PODATEK0) == "0" && contains(l.T_W_O_K, "HURT") &&
      d.kw.has(store::Keyword::kHurt) && !d.posnet)
    return 'E';
  return FUN_PTU(s, l.PODATEK0);
}

// DF_WIERSZ / DDDF_WIERSZ: one line in the printer's protocol.
void sendLine(shell::Session& s, const Document& d, int n, std::string_view nazwa,
              const ReceiptLine& l, double qty, double price, double value, double discount,
              bool with_discount) {
  // Callers pass the line number, or 0 for a line that takes goods back; quantity and value are
  // positive in both cases. For POSNET the discount is folded into the price: value 24, discount 4
  // and quantity 2 send a price of 10. The results of sending are dropped here because
  // confirmAfterClosing checks sendFailed.
  const char ptu = letterOf(s, d, l);
  if (d.posnet) {
    // The POSNET line carries no discount: the price after it goes.
    const double net = with_discount && qty != 0 ? R((value - discount) / qty) : price;
    (void)SEND_STRING(s, posnet::line(rt::trimRight(itemName(nazwa)), ptu, net, qty));
    return;
  }
  NameLayout how;
  how.short_names = d.printer.shortNames();
  how.since_2011 = d.hh >= "11";
  how.fe_kind = rt::trimRight(d.rd) == "FE";
  how.fisk_jm = marker(s, Marker::kFiskJm);
  how.unit = l.JM;
  how.zdrojowa = !with_discount && marker(s, Marker::kZdrojowa);
  how.batch = l.PARTIA;
  const std::string name = receiptName(nazwa, ptu, how);
  const std::string q = quantityField(qty, s.vars()[shell::J_I3]);
  (void)sendEsc(s, with_discount ? esc::lineDiscount(n, name, q, ptu, price, value, discount)
                                 : esc::line(n, name, q, ptu, price, value));
}

// The pause after a line, so that a slow printer keeps up; a key ends it.
void pace(shell::Session& s, const Document& d, int lines_sent) {
  if (d.printer.noPauses() || contains(d.firma_nodb, "AAA")) return;
  double t;
  if (contains(d.buyer, "PROBLEM"))
    t = 5;
  else if (d.klucz == 0)
    t = lines_sent < 30 ? 0.6 : 1.2;
  else
    t = lines_sent < 30 ? 0.7 : 1.5;
  (void)s.term().inkey(t);
}

void sendHeader(shell::Session& s, const Document& d, int n) {
  if (d.posnet) {
    if (d.fisk_invoice)
      sendInvoiceHeader(s, d);
    else
      (void)sendPosnet(s, "trinit", {"bm0"});
    return;
  }
  if (d.fisk_invoice) {
    sendInvoiceHeader(s, d);
    return;
  }
  // KP_DO_DF passes 0 and gets the short header; receipts of a document are numbered from 1.
  if (n == 0 || d.kw.has(store::Keyword::kProblem)) {
    (void)sendEsc(s, esc::header({"KASA: " + frameText(d.kasa)}));
    return;
  }
  // Just the last digit of the receipt number is printed, so the 12th receipt shows 2, and the
  // name is cut to 17 characters.
  const std::string ident = "KASA: " + d.kasa + " " + d.rd + d.nrd + "-" + std::to_string(n % 10) +
                            "  " + d.nazwisko.substr(0, 17);
  const std::string r1 = rt::trimRight(s.vars()[shell::J_REKLAMA1]);
  const std::string r2 = rt::trimRight(s.vars()[shell::J_REKLAMA2]);
  // The identification comes last. With both advertising texts set they stand above it in order;
  // the second one alone is followed by a blank line.
  std::vector<std::string> lines;
  if (!r1.empty()) lines.push_back(r1);
  if (r1.empty() && !r2.empty()) lines.insert(lines.end(), {r2, " "});
  if (!r1.empty() && !r2.empty()) lines.push_back(r2);
  lines.push_back(ident);
  for (std::string& l : lines) l = frameText(transliterate(l));
  (void)sendEsc(s, esc::header(lines));
}

void cancelReceipt(shell::Session& s) {
  // Sets no result itself: callers return code -1 after it, which ends the document in
  // printReceipts.
  ANULUJ(s);
  BLEDY(s, 0);
  bells(s, 4);
  store::showMessage(s, "Anulowano paragon  / Suma /", 2);
}

// The status after a closing decides whether the receipt counts.
bool confirmAfterClosing(shell::Session& s, std::string* why) {
  const PrinterStatus st = queryStatus(s);
  BLEDY(s, 0);
  bells(s, 4);
  // The first failure that applies gives the reason. A failed send is tested first, as then the
  // printer may not have had the whole receipt, whatever its status says. On success `why` is left
  // as it was.
  if (sendFailed(s)) {
    *why = "Nie wyslano paragonu do drukarki fiskalnej";
  } else if (!st.answered) {
    *why = "Drukarka fiskalna nie odpowiada - paragon niepotwierdzony";
  } else if (!st.valid) {
    *why = "Niezrozumiala odpowiedz drukarki fiskalnej - paragon niepotwierdzony";
  } else if (!st.accepted()) {
    *why = "Drukarka fiskalna nie przyjela paragonu";
  } else {
    return true;
  }
  return false;
}

}  // namespace

std::vector<ReceiptLine> linesFromWorkingTable(shell::Session& s) {
  std::vector<ReceiptLine> out;
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  if (!dd.used()) return out;
  rt::table::WorkArea& as = s.areas().area(store::kAsArea);
  // Depends on the table's structure, not on the row, so the lines all get the same value.
  const bool margin_stock = as.used() && rt::table::has(as, store::field("as", "CENA3"));
  const uint32_t keep = dd.recno();
  using rt::table::number;
  using rt::table::text;
  // A failed move ends the loop too, and the lines read so far are returned.
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
    ReceiptLine l;
    l.NAZWA = text(dd, store::field("dd", "NAZWA"));
    l.PODATEK0 = text(dd, store::field("dd", "PODATEK0"));
    l.MAG = text(dd, store::field("dd", "MAG"));
    l.INDEKS = text(dd, store::field("dd", "INDEKS"));
    l.JM = text(dd, store::field("dd", "JM"));
    l.PARTIA = rt::table::has(dd, "PARTIA") ? text(dd, "PARTIA") : "";
    l.ILOSC = number(dd, store::field("dd", "ILOSC"));
    l.CENA = number(dd, store::field("dd", "CENA"));
    l.BRUTTO = number(dd, store::field("dd", "BRUTTO"));
    l.CENA0 = number(dd, store::field("dd", "CENA0"));
    l.margin_stock = margin_stock;
    // Looks the item up by warehouse and index in the first order. When it isn't found, CENA2 and
    // T_W_O_K keep their defaults. The order and record are put back after each lookup, since the
    // work area is shared with the rest of the session.
    if (as.used() && as.orderCount() > 0) {
      const uint32_t at = as.recno();
      const int order = as.order();
      if (as.setOrder(1).ok() && as.seek(rt::Value(l.MAG + l.INDEKS)).ok() && as.found()) {
        l.CENA2 = store::get(as, store::as::CENA2);
        l.T_W_O_K = text(as, "T_W_O_K");
      }
      (void)as.setOrder(order);
      (void)as.goTo(at);
    }
    out.push_back(std::move(l));
  }
  // The record number may lie past the last record, for instance when the table stood at its end;
  // then the table goes to the top.
  if (keep > 0 && keep <= dd.lastRec())
    (void)dd.goTo(keep);
  else
    (void)dd.goTop();
  return out;
}

// Sends one receipt from lines[from] on; n is its number within the document. Code 0 is an
// ordinary end, 200 a receipt closed at the line limit with step.next as the place to go on, -1 a
// cancelled receipt and -2 one closed with a deposit. Code 0 alone is no success: a port that
// won't open also gives it, and `confirmed` decides.
ReceiptStep ZALATW_PARAGON(shell::Session& s, const std::vector<ReceiptLine>& lines, size_t from,
                           int n) {
  const Document d = currentDocument(s);
  ReceiptStep step;
  step.next = lines.size();
  clearSendFailed(s);
  const int port = printerPort(s);
  if (d.printer.reopenEachReceipt() || !ports(s).isOpen(port)) {
    if (!RS_INIT(s)) {
      step.code = 0;
      step.why = "Nie otwarto portu drukarki fiskalnej";
      return step;
    }
    if (d.printer.reopenEachReceipt()) BLEDY(s, 1);
  }
  sendHeader(s, d, n);

  int L = 0;
  // S sums the line values before discounts, D the discounts and P the packaging settled as a
  // deposit. What the customer owes for the goods is S - D.
  double S = 0, D = 0, P = 0;
  bool has_packaging = false;
  const bool rabat = marker(s, Marker::kSdRabat) && !d.rd.starts_with("F");
  const bool margin_kind = d.kw.has(store::Keyword::kFakturaVatMarza) &&
                           rt::trimAll(d.slow_nb) == "B" && !marker(s, Marker::kAlfabet);
  // Packaging is not sent as a line; its value goes to closeWithDeposit. In a document that isn't
  // gross the price comes from BRUTTO: 5.00 for 10 pieces gives 0.50. The zero test guards the
  // division.
  auto packagingValue = [&](const ReceiptLine& l) {
    const double price = d.gross ? l.CENA : (l.ILOSC != 0 ? R(l.BRUTTO / l.ILOSC) : 0);
    P += R(l.ILOSC * price);
    has_packaging = true;
  };

  bool negatives = false;
  double signed_sum = 0;
  for (size_t i = from; i < lines.size(); ++i) {
    negatives |= lines[i].ILOSC < 0;
    signed_sum += R(lines[i].ILOSC * lines[i].CENA);
  }
  const bool oknower = marker(s, Marker::kOknower);
  bool closed_at_limit = false;

  // A document whose returns outweigh its sales goes to the ordinary branch below. A sum of
  // exactly zero comes here only under the kOknower marker.
  if (negatives && (R(signed_sum) > 0 || (oknower && R(signed_sum) == 0))) {
    // Returns inside a sale: the whole document goes on this receipt.
    if (oknower) {
      // Returns are not sent as lines here but spread over the sales as a price cut. G sums the
      // sales, M the returns (negative), and `last` marks the final sale line, which takes the
      // rounding remainder.
      double G = 0, M = 0;
      size_t last = lines.size();
      for (size_t i = from; i < lines.size(); ++i) {
        if (packaging(s, lines[i])) continue;
        if (lines[i].BRUTTO > 0) G += lines[i].BRUTTO, last = i;
        if (lines[i].BRUTTO < 0) M += lines[i].BRUTTO;
      }
      // Nothing is left to charge, or there are no sales at all; this also keeps G from being zero
      // in the division below.
      if (G <= -M || G == 0) {
        cancelReceipt(s);
        step.code = -1;
        return step;
      }
      // Sales of 60 and 40 with returns of 20 give K = 0.8. The first line, 3 at 20, goes as 3 at
      // 16, making 48.
      const double K = (G + M) / G;
      double sent = 0;
      for (size_t i = from; i < lines.size(); ++i) {
        const ReceiptLine& l = lines[i];
        if (packaging(s, l)) {
          packagingValue(l);
          continue;
        }
        if (l.BRUTTO <= 0) continue;
        ++L;
        if (i != last) {
          const double price = R(l.CENA * K);
          const double value = R(l.ILOSC * price);
          sendLine(s, d, L, l.NAZWA, l, l.ILOSC, price, value, 0, false);
          sent += value, S += value;
          continue;
        }
        // The last line gets whatever makes the total exact: 100 - 20 - 48 = 32, so 4 pieces go at
        // 8.00. Scaling it by K like the others could leave the total a few grosze off.
        const double value = R(G + M - sent);
        const double price = R(value / l.ILOSC);
        if (R(l.ILOSC * price) == value) {
          sendLine(s, d, L, l.NAZWA, l, l.ILOSC, price, value, 0, false);
          S += value;
        } else if (!d.posnet) {
          // The rest does not divide into the quantity: the line goes at
          // the next grosz up with the difference as its discount.
          const double up = std::ceil(value / l.ILOSC * 100 - 1e-6) / 100;
          const double full = R(l.ILOSC * up);
          const double discount = R(full - value);
          sendLine(s, d, L, l.NAZWA, l, l.ILOSC, up, full, discount, true);
          S += full, D += discount;
        } else {
          // The POSNET line has no field for a discount, so the remainder can't be expressed and
          // the receipt, already partly sent, is dropped.
          cancelReceipt(s);
          store::showMessage(s, "Zwrotow nie da sie rozlozyc na pozycje paragonu", 3);
          step.code = -1;
          return step;
        }
      }
    } else {
      // Sales go first and returns second, so that a return follows the goods on the receipt.
      // Packaging is counted in the first pass alone, or P would double.
      for (int pass = 0; pass < 2; ++pass)
        for (size_t i = from; i < lines.size(); ++i) {
          const ReceiptLine& l = lines[i];
          if (packaging(s, l)) {
            if (pass == 0) packagingValue(l);
            continue;
          }
          if (pass == 0 && l.BRUTTO > 0) {
            ++L;
            const std::string name =
                d.fisk_invoice ? rt::trimRight(l.NAZWA) + " jm: " + l.JM : l.NAZWA;
            if (rabat) {
              // With CENA2 12, CENA 10 and quantity 2 the line shows 24 with a discount of 4. A
              // CENA2 not above CENA gives a discount of 0.
              const double list = l.CENA2 > l.CENA ? l.CENA2 : l.CENA;
              const double value = R(l.ILOSC * list);
              const double discount = R(value - R(l.ILOSC * l.CENA));
              sendLine(s, d, L, name, l, l.ILOSC, list, value, discount, true);
              S += value, D += discount;
            } else {
              sendLine(s, d, L, name, l, l.ILOSC, l.CENA, l.BRUTTO, 0, false);
              S += l.BRUTTO;
            }
          } else if (pass == 1 && l.BRUTTO < 0) {
            // Sent as a positive quantity and value under number 0, while S goes down: BRUTTO is
            // negative here.
            sendLine(s, d, 0, l.NAZWA, l, -l.ILOSC, l.CENA, -l.BRUTTO, 0, false);
            S += l.BRUTTO;
          }
        }
    }
  } else {
    for (size_t i = from; i < lines.size(); ++i) {
      const ReceiptLine& l = lines[i];
      // The quantity is a divisor in the price below, so zero has to be skipped first.
      if (l.ILOSC == 0 || l.BRUTTO == 0) continue;
      if (packaging(s, l)) {
        packagingValue(l);
        continue;
      }
      const bool margin = margin_kind && l.margin_stock;
      // On margin goods only the margin, CENA less CENA0, is charged. Other lines take CENA in a
      // gross document, or else the price worked out from BRUTTO.
      const double price = margin ? l.CENA - l.CENA0 : d.gross ? R(l.CENA) : R(l.BRUTTO / l.ILOSC);
      if (price == 0) continue;
      ++L;
      // Two pieces returned at 5 are sent as quantity 2 and value 10, and S drops by 10.
      if (l.ILOSC < 0) {
        const double value = R(l.ILOSC * price);
        sendLine(s, d, 0, l.NAZWA, l, -l.ILOSC, price, -value, 0, false);
        // Margin lines, and with kSdNrdXxx the first line when no discount applies, carry the
        // document's number in front of the name, the whole cut to 30 characters.
        S += value;
      } else if (margin || (L == 1 && marker(s, Marker::kSdNrdXxx) &&
                            (!marker(s, Marker::kSdRabat) || d.rd.starts_with("F")))) {
        const std::string name =
            (rt::trimRight(d.rd) + "-" + rt::trimLeft(d.nrd) + " " + l.NAZWA).substr(0, 30);
        const double value = R(l.ILOSC * price);
        sendLine(s, d, L, name, l, l.ILOSC, price, value, 0, false);
        S += value;
      } else if (rabat) {
        const double list = l.CENA2 > l.CENA ? l.CENA2 : l.CENA;
        const double value = R(l.ILOSC * list);
        const double discount = R(value - R(l.ILOSC * l.CENA));
        sendLine(s, d, L, l.NAZWA, l, l.ILOSC, list, value, discount, true);
        S += value, D += discount;
      } else {
        const double value = R(l.ILOSC * price);
        sendLine(s, d, L, l.NAZWA, l, l.ILOSC, price, value, 0, false);
        S += value;
      }
      pace(s, d, L);
      // A receipt holds 200 lines: whenever lines remain after the 200th
      // they go on the next one, whatever the size of the table.
      if (L == kMaxLines && i + 1 < lines.size()) {
        closed_at_limit = true;
        step.next = i + 1;
        break;
      }
    }
  }
  // Removes the binary drift of the additions before the sums are compared and sent.
  S = R(S), D = R(D), P = R(P);

  // Without a positive total there is nothing to sell, unless packaging alone still has to be
  // settled.
  if (S <= 0 && !has_packaging) {
    cancelReceipt(s);
    step.code = -1;
    return step;
  }
  if (has_packaging) {
    closeWithDeposit(s, d, S, P);
    step.code = -2;
    step.confirmed = confirmAfterClosing(s, &step.why);
    return step;
  }
  BLEDY(s, 2);
  // The amount paid covers the whole document, so the parts of a split one are each closed with
  // their own total instead.
  const bool later = n > 1 || closed_at_limit;
  // With 50 paid for 42.30 the closing gets 50; with 40 paid, or nothing, it gets 42.30.
  const double paid = margin_kind || d.wplaca <= 0 || d.wplaca < S || later ? S : d.wplaca;
  if (d.fisk_invoice) {
    ZATWIERDZ(s, d, d.wplaca, S);
  } else if (D > 0 || rabat) {
    if (marker(s, Marker::kPosnet)) {
      // The POSNET line already holds the price after the discount, so the total is brought down
      // to match.
      S = R(S - D);
      ZATWIERDZ(s, d, margin_kind || d.wplaca <= 0 || d.wplaca < S || later ? S : d.wplaca, S);
    } else {
      // Here total and discount are passed apart, and the payment is compared with what is due
      // after the discount: S 24 and D 4 make 20.
      const double due = R(S - D);
      ZZZATWIERDZ(s, d, margin_kind || d.wplaca <= 0 || d.wplaca < due || later ? due : d.wplaca, S,
                  D);
    }
  } else {
    ZATWIERDZ(s, d, paid, S);
  }
  step.code = closed_at_limit ? 200 : 0;
  step.confirmed = confirmAfterClosing(s, &step.why);
  return step;
}

// The tests up to the question come before anything is sent, and each returns with a reason or,
// for pason, as skipped. After that M_SPZ may be changed for the time of sending, so the later
// exits put it back and stop the frame log.
FiscalOutcome printReceipts(shell::Session& s, const std::vector<ReceiptLine>& lines) {
  FiscalOutcome out;
  shell::Vars& v = s.vars();
  const Document d = currentDocument(s);
  if (s.term().lastKey() == kAltW) {
    out.reason = "Alt-W";
    return out;
  }
  if (d.fisk_invoice && rt::trimAll(v[shell::M_NODB]).empty()) {
    store::showMessage(s, "Brak nazwy kontrahenta", 5);
    out.reason = "Brak nazwy kontrahenta";
    return out;
  }
  if (d.printer.pason()) {
    out.result = FiscalOutcome::Result::kSkipped;
    return out;
  }
  if (!v[shell::JEST_DF_300] && !marker(s, Marker::kAaa)) {
    out.reason = "Brak drukarki fiskalnej na tym stanowisku";
    return out;
  }
  if (d.kw.has(store::Keyword::kKasujSd) && rt::trimRight(d.buyer) == "SD") {
    out.reason = "KASUJ_SD";
    return out;
  }
  if (marker(s, Marker::kOknower) && !shell::OKNO(s, "Wyslac do fiskalnej " + d.rd + "?", "T")) {
    out.reason = "Nie wyslano";
    return out;
  }

  const std::string keep_spz = v[shell::M_SPZ];
  if (marker(s, Marker::kDfSpzG)) v.set(shell::M_SPZ, std::string("G"));
  if (marker(s, Marker::kDfError)) {
    if (rt::Status st = s.fs().makeDirs(s.path("DF_ERROR")); !st.ok())
      store::showMessage(s, "DF_ERROR: " + st.message(), 2);
    // The extension carries klucz's last digit: 12 gives ".TX2", and 0 gives ".TXT".
    const std::string ext = d.klucz == 0 ? "T" : std::to_string(d.klucz % 10);
    startFrameLog(s, s.path("DF_ERROR\\" + safeFileName(rt::trimRight(d.rd) + rt::trimLeft(d.nrd)) +
                            ".TX" + ext));
  }

  // Repricing works on a copy, leaving the caller's lines as they were.
  std::vector<ReceiptLine> sent_lines = lines;
  if (!repriceForCurrency(s, d, sent_lines)) {
    v.set(shell::M_SPZ, keep_spz);
    stopFrameLog(s);
    out.reason = "Brak kursu waluty";
    return out;
  }

  size_t from = 0;
  bool all_confirmed = true;
  int last = 0;
  // The second condition lets an empty list through once; with nothing to sum, that receipt is
  // then cancelled rather than reported as confirmed.
  while (from < sent_lines.size() || out.receipts == 0) {
    const ReceiptStep step = ZALATW_PARAGON(s, sent_lines, from, ++out.receipts);
    last = step.code;
    // Tested before `confirmed`, since a cancelled receipt is unconfirmed as well and would
    // otherwise be reported as kNotConfirmed.
    if (step.code == -1) {
      for (int i = 0; i < 3; ++i) store::showMessage(s, "Jest problem !", 1);
      out.result = FiscalOutcome::Result::kCancelled;
      out.reason = step.why.empty() ? "Anulowano paragon  / Suma /" : step.why;
      break;
    }
    if (!step.confirmed) {
      all_confirmed = false;
      out.reason = step.why;
      store::showMessage(s, step.why, 3);
      break;  // a receipt the printer did not take ends the document's sending
    }
    // Only the line limit leads to another receipt; codes 0 and -2 end the document.
    if (step.code != 200) break;
    for (int i = 0; i < 3; ++i) store::showMessage(s, "200 pozycji", 1);
    from = step.next;
  }
  // Leaves the kCancelled set in the loop alone.
  if (last != -1)
    out.result =
        all_confirmed ? FiscalOutcome::Result::kConfirmed : FiscalOutcome::Result::kNotConfirmed;

  v.set(shell::M_SPZ, keep_spz);
  stopFrameLog(s);
  return out;
}

FiscalOutcome DF_WYDRUK(shell::Session& s) { return printReceipts(s, linesFromWorkingTable(s)); }

// Prints one amount as a receipt with a single line of quantity 1. The port is set up on each
// call, even if it is already open.
FiscalOutcome KP_DO_DF(shell::Session& s, std::string_view text, std::string_view rate,
                       double amount) {
  FiscalOutcome out;
  clearSendFailed(s);
  if (!RS_INIT(s)) {
    out.result = FiscalOutcome::Result::kNotConfirmed;
    out.reason = "Nie otwarto portu drukarki fiskalnej";
    return out;
  }
  const Document d = currentDocument(s);
  BLEDY(s, 1);
  sendHeader(s, d, 0);
  out.receipts = 1;
  ReceiptLine l;
  l.PODATEK0 = std::string(rate);
  // The text is cut to 27 characters so that the slash and the rate still follow it.
  const std::string name = rt::trimRight(text).substr(0, 27) + "/" + std::string(rate);
  sendLine(s, d, 1, name, l, 1, amount, amount, 0, false);
  // The amount paid equals the total, so there is no change to give.
  ZATWIERDZ(s, d, amount, amount);
  std::string why;
  const bool ok = confirmAfterClosing(s, &why);
  out.result = ok ? FiscalOutcome::Result::kConfirmed : FiscalOutcome::Result::kNotConfirmed;
  out.reason = why;
  if (!ok) store::showMessage(s, why, 3);
  return out;
}

}  // namespace fiscal
