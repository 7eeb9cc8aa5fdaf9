// Receipts handed to an external fiscal program as text files (DF_TXT),
// and the reconciliation of the period's stored receipt VAT with the VAT
// the printer computes per day and rate (SD_FISK).
#pragma once

#include <string>
#include <vector>

#include "fiscal/receipt.h"
#include "shell/base/session.h"

namespace fiscal {

// The file DF_TXT writes for the current document: "DF_TXT\" + M_RD +
// characters 3-8 of M_NRD + "." + M_NR, blanks made "_", and only letters,
// digits, "_" and "-" kept in each part.
std::string receiptFileName(shell::Session& s);
// DF_TXT(): one TAB-separated record per line (CR LF), the names in code
// page 1250, then "*" + the total and the amount tendered. False (and a
// message) when the file could not be written.
bool writeReceiptFile(shell::Session& s, const std::vector<ReceiptLine>& lines);
bool DF_TXT(shell::Session& s);

// SD_FISK(): one line per day and rate absorbs the grosz difference
// between the stored VAT and the VAT of the day's gross total. False when
// a record could not be written (named in the message window).
bool SD_FISK(shell::Session& s);

}  // namespace fiscal
