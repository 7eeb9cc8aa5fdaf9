// The weighted average purchase price an item takes from one receipt line:
// the one rule of posting and of the stock reconciliation, so that a
// reconciled month prices its stock exactly as posting priced it.
#pragma once

#include "shell/base/globals.h"

namespace store {

struct ReceiptLine {
  double stock = 0;            // the item's stock before the line (s)
  double average = 0;          // the item's average before the line (c0)
  double qty = 0;              // the line's quantity (q)
  double price = 0;            // the line's price (p)
  double cost = 0;             // the line's own CENA0
  double rate = 1;             // exchange rate of a foreign purchase, else 1 (k)
  bool x_kind = false;         // a margin class "X": the line's cost, not its price
  bool foreign = false;        // a purchase in a foreign currency
  bool bo_correction = false;  // a correction of "BO " (outside book prices)
  bool zle_uzgo_t = false;     // J_ZLE_UZGO "T" and J_ODCH not "T"
};

// The item's new average after the line; divisions unrounded.
inline double receiptAverage(const ReceiptLine& l) {
  const double s = l.stock, c0 = l.average, q = l.qty;
  const double pk = l.price * l.rate;
  if (q > 0) {
    if (s >= 0) {
      if (l.x_kind) return (s * c0 + q * l.cost) / (s + q);
      if (l.bo_correction) return l.cost;
      return (s * c0 + q * pk) / (s + q);
    }
    if (s + q >= 0) {
      if (l.x_kind || l.bo_correction) return l.cost;
      return l.foreign ? shell::NEWROUND(pk, 4) : l.price;
    }
    if (l.bo_correction) return l.cost;
    return l.zle_uzgo_t ? l.price : c0;
  }
  if (s + q == 0) {
    if (l.x_kind) return c0;
    return l.foreign ? shell::NEWROUND(pk, 2) : l.price;
  }
  return c0;
}

// The average before a receipt line, from the stock s and average c0 with
// the line: what undoing the line leaves, (s·c0 − q·p)/(s − q) while stock
// remains, else c0. Without it an unchanged correction of a receipt would
// average the same line in twice.
inline double receiptBackOut(const ReceiptLine& l) {
  const double s = l.stock, c0 = l.average, q = l.qty;
  if (q <= 0 || s - q <= 0) return c0;
  const double p = l.x_kind ? l.cost : l.price * l.rate;
  return (s * c0 - q * p) / (s - q);
}

}  // namespace store
