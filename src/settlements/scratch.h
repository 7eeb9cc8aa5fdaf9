// The station settlement scratch "rob\fa_nNN": the open items of the
// matching screen as a table of the station's own, by date and within a
// date in table order, each marked item's ZAP "X". The letters printed
// from the marking (payment demands, reminders) read the marked items
// from it. Recreated whenever it is filled; no other station opens it.
#pragma once

#include <string>

#include "settlements/settle.h"

namespace settlements {

// "rob\fa_n" + the two-digit station number + ".dbf".
std::string scratchTable(Session& s);

// Recreates the station's scratch with the marking's items, opened
// exclusively while it is written. "Plik " + name + " niedostepny" when it
// cannot be made or opened; another failure as it came.
rt::Status writeScratch(Session& s, const Marking& m);

}  // namespace settlements
