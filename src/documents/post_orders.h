// Orders and posting: a customer order (with the marker "FV_ZAL.TXT", a
// sale kind with "ZAMOWIEN" or the kind "ZAM") stored as its own table in
// the customer-order folder M_ZAM instead of being posted, and the order a
// stored purchase receipt or sale names (M_NR_ZAM) reduced by its lines,
// the lines it fills taken out and an order left empty erased.
#pragma once

#include "documents/document.h"
#include "documents/post.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// Whether the document is stored as a customer order.
bool customerOrder(shell::Session& s, const Kind& k);

// REP_ZAM_WITH_D: the lines of the working table stored as the order
// M_ZAM\<number>, numbered by the kind's counter under its lock; the
// working table is emptied. An empty party becomes "AAAAA   ".
rt::Result<bool> REP_ZAM_WITH_D(shell::Session& s, Document& d, Posted* out);

// The order's table path for a purchase (ZAMD\) or a sale (M_ZAM\).
std::string orderTable(shell::Session& s, const Kind& k, std::string_view number);

// Reduces the order the stored document names by its lines.
rt::Status reduceOrder(shell::Session& s, const Document& d, const Kind& k, const Posted& p);

}  // namespace documents
