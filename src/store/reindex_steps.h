// The steps of re-indexing that stand on their own, shared by INIT_NTX,
// the rescue start and the merging routines, and reachable from tests:
// the progress display of long passes, the unclosed-month warning, the
// search for a period with a stock table, the pruning of output and
// scratch files, and small passes over a table's records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rt/table/workarea.h"
#include "shell/base/progress.h"
#include "shell/base/session.h"

namespace store::reindex {

// The percentage (row 17) and bar of full blocks (row 18, 35 for 100 %)
// of a long pass, at column 33.
class Progress : public shell::ProgressBar {
 public:
  Progress(shell::Session& s, uint32_t total) : ProgressBar(s.term(), 17, 33, 35, total) {}
};

// "rr\mm" for a period "mm.rr"; "" when the text is no real month.
std::string periodDirOf(std::string_view bmr);

// Whether this copy holds the company table (area 1) exclusively, opening
// it so with one attempt when it is not open at all. Only then may the
// period's files be deleted and rebuilt: another station would work on.
bool holdsCompanyAlone(shell::Session& s);

// Step 1: the warning about months whose closing did not finish, shown
// for 10 seconds or until a key. False when there was nothing to warn of.
bool warnUnclosedMonths(shell::Session& s);

// Step 3: when the period of BMR has no stock table, the current calendar
// month or else the newest month found backwards becomes the period (HH
// and BMR). Nothing changes when no month has a stock table.
void findPeriod(shell::Session& s);

// Step 4: print and export output past its time.
void pruneOutput(shell::Session& s);
// Step 5: parked documents moved from "ROB0_" to "ROB0" ("ROB0_DBF.TXT").
void moveParked(shell::Session& s);
// Step 6: the index files of the period directory.
void deletePeriodIndexes(shell::Session& s);
// Step 7: the station files in "rob" but the print files, the program's
// own scratch tables in the working directory, and "C:\ROB".
void cleanScratch(shell::Session& s);
// Whether a file name of the working directory is one of the program's own
// scratch files ("xxx", "ass", "strukt07", …, with or without ".dbf"/".dbt"/
// ".ntx"): the only ones the clean-up may delete there.
bool isScratchName(std::string_view name);

// Leading blanks cut from a text field in every record (deleted ones too);
// nothing when the table has no such field. Writes only changed records.
rt::Status ltrimField(rt::table::WorkArea& a, std::string_view field);
// Every record (deleted ones too), as a pass with the progress display.
rt::Status forEachRecord(shell::Session& s, rt::table::WorkArea& a, bool progress,
                         const std::function<rt::Status()>& fn);

// Copies a file (and nothing else) over another: written beside the
// target and renamed over it, so the target is whole or untouched.
rt::Status copyFile(shell::Session& s, const std::string& from, const std::string& to);

// Stock records of one warehouse and code totalled into one (the start
// argument "3"): the table in area 2 is replaced by its total "ass" and
// reopened exclusively without indexes.
rt::Status mergeStockTotals(shell::Session& s);

// The month turnover of the parties rebuilt from the settlement items in
// area 7 (the registers open in their areas with their code index, their
// turnover zeroed): empty and zero items and those of no register deleted.
bool rebuildBalances(shell::Session& s);

}  // namespace store::reindex
