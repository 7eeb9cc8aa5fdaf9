// What the KSeF part tells the invoice print: the codes of an invoice
// that has its KSeF number or was issued offline, from its queue entry
// and stored FA(3) file. Filled into the invoice print's service at start.
#pragma once

#include <optional>
#include <string>

#include "documents/invoice_ksef.h"
#include "shell/base/session.h"

namespace ksef {

// Nothing for a document the queue does not hold, one refused, or one
// queued online and not yet sent; a code that cannot be made is told.
std::optional<documents::KsefCodes> invoiceCodes(shell::Session& s, const std::string& hh,
                                                 const std::string& rd, const std::string& nrd);

void fillKsefServices(shell::Session& s);

// KSEF_KODY(hh, rd, nrd): the invoice's codes on a page of their own
// through the print channel into the station's print file and the viewer
// (printed or made a PDF from there), for an invoice printed before it
// reached KSeF. False with a message when it has no codes yet.
bool KSEF_KODY(shell::Session& s, const std::string& hh, const std::string& rd,
               const std::string& nrd);

}  // namespace ksef
