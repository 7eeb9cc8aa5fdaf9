/*
 * Judges the number, quantity and VAT rate of a document line without touching the screen or a
 * table. Plain values go in and a plain result comes back; for the two checks it holds the
 * verdict, the beeps and the notices the caller acts on. The functions share no state and need no
 * order of calls.
 */
#include "documents/line_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rt/core/xtext.h"
#include "rt/text/codepage.h"

namespace documents {

std::string lineNumber(int n) {
  if (n <= 999) return rt::padLeft(std::to_string(std::max(n, 0)), 3);
  // Each character runs from "0" (48) to code 255: 208 values a place.
  constexpr int kBase = 256 - 48;
  // Starts from "999" read as three base-208 digits, each 9 above "0". For n = 1000 the last digit
  // becomes 10, so code 58 gives "99:".
  long v = 9L * kBase * kBase + 9L * kBase + 9 + (n - 999);
  std::string lp(3, '0');
  for (int i = 2; i >= 0; --i) {
    lp[i] = static_cast<char>(48 + v % kBase);
    v /= kBase;
  }
  return lp;
}

QtyOutcome checkQuantity(const QtyCheck& c, double qty) {
  QtyOutcome o;
  o.qty = qty;
  if (qty == 0) {
    o.refused = true;
    return o;
  }
  if (c.issue_or_transfer && !c.warehouse_kind && c.by_packages && c.package > 0) {
    // The 1e-9 keeps a whole multiple whole: 0.3 / 0.1 comes out just under 3 and would floor to
    // 2.
    const double whole = std::floor(std::abs(qty) / c.package + 1e-9) * c.package;
    if (std::abs(whole - std::abs(qty)) > 1e-9) {
      if (whole == 0) {
        o.notices.push_back({"TO NIE JEST DETAL"});
        o.refused = true;
        return o;
      }
      o.qty = qty < 0 ? -whole : whole;
      o.again = true;
      o.notices.push_back({rt::pl("ZMIENIŁEM ILOSC")});
    }
  }
  if (c.issue_or_transfer && !c.exempt && c.stock_warehouse) {
    const double limit = std::min(c.free, c.stock);
    if (o.qty > limit + 1e-9) {
      if (!c.negative_ok) {
        o.beeps = 2;
        o.notices.push_back({"NIE MASZ TAKIEJ ILOSCI !"});
        if (limit > 0) {
          o.qty = limit;
          o.again = true;
        } else {
          o.refused = true;
        }
      } else if (c.tell_negative) {
        o.notices.push_back({"NIE MASZ TAKIEJ ILOSCI !!"});
      }
    }
  }
  return o;
}

RateOutcome checkSaleRate(const SaleRates& r, std::string_view rate) {
  RateOutcome o;
  const std::string code = rt::trimAll(rate);
  if (rt::exactEq(code, "NP")) return o;
  for (const std::string& f : r.fiscal)
    if (rt::exactEq(rt::trimAll(f), code)) return o;
  // Tried only after the fiscal rates, so a rate the printer holds passes without the beep.
  std::vector<std::string> old = {"3", "7", "22"};
  if (r.correction_or_advance) old.insert(old.end(), {"5", "8", "23"});
  if (std::find(old.begin(), old.end(), code) != old.end()) {
    o.beeps = 1;
    o.notices.push_back({"Zla stawka VAT ale puszczam"});
    return o;
  }
  o.refused = true;
  o.notices.push_back({"Zla stawka podatku VAT " + std::string(rate)});
  return o;
}

}  // namespace documents
