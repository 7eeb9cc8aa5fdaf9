// The dialog windows every screen of the system shares: the message window
// and the yes/no window at one fixed place in the lower middle of the
// screen, the menu frame, month names, centring and the menu colours; and
// the registration of the shell's routines that are called by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

class Session;
class Routines;

// The fixed window area of both dialog windows; the row below the frame is
// saved too, as the yes/no window's answer box reaches into it.
inline constexpr int kOknoTop = 15, kOknoLeft = 30, kOknoBottom = 19, kOknoRight = 72;
inline constexpr int kOknoSaveBottom = 20, kOknoTextRow = 17;

// Message window for one second; a key ends the wait early and is consumed.
bool u_OKNO_(Session& s, std::string_view text);
// For `seconds` seconds (0: until a key). Any number but 1 draws the frame
// in bright white on red, the text yellow for 0 and bright red otherwise.
bool u_OKNO_(Session& s, std::string_view text, double seconds);
// The standing form (the system passes "..."): the window is drawn and left
// on the screen as a status line during a long operation; no wait.
bool u_OKNO_(Session& s, std::string_view text, std::string_view standing);

// What the operator reads in the message window for `text`: the window is
// drawn as u_OKNO_ draws it, its text rows are read back (UTF-8, one line
// each) and the screen is put back. For recorders of messages in tests and
// for output copies that must show what the window showed.
std::vector<std::string> messageWindowLines(Session& s, std::string_view text);

// Yes/no question answered with T or N; Enter keeps the proposed answer
// unless it is blank. A third argument "T" answers yes without showing anything.
bool OKNO(Session& s, std::string_view question, std::string_view proposed,
          std::string_view force = "");

// The menu frame hanging open from a main-menu entry on row `top`, with a
// separator line on each row of `separators`.
bool RAMKA(Session& s, int top, int left, int bottom, int right,
           const std::vector<int>& separators = {});
// Menu colours "W,W+" ("U,U+" monochrome); with an argument "N/W" ("U+").
bool MONITOR(Session& s, bool with_argument = false);

// "     Marzec '2014": the month "01".."13" right-aligned in 11 characters,
// " '" and the year text; any other month reads "nieznany   ".
std::string MIESIAC(std::string_view month, std::string_view year);
// Blanks that centre the text on an 80-column line, then the text; a text
// longer than the line is cut to it.
std::string CENTRUJ(std::string_view text);

// Registers the routines of the dialogs, the text utilities, the
// calculator, the editor, the clock dialog and the file list by their names.
void registerDialogs(Routines& r);

}  // namespace shell
