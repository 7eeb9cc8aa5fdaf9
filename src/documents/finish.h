// Finishing a document from the line screen: the checks run before it is
// left or printed, the finishing dialogue that posts it, gives a number
// back or gives the document up (WYJSCIE), the settlement check
// (DOW_POPRAWNY) and the operator audit log ("operator.txt"). Printing
// with F5 (finish_print.h) runs the same checks and ends in WYJSCIE.
#pragma once

#include <string_view>

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

// The checks before finishing, numbered as the operator meets them:
// 1 commission, 2 serial numbers, 3 delivery address, 4 sale below the
// minimum price, 5 VAT rates, 6 credit limit. Checks `first` to `last` run
// in order; false when one failed (the operator was told, the document is
// intact and stays in the line screen).
inline constexpr int kCheckCommission = 1, kCheckSerials = 2, kCheckAddress = 3, kCheckLoss = 4,
                     kCheckVat = 5, kCheckCredit = 6;
bool finishingChecks(shell::Session& s, Document& d, int first = kCheckCommission,
                     int last = kCheckCredit);

// WYJSCIE([auto]): the finishing dialogue. `automatic` answers its two
// questions "T". True when the document was finished (posted, given up or
// parked), false to stay in the line screen.
bool WYJSCIE(shell::Session& s, Document& d, bool automatic = false);

// DOW_POPRAWNY: the document can be settled.
bool DOW_POPRAWNY(shell::Session& s, Document& d);

// Audit log entries: 1 a document deleted or printed and not posted, 2 the
// value changed in a correction, 3 the value changed after printing, 999
// free text. False when nothing was written (J_KANTY "N", no file).
bool TWORZ_KANT(shell::Session& s, const Document& d, int entry, std::string_view text = {});
// KANT_NR: the per-operator monthly line, for firms marked "(K)".
bool KANT_NR(shell::Session& s, const Document& d, std::string_view text);

// WYJSCIE and DOW_POPRAWNY by name, on the current document.
void registerFinishing(shell::Routines& r);

}  // namespace documents
