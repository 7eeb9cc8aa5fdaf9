// Keys of the line screen that work on all the lines at once: the lines of
// one item merged into one (Alt-B, receipts and customer orders) and the
// symbolic discount that list prices show on print-outs (Alt-R), and the
// settlement of an advance invoice (Alt-Z).
#pragma once

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// Whether Alt-B applies to the document: receipts and customer orders.
bool mergesLines(const Document& d);
// The lines of the same warehouse and item made one (quantities, values,
// VAT, gross and what they hold reserved summed), in item order, numbered
// again from 1. The number of lines left.
rt::Result<int> mergeLines(shell::Session& s);

// Alt-R on sale kinds whose line table has CENA_N: a non-zero `percent`
// becomes M_SRAB and every line's list price CENA_N = NEWROUND(CENA / (1 -
// percent / 100), 2).
[[nodiscard]] rt::Status simulatedDiscount(shell::Session& s, double percent);
// The box "Rabat symulowany :" at rows 10-12; false when left with Esc.
bool RABAT_SYMULOWANY(shell::Session& s);

// Alt-Z on gross sale kinds: "Zrobic RD do FZ ?", then the advance invoice
// ("FZ n") whose lines, signs reversed, go before the document's own; the
// answer becomes the second remarks line. False when nothing was done.
bool advanceSettlement(shell::Session& s, Document& d);
// The lines of the advance invoice `answer` put before the document's own,
// all renumbered.
bool settleAdvance(shell::Session& s, Document& d, const std::string& answer);

}  // namespace documents
