// The discount panel of the line screen (F2, DOW_RABAT; Ctrl-F2 for the
// current line): the value of the document at purchase prices, its margin,
// its value and its discount against the list prices, and the three ways
// to re-price it — a price level, a margin percent or a discount percent.
#pragma once

#include <vector>

#include "documents/pricing_entry.h"
#include "shell/base/session.h"

namespace documents {

// What the panel shows, for all lines or for line `only`.
struct PanelFigures {
  double zakup = 0;  // quantity × the larger of CENA0 and CENA_PZ
  double netto = 0;  // net value at the document's prices
  double marza = 0, marza_pct = 0;
  double razem = 0;  // value at the document's prices (net or gross)
  double lista = 0;  // value at list prices
  double rabat = 0, rabat_pct = 0;
};
PanelFigures panelFigures(const Pricing& pr, const std::vector<Line>& lines, int only = -1);

enum class Reprice { kLevel, kMargin, kDiscount };
// Re-prices the lines (or line `only`): at price level `value`, at a margin
// of `value` percent on the purchase price, or at `value` percent off the
// list price; never below the minimum price or the minimum margin. Returns
// the number of lines changed. A level also becomes the document's M_POZIOM
// in `pr`.
int reprice(Pricing& pr, std::vector<Line>& lines, const ItemOf& item, Reprice how, double value,
            int only = -1);

struct DowRabatOptions {
  bool one_line = false;  // Ctrl-F2: the current line of the working table
  bool blocked = false;   // the customer is blocked for debts or credit
};
// The panel on the session's working table; false when it is not
// available for the document (and says why) or the operator left it.
bool DOW_RABAT(shell::Session& s, const DowRabatOptions& o = {});

}  // namespace documents
