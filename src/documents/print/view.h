// The two ways a print routine's output goes out: direct printing (DRUKUJ:
// the printer dialog, the routine into the station's direct print file,
// the file to the printer) and print to file with preview (VIEW_DRUK: the
// routine into a print file, then the report viewer on it). A routine is
// given by its name (called through the session's routines, as the menus
// and the reports name them) or as a function.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/base/session.h"

namespace print {

using shell::Session;
using PrintRoutine = std::function<void(Session&)>;

// DRUKOWAC(): "PRZYGOTUJ DRUKARKE" and a key (Esc cancels; Tab chooses the
// port with the marker "LPT.TXT"); then whether the printer is ready,
// "DRUKARKA NIE JEST GOTOWA " with a beep while it is not. True to print.
bool DRUKOWAC(Session& s);

// DRUKUJ(routine [, a1 [, a2]]): direct print through "rob\drukNN.prn",
// erased once the printer took it (kept, with the reason shown, otherwise).
bool DRUKUJ(Session& s, std::string_view routine, shell::Args args = {});
bool DRUKUJ(Session& s, const PrintRoutine& routine);

// The file a print goes into: `file` erased, or when it cannot be erased
// the first of its fall-back names (51..99) that is free or can be; the
// name itself when none can.
std::string printTarget(Session& s, std::string_view file);
// The n-th fall-back name of a print file (n = 51..99): the stem keeps the
// station's number, so two stations never share one ("rob\wydruk01.prn"
// -> "rob\wydruk01_51.prn").
std::string fallbackName(Session& s, std::string_view file, int n);

// VIEW_DRUK(routine, file [, a1 [, a2 [, a3]]]): the routine printed into
// the file (an empty routine name only views it), then the viewer; true
// when the viewer opened. "Brak pliku " + file when there is nothing to view.
bool VIEW_DRUK(Session& s, std::string_view routine, std::string_view file, shell::Args args = {});
bool VIEW_DRUK(Session& s, const PrintRoutine& routine, std::string_view file);

// NAZWA_PLIK(routine): the station's file for a routine printed without
// viewing: "rob\" + the routine's name (letters and digits, at most 6) +
// the station's two digits + ".prn".
std::string NAZWA_PLIK(Session& s, std::string_view routine);
// VIEW_PLIK(routine, file [, …]): printed into the file (NAZWA_PLIK when
// empty) and not shown; true when the whole print was written.
bool VIEW_PLIK(Session& s, std::string_view routine, std::string_view file, shell::Args args = {});

}  // namespace print
