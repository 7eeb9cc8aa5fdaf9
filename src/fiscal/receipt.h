// A sales document sent to the fiscal printer as one or more receipts
// (DF_WYDRUK, ZALATW_PARAGON): the header, the lines with their PTU
// letters, negative lines and packaging deposits, the split after 200
// lines, VAT-margin and currency pricing, and the closing with its payment
// forms. The lines come from the station's working table (area 4, DD) or
// from a plain list; the document from the variables the document entry
// sets (M_RD, M_NRD, M_SPZ, M_WPLACA ...) and the kind record in `slow`.
//
// A number printed is a number taken: after each receipt the printer's
// status decides. No answer, garbage, a refused command or a frame that
// could not be sent make the result "not confirmed", and the finishing
// step then does not post the document as fiscal.
#pragma once

#include <string>
#include <vector>

#include "shell/base/session.h"

namespace fiscal {

// One line of the document as the receipt needs it: the fields of DD and
// what the stock item adds.
struct ReceiptLine {
  std::string NAZWA, PODATEK0, MAG, INDEKS, JM, PARTIA;
  double ILOSC = 0, CENA = 0, BRUTTO = 0, CENA0 = 0;
  double CENA2 = 0;           // the item's list price (AS->CENA2)
  bool margin_stock = false;  // the stock table has CENA3 (VAT-margin goods)
  std::string T_W_O_K;        // the item's class text
};

// The working table's lines in table order, with their stock items found
// in area 2 when it is open.
std::vector<ReceiptLine> linesFromWorkingTable(shell::Session& s);

// What became of a document on the printer.
struct FiscalOutcome {
  enum class Result {
    kConfirmed,     // every receipt closed and the printer said accepted
    kNotConfirmed,  // sent, but no answer, garbage, refused, or a send failed
    kCancelled,     // the sum was not positive: cancelled on the printer
    kNotSent,       // nothing sent: refused beforehand, or no printer in use
    kSkipped,       // a "PASON" printer: receipts are not sent by design
  };
  Result result = Result::kNotSent;
  int receipts = 0;    // receipts begun
  std::string reason;  // for the operator, when not confirmed
  // Only a confirmed document may be posted as fiscal.
  bool fiscal() const { return result == Result::kConfirmed; }
};

// DF_WYDRUK for the lines given; what the routine of that name reports.
FiscalOutcome printReceipts(shell::Session& s, const std::vector<ReceiptLine>& lines);
// DF_WYDRUK(): the working table's document. The entry point of the
// document-finishing step: post as fiscal only when fiscal() holds.
FiscalOutcome DF_WYDRUK(shell::Session& s);

// ZALATW_PARAGON(n): one receipt from line `from` on. Result 0 done, 200
// closed after 200 lines with more to come, -1 cancelled (sum not
// positive), -2 closed as a deposit receipt; `next` is where the next
// receipt starts; `confirmed` what the printer's status said.
struct ReceiptStep {
  int code = 0;
  size_t next = 0;
  bool confirmed = false;
  std::string why;
};
ReceiptStep ZALATW_PARAGON(shell::Session& s, const std::vector<ReceiptLine>& lines, size_t from,
                           int n);

// KP_DO_DF(text, rate, amount): a one-line receipt of a cash payment;
// confirmed as a receipt is. The routine by name returns 0 as the system's.
FiscalOutcome KP_DO_DF(shell::Session& s, std::string_view text, std::string_view rate,
                       double amount);

}  // namespace fiscal
