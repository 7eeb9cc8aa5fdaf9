// The store's routines by their system names, for menus, table
// initialisation and expressions that call a routine whose name a text
// holds.
#pragma once

#include "shell/base/session.h"

namespace store {

// NET_USE, REC_LOCK, FIL_LOCK, ADD_REC, IN_NET, OUT_NET, TWORZ, TWORZ_FIRMA,
// INIT_DBF, NOWE_DD, APPEND_FROM, the table copying family, and re-indexing with its upkeep
// (INIT_NTX, RATUNEK, REORGANIZACJA, ODSWIEZ, TOT_ZODPF, AS_DUBLOWANE). Missing arguments take the
// system's defaults (no wait given: half a second, a single quick try; no width: 30).
void registerStore(shell::Routines& r);

}  // namespace store
