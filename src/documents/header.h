// The header of a document: its defaults, the check of every field as the
// operator leaves it, the party taken from and written back to its
// register, the credit check before line entry, and the header screen
// that runs them (EKRAN, ED_NAG). Every routine works on the Document it
// is given; what the operator is told goes to the message window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "documents/document.h"
#include "rt/core/date.h"
#include "shell/base/session.h"

namespace documents {

// The first and last day of the open period (HH "rr\mm").
struct PeriodDays {
  rt::Date first, last;
  bool holds(rt::Date d) const { return !d.empty() && d >= first && d <= last; }
};
PeriodDays periodDays(shell::Session& s);
// Today when it lies in the period, else the period's last day when today
// is after it, else its first day.
rt::Date defaultDate(shell::Session& s);

// The remarks prompt of the kind, and whether the remarks are required.
std::string remarksPrompt(const Kind& k);
bool remarksRequired(const Kind& k);
// Invoice kinds whose party needs a name and a tax number.
bool invoiceKind(shell::Session& s, const Kind& k);

// Defaults of a new document, then the default kind checked (SPR_RD).
bool PUSTY_NAG(shell::Session& s, Document& d);
// The kind typed in d.h.M_RD: looked up (the kind list when unknown),
// checked against the operator's rights, the warehouse, remarks prompt and
// payment form taken from it, and in mode 0 the number proposed. False
// when the header is to be abandoned or re-entered.
bool SPR_RD(shell::Session& s, Document& d);
// A typed number in view and correction mode: it must be stored; the
// header is filled from the stored document.
bool SPR_NRD(shell::Session& s, Document& d);
// The header from the stored dowod record (current in area 6) and the
// party's register record.
bool PELNY_NAG(shell::Session& s, Document& d);
bool SPR_DATA(shell::Session& s, Document& d);
bool SPR_SPZ(shell::Session& s, Document& d);
// After the due date (`due_edited`) or the term was edited.
bool SPR_TEZ(shell::Session& s, Document& d, bool due_edited);
bool SPR_MAG(shell::Session& s, Document& d);
// The party: a prefix opens the party list, an unknown code may be created,
// a known one fills the header. False keeps the cursor on the code.
bool SPR_ODB(shell::Session& s, Document& d);
// The party form; false when an invoice's party was left without a name or
// tax number.
bool NOWY_ODB(shell::Session& s, Document& d);
// The header's party data written back to the register (appended when the
// code is new). False after the message when it could not be written.
bool SPR_NODB(shell::Session& s, Document& d);
// The party of a customer card: the header takes the register's record of
// `code` and true; without one the header's party fields are cleared, the
// code kept, and false. `bonus` takes the card's points R_BO + R_BM - X_BM
// when the register has the bonus fields.
bool takeCardParty(shell::Session& s, Document& d, std::string_view code,
                   std::optional<double>& bonus);
// A typed tax number finds the party that has it.
bool SPR_NIP(shell::Session& s, Document& d);
// The payment form of a recalled document or of the party.
std::string USTAL_SPZ(shell::Session& s, const Document& d);
// The credit and late-payer check before line entry; false when the
// document must not be entered.
bool INFO_D_W(shell::Session& s, Document& d);

// The document frame (title, header rows, line frame, key line).
void EKRAN(shell::Session& s, const Document& d);
// The header loop; false when the operator left the document.
bool ED_NAG(shell::Session& s, Document& d, bool reentry = false);

}  // namespace documents
