// The amount in words printed under an invoice's amount due, and by every
// other print-out that states a sum (corrections, bills, cash documents).
// Words are the print's own 8-bit text: Polish letters as overstrike
// triples (letter, backspace, mark), as the needle printers take them.
#pragma once

#include <string>
#include <string_view>

namespace documents {

// SLOWNIE(amount): the whole units in words (each word followed by a
// blank) and " cents/100" when the amount has cents; "KWOTA DO ZWROTU "
// before a negative amount; above 999 999 999 the units in digits. The
// amount is rounded to the grosz first, so 0.999 reads as one unit.
std::string SLOWNIE(double amount);

// _SLOWNIE(amount, currency): with cents and a currency given but empty
// (PLN), units + "zl/. i " + cents in words + "gr."; otherwise SLOWNIE.
std::string u_SLOWNIE(double amount);
std::string u_SLOWNIE(double amount, std::string_view currency);

}  // namespace documents
