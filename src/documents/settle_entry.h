// ILE_WPLACA as a step of its own, for a document stored without its
// settlement (the generating routines, the card operator's item of a
// receipt): the open item of fa_n and the party's turnover written
// together under their locks, journalled like a posting, and never twice
// for one document.
#pragma once

#include <optional>
#include <string>

#include "documents/document.h"
#include "rt/core/status.h"
#include "shell/base/session.h"

namespace documents {

// The arguments of ILE_WPLACA(form, register, party): the card operator
// "POLKARD " of register "F" for a card payment.
struct SettleAs {
  std::string spz, kto, odb;
};

// Writes the settlement item and turnover of the stored document d.h.M_RD
// + d.h.M_NRD from its stored header. False, nothing written, when fa_n
// has no field MAG or the document is paid at once; true without writing
// when the document has its item already (a correction reuses the
// month's item).
rt::Result<bool> ILE_WPLACA(shell::Session& s, const Document& d,
                            const std::optional<SettleAs>& as = std::nullopt, double wait = 30);

}  // namespace documents
