// The parts of a receipt around its lines: the document as the receipt
// sees it (the variables of the document entry, the kind record, the
// printer), the fiscal invoice's opening with its buyer, the closing
// commands with their payment forms (ZATWIERDZ and its extended forms),
// the deposit closings of returnable packaging, and the currency
// re-pricing of export documents.
#pragma once

#include <string>
#include <vector>

#include "fiscal/driver.h"
#include "fiscal/receipt.h"
#include "shell/base/session.h"
#include "store/kind_keywords.h"

namespace fiscal {

struct Document {
  PrinterName printer{""};
  bool posnet = false;
  std::string rd, nrd, spz, buyer, kasa, nr, nazwisko, hh, slow_nb, firma_nodb, firma_nrbo;
  double wplaca = 0;
  int klucz = 0;
  bool gross = false;         // M_NB = "B"
  bool fisk_invoice = false;  // the kind is a fiscal invoice ("[FISK]")
  store::KindKeywords kw;
  bool cash() const { return spz == "G"; }
  bool card() const { return spz == "C"; }
};
Document currentDocument(shell::Session& s);

// The opening of a fiscal invoice with the buyer's lines.
void sendInvoiceHeader(shell::Session& s, const Document& d);
// The buyer lines wrapped at `width` (40 POSNET, 44 ESC P), each ended by
// CR; an empty text gives one CR.
std::vector<std::string> wrapBuyer(std::string_view text, size_t width);

// ZATWIERDZ(paid, total): the closing of the printer and markers in force.
void ZATWIERDZ(shell::Session& s, const Document& d, double paid, double total);
// The extended closing of receipts with discounts; `total` the list-price
// sum, `discount` the discounts, `paid` what the buyer gave.
void ZZZATWIERDZ(shell::Session& s, const Document& d, double paid, double total, double discount);
// The short extended closing (POSNET.TXT with SD_NRD.TXT).
void PPZATWIERDZ(shell::Session& s, const Document& d, double paid, double total);
// Packaging settled as a deposit: alone (sale 0) or with the sale S.
void closeWithDeposit(shell::Session& s, const Document& d, double sale, double deposit);

// An export kind priced gross, naming the item list file in its description
// while that marker exists, goes to the printer in the document's currency (M_KURS);
// false (and a message) when there is no rate. The lines are a copy: the
// working table stays as it was.
bool repriceForCurrency(shell::Session& s, const Document& d, std::vector<ReceiptLine>& lines);

}  // namespace fiscal
