/*
 * Checks a price typed on a document line, settles the line's discount or mark-up, and reprices
 * many lines by one document discount. The functions change the Line in place and hand messages
 * back, so the caller does the showing and beeping. IS_CENA must run before GET_UPUST: it raises
 * by_hand when the price changes, and GET_UPUST then derives the percentage from that price
 * instead of applying a typed one. ZROB_RABAT settles the percentage, picks the lines and passes
 * them to discountLine, except for "PALIWO", which it prices itself. Both ways of discounting
 * share percentPrice and marginFloor, so a change there moves line and document discounts
 * together.
 */
#include "documents/pricing_entry.h"

#include <algorithm>
#include <cmath>

#include "rt/core/xtext.h"
#include "shell/base/globals.h"

namespace documents {

using shell::NEWROUND;
using store::Keyword;

namespace {

// Looks at the first character alone; an empty name matches nothing, which also keeps name[0] from
// being read on it.
bool startsWithAny(std::string_view name, std::string_view chars) {
  return !name.empty() && chars.find(name[0]) != std::string_view::npos;
}

// Items named ".…", ",…", "*…" are services and notes priced freely.
bool freeItem(const Item& it, const Line& l) {
  // The item's name decides; the line's own name counts only when the item has none.
  return startsWithAny(it.NAZWA.empty() ? l.NAZWA : it.NAZWA, ".,*");
}

// Both codes are trimmed before the comparison, and an empty J_OPA matches nothing, so a line with
// a blank code is not taken for packaging.
bool packaging(const Pricing& pr, const Line& l) {
  const std::string opa = rt::trimAll(pr.params().J_OPA);
  return !opa.empty() && rt::exactEq(rt::trimAll(l.INDEKS), opa);
}

// The rate is in percent: 8.00 at 23 gives 9.84.
double grossUp(double price, double rate) { return NEWROUND(price * (1 + rate / 100), 2); }

bool inPercentRange(double p) { return p >= -9.9 && p <= 99.9; }

}  // namespace

// Works on the counter rounded down: the free line is the one that brings it to a multiple of 11,
// so counters 10 and 21 qualify, and only with a quantity of exactly 1.
Loyalty loyaltyRule(double counter, double qty, std::string_view party, bool given) {
  Loyalty out;
  const long n = static_cast<long>(std::floor(counter));
  const std::string who = rt::trimAll(party);
  if (qty == 1 && (n + 1) % 11 == 0 && !given) {
    out.free = true;
    out.told = Notice{who + " SUPER RABAT!", 3};
    return out;
  }
  // Pieces still to buy before the counter reads 10 within its round of eleven: a counter of 3
  // leaves 7, and a line of 7 therefore announces the rebate for the next receipt.
  const long left = 10 - n % 11;
  // At a multiple of 11, 0 included, a new round begins and nothing is told.
  if (n % 11 == 0) return out;
  if (qty == left)
    out.told =
        Notice{who + (qty == 1 ? " nastepny paragon z rabatem" : " nastepny paragon z rabatem!")};
  else
    out.told = Notice{who + " kup " + std::to_string(left)};
  return out;
}

bool priceKept(const Pricing& pr, const Line& l, std::string_view customer_spz) {
  // A price of 0 is not kept, whatever the price list or the customer's sign says, so it still
  // gets offered.
  if (!(pr.issue() && pr.sale()) || l.CENA == 0) return false;
  if (l.CENNIK == "T" && !pr.params().right(1)) return true;
  return customer_spz == "." || customer_spz == ":";
}

bool priceEditable(const Pricing& pr, const Item& it, const Line& l) {
  // Receipts and documents at cost are closed before any right is looked at; below, an item
  // without a sale price is open even to an operator without right 11.
  if (pr.receipt() || pr.atCost()) return false;
  const double sale_price = pr.gross() ? it.CENA2 : it.CENA;
  return pr.params().right(11) || (pr.kind().R_P == "K" && pr.sale()) || sale_price == 0 ||
         freeItem(it, l);
}

bool typesGross(const Pricing& pr) {
  // A document already priced gross is left out, since shownPrice would otherwise add VAT to it a
  // second time.
  return rt::beginsEq(pr.params().J_CENA_BRU, "T") && pr.sale() && !pr.gross() && !pr.currency();
}

double shownPrice(const Pricing& pr, const Line& l) {
  return typesGross(pr) ? stored(l.CENA * (1 + vatRate(l.PODATEK0) / 100)) : l.CENA;
}

double fromShown(const Pricing& pr, const Line& l, double shown) {
  // The inverse of shownPrice, rounded to 2 places: 12.35 typed at 23 % is 12.35 / 1.23 = 10.0407,
  // kept as 10.04.
  return typesGross(pr) ? NEWROUND(shown / (1 + vatRate(l.PODATEK0) / 100), 2) : shown;
}

// The line is written only at the very end, so a refusal leaves it exactly as it was. The order
// matters: an empty price is filled first, then the floors raise it, and the loss warning judges
// the raised price.
Outcome IS_CENA(const Pricing& pr, const Item& it, Line& l, double typed, bool from_wz) {
  Outcome o;
  const Params& p = pr.params();
  const double rate = vatRate(l.PODATEK0);
  const bool gross = pr.gross();
  if (typed < 0 && !p.correction) {
    o.refused = true;
    return o;
  }
  double price = typed;
  if (price == 0 && l.ILOSC != 0) {
    // USTAL_P works on a copy, so that only the proposed price is taken over and the line's other
    // fields stay as they are.
    Line proposal = l;
    if (USTAL_P(pr, it, proposal)) price = proposal.CENA;
  }
  if (price == 0) {
    if (from_wz) {
      price = 0.01;
    } else if (!rt::beginsEq(p.J_WIELE_W, "T") && !packaging(pr, l)) {
      o.refused = true;
      return o;
    }
  }
  // Corrections go below cost and below zero by nature: the floors and
  // warnings are for sales.
  const bool plain_sale = pr.issue() && pr.sale() && !pr.currency();
  // Two floors that exclude each other: cena_min replaces the minimum of the price levels by the
  // agreed CENA_UZ. Rights 1 and 17 keep a price under the first with a warning, but only right 1
  // does so under the second.
  if (plain_sale && pr.levels() && !p.cena_min) {
    const double floor = gross ? it.CENA2M : it.CENAM;
    if (price < floor) {
      o.beeps += 2;
      if (p.right(1) || p.right(17)) {
        o.notices.push_back({"Zbyt tanio !"});
      } else {
        o.notices.push_back({"Zmieniam cene !!!"});
        price = floor;
      }
    }
  } else if (plain_sale && p.cena_min && it.CENA_UZ > 0) {
    // CENA_UZ is a net price and has to be grossed up, while the level minimum above has its own
    // gross field.
    const double floor = gross ? grossUp(it.CENA_UZ, rate) : it.CENA_UZ;
    if (price < floor) {
      if (p.right(1)) {
        o.notices.push_back({"Zbyt tanio !"});
      } else {
        o.notices.push_back({"Zmieniam cene !!!"});
        price = floor;
      }
    }
  }
  // No right lifts this floor, and it is applied after the others, so it can raise a price they
  // let through.
  const double margin_floor = marginFloor(pr, it, rate);
  if (margin_floor > 0 && price < margin_floor) {
    price = margin_floor;
    o.notices.push_back({"Zmieniam cene w Fun_min_C()"});
  }
  const bool hurt = it.T_W_O_K.find("HURT") != std::string::npos;
  if (plain_sale && !hurt && !pr.exportKind()) {
    // CENAM counts as cost here too, so a price above both purchase prices but under the minimum
    // still warns of a loss.
    double cost = std::max({it.CENA0, it.CENA_PZ, it.CENAM});
    if (gross) cost = grossUp(cost, rate);
    if (price < cost) {
      o.beeps += 2;
      o.notices.push_back({"STRATA: cena zakupu > ceny sprzedazy", 1});
    } else if (cost > 0 && price > 10 * cost && !rt::beginsEq(l.MAG, rt::trimAll(p.J_MAG_U)) &&
               !rt::beginsEq(l.MAG, rt::trimAll(p.J_MAG_K))) {
      o.notices.push_back({"wysoka marza"});
    }
  }
  // Only a price that differs from the line's counts as set by hand. The "R" replaces a "T", so
  // the line no longer passes for a price-list line in priceKept and ZROB_RABAT.
  if (price != l.CENA) {
    l.by_hand = true;
    if (pr.sale() && rt::beginsEq(p.J_RABAT_AS, "T")) l.CENNIK = "R";
  }
  l.CENA = price;
  return o;
}

bool discountApplies(const Pricing& pr, const Item& it, const Line& l) {
  const Kind& k = pr.kind();
  const bool kinds =
      (pr.issue() || pr.transfer()) && (pr.sale() || pr.combined() || k.S_Z == "D") && !pr.atCost();
  // Outside these kinds no percentage applies; a transfer passes this test but is turned away
  // below unless it is combined.
  if (!kinds) return false;
  if (rt::beginsEq(pr.params().J_UPUST, "N")) return false;
  if (l.ILOSC < 0 || (pr.transfer() && !pr.combined()) || packaging(pr, l)) return false;
  return !(pr.sale() && freeItem(it, l));
}

bool discountAsked(const Pricing& pr, const Item& it, const Line& l) {
  const Params& p = pr.params();
  if (!p.right(11)) return false;
  // Names with these marks need right 7 on top of right 11. The set is not the one freeItem uses.
  return !startsWithAny(it.NAZWA.empty() ? l.NAZWA : it.NAZWA, "*+-^#@") || p.right(7);
}

double discountBase(const Pricing& pr, const Item& it, const Line& l) {
  const Params& p = pr.params();
  // With J_RABAT_AS "N" the base is the price remembered on the line, not the item's current list
  // price; a CENA_N of 0 falls back to the line's price.
  if (rt::beginsEq(p.J_RABAT_AS, "N")) return l.CENA_N != 0 ? l.CENA_N : l.CENA;
  const bool gross = pr.gross() || pr.combined();
  return listPrice(pr, it, gross);
}

double derivedPercent(std::string_view cuv, double base, double price) {
  // A base of 0 (an item without a sale price) gives no percentage rather
  // than a division by zero.
  if (base == 0) return 0;
  // Any kind other than "V" counts as a discount. From 10.00 to 8.75 is 12.5 for "U" but -12.5 for
  // "V", which falls out of the range and becomes 0.
  const double p = cuv == "V" ? NEWROUND((price - base) / base * 100, 1)
                              : NEWROUND((base - price) / base * 100, 1);
  return inPercentRange(p) ? p : 0;
}

double percentPrice(std::string_view cuv, double base, double percent) {
  return cuv == "V" ? NEWROUND(base * (1 + percent / 100), 2)
                    : NEWROUND(base * (1 - percent / 100), 2);
}

double marginFloor(const Pricing& pr, const Item& it, double rate) {
  const Params& p = pr.params();
  // Returns 0 for "no floor", so callers must test for > 0 before comparing a price with it.
  if (!(p.J_MIN_MARZ >= 1 && p.J_MIN_MARZ <= 200) || !pr.issue() || !pr.sale() || pr.currency() ||
      rt::exactEq(rt::trimAll(p.M_NR), "9"))
    return 0;
  // The net floor is rounded before VAT is added: 6.20 with a margin of 25 gives 7.75 net, and
  // 9.53 gross at 23 %.
  const double net = NEWROUND(std::max(it.CENA0, it.CENA_PZ) * (1 + p.J_MIN_MARZ / 100), 2);
  return pr.gross() ? grossUp(net, rate) : net;
}

Outcome GET_UPUST(const Pricing& pr, const Item& it, Line& l, std::optional<double> typed) {
  Outcome o;
  const Params& p = pr.params();
  const std::string& cuv = pr.kind().CUV;
  // Where no discount applies the percentage is cleared, but the price is left alone.
  if (!discountApplies(pr, it, l)) {
    l.UPUST0 = 0;
    return o;
  }
  const double rate = vatRate(l.PODATEK0);
  const bool gross = pr.gross() || pr.combined();
  const double base = discountBase(pr, it, l);
  // A hand-set price wins over a typed percentage. When neither branch is taken, for instance
  // without right 11 or with a percentage out of range, both price and percentage stay.
  if (l.by_hand || rt::beginsEq(p.J_RABAT_AS, "N")) {
    l.UPUST0 = derivedPercent(cuv, base, l.CENA);
  } else if (typed && discountAsked(pr, it, l) && inPercentRange(*typed)) {
    if (*typed != l.UPUST0 || l.CENA != percentPrice(cuv, base, *typed)) {
      l.UPUST0 = *typed;
      l.CENA = percentPrice(cuv, base, *typed);
    }
  }
  if (pr.issue() && pr.sale() && cuv == "U" && !pr.currency()) {
    double cost = std::max({it.CENA0, it.CENA_PZ, it.CENAM});
    if (pr.gross()) cost = grossUp(cost, rate);
    if (l.CENA < cost) {
      o.beeps += 2;
      o.notices.push_back({pr.gross() ? "STRATA, cena zakupu > ceny sprzedazy"
                                      : "STRATA; cena zakupu > ceny sprzedazy"});
      const double minimum = pr.gross() ? it.CENA2M : it.CENAM;
      const double list = pr.gross() ? it.CENA2 : it.CENA;
      // The price is raised only to a minimum that is set and not above the list price; otherwise
      // the operator gets the warning alone.
      if (pr.levels() && minimum > 0 && minimum <= list && !p.right(1)) {
        l.CENA = minimum;
        // Without this mark a later call would apply the typed percentage again and undo the
        // raised price.
        l.by_hand = true;
        l.UPUST0 = derivedPercent(cuv, base, l.CENA);
      }
    }
  }
  const double floor = marginFloor(pr, it, rate);
  if (floor > 0 && l.CENA < floor) {
    l.CENA = floor;
    o.notices.push_back({"Zmieniam cene w Fun_min_C()"});
    // The price was moved, so the percentage has to be worked out again to match it.
    l.UPUST0 = derivedPercent(cuv, l.CENA_N != 0 ? l.CENA_N : base, l.CENA);
  }
  if (pr.retailReceipt() && gross) {
    const double cap = p.J_SD_RABAT;
    if (l.UPUST0 > cap) {
      if (p.right(1) || p.right(17)) {
        o.notices.push_back({"Pojdziesz z torbami !!!"});
      } else {
        // The percentage is cut first and the price follows from the gross list price: a cap of 2
        // on 12.30 gives 12.05.
        l.UPUST0 = cap;
        l.CENA = percentPrice(cuv, listPrice(pr, it, true), cap);
      }
    }
  }
  return o;
}

namespace {

// The document discount on one line (net, gross or combined); false when
// the line is skipped.
bool discountLine(const Pricing& pr, const Item& it, Line& l, double pct) {
  const Params& p = pr.params();
  const Kind& k = pr.kind();
  const std::string& cuv = k.CUV;
  const double rate = vatRate(l.PODATEK0);
  const bool rabat_n = rt::beginsEq(p.J_RABAT_AS, "N");
  const bool keep_item_price = startsWithAny(it.NAZWA, "*+-^#@");
  // Without price levels the minimum prices do not bind.
  const double cenam = pr.levels() ? it.CENAM : 0;
  const double cena2m = pr.levels() ? it.CENA2M : 0;
  const double floor = marginFloor(pr, it, rate);
  const bool cena3 = pr.exportKind() && k.kw.has(Keyword::kCena3);
  double base = 0;
  if (pr.combined()) {
    // CENA3 goes before the remembered price, and that before the gross list price. The document
    // percentage is taken off as a "U" discount even on "V" kinds.
    base = k.kw.has(Keyword::kCena3) ? it.CENA3 : rabat_n ? l.CENA_N : listPrice(pr, it, true);
    l.CENA = keep_item_price ? base : percentPrice("U", base, pct);
    if (k.S_Z == "X") {
      lineValues(pr, l);
    } else {
      l.WARTOSC = l.BRUTTO = lineValue(l.ILOSC, l.CENA);
      l.PODATEK = stored(l.BRUTTO * rate / (rate + 100));
    }
  } else if (pr.gross()) {
    // The price is found from the line's discounted value: a line without
    // quantity has no unit price to find and is left as it is.
    if (l.ILOSC == 0) return false;
    base = rabat_n ? l.CENA : listPrice(pr, it, true);
    const double value = keep_item_price ? l.ILOSC * base : l.ILOSC * base * (1 - pct / 100);
    l.CENA = NEWROUND(value / l.ILOSC, 2);
    // The floor of the value per unit, so that it holds for returns too.
    if (!p.right(1)) l.CENA = std::max(l.CENA, cena2m);
    // The gross price is brought back to net, with 4 places, to hold it against the net minimum:
    // 9.84 / 1.23 = 8.0000 passes a CENAM of 8. Right 1 does not lift this check.
    if (cenam > 0 && NEWROUND(l.CENA / (1 + rate / 100), 4) < cenam)
      l.CENA = cena2m > 0 ? cena2m : grossUp(it.CENA, rate);
    if (floor > 0 && l.CENA < floor) l.CENA = floor;
    l.WARTOSC = l.BRUTTO = lineValue(l.ILOSC, l.CENA);
    l.PODATEK = stored(l.BRUTTO * rate / (rate + 100));
    l.CENA_N = listPrice(pr, it, true);
  } else {
    base = cena3 ? it.CENA3 : rabat_n ? l.CENA : listPrice(pr, it, false);
    if (keep_item_price)
      l.CENA = base;
    else if (!cena3 && it.RABAT_SD > pct)
      l.CENA = NEWROUND(it.CENA - it.RABAT_SD * (1 - rate / 100), 2);
    else
      l.CENA = percentPrice("U", base, pct);
    if (cenam > 0 && l.CENA < cenam) l.CENA = cenam;
    if (rt::exactEq(k.RD, "KC ")) l.CENA = NEWROUND(l.CENA, 0);
    if (floor > 0 && l.CENA < floor) l.CENA = floor;
    l.WARTOSC = lineValue(l.ILOSC, l.CENA);
    l.PODATEK = stored(l.WARTOSC * rate / 100);
    l.BRUTTO = stored(l.WARTOSC + l.PODATEK);
  }
  const bool sale_or_wz = pr.sale() || rt::beginsEq(k.RD, "WZ");
  const double against = rabat_n && sale_or_wz ? l.CENA_N : base;
  // The tiny addend keeps a base of 0 from dividing by zero; the huge figure a non-zero price then
  // gives is out of range and shows as 0.
  double shown = cuv == "V" ? NEWROUND((l.CENA - against) / (against + 0.00001) * 100, 1)
                            : NEWROUND((against - l.CENA) / (against + 0.00001) * 100, 1);
  l.UPUST0 = inPercentRange(shown) ? shown : 0;
  // A discount of 0 clears the mark again, while returns keep the mark they had.
  if (pr.sale() && l.ILOSC > 0) l.CENNIK.assign(1, pct == 0 ? ' ' : 'R');
  return true;
}

}  // namespace

DiscountResult ZROB_RABAT(const Pricing& pr, std::vector<Line>& lines, const ItemOf& item,
                          const DiscountRun& run, double& current) {
  DiscountResult r;
  const Params& p = pr.params();
  const Kind& k = pr.kind();
  // Each early return leaves `current` untouched and `done` false, so the caller can tell that no
  // line was looked at.
  if ((pr.currency() && p.export_f2) || pr.marginVat() || pr.receipt() || pr.atCost()) return r;
  if (!run.selector.empty() && pr.sale() && run.from_wz) return r;
  const bool paliwo = run.selector == "PALIWO";
  double pct = run.percent.value_or(current);
  const bool no_party = rt::trimAll(p.M_ODB).empty();
  if (rt::exactEq(k.RD, "SD ") && no_party && !p.right(1)) pct = std::min(pct, p.J_SD_RABAT);
  if (!p.right(11) && no_party) pct = std::min(pct, p.J_SD_RABAT);
  // Compared after the caps above, so a percentage cut down to the current one does nothing. 0
  // still runs, which lets a discount be taken off again.
  if (!(pct != current || pct == 0 || run.rabat_sd)) return r;
  if (paliwo) r.notices.push_back({"rabat dla PALIWA"});
  const bool rabat_n = rt::beginsEq(p.J_RABAT_AS, "N");
  const bool sale_or_wz = pr.sale() || rt::beginsEq(k.RD, "WZ");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (run.only >= 0 && static_cast<int>(i) != run.only) continue;
    Line& l = lines[i];
    const Item* it = item ? item(l) : nullptr;
    if (!it || l.INDEKS.empty()) continue;
    if (paliwo) {
      if (!rt::beginsEq(it->T_W_O_K, "PALIWO")) continue;
      // For fuel pct is an amount per unit: 5.00 less 0.30 is 4.70. These lines bypass
      // discountLine and with it the floors.
      l.CENA = NEWROUND(listPrice(pr, *it, pr.gross()) - pct, 2);
      lineValues(pr, l);
      ++r.changed;
      continue;
    }
    if (!run.selector.empty()) {
      // The selector's first character is the warehouse and the rest the start of the item code:
      // "1B" takes codes beginning with B in warehouse 1.
      const std::string prefix = run.selector.substr(1);
      if (!rt::exactEq(l.MAG.substr(0, 1), run.selector.substr(0, 1)) ||
          !rt::beginsEq(l.INDEKS, prefix))
        continue;
    }
    if (l.CENNIK == "T" && sale_or_wz) continue;
    if (p.rabat_r && (l.CENNIK == "R" || l.UPUST0 != 0)) continue;
    if (freeItem(*it, l)) continue;
    if (rabat_n) {
      // The line goes back to its undiscounted price before discountLine uses it as the base.
      // Without this, 10 % followed by 20 % on 100.00 would give 72.00 instead of 80.00.
      const double list = pr.gross() && l.CENA_B != 0 ? l.CENA_B : l.CENA_N;
      if (list != 0) l.CENA = list;
    }
    if (discountLine(pr, *it, l, pct)) ++r.changed;
  }
  // Updated even when no line was changed, so the next run with the same percentage stops at the
  // check above.
  current = pct;
  r.done = true;
  r.percent = pct;
  return r;
}

}  // namespace documents
