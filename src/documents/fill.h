// The fill commands of the remarks: after the header of a new document the
// remarks may name stored documents whose lines start the working table.
// "WZ n n ..." pulls goods issue notes into a sale invoice (each note once,
// every loaded note kept on the document, lines past the available stock
// marked); a sale correction, or "FZ n", takes the named document back with
// its signs reversed (REP_FV_RU_WITH_DOW). The loop runs FILL_DD for every
// new document; commands not built yet are said by their names.
#pragma once

#include <string>
#include <vector>

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

// The numbers after "WZ " in the remarks, as stored (8 characters, right-aligned).
std::vector<std::string> noteNumbers(std::string_view remarks);

// Empties the working table and fills it by the remarks' command. False
// refuses the document (the loop offers the next one).
bool FILL_DD(shell::Session& s, Document& d);

// "WZ n n ...": the lines of each goods issue note named, once each.
// False when a note or its lines could not be read.
bool fillFromNotes(shell::Session& s, Document& d);

// "WZOR": the lines of the template WZOR.DBF, after the question, made this
// document's and holding their items.
bool fillFromTemplate(shell::Session& s, Document& d);

// The correction fill: the lines of the document the remarks name, their
// signs reversed.
bool REP_FV_RU_WITH_DOW(shell::Session& s, Document& d);

}  // namespace documents
