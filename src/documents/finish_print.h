// Printing a document from the line screen: the print keys (F5, Shift-F5,
// Ctrl-F5, Alt-F5) take the document through its final number, the merge of
// its lines, the customer's terms, the cash tender, the fiscal receipt, the
// paper print and its copies, and the posting that follows a confirmed
// receipt or the installation's automatic posting; the kinds printed from
// a text template (plain F5 and F7) and the preview (Alt-W) take no number
// and post nothing. A number taken here is given back while it is still
// the last of its kind when the tender is cancelled.
#pragma once

#include "documents/document.h"
#include "shell/base/session.h"

namespace documents {

// Whether the key prints the kind through its text template instead of
// the numbered steps (plain F5 on a template kind; F7 always asks this).
bool printsFromTemplate(shell::Session& s, const Document& d, int key);

// The print key `key` on the document of the line screen. True when the
// document was finished (posted or given up) and the line screen is left;
// false to stay in it, the document open with its number.
bool printDocument(shell::Session& s, Document& d, int key);

// The template print (F5 on template kinds, F7): checks, then the kind's
// template(s) into the viewer or the printer. No number, no posting.
bool printTemplate(shell::Session& s, Document& d, int key);

// Alt-W: the document in the layout of its kind into the station's print
// file and the viewer (a PDF copy with the marker); no number, no posting.
bool previewDocument(shell::Session& s, Document& d);

}  // namespace documents
