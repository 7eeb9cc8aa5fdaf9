// The cash tender at the print of a cash sale (NOWE_STARE): the amount due,
// the vouchers and the payment form where the header keeps them, the cash
// the customer hands over and the change shown for J_SPOWOLNI seconds. A
// card payment without a party is booked to the card operator's party.
#pragma once

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

// What NOWE_STARE returns when the tender was not made: Esc, too little
// cash, or more vouchers than the amount due.
inline constexpr double kTenderCancelled = -999;

// NOWE_STARE: the tender for `due`; the amount tendered (cash + vouchers)
// or kTenderCancelled. The voucher counts go to M_B100 ... M_B05, the
// payment form chosen to the header, the change shown to `change`.
// (M_RESZTA is the document's penny difference, never the change.)
double NOWE_STARE(shell::Session& s, Document& d, double due, double* change = nullptr);

}  // namespace documents
