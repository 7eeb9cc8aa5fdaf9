// What a line's entry opens besides its code, quantity and price: the
// line's descriptive fields on Up in the quantity (JEST_P3: name, unit,
// VAT rate, PKWiU, and what of them goes to the item record) and the
// customer card scanned into the bar-code field (KARTA_29). DOGET calls
// them.
#pragma once

#include <string>

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

// JEST_P3: the line's name (and its unit when the name is not blank) typed
// over at screen row `row`; with GET_VAT.TXT on sale kinds its VAT rate,
// which values the line anew, and on sale kinds but export ones its PKWiU.
// An emptied name is the item's again. On sale kinds operators without
// rights 7 and 8 only see the fields, unless GET_VAT.TXT exists. What
// changed goes into the item record (the stock area on it) under its lock.
void JEST_P3(shell::Session& s, const Document& d, int row);

// After the line's quantity, a name typed over it that the register still
// lacks goes there (the stock area on the item).
void keepTypedName(shell::Session& s, const Document& d);

// KARTA_29: the card scanned again, "Weryfikacja karty: " on row 24; the
// digits (or "M") read.
std::string KARTA_29(shell::Session& s);

// A customer card scanned into the bar-code field (codes "29..." with
// KARTA29.TXT), `seconds` from its first key to its end. A typed card (10
// characters taking a second or more) is refused; on sales a card gives
// the document discount, and a card of 8 or 10 characters names the party,
// from the register or the new-party form.
void customerCard(shell::Session& s, Document& d, std::string code, double seconds);

}  // namespace documents
