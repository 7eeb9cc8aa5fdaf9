// Creating tables from the system's one-line structure texts, and the
// company table `firma`: its exact structure, the width of its station
// string, and the test of whether an existing company table is older than
// the structure this program creates.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "shell/base/session.h"

namespace store {

// Creates the table a structure text describes ("wal,WALUTA ,C, 3, 0,…":
// the system name without extension, then name, type, width, decimals per
// field) and leaves no work area open on it. An existing table of that
// name is replaced (`replace` is always true in this system; false keeps an
// existing table and reports success). `n` is kept for the callers' sake:
// the scratch structure file it once named is not needed here. Returns
// false on any failure (bad text, missing directory, full disk, table held
// open by another station). Creating a document-header table of a period
// logs the event in "DOWOD.LOG".
bool TWORZ(shell::Session& s, std::string_view layout, bool replace = true, int n = 0,
           std::source_location where = std::source_location::current());

// Logs in "DOWOD.LOG" that the table of system name `name` was (re)created
// when it is a document-header table of a period or of the orders (not
// "rob\dowod"): the newest line first, then at most ten before it. The
// line names the routine running (the innermost RoutineFrame, else the
// function of `where`) with the line of `where`, and that routine's caller
// with the line it was called from.
void noteCreated(shell::Session& s, std::string_view name,
                 std::source_location where = std::source_location::current());

// A routine that may recreate a document-header table names itself, and
// the place it was called from, for as long as it runs, so that the log of
// recreated tables can tell who did it and on whose behalf.
class RoutineFrame {
 public:
  RoutineFrame(std::string_view name, std::source_location from);
  ~RoutineFrame();
  RoutineFrame(const RoutineFrame&) = delete;
  RoutineFrame& operator=(const RoutineFrame&) = delete;

  // The innermost routine running in this thread, or null.
  static const RoutineFrame* innermost();
  std::string_view name() const { return name_; }
  const std::source_location& from() const { return from_; }
  const RoutineFrame* caller() const { return caller_; }

 private:
  std::string_view name_;
  std::source_location from_;
  const RoutineFrame* caller_;
};

// Station positions the station string holds: 30, or 99 with "ST99.TXT".
int stationWidth(shell::Session& s);

// The structure text of `firma` with a station string `st_width` wide.
std::string firmaStructure(int st_width);

// Creates `firma` in the working directory. `width` is the width of the
// station string; the marker "ST99.TXT" forces 99.
bool TWORZ_FIRMA(shell::Session& s, int width = 30);

// Whether the company table open in `area` is older than the structure
// this program creates (a field missing or too narrow) and must be rebuilt.
bool firmaOutdated(shell::Session& s, const rt::table::WorkArea& area);

// Rebuilds the company table open exclusively in the current work area
// with the current structure, keeping its records and the width of its
// station string, and leaves it open there exclusively again under the
// same alias (upgradeTable of "firma").
rt::Status rebuildFirma(shell::Session& s);

}  // namespace store
