// Price and discount entry on a document line and the document discount:
// who may type a price and the checks a typed price goes through (IS_CENA),
// the discount or mark-up of a line both ways with its floors (GET_UPUST),
// and the discount of the whole document or of some of its lines
// (ZROB_RABAT). Plain values in and out, as in pricing.h: what the operator
// is told comes back as notices for the caller to show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "documents/pricing.h"

namespace documents {

// A message for the message window, for `seconds`.
struct Notice {
  std::string text;
  double seconds = 1;
};

struct Outcome {
  bool refused = false;  // the value typed is not taken: the field stays
  int beeps = 0;
  std::vector<Notice> notices;
};

// The loyalty rule of receipts: for a customer whose purchase counter is
// `counter`, a line of `qty` of an item marked "MOD11" is free (0.01) on
// every eleventh purchase, once per document (`given`); otherwise the
// customer is told how far the free one is.
struct Loyalty {
  bool free = false;
  std::optional<Notice> told;
};
Loyalty loyaltyRule(double counter, double qty, std::string_view party, bool given);

// A sale line's price stays without being offered, as it comes from the
// customer's price list (operator without right 1) or the customer pays
// with "." or ":".
bool priceKept(const Pricing& pr, const Line& l, std::string_view customer_spz);
// Whether the operator may type the price at all.
bool priceEditable(const Pricing& pr, const Item& it, const Line& l);
// Net sale documents on which J_CENA_BRU lets gross prices be typed.
bool typesGross(const Pricing& pr);
double shownPrice(const Pricing& pr, const Line& l);
double fromShown(const Pricing& pr, const Line& l, double shown);

// IS_CENA: the price typed for the line (net or gross as the document is
// priced) checked and put into the line: an empty one takes the item's, a
// zero one is refused, then the minimum or agreed price, the minimum margin
// and the loss warnings. `from_wz`: an invoice filled from goods issue notes.
Outcome IS_CENA(const Pricing& pr, const Item& it, Line& l, double typed, bool from_wz = false);

// Whether the line has a discount or mark-up at all (the kinds GET_UPUST
// serves, and the lines it leaves at 0).
bool discountApplies(const Pricing& pr, const Item& it, const Line& l);
// Whether the operator is asked for the percentage.
bool discountAsked(const Pricing& pr, const Item& it, const Line& l);
// The base a percentage is taken from: net for net pricing, gross otherwise.
double discountBase(const Pricing& pr, const Item& it, const Line& l);
// The percentage a price gives against its base; 0 for a base of 0 and for
// a result outside -9.9 … 99.9.
double derivedPercent(std::string_view cuv, double base, double price);
// The price a percentage gives ("U" a discount, "V" a mark-up).
double percentPrice(std::string_view cuv, double base, double percent);
// The minimum-margin floor of J_MIN_MARZ, 0 when it does not apply.
double marginFloor(const Pricing& pr, const Item& it, double rate);

// GET_UPUST: settles the line's UPUST0 and price. `typed`: the percentage
// the operator typed (when asked); none derives or keeps it.
Outcome GET_UPUST(const Pricing& pr, const Item& it, Line& l,
                  std::optional<double> typed = std::nullopt);

// One run of the document discount.
struct DiscountRun {
  std::optional<double> percent;  // none: the document's current discount
  std::string selector;           // "", "PALIWO", or a warehouse + item-code prefix
  int only = -1;                  // the one line being discounted (Ctrl-F2)
  bool from_wz = false;           // a sale filled from goods issue notes
  bool rabat_sd = false;          // the item table has RABAT_SD
};

struct DiscountResult {
  bool done = false;  // the lines were processed
  double percent = 0;
  int changed = 0;
  std::vector<Notice> notices;
};

using ItemOf = std::function<const Item*(const Line&)>;

// ZROB_RABAT: discounts the document's lines by the percentage (an amount
// per unit with "PALIWO"). `current` is the document's discount, updated.
DiscountResult ZROB_RABAT(const Pricing& pr, std::vector<Line>& lines, const ItemOf& item,
                          const DiscountRun& run, double& current);

}  // namespace documents
