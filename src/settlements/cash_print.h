// The print-out of a stored cash receipt, cash payment or note
// (KW_KP_DRUK): the company, the title of the kind and its number, the
// party, what was paid for (the text, or the items marked for payment),
// the amount in words and the signature lines. Lines only.
#pragma once

#include <string>
#include <vector>

#include "settlements/items.h"

namespace settlements {

// The lines of the document `rd` + `nrd` as stored in dowod; `paid` are
// the items marked for payment, listed when the document has no text.
// kNotFound when the document is not stored.
rt::Result<std::vector<std::string>> KW_KP_DRUK(Session& s, std::string_view rd,
                                                std::string_view nrd,
                                                const std::vector<Item>& paid = {},
                                                bool copy = false);

// What printCash sends: the document's lines, and with `page_copy` on a
// page printer ("PACKARD", no "KP_VIEW.TXT") a second copy marked "KOPIA"
// after a page eject.
rt::Result<std::vector<std::string>> cashPrint(Session& s, std::string_view rd,
                                               std::string_view nrd,
                                               const std::vector<Item>& paid = {},
                                               bool page_copy = false);

// Prints the document through the viewer with the marker "KP_VIEW.TXT",
// directly otherwise; with `page_copy` a direct print on a page printer
// ("PACKARD") carries a second copy, marked "KOPIA", on a page of its own.
bool printCash(Session& s, std::string_view rd, std::string_view nrd,
               const std::vector<Item>& paid = {}, bool page_copy = false);

}  // namespace settlements
