// The vehicles of the customers (DBU_AUTA, with the marker AUTA.TXT): the
// registration numbers kept in the table auta by party, chosen, added or
// deleted in a small list at the end of a sale header; the number chosen
// becomes the header's second remarks line.
#pragma once

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

// Whether the vehicle list belongs at the end of this header: a new sale
// invoice or goods issue note with a party and no second remarks line
// (`edited`: the header re-edited in correction mode, filled or not).
bool vehicleWanted(shell::Session& s, const Document& d, bool edited = false);
// The list; true when a number was taken into M_ODBIORC1.
bool DBU_AUTA(shell::Session& s, Document& d);

}  // namespace documents
