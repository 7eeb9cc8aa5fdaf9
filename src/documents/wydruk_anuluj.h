// The cancellation of an invoice number (Alt-F9 of the document list):
// the screen that asks which number, and the cancellation page printed
// into the station's viewer so the cancelled number stays documented on
// paper. The cancellation is handed to the print as its argument; no
// marker file is left that could mark a later document as cancelled.
#pragma once

#include <string_view>

#include "rt/core/date.h"
#include "shell/base/session.h"

namespace documents {

// The cancellation page of kind `rd`, number `nrd`, into the viewer:
// layout "FV", or "DU" for "WT" and "[WT]" kinds. Refused (told) for kinds
// that are neither sale issues nor "WT".
bool printCancellation(shell::Session& s, std::string_view rd, std::string_view nrd, rt::Date data);

// FAKTURA_ANULOWANA(): "WYDRUK:  --- FAKTURA ANULOWANA ---" asking
// "Data:", "Rd:" and "Nrd:", then printCancellation. False after Esc.
bool FAKTURA_ANULOWANA(shell::Session& s);

}  // namespace documents
