// The fiscal printer's menu (DF_300) and the operations it offers: cash in
// and out, cash state, shift, daily and periodic reports, the printer's
// clock, the receipt header kept in `dbf300`, the drawer and the PTU
// letters. Each operation opens the port and asks the printer's status
// afterwards, so that a report or a cash entry the printer did not take is
// told to the operator instead of passing as done.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shell/base/session.h"

namespace fiscal {

// The operations; true when the printer said it accepted.
bool RAP_DOBOWY(shell::Session& s);
bool RAP_OKRESOWY(shell::Session& s, std::string_view from, std::string_view to);  // dd.mm.yyyy
bool RAP_KASY_ZMIANY(shell::Session& s);
bool WPLATA_DO_KASY(shell::Session& s, double amount);
bool WYPLATA_Z_KASY(shell::Session& s, double amount);
bool STAN_KASY(shell::Session& s);
// The printer's clock from the computer's; warns "Zegar ustawiaj na
// poczatku pracy" when the printer did not take it.
bool SET_ZEGAR(shell::Session& s);
// NAGLOWEK(0): the five header lines edited, kept in `dbf300` and sent;
// refused in fiscal mode.
bool NAGLOWEK(shell::Session& s);
// The five lines sent with "0$f" (only the two emphasis bytes kept among
// the control bytes).
bool sendHeaderLines(shell::Session& s, const std::array<std::string, 5>& lines);
// The PTU letter dialog: J_PTUA..J_PTUF edited and saved.
bool DF_PTU(shell::Session& s);
// A PTU code as the dialog stores it: "00", blank or "0 " give " 0", a
// value with a blank second place is right-aligned, a leading 0 a blank.
std::string normalisePtu(std::string_view code);

// DF_300(): the menu; false at once without a fiscal printer at the station.
bool DF_300(shell::Session& s);

// The clock password of menu item 8: SKLAD_CLOCK_PASSWORD, default "KLON";
// set but empty, the printer's clock is never set from here.
std::string clockPassword();

}  // namespace fiscal
