// The small routines start-up declares beside the program-wide variables
// and that the whole system calls: the rounding of every amount, the cost
// basis of margins, the list of document kinds to skip, the bank line and
// date files read once at start-up, and the key-code variables.
#pragma once

#include <string>
#include <string_view>

#include "rt/core/date.h"

namespace shell {

class Session;

// x rounded to n decimals, halves away from zero, after a nudge of 1e-8
// away from zero that undoes binary representation (2.675 is held as
// 2.67499…). Never gives a negative zero, so nothing prints "-0.00".
double NEWROUND(double x, int n = 0);

// The cost basis of margins and price lists from the average purchase
// price a and the last purchase price b (c is kept for the callers).
double MOJMAX(Session& s, double a, double b, double c = 0);

// The document kinds to skip, each between commas (",FV,PZ,"), from
// "POMINAC.TXT" and the markers "KP_.---" / "KW_.---"; "" when none.
std::string POMIN_RD(Session& s);
// The trimmed content of "BANKBOLD.TXT" when it holds at most 20 bytes.
std::string BANKBOLD(Session& s);
// The content of a text file without blanks, CR, LF and form feeds; ""
// for no name, a missing or an empty file.
std::string CZYT_TXT(Session& s, std::string_view name);
// The date in "DATA.RR" (dd.mm.yyyy, blanks and line breaks ignored);
// 01.01.2001 without the file, for an unreadable date or one after today.
rt::Date DATA_RR(Session& s);

// Declares the key-code variables (ESC, ENTER, F1 … DEL) with their codes.
bool SLOWNIK(Session& s);

// Whether a text is a period "mm.rr" naming a real month (01-12): only
// such a text may become part of a path of the data tree.
bool isMonthPeriod(std::string_view text);

// The characters accepted in names (the variable ZNAKI), CP852 bytes with
// the Polish letters of Mazovia as well.
std::string nameCharacters();

// The values of the variables that start-up derives rather than declares
// (ZNAKI, the print file, L_TIME, M_RD_POMIN, M_BANKBOLD, M_DATA_RR).
void deriveGlobals(Session& s);

// The station's print file (`PLIK`, trimmed), or its usual name
// "rob\wydrukNN.prn" while it is not set.
std::string defaultPrintFile(Session& s);
std::string printFile(Session& s);

}  // namespace shell
