// The opening cash balance of the cash desk: the first record of the
// account table pk (the home-currency cash account), shown and set from
// the special functions menu (USTAW_DATE(2)).
#pragma once

#include "settlements/items.h"

namespace settlements {

// The cash account's balance without the next period's fields; the record
// is created (account "100") when pk has none.
rt::Result<Grosze> cashOpening(Session& s);
// Stores `amount` as the opening balance: OBWN takes it, the other sides
// become 0. kChanged when another station changed the balance since
// `shown` was read.
rt::Status setCashOpening(Session& s, Grosze shown, Grosze amount);

// USTAW_DATE(2): the dialog " STAN KASY NA POCZATKU MIESIACA " (or "... DNIA ");
// other modes are not built and say so.
bool USTAW_DATE(Session& s, int mode);

}  // namespace settlements
