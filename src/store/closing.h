// The month closing: M_CLOSE builds the next period directory from the
// current month (stock with its opening balances, the party registers, the
// open settlement items, the kinds' counters, the cash accounts), makes it
// current, re-indexes and reconciles it; CREATE_M_NEW, KASUJ_AS_, the
// change of period ZM_BMR and the recovery of an interrupted closing.
//
// A closing changes the tree in one direction only: the next month's
// directory as it was is kept aside ("rr\mm.old") and the company's period
// and counters are written to a journal beside the "ZAMKNIJ" marker before
// anything changes; the journal's rename to its ".OK" name is the moment
// the closing counts as done. recoverClosing puts an unfinished closing
// back to the state before it, or finishes the clean-up of a done one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rt/core/status.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace store {

// Closes the current month. `unattended`: no question, every stock record
// carried. True when the next month is current and open (INIT_DBF).
bool M_CLOSE(shell::Session& s, bool unattended = false);

// The settlements-only closing: the party registers and the open
// settlement items carried into a next month that has its stock table, the
// period moved on, re-indexed and the settlements replayed; no question.
bool M_CLOSE_FA_N(shell::Session& s);

// The menu entry "Zamkniecie okresu obrachunkowego": warnings when the
// month is closed three days or more before its end, the clock dialog,
// then M_CLOSE.
bool ZAMKNIECIE(shell::Session& s);

// HH_NEW := the month after `period` ("rr\mm"), its directory (and the
// year's) made. False on an archive ("Praca w archiwum - blokada").
bool CREATE_M_NEW(shell::Session& s, std::string_view period);

// Deletes the closing's backups ("as_", "zo_", "zd_", "zp_", "zf_",
// "fa_n_", "fa_r_") in the directory HH.
void KASUJ_AS_(shell::Session& s);

// The change of period back to the month before BMR. False when refused.
bool ZM_BMR(shell::Session& s);

// The archive month choice: the year and month asked at row 2 (with
// `previous` the month before BMR without asking); HH_OLD := that period,
// whose tables are opened in place of the current ones. BMR stays. False
// when abandoned or when the month holds no stock table.
bool WYBR_MIES(shell::Session& s, bool previous = false);

// Puts an interrupted closing back (the next month's directory, the
// company's period and counters as before it) or finishes one that was
// done. Needs the company table held exclusively in area 1; true when
// nothing is left to do.
bool recoverClosing(shell::Session& s);

// ZMIEN_ZBIOR: after a closing that stopped once the next month was made
// current, the table `name` ("as", "zo", "zd", "zp", "zf", "fa_n") of
// `directory` ("rr\mm") is given back its backup name + "_" when that was
// written today; the table it replaces is kept as name + "_p". For the
// stock table a left-over "as0" means the backup is stale: both go and
// nothing is restored. True when a table was restored.
bool ZMIEN_ZBIOR(shell::Session& s, std::string_view directory, std::string_view name);
// Whether the month before BMR's period `hh` has an unfinished closing
// marker: the state in which re-indexing restores the backups.
bool closingStoppedBefore(shell::Session& s, std::string_view hh);

// The parts of the closing built above the store. Each empty member has
// the default documented beside it.
struct ClosingHooks {
  // The settlement replay ZO_FN_KOR on the new current month. Empty: the
  // carried settlement items stand as copied.
  std::function<bool(shell::Session&)> ZO_FN_KOR;
  // The document counters of the next month's kind table `slow` (open
  // alone) for its period `bmr` ("mm.rr"), the numbering's own rule.
  // Empty: every counter restarts at 0 in a January, no other rule.
  std::function<rt::Status(shell::Session&, rt::table::WorkArea& slow, std::string_view bmr)>
      resetCounters;
};
inline ClosingHooks& closingHooks(shell::Session& s) { return s.services<ClosingHooks>(); }

// The marker of the closing of `bmr` ("03.14"): "ZAMKNIJ\R2014M03.TXT".
std::string closingMarker(std::string_view bmr);

}  // namespace store
