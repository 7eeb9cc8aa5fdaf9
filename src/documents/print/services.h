// The print channel's place in the program: its routines by their system
// names, and the services of the lower floors it provides (sending a file
// to the printer, making a PDF, the viewer of the reorganisation's report).
#pragma once

#include "shell/base/session.h"

namespace print {

// DRUKUJ, VIEW_DRUK, VIEW_PLIK, DRUKOWAC, FILETOPRINTER, READTEXT,
// DRUK_PLIK, MARGINES, MOJSET_LPT, INITDRUK, CLOSEDRUK.
void registerPrint(shell::Routines& r);

// Fills shell::hooks(s).printFile and makePdf and the re-indexing's report
// viewer with the print channel's.
void fillPrintServices(shell::Session& s);

}  // namespace print
