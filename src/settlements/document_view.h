// The document of a settlement item dated in an earlier month than the
// working one: its header and lines read from that month's own tables
// (opened beside the current period and closed again), for the matching
// screen's Enter; and the correction of a goods receipt's payable item
// from its header, which that view offers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settlements/items.h"

namespace settlements {

// The period directory of a date, "rr\mm".
std::string periodDirOf(rt::Date d);

// The lines shown for the item's document. kNotFound "Brak pliku " + path
// when the month's tables are not there, another failure "Problem z
// otwarciem " + path; kNotFound "Brak dowodu ..." when the month does not
// hold it.
rt::Result<std::vector<std::string>> earlierDocument(Session& s, const Item& i);

// What the goods receipt "PZ " of the item puts on the payable side as
// its stored header (same kind, number, party and date; in the month of
// the item's date) now posts it. nullopt for another kind, or when the
// header is not there or posts nothing.
rt::Result<std::optional<Grosze>> receiptPayable(Session& s, const Item& i);

// The item's payable side becomes `ma` (in its own currency); the party's
// account moves by the change of its PLN value in the same edit. kChanged
// when the item changed or left fa_N since it was read.
rt::Status correctPayable(Session& s, const Item& i, Grosze ma);

}  // namespace settlements
