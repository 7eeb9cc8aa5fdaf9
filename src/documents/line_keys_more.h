// The line screen's keys that serve one kind of document or one firm's
// way of working: the cash-out voucher and the other F3 actions, penny
// differences (F6), the copy for another installation (F10), the delivery
// date (Alt-D), the invoice template (Ctrl-F12), the bar-code price check
// (Alt-L, Ctrl-P) and the purchase price carried between lines (Alt-C,
// Alt-V). The line screen binds them with bindMoreKeys.
#pragma once

#include <functional>
#include <string>

#include "documents/document.h"
#include "shell/base/register.h"
#include "shell/base/session.h"

namespace documents {

// F6 on purchases: "Roznice groszowe", the penny differences added to the
// document's total (M_RESZTA). False when left with Esc.
bool pennyDifferences(shell::Session& s);

// F3 on purchases with the marker XML.TXT: the report of the lines priced
// above the item's last purchase price, through the viewer. Every line
// takes the document's date, the item's rate where it differs, and its
// mark-up of the sale price as UPUST0.
bool priceRiseReport(shell::Session& s, Document& d);

// F3 on receipts at cost ("RX"): the current line's CENA0 typed in place
// at `row`.
bool costInPlace(shell::Session& s, int row);

// F3 on the opening balance with "ASSS.DBF": the line prices from that
// file after the correction password. The lines re-priced.
int pricesFromFile(shell::Session& s);

// F10: the working table copied to "KOPIA\" + kind + "_" + number + ".DBF"
// for another installation to load. The copy's system name.
rt::Result<std::string> copyForAnotherInstallation(shell::Session& s, const Document& d);

// Alt-D: "Data dostawy towaru:"; a changed date of a stored document being
// viewed is written into its header at once.
bool deliveryDate(shell::Session& s, Document& d);

// Ctrl-F12: "Utworzyc wzor faktury ?" — the lines saved as the invoice
// template "WZOR.DBF" (with WZOR_NEW.TXT and a party, "WZOR\" + party).
bool saveTemplate(shell::Session& s, const Document& d);
// The template a document of the party loads: the party's own with
// WZOR_NEW.TXT when it exists, else "WZOR.DBF".
std::string templateFor(shell::Session& s, const std::string& odb);

// Alt-L, Ctrl-P: "KOD:" at row 24, bar codes one after another until Esc.
void priceCheck(shell::Session& s);

// Alt-F4 on purchases and customer orders: the current line's item code
// typed anew at `row`. A code not in the register goes to the line, the old
// item record renamed to it when it never moved (else a new record made
// from the line); a code in the register, after "Dodac do: " + its name,
// takes the line over and an unmoved old item is deleted.
bool recodeLine(shell::Session& s, Document& d, int row);

// Alt-F6 in correction mode on warehouse kinds, for right 7 after the
// emergency password: the document's kind and number changed in every
// line; true when changed (the document is then finished).
bool changeKindAndNumber(shell::Session& s, Document& d);

struct LineScreenHooks {
  std::function<void()> redraw;
  std::function<int()> line_row;   // the screen row of the current line
  std::function<void()> finished;  // the document was finished by a key
};
// Binds F3, F6, F10, Alt-D, Alt-F4, Alt-F6, Ctrl-F12, Alt-L, Ctrl-P, Alt-C
// and Alt-V, and the keys of line_keys_rest.h.
void bindMoreKeys(shell::Session& s, Document& d, shell::KeyTable& keys,
                  const LineScreenHooks& hooks);

}  // namespace documents
