// Entry of one document line (DOGET) on its row of the line screen: the
// item code (or the item picker), the look-up (ZNALEZIONY) with the VAT
// rate check of sale lines, the quantity checked against packages and what
// is free and reserved at once, the price, the discount, the values and the
// document total. Receipts open the item form instead of quantity and
// price. A refused step removes the line (KASUJ_POZYCJE); every line left
// in the working table holds exactly what it reserved.
#pragma once

#include <string>
#include <string_view>

#include "documents/document.h"
#include "documents/line_rules.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// Columns of the line screen where each field is typed.
inline constexpr int kCodeCol = 4, kNameCol = 13, kQtyCol = 44, kPriceCol = 54, kDiscountCol = 64,
                     kValueCol = 69;

// Why a line is removed.
enum class Removal { kNoCode = 1, kNotFound = 2, kQuantity = 3, kPrice = 4, kDeleted = 8 };

// Whether the line screen shows (and asks) each line's warehouse instead
// of its number: J_DOW1_MAG "N", outside transfers.
bool warehouseColumn(shell::Session& s, const Document& d);
inline constexpr int kMagCol = 2;

// The document total shown again (JAKA_WARTOSC), the working table left
// on its line.
void showTotals(shell::Session& s);

// The line screen's switches, kept by the session: the weight-loss rule
// of new sale lines (Alt-U), the quantity asked even where a quick entry
// would fill it (Alt-I), receipt lines open to correction (Alt-P).
struct LineSwitches {
  bool weight_loss = true;
  bool always_quantity = false;
  bool receipt_corrections = false;
};
LineSwitches& lineSwitches(shell::Session& s);

// The weight lost by a new sale line of an item sold by "KG" whose UBYTEK
// is valid on the document's date (the stock area on the item): the
// quantity less UBYTEK %, rounded to 2 decimals; else the quantity.
double afterWeightLoss(shell::Session& s, const Document& d, double qty);

// JEST_POPRAWIACZ: whether the operator may reduce what was entered (not
// on a new document with J_SD_POPRA "N" without right 7, unless Alt-P
// opened the receipt lines to correction).
bool JEST_POPRAWIACZ(shell::Session& s, const Document& d);

// A sale correction (KS): its quantities may be negative.
bool salesCorrection(const Document& d);
// The edit masks of the quantity and price columns for the document.
std::string quantityMask(shell::Session& s, const Document& d);
std::string priceMask(shell::Session& s, const Document& d);

// Number of lines in the working table (deleted ones left out).
int lineCount(shell::Session& s);
// Appends a blank line carrying the document's header fields and the next
// line number, and stands on it.
[[nodiscard]] rt::Status appendLine(shell::Session& s, const Document& d);
// Every line numbered again from 1 in entry order.
[[nodiscard]] rt::Status renumber(shell::Session& s);

// KASUJ_POZYCJE: the current line gives back what it holds and is removed;
// the rest are renumbered. A line whose reservation cannot be given back
// stays (the operator is told).
[[nodiscard]] rt::Status KASUJ_POZYCJE(shell::Session& s, Removal why);

// ZNALEZIONY: the item of warehouse `mag` and code `code` in the stock
// area (left on it). For receipts a missing one may be created through the
// item form. False after telling the operator why the line cannot have it.
bool ZNALEZIONY(shell::Session& s, const Document& d, std::string_view mag, std::string_view code);

// The quantity check's view of the document and of the item the stock area
// stands on, with what the current line holds given back.
QtyCheck quantityCheck(shell::Session& s, const Document& d);
// The rates a sale line may carry on this station.
SaleRates saleRates(shell::Session& s, const Document& d);

// DOGET: enters the current line (a new one appended first with `append`)
// on screen row `row`. The key that ended it: Enter when the line was
// taken, Esc when it was given up or refused (a new line is then removed).
int DOGET(shell::Session& s, Document& d, int row, bool append);

}  // namespace documents
