// The cash handover between operators (PRZEKAZ_KASY, the operator window's
// F12 with "KP1_KW1.TXT"): the logged-in operator pays cash to the
// highlighted one, who accepts with his password; the payment KW_ and the
// receipt KP_ under one common number are stored together or not at all,
// each on its operator's account in the employee register.
#pragma once

#include <string>

#include "settlements/items.h"

namespace settlements {

struct Handover {
  std::string payer_nr, payer_code, payer_name;
  std::string receiver_nr, receiver_code, receiver_name;
  Grosze amount = 0;
};

// Stores the pair (the accounts made when missing); the number given to
// both.
rt::Result<std::string> storeHandover(Session& s, const Handover& h);

// The screen step on the operator table's current record (the receiver).
bool PRZEKAZ_KASY(Session& s);

}  // namespace settlements
