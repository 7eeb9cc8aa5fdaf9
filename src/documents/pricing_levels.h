// The price level of a document and its menu: the level a new document
// starts on (the kind's, overridden by the customer's), and the level menu
// that Tab opens in the price field (POZIOMC), which prices the line at the
// chosen level and makes that level the document's.
#pragma once

#include "documents/pricing_entry.h"
#include "shell/base/session.h"

namespace documents {

struct LevelChoice {
  int level = 1;
  Outcome told;  // the customer's level is announced
};
// M_POZIOM of a new document: 1, the kind's POZIOM when between 1 and
// J_POZIOM, the customer's POZIOM when it is one.
LevelChoice documentLevel(const Params& p, int kind_poziom, int customer_poziom);

// Whether the level menu serves the kind: S_Z "S", "X", "Y", or "D" other
// than the kinds at purchase prices.
bool levelMenuServes(const Pricing& pr);

// The level menu for the working table's current line; the level chosen,
// 0 when left with Esc or not available.
int POZIOMC(shell::Session& s);

}  // namespace documents
