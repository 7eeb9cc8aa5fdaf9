// The item form of goods receipts (AS_EDYCJA): the quantity and purchase
// price of the line with its VAT, and the item's sale prices set from a
// margin, a net or a gross price, with the minimum and agreed prices. The
// line takes the purchase values, the item record the sale prices, at once;
// stock and the average purchase price change only when the document is
// posted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "documents/pricing_entry.h"
#include "rt/core/date.h"
#include "shell/base/session.h"

namespace documents {

// NEWROUND(NEWROUND(quantity × price, 2) × rate / 100, 2).
double purchaseVat(double qty, double price, double rate);
// The flat rate of purchases from farmers on a date.
std::string farmerRate(rt::Date d);
// A purchase discount of p percent taken off the price.
double purchaseDiscount(double price, double p);

struct SalePrice {
  double net = 0, gross = 0, margin = 0;
};
// From a margin on the purchase price, from a typed net price, from a typed
// gross price: the three always agree as the form shows them.
SalePrice fromMargin(double purchase, double margin, double rate);
SalePrice fromNet(double purchase, double net, double rate);
SalePrice fromGross(double purchase, double gross, double rate);
// A minimum price from its margin; an empty one is 1 % over the purchase
// price, one above the sale price is the sale price.
SalePrice minimumPrice(double purchase, double margin, double rate, const SalePrice& sale);

// What the form holds besides the item's own fields.
struct ReceiptValues {
  double ILOSC = 0, CENA = 0;                              // quantity and purchase net price
  std::string VAT_ZAK = "23";                              // purchase rate
  double VAT = 0;                                          // purchase VAT amount
  double CENA_S = 0, CENA2_S = 0, CENAM = 0, CENA_UZ = 0;  // sale prices set
  double last_purchase = 0;                                // the item's CENA_PZ (existing item)
};
// The checks before confirmation: a refusal (the form is offered again),
// or the warnings shown before the question.
std::optional<std::string> receiptRefusal(const ReceiptValues& v);
std::vector<Notice> receiptWarnings(const Pricing& pr, const ReceiptValues& v, bool new_item,
                                    std::string_view mag);

// The form over the current item of area 2 (mode "STARY") or a new item of
// warehouse M_MAG and code M_INDEKS (mode "NOWY"), for the current line of
// the working table. True when the operator confirmed and both were written.
bool AS_EDYCJA(shell::Session& s, std::string_view mode);

}  // namespace documents
