// The merging of a document's lines at its print (SD_ZABIEG): the lines of
// one item (and price, where the working table keeps them apart by price)
// become one line with the quantities, values, VAT and reservations summed,
// revalued as the kind prices them; a net sale correction with a discount
// per VAT rate becomes one discount line per rate.
#pragma once

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// Whether the print merges the document's lines: J_SD_SCAL "T", a new or
// corrected document of a transfer or sale kind, or one tagged "[1]" or
// "[Z]" in its remarks or its kind's description.
bool mergesAtPrint(shell::Session& s, const Document& d);

// SD_ZABIEG: merges the working table's lines. The table is written in
// one pass; a failed write is returned (the lines already written stay
// merged, none is lost: a line left over is deleted only after the merged
// ones are written).
[[nodiscard]] rt::Status SD_ZABIEG(shell::Session& s, Document& d);

}  // namespace documents
