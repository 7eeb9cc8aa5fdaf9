// The rules a document line goes through while it is entered, as plain
// values: the line number past 999, the quantity checks (zero, package
// multiples, stock and availability) and the VAT rate a sale line may
// carry on a fiscal printer. What the operator is told comes back as
// notices for the screen to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/pricing_entry.h"

namespace documents {

// LP of the n-th line: right-aligned up to 999, then counted on from "999"
// character by character (a character past code 255 becomes "0" and
// carries), so that line 1000 is "99:" and sorts after "999".
std::string lineNumber(int n);

// What the quantity check needs to know of the document and the item.
struct QtyCheck {
  bool issue_or_transfer = false;  // R_P "R" or "M"
  bool warehouse_kind = false;     // S_Z "D"
  bool exempt = false;          // orders, packaging kinds, invoicing of issue notes, J_MAG_U items
  bool by_packages = false;     // J_MOD_OPA "T"
  bool negative_ok = false;     // J_DOP_UJEM not "N"
  bool tell_negative = true;    // J_INF_UJEM "T"
  bool stock_warehouse = true;  // the item's warehouse is not in J_MAG_K, J_MAG_U, J_MAG_UU
  double package = 0;           // OP of the item
  double stock = 0;             // ILOSC of the item
  double free = 0;              // ILOSC - REZERWA - REZERWA0, with what this line holds given back
};

struct QtyOutcome {
  double qty = 0;
  bool refused = false;  // the line is refused
  bool again = false;    // the quantity was changed: the field is offered again
  int beeps = 0;
  std::vector<Notice> notices;
};

// IS_ILOSC's checks after the quantity was typed and rounded.
QtyOutcome checkQuantity(const QtyCheck& c, double qty);

// The rates a sale line may carry.
struct SaleRates {
  std::vector<std::string> fiscal;     // J_PTUA ... J_PTUF, J_PTUZ
  bool correction_or_advance = false;  // 5, 8, 23 pass as historical too
};
struct RateOutcome {
  bool refused = false;
  int beeps = 0;
  std::vector<Notice> notices;
};
RateOutcome checkSaleRate(const SaleRates& r, std::string_view rate);

}  // namespace documents
