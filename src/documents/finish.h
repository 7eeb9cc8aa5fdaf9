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
// The same, telling a failure from the document dropped: a new document
// over its credit limit the operator chose to delete ("Skasowac dowod ?")
// has its reservations released and its working table emptied, and the
// line screen is left.
enum class Checked { kPassed, kFailed, kDropped };
Checked runChecks(shell::Session& s, Document& d, int first = kCheckCommission,
                  int last = kCheckCredit);

// The checks one by one. DD_STRATA and DD_VAT: mode 0 also shows the
// report in the viewer, 1 only computes (the loss; the suspicious lines).
bool DOBRA_PROWIZJA(shell::Session& s);
bool SA_NR_SERII(shell::Session& s);
bool addressAsked(shell::Session& s, const Document& d);
void ADR_DOSTAWY(shell::Session& s, const Document& d);
double DD_STRATA(shell::Session& s, const Document& d, int mode);
double DD_VAT(shell::Session& s, const Document& d, int mode);
// JEST_LIMIT: false when the document may not be stored (the credit limit
// exceeded and no password given).
bool JEST_LIMIT(shell::Session& s, const Document& d, bool in_line_screen = true);
// The boss password was given in this run (L_BOSS0).
bool bossGiven(shell::Session& s);
// The work area of the kind's party register (zo, zd, zp, zf).
int partyAreaOf(const Kind& k);
// The document value (JAKA_WARTOSC(999)) of the working table.
double documentValue(shell::Session& s);

// Esc and F9 of the line screen: the checks, then the finishing dialogue
// or, for an operator who may not reduce what was entered, posting or
// nothing. True when the line screen is left.
bool leaveLineScreen(shell::Session& s, Document& d);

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
// The three lines an entry appends (CR LF each), and the per-operator file
// of this month as a system name ("kant\\r2014_03.1").
std::string kantEntry(shell::Session& s, const Document& d, int entry, std::string_view text = {});
std::string kantFile(shell::Session& s);

// WYJSCIE and DOW_POPRAWNY by name, on the current document.
void registerFinishing(shell::Routines& r);

}  // namespace documents
