// The clock dialog: the operator types today's date and the time and the
// computer's clock is set to them, for operators holding right 14.
#pragma once

namespace shell {

class Session;

// False without right 14 (nothing shown) and when the clock could not be
// set (the message window says why); otherwise true. M_TERMIN takes the
// date shown in the form, changed or not.
bool USTAW_CZAS(Session& s);

}  // namespace shell
