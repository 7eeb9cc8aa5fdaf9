// Invoicing goods issue notes by party (OTB_RWZ, " Generowanie FV do WZ   "):
// the stored notes grouped by party, a list to choose from, and for the
// chosen party an invoice header filled with its notes, handed to the
// document loop. While one station prepares a party's invoice the party
// carries the generation mark R_DATA with that station's number (in RD),
// set and cleared under the party's record lock; a mark whose station is
// no longer running is stale and taken over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// One party with uninvoiced notes.
struct PartyNotes {
  std::string odb;
  std::vector<std::string> numbers;  // NRD as stored, in number order
  std::string remarks;               // "WZ 12 15"
  std::string second;                // a note's second remarks line (or its remarks)
  rt::Date issued;                   // the earliest issue date
  char mark = ' ';                   // '-' left out of F9, '\xFB' ticked
};

// Which notes are invoiced: their kind (a code of two characters takes
// every kind beginning with it) and the sign of their value ('+' zero or
// more, '-' below zero, ' ' any).
struct NoteChoice {
  std::string rd = "WZ ";
  char sign = ' ';
};
// The stored notes of the choice grouped by party, in party order.
std::vector<PartyNotes> notesByParty(shell::Session& s, const NoteChoice& c = {});
// The choice the markers ask for: WZ_RW.TXT the kind (WZ or RW), WZ_PLUS.TXT
// the sign, NOTEBOOK.TXT or WZU.TXT the third character of the kind.
// Nothing when the operator left with Esc.
std::optional<NoteChoice> chooseNotes(shell::Session& s);

// Sets the generation mark on the party `odb` of the customer register.
// kLocked "Ktos juz generuje FV dla ..." when a running station holds it.
rt::Status takeGenerationMark(shell::Session& s, std::string_view odb);
// Clears this station's mark on the party (another station's stays).
rt::Status dropGenerationMark(shell::Session& s, std::string_view odb);

// The kind proposed for one party's invoice: "FV " (J_RD when it begins
// with "F", "FV-" for "WZU " notes), else the first kind beginning "F".
std::string proposedInvoiceKind(shell::Session& s, const PartyNotes& p);
// The screen "Generowanie FV lub innego dowodu sprzedazy": the party, its
// notes, the kind and the remarks to confirm or change; false on Esc or
// when the kind is no sale kind or the remarks name no notes.
bool confirmInvoice(shell::Session& s, PartyNotes& p, std::string& rd);
// The invoice header of one party's notes (of kind `rd`, or the proposed
// one), its lines in the working table.
bool invoiceHeaderForNotes(shell::Session& s, const PartyNotes& p, Document& d,
                           const std::string& rd = {});

bool OTB_RWZ(shell::Session& s);

}  // namespace documents
