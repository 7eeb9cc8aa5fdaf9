// The pop-up tape calculator (Alt+K from any screen): a narrow strip at the
// bottom of the screen with an entry line and a paper tape that grows
// upwards, a one-number memory kept in M_KALK and its left column in
// LX_KALK, both surviving between calls. Called from a numeric form field
// it starts from the field's value and writes its result back on Esc.
#pragma once

#include <string>
#include <string_view>

namespace shell {

class Session;

// Runs the calculator until Esc; true.
bool KALKULATOR(Session& s);
// The hot key's routine: Alt+K is off while the calculator runs.
void KALK(Session& s);
// Makes Alt+K (code 293) run KALK from every key wait of the session's terminal.
void installKalkHotKey(Session& s);

// An operand as the calculator shows it: digits in groups of three both
// sides of the point ("1 234 567.891 2"); anything holding an asterisk is
// "*** *** *** *** ***". Not padded; longer than 19 only for results.
std::string kalkGroup(std::string_view operand);
// A result as the calculator keeps it: rounded to 6 decimals without
// trailing zeros or point; beyond the 15-digit range 19 asterisks and
// *overflow is set.
std::string kalkResult(double x, bool* overflow);

}  // namespace shell
