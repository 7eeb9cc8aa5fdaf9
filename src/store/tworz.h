// Creating tables from the system's one-line structure texts, and the log
// of recreated document-header tables ("DOWOD.LOG") with the routine that
// did it. Below the table catalogue, which creates its tables through it.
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

}  // namespace store
