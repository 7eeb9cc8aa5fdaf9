// Re-indexing of a period and the upkeep that needs the data to itself:
// INIT_NTX rebuilds every index of the current period from nothing and on
// the way normalises keys, prunes output, takes over tables brought from a
// portable computer, resets the month before a reconciliation and rebuilds
// party balances from settlement items; the reorganisation, the rescue
// start (RATUNEK), the rebuilding of a directory's tables (ODSWIEZ) and the
// merging of duplicate parties (TOT_ZODPF) and stock records
// (AS_DUBLOWANE).
#pragma once

#include <string_view>

#include "shell/base/session.h"

namespace store {

// Re-indexes the period of BMR. `mode` is "", "BEZ_INIT_DBF" (month
// closing: tables left closed for the caller) or "z korekta As" (the
// reorganisation). False when a table cannot be had; the reason was shown.
bool INIT_NTX(shell::Session& s, std::string_view mode = "");

// The rescue start: every table of the period rebuilt from its own
// structure, then a full re-indexing. False when refused.
bool RATUNEK(shell::Session& s);

}  // namespace store
