// The main screen and the menu tree: the picture of the main screen with
// the company and the period, the five submenus of the main menu and the
// two submenus of the reports, with their entries, blank placeholders,
// per-operator bans, the installation looks, stepping between submenus
// with the cursor keys and the question on leaving; and the date helpers
// of the reports. An entry whose routine is not part of this program yet
// says so and returns (shell/base/byname.h).
#pragma once

#include <string>
#include <string_view>

namespace shell {

class Session;
class Routines;

// Clears and draws the main screen.
void EKRAN_GLOWNY(Session& s);
// The background and the computer picture whose top left is (row, col + 4).
void KOMPUTER(Session& s, int row, int col);

// The five submenus; each returns after one choice was carried out or refused.
bool ASORTYMENT(Session& s);
bool KONTRAHENCI(Session& s);
bool DOWODY(Session& s);
bool RAPORTY(Session& s);
bool SPECJALNE(Session& s);
// The cash-report and VAT-register submenus of the reports menu.
bool u_RAPORTY(Session& s);
bool u_REJESTRY(Session& s);
// Cursor left / right inside a submenu: leave it for the previous / next
// entry of the main menu.
void u_LEWA(Session& s);
void u_PRAWA(Session& s);

// Date helpers of the reports. `period` is "rr\mm".
std::string K_MIES_FK(std::string_view period);
std::string P_MIES(std::string_view period);
// "01.03.2014 - 31.03.2014r" for the current period HH.
std::string KON_RAP(Session& s);
// Today's day when the current period is the company's and today lies in
// it, otherwise the period's last day.
int KON_TAB(Session& s);

// Registers the routines of this module, and those of the operators and
// the company editor, by their names (once per session).
void registerMenus(Session& s);

}  // namespace shell
