// Small text, number, date and file helpers every part of the program uses
// by name: days of a month, integer powers, dates with Roman months,
// zero-padded numbers, marker-file tests and appending to text files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rt/core/date.h"

namespace shell {

class Session;

// Days of month mm of year yy as text, "28" to "31". A two-digit year is
// 19yy when it begins with "9", otherwise 20yy. An impossible month gives
// an empty text, so that a date built from it is visibly empty, not wrong.
std::string K_MIES(std::string_view mm, std::string_view yy);
// a to the integer power n; n < 0 gives 1 / a^-n, n = 0 gives 1. 0 to a
// negative power gives 0, as a division by zero does in this system.
double A_DO_N(double a, int n);
// "05.III.2014"; the empty date gives blanks of the same shape.
std::string DTOC_X(rt::Date d);
// Two digits with a leading zero; "00" for 0, negatives and above 99.
std::string STR2(double n);
// STR(n, 3) with every blank turned into "0".
std::string STR3(double n);
std::string USUN_SPACJE(std::string_view text);

// Whether a file exists: blanks anywhere in the name are dropped and the
// name is tried in upper and in lower case (marker files were written by
// hand on systems that did not care about case).
bool FILE_X(Session& s, std::string_view name);
// Appends line + CR LF to a text file, creating it when missing. Nothing
// happens when the file cannot be opened or created.
void DOKLEJ_TXT(Session& s, std::string_view file, std::string_view line);
// Appends to the existing text file `target` the non-empty lines of
// `source`, at most n of them (all when n is not given), each ending CR LF.
// Nothing happens when either file cannot be opened.
void FDOKLEJ(Session& s, std::string_view target, std::string_view source,
             std::optional<int> n = std::nullopt);

}  // namespace shell
