// Stations: each running copy of the program registers as a numbered
// station in the station string `ST` of the company record and frees its
// position when it ends. The first copy (the one that can open the company
// table exclusively) resets the string, and reports, logs in "bledy.txt"
// and re-indexes after the copies that ended without freeing theirs.
// Also the single-copy guard of a machine and the release of the station
// when the process is ended by a signal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "rt/table/workarea.h"
#include "shell/base/session.h"

namespace store {

// Bytes of the station string: "0" or blank free, "?" registered without
// an operator, an operator's number, and the light shade for operator 0.
inline constexpr char kStationFree = '0';
inline constexpr char kStationNew = '?';
inline constexpr char kStationBoss = '\xB1';
// The vertical line between the time and the list in "bledy.txt" (CP852).
inline constexpr char kLogBar = '\xB3';

// Left in the working directory while a full re-indexing runs: a start
// that finds it knows the indexes may be half built and re-indexes again,
// whatever its argument says.
inline constexpr const char* kReindexTrace = "indeksuj.txt";
// Stands that trace (unless it stands already) with the reason: the next
// start that has the data to itself re-indexes the period.
void markForReindexing(shell::Session& s, std::string_view why);

// Whether a live copy holds position `pos` (its byte in "stacje.lck").
bool stationAlive(shell::Session& s, int pos);

// Appends a line to "bledy.txt": date, time, the bar and the text. The log
// of what went wrong on the data: unclean exits, damage found and mended.
void logError(shell::Session& s, std::string_view text);
// A write that failed where no caller is left to tell (closing a table at
// the end of a step, undoing after a failure already told): logged with
// what it was, never dropped unseen.
void logFailure(shell::Session& s, const rt::Status& st, std::string_view what);
// Closes a table whose work is done; a failure (its last writes did not
// reach the disk) goes to the error log with the table's name.
void closeLogged(shell::Session& s, rt::table::WorkArea& a);

// The characters of the stations still set in `st`, in position order,
// with the light shade shown as "0".
std::string stationsAtWork(std::string_view st);

// Where the single-copy guard table "program.dbf" lives: $SKLAD_GUARD_DIR,
// else /var/tmp/sklad-<uid>. One copy per user of a machine, since on a
// shared Linux host every user's session is a station of its own.
std::string guardDir();

// The period the argument "mm.rr" names, when it has that shape.
enum class PeriodArg {
  kNone,   // not a period argument
  kValid,  // a real month (01-12) whose period directory holds a stock table
  kWrong,  // shaped like a period but no such month or no stock table there
};
PeriodArg periodArgument(shell::Session& s, std::string_view arg);

// Registers this copy: the number of its station (also put in STACJA), or 0
// when it must not run (the reason was shown). The argument of the command
// line is read from WWW; `flag` is 1 when there was one. The first station
// keeps `firma` open exclusively in area 1; later ones keep it shared.
int IN_NET(shell::Session& s, int flag = 0);

// Sets this station's byte of the station string (`kStationFree`, an
// operator's number, `kStationBoss`) under the company record's lock.
rt::Status markStation(shell::Session& s, char mark, double wait = 20);

// Frees this station's position in the company record (left set when the
// record cannot be locked within 20 seconds), restores the selected area
// and rewrites "parametr.txt". Always true.
bool OUT_NET(shell::Session& s);

// While alive, an exit or a termination signal (SIGTERM, SIGHUP: a dropped
// SSH session) frees the station of `s` and closes its tables as the exit
// sequence does, unless OUT_NET has already run. Keep it for the run.
class ReleaseAtExit {
 public:
  explicit ReleaseAtExit(shell::Session& s);
  ~ReleaseAtExit();
  ReleaseAtExit(const ReleaseAtExit&) = delete;
  ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace store
