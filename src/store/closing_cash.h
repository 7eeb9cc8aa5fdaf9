// The cash accounts (pk) a month closing carries into the next month, and
// NEW_KASA, the cash balances at the end of the closed month: the home
// currency account "100" and, where the accounts keep their balance in
// SK_WN, every currency account named by its code, moved by the month's
// cash documents (vouchers taken in are no cash). The closed month's own
// tables are only read; what changes is written into the next month's pk.
#pragma once

#include <string>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace store {

struct CashCarry {
  std::string current_pk, current_dowod;  // the closed month's tables
  std::string next_pk;                    // written afresh
  bool tocz = false;                      // J_TOCZ_KAS "T": the cash goes on from its balance
  bool january = false;                   // the next month is a January
  bool wal = false;                       // "WAL.DBF": the accounts keep SK_WN
  std::string skip_kinds;                 // M_RD_POMIN, ",KP,KW," and the like
};

// Writes the next month's pk; `lk_wn` (with `tocz`) receives the balance
// of the home currency. Nothing when the closed month has no pk.
rt::Status carryCashAccounts(shell::Session& s, const CashCarry& c, double* lk_wn = nullptr);

}  // namespace store
