// The average purchase price an item carries after a receipt line: the
// item's stock and price before the line, the line's quantity and price,
// and the branches for negative stock, combined (X) kinds, purchases in a
// foreign currency and the correction of an opening balance.
#pragma once

namespace documents {

struct AverageInput {
  double s = 0;           // the item's stock before the line
  double c0 = 0;          // the item's average purchase price before the line
  double q = 0;           // the line's quantity
  double p = 0;           // the line's price
  double line_cena0 = 0;  // the line's own purchase price
  double k = 1;           // the exchange rate of a purchase in a foreign currency
  bool x_kind = false;
  bool foreign = false;        // a purchase in a foreign currency (k applies)
  bool bo_correction = false;  // a correction of an opening balance, J_ODCH not "T"
  bool zle_uzgo = false;       // J_ZLE_UZGO "T" and J_ODCH not "T"
};

// Unrounded, as the item's field then stores it.
double averagePurchasePrice(const AverageInput& in);
// The average before the line, `s` and `c0` taken with the line in them:
// a receipt undone by a correction.
double purchasePriceWithout(const AverageInput& in);

}  // namespace documents
