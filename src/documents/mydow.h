// The line screen of a document (MYDOW): the working table's lines in
// entry order under the header, with the current line's item on row 7, the
// document total on row 23 and the keys on row 24. Its keys are one key
// table on the register screen: line entry (DOGET), deletion, the item
// list, the discount panel, the header again, and the parts reached by
// name (printing, finishing, parking). Returns when the document was
// finished, given up or parked.
#pragma once

#include <string>

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

// Rows of the screen.
inline constexpr int kInfoRow = 7, kHeadRow = 9, kFirstLineRow = 11, kLastLineRow = 21,
                     kTotalsRow = 23, kKeysRow = 24;
// Lines of a fiscal receipt past which the operator is told to close it.
inline constexpr int kReceiptLines = 190;

// The key row for the document.
std::string keyRow(const Document& d);

// The line screen; true when the document was finished (posted, given up
// or parked), false when it was left otherwise.
bool MYDOW(shell::Session& s, Document& d);

// Registers MYDOW by name and puts it into the document loop.
void registerLineEntry(shell::Routines& r);
void fillLineEntry(shell::Session& s);

}  // namespace documents
