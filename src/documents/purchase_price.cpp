#include "documents/purchase_price.h"

#include "store/average_price.h"

namespace documents {

namespace {

store::ReceiptLine receiptLine(const AverageInput& in) {
  store::ReceiptLine l;
  l.stock = in.s;
  l.average = in.c0;
  l.qty = in.q;
  l.price = in.p;
  l.cost = in.line_cena0;
  l.rate = in.k;
  l.x_kind = in.x_kind;
  l.foreign = in.foreign;
  l.bo_correction = in.bo_correction;
  l.zle_uzgo_t = in.zle_uzgo;
  return l;
}

}  // namespace

// One rule with the stock reconciliation, so that a reconciled month
// prices its stock exactly as posting priced it.
double averagePurchasePrice(const AverageInput& in) {
  return store::receiptAverage(receiptLine(in));
}

double purchasePriceWithout(const AverageInput& in) {
  return store::receiptBackOut(receiptLine(in));
}

}  // namespace documents
