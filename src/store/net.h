// Shared access with timed retries: opening a table, locking a record or
// the whole table, appending. Several copies of the program on several
// computers work on one data tree, and every table open, lock and append
// of the system goes through these four routines, so the waiting rule (how
// often, how long, a key press cutting a pause short) is the same
// everywhere. Pauses go through the session's terminal, so a headless test
// runs them on its scripted clock without sleeping.
#pragma once

#include <string_view>

#include "rt/core/status.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace store {

// Opens the table `file` (system name without extension, "rr\mm\as") in the
// current work area under `alias`, closing what was open there; shared, or
// exclusive when asked. Retries once a second for `wait` seconds (0: until
// it succeeds). Indexes are not attached. An exclusive open of a shared
// table (not "ROB\…" or "STRUKT…") shows "Otwieram plik …" meanwhile.
// Only a table held elsewhere is waited for: a missing or damaged file
// fails at once (waiting cannot mend it, and a wait of 0 would never end);
// `why` receives the last failure.
bool NET_USE(shell::Session& s, std::string_view file, std::string_view alias, bool exclusive,
             double wait, rt::Status* why = nullptr);

// "Plik 14\03\dow niedostepny" with what keeps the table from opening (a
// missing file, damage named with the place, another station holding it)
// and, for damage, the command that repairs it.
std::string unavailableMessage(shell::Session& s, std::string_view table);

// Locks the current record of the current work area: one attempt at once,
// then attempts half a second apart for `wait` seconds (0: until it
// succeeds). Releases the area's other record locks.
bool REC_LOCK(shell::Session& s, double wait);
// Locks the whole table of the current work area, retrying as REC_LOCK.
bool FIL_LOCK(shell::Session& s, double wait);
// Appends a blank record to the current work area, retrying as REC_LOCK;
// the new record is current and locked. `why` receives the last failure,
// so that a full disk is not reported as a record held elsewhere.
bool ADD_REC(shell::Session& s, double wait, rt::Status* why = nullptr);

// The same waits for a given area, with the reason of a failure: kLocked
// when the time ran out with the record or table held elsewhere. `add`
// keeps the area's other record locks (a step holding several records).
// lockRecordIn leaves the area on the record, read afresh under the lock.
rt::Status lockRecordIn(shell::Session& s, rt::table::WorkArea& a, uint32_t recno, double wait,
                        bool add = false);
rt::Status appendIn(shell::Session& s, rt::table::WorkArea& a, double wait, bool add = false);

// Seconds a pause of each routine lasts.
inline constexpr double kOpenPause = 1.0;
inline constexpr double kLockPause = 0.5;

}  // namespace store
