/*
 * Draws the main screen and runs five submenus and two report submenus, with helpers that turn a
 * stored period into dates. Each submenu function builds its entries from the operator's rights,
 * the markers and the fields present in tables, then passes them to runSubmenu, which shows them
 * once and runs at most one action. Reopening a submenu, moving to its neighbour and leaving are
 * signalled through the session variables POM and K_GLOWNE, the stored position and keys queued on
 * the terminal. registerMenus makes the screens and helpers callable by name and runs at the start
 * of EKRAN_GLOWNY.
 */
#include "shell/main/menus.h"

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <vector>

#include "master/firma_edit.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/color.h"
#include "rt/term/exit.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "shell/base/boss.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/medit.h"
#include "shell/base/norton.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "shell/base/ustaw_czas.h"
#include "shell/main/startup_hooks.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"

namespace shell {

namespace {

using rt::Value;
using rt::term::attrOr;
namespace k = rt::term;

using rt::pl;

// PRAWA and PRAWA1 are two separate sets of rights, so equal numbers are unrelated. In RAPORTY,
// PRAWA(s, 5) opens the turnovers with parties, while PRAWA1(s, 5) hides the document list.
bool PRAWA(Session& s, int n) { return master::PRAWA(s, n); }
bool PRAWA1(Session& s, int n) { return master::PRAWA1(s, n); }
// M_PRAWA2 is searched as plain text, so a word counts wherever it stands in the string. Callers
// put the sign in front, "-" for a ban and "+" for a grant, to keep the two apart.
bool roles(Session& s, std::string_view word) {
  return s.vars()[M_PRAWA2].find(word) != std::string::npos;
}
// A parameter that holds no text reads as an empty string, so callers can trim it, search it or
// compare its beginning without checking the type first.
std::string param(Session& s, std::string_view name) {
  const Value v = s.vars().get(name);
  return v.isText() ? v.text() : "";
}
// The submenus use this to fit themselves to the tables of the installation: an entry whose field
// is missing from the open table is left out, relabelled or given another routine.
bool areaHas(Session& s, int area, std::string_view field) {
  return rt::table::has(s.areas().area(area), field);
}
std::string firmaText(Session& s, std::string_view field) {
  return rt::table::text(s.areas().area(store::kFirmaArea), field);
}
// A filled HH_ARC is the whole test for working on an archive period; SPECJALNE leaves the archive
// by clearing it.
bool onArchive(Session& s) { return !s.vars()[HH_ARC].empty(); }

// Calls a routine of another part of the program by its name; until that
// part exists the entry says so.
void call(Session& s, std::string_view routine, std::vector<Value> args = {}) {
  (void)callByName(s, routine, args);
}

// A routine that answers false failed or was left; any other answer goes on.
bool refused(const Value& v) { return v.isLogic() && !v.logic(); }

enum class Look { kKasa, kSmall, kOpak, kStandard };
// The order of the tests is the precedence: TOJESTKASA beats both markers, and kSmall beats
// kOpakXxx when both are set.
Look look(Session& s) {
  if (s.vars()[TOJESTKASA]) return Look::kKasa;
  if (marker(s, Marker::kSmall)) return Look::kSmall;
  if (marker(s, Marker::kOpakXxx)) return Look::kOpak;
  return Look::kStandard;
}
// Only the highlighted prompt changes with the look; ordinary prompts stay W/N. Without colour the
// default Colors are used and the look plays no part.
k::Colors submenuColors(Session& s) {
  if (!hooks(s).isColor(s)) return k::Colors{};
  const char* lit = "W+/B";
  switch (look(s)) {
    case Look::kKasa:
      lit = "W+/GR";
      break;
    case Look::kSmall:
      lit = "W+/G";
      break;
    case Look::kOpak:
      lit = "W+/RG";
      break;
    case Look::kStandard:
      break;
  }
  return k::colorsOr(std::string("W/N,") + lit, s.term().colors());
}

// One line of a menu. Entries are numbered from 1 by their place in the vector, not by row, and
// that number is what the stored position and the ban codes refer to.
struct Entry {
  int row;
  std::string prompt;
  // A hidden entry stays in the vector and keeps its number, so the entries after it do not move
  // when a right is missing.
  bool shown = true;
  // May be empty; choosing such an entry then does nothing.
  std::function<void()> action;
};

// Everything runSubmenu needs for one run. The functions build it anew on each call, so rights,
// markers and parameters changed by an action show up the next time the submenu opens.
struct Submenu {
  char letter;        // of the ban codes: M, K, D, R, S
  Var<'N'> position;  // K_ASORTYMENT …
  int top, left, bottom, right;
  // Screen rows, not offsets from the top of the frame.
  std::vector<int> separators;
  int col;
  std::vector<Entry> entries;
  const char* question = "CZY CHCESZ ZAKONCZYC PRACE ?";
};

// The common behaviour of the five submenus.
bool runSubmenu(Session& s, Submenu& m) {
  // Returns true on every path, so the result does not say how the menu ended. Leaving is told by
  // K_GLOWNE set to 0, and a move to the neighbour by the keys u_LEWA or u_PRAWA queued.
  k::Terminal& t = s.term();
  Vars& v = s.vars();
  RAMKA(s, m.top, m.left, m.bottom, m.right, m.separators);
  // The special functions' entry of the main menu reaches the clock's place.
  t.screen().put(0, 72, s.clock().time(), attrOr("W+/N"));
  rt::ui::Menu menu(t);
  menu.setColors(submenuColors(s));
  for (const Entry& e : m.entries) menu.prompt(e.row, m.col, e.prompt, {}, e.shown);
  // POM is cleared before the arrows are armed, so a 1 found after the run can only come from an
  // arrow pressed in this run.
  v.set(POM, 0);
  t.setHotKey(k::K_LEFT, [&s] { u_LEWA(s); });
  t.setHotKey(k::K_RIGHT, [&s] { u_PRAWA(s); });
  // The bar starts where the operator last stood. A position of 0, never set, becomes 1; LK_OPCJA
  // keeps the start so that a banned choice can put it back.
  int start = static_cast<int>(v[m.position]);
  if (start < 1) start = 1;
  v.set(LK_OPCJA, start);
  const int n = menu.run(start);
  // The arrows are released before any action runs. Left armed, they would queue their Enter and
  // arrow keys inside the nested menus, choices and browsers that an action opens.
  t.setHotKey(k::K_LEFT, {});
  t.setHotKey(k::K_RIGHT, {});
  t.screen().clear(0, 72, 0, 79, t.colors().standard);
  // This test has to come before n is looked at: the arrow ended the menu with a queued Enter, so
  // n holds the entry under the bar, which the operator did not choose and which must not run.
  if (v[POM] == 1) {
    v.set(POM, 0);
    return true;
  }
  if (n == 0) {
    // Esc asks before leaving. When the operator declines, the position is raised to at least 1
    // and an Enter is queued for the next menu that reads the keyboard, which brings the submenu
    // back.
    if (OKNO(s, pl(m.question), "T")) {
      v.set(K_GLOWNE, 0);
    } else {
      if (v[m.position] == 0) v.set(m.position, 1);
      t.keyboard({k::K_ENTER});
    }
    return true;
  }
  // The code is the submenu's letter followed by the entry number as STR2 writes it. M_PRAWA2 can
  // ban one entry with a minus and that code, or the whole submenu with a star, as in "-M*".
  const std::string code = std::string(1, m.letter) + STR2(n);
  if (roles(s, "-" + code) || roles(s, std::string("-") + m.letter + "*")) {
    for (int i = 0; i < 2; ++i) u_OKNO_(s, "Brak praw, -" + code);
    // The refused entry is not remembered; the bar goes back to where it stood when the menu
    // opened.
    v.set(m.position, v[LK_OPCJA]);
    t.keyboard({k::K_ENTER});
    return true;
  }
  // Stored before the action runs, so the submenu reopens on this entry even if the action changes
  // the screen or the operator.
  v.set(m.position, n);
  // Works only because every entry, hidden ones included, was passed to the menu in vector order.
  // Skipping hidden entries in the prompt loop would make n point at the wrong action.
  const Entry& e = m.entries[static_cast<size_t>(n - 1)];
  if (e.action) e.action();
  // The queued Enter reopens the submenu after the action, unless K_GLOWNE is 0 and the program is
  // on its way out.
  if (v[K_GLOWNE] != 0) t.keyboard({k::K_ENTER});
  return true;
}

// A small choice of its own frame; 0 for Esc.
int choice(Session& s, int top, int left, int bottom, int right,
           const std::vector<std::string>& prompts) {
  // The caller sizes the frame: two rows and two columns more than the prompts take. Rows 9 to 12
  // hold two prompts, at 10 and 11, and columns 34 to 62 leave 27 characters for each.
  k::Screen& sc = s.term().screen();
  const k::Region saved = sc.save(top, left, bottom, right);
  sc.clear(top, left, bottom, right, s.term().colors().standard);
  sc.box(top, left, bottom, right, k::kBoxSingle, s.term().colors().standard);
  rt::ui::Menu menu(s.term());
  menu.setColors(submenuColors(s));
  for (size_t i = 0; i < prompts.size(); ++i)
    menu.prompt(top + 1 + static_cast<int>(i), left + 1, prompts[i]);
  const int n = menu.run(1);
  // The screen is put back before the answer is returned, so the routine started by the choice
  // does not run with the small frame still showing.
  sc.restore(saved);
  return n;
}

void redrawMain(Session& s) { startupHooks(s).EKRAN_GLOWNY(s); }

// Lines of a document left behind by a routine never outlive the menu.
void emptyWorkingTable(Session& s) {
  // Does nothing when the area is not in use or has no records; NOWE_DD is called only when there
  // is something to clear away.
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  if (dd.used() && dd.lastRec() > 0) startupHooks(s).NOWE_DD(s);
}

// The date is the modification time of the running executable, in local time, as day, month and
// year without separators: 5 March 2024 gives "05032024". When the file cannot be examined the
// text is empty and KOMPUTER prints nothing there.
std::string programDate() {
  struct stat st {};
  if (stat("/proc/self/exe", &st) != 0) return "";
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%02d%02d%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return out;
}

}  // namespace

// Paints the background and the drawn computer, with row and col as its top left corner. The
// inside of its screen is 18 columns wide from col + 5 and four rows high, from row + 1 to row +
// 4.
void KOMPUTER(Session& s, int row, int col) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const Look l = look(s);
  const char* fill = l == Look::kKasa    ? "GR/N"
                     : l == Look::kOpak  ? "W/N"
                     : l == Look::kSmall ? "G/N+"
                                         : "B/N+";
  // Stops at row 23; row 24 is left for the line of keys that EKRAN_GLOWNY writes.
  sc.fill(0, 0, 23, 79, l == Look::kOpak ? 0xB1 : 0xDB, attrOr(fill));
  const k::Attr w = attrOr("W+/N+");
  const std::string mid(18, ' ');
  t.say(row, col + 4, pl("█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█"), w);
  for (int r = row + 1; r <= row + 4; ++r) t.say(r, col + 4, pl("█") + mid + pl("█"), w);
  t.say(row + 5, col + 4, pl("█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█"), w);
  t.say(row + 6, col, pl("▄▄▄▄▄▄▄▄▄▄▄▄▄██▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄ "), w);
  t.say(row + 7, col, pl("█IBM██████████████══════■══════█ "), w);
  t.say(row + 8, col, pl("████████████████████████████████ "), w);
  t.say(row + 1, col + 6, "Sklad - handel", w);
  t.say(row + 2, col + 6, "i magazyn", w);
  // The flag can only be switched on here. Once true it stays true, whether it came from a marker
  // or was set elsewhere before.
  s.vars().set(TOJESTKASA,
               s.vars()[TOJESTKASA] || marker(s, Marker::kKasaExe) || marker(s, Marker::kHkasaExe));
  t.say(row + 7, col + 1, programDate(), attrOr("N/W"));
  std::string title = "KASA";
  if (!s.vars()[TOJESTKASA]) {
    std::string name = param(s, "J_NAZWA");
    // A blank J_NAZWA would leave the drawn screen without a title, so a fixed one is used.
    if (rt::trimAll(name).empty()) name = " RE + Varireri ";
    title = rt::trimAll(name);
  }
  const int len = static_cast<int>(title.size());
  // Centres the title in the 18 inner columns, an odd remainder going to the left. "KASA" has 4
  // characters: 14 / 2 + 0.5 is 7.5, cut to 7, so it starts at col + 12. With 13 characters, 2.5 +
  // 0.5 gives 3.
  t.say(row + 3, col + 5 + static_cast<int>((18 - len) / 2.0 + 0.5), title,
        attrOr(l == Look::kOpak ? "GR+/N" : "B+/N"));
}

// Redraws the whole screen from nothing, so it can be called after any action that changed the
// operator, the firm's data or the period; redrawMain reaches it through the startup hooks.
void EKRAN_GLOWNY(Session& s) {
  // Repeated on each redraw; registerMenus returns at once when the names are already there.
  registerMenus(s);
  k::Terminal& t = s.term();
  Vars& v = s.vars();
  const Look l = look(s);
  const char* text = l == Look::kKasa    ? "GR/N+"
                     : l == Look::kSmall ? "G/N+"
                     : l == Look::kOpak  ? "RG/N+"
                                         : "B/N+";
  (void)t.setColor(text);
  // Has to follow setColor, because the standard colour used for clearing is the one just set.
  t.screen().clearAll(t.colors().standard);
  KOMPUTER(s, 14, 0);

  std::string name = rt::trimAll(firmaText(s, "NODB"));
  // The bar is 32 columns wide in each case. A name of 10 characters gets 11 spaces in front and
  // is padded to 32; a longer one is cut at 32. When NODB1 is filled in, the bar stays blank.
  std::string bar(32, ' ');
  if (rt::trimAll(firmaText(s, "NODB1")).empty() && name.size() <= 32) {
    const size_t lead = (32 - name.size()) / 2;
    bar = rt::padRight(std::string(lead, ' ') + name, 32);
  } else if (rt::trimAll(firmaText(s, "NODB1")).empty()) {
    bar = name.substr(0, 32);
  }
  t.say(23, 0, bar, attrOr("N/W"));
  t.say(23, 32, " ", attrOr("W/N"));

  std::string mm, rr;
  // HH holds the year first and the month last, BMR the other way round: the same month is 24 then
  // 03 in HH and 03 then 24 in BMR. Both are 5 characters with a separator in the middle, and a
  // text of another length is passed over.
  const std::string& hh = v[HH];
  const std::string bmr = firmaText(s, "BMR");
  // On an archive the period comes from HH. Otherwise BMR, the firm's current period, goes first
  // and HH is only the fallback. When none of them fits, mm stays empty and no period is shown.
  if (!v[HH_ARC].empty() && hh.size() == 5) {
    rr = hh.substr(0, 2);
    mm = hh.substr(3, 2);
  } else if (bmr.size() == 5) {
    mm = bmr.substr(0, 2);
    rr = bmr.substr(3, 2);
  } else if (hh.size() == 5) {
    rr = hh.substr(0, 2);
    mm = hh.substr(3, 2);
  }
  if (!mm.empty()) {
    std::string period = rt::trimAll(MIESIAC(mm, rr));
    // The century goes in behind the last apostrophe, turning '24 into '2024 and '98 into '1998.
    // Only years beginning with 9 count as 19xx. Without an apostrophe the text stays as it is.
    const size_t q = period.rfind('\'');
    if (q != std::string::npos) period.insert(q + 1, rr[0] == '9' ? "19" : "20");
    if (!v[HH_ARC].empty()) period += " arc";
    const int len = static_cast<int>(period.size());
    // Row 18 is the lowest inner row of the computer drawn at row 14, just under the title. Column
    // 5 is the first inner column, so a period of 10 characters starts at column 9.
    t.say(18, (18 - len) / 2 + 5, period, attrOr("W+/N"));
  }

  // The line is written twice: first whole and bright, then the descriptions again in plain W/N at
  // fixed columns, which leaves only the key names bright. Changing a text or its spacing here
  // means moving the columns below as well.
  t.say(24, 0,
        "F1-Pomoc    \x18\x19\x1a\x1b-Wybor    Enter-Zatwierdzenie     Alt_K-Kalkulator    "
        "Esc-Koniec",
        attrOr("W+/N"));
  const k::Attr w = attrOr("W/N");
  t.say(24, 2, "-Pomoc", w);
  t.say(24, 16, pl("-Wybór"), w);
  t.say(24, 31, "-Zatwierdzenie", w);
  t.say(24, 55, "-Kalkulator", w);
  t.say(24, 73, "-Koniec", w);
  MONITOR(s);
}

// The three queued keys are read by two menus. The first Enter ends the open submenu, where POM
// tells runSubmenu to ignore the choice; the arrow and the second Enter then move the main menu's
// bar one up and open that entry.
void u_LEWA(Session& s) {
  s.vars().set(POM, 1);
  s.term().keyboard({k::K_ENTER, k::K_UP, k::K_ENTER});
}
// The mirror of u_LEWA, one entry down. POM has to be set in both, otherwise the first Enter would
// run the entry under the bar.
void u_PRAWA(Session& s) {
  s.vars().set(POM, 1);
  s.term().keyboard({k::K_ENTER, k::K_DOWN, k::K_ENTER});
}

// The frame, the separators and the number of entries depend on the installation: a cash desk or a
// packaging firm gets a single entry, the others the full list.
bool ASORTYMENT(Session& s) {
  Vars& v = s.vars();
  const bool waluta = v[JEST_WALUTA] == "T";
  const Look l = look(s);
  const bool opak =
      param(s, "J_NAZWA").find("OPAKOWANIA") != std::string::npos && marker(s, Marker::kOpakDbf);
  Submenu m{'M', K_ASORTYMENT, 4, 0, 15, 36, {}, 1, {}};
  // Row 7 carries a separator only when the exchange rate table does not take that row.
  m.separators = waluta ? std::vector<int>{9, 13} : std::vector<int>{7, 13};
  std::string first = " Kartoteki magazynowe              ";
  if (l == Look::kKasa) first = " Kartoteki kosztow                 ";
  if (opak) first = " Kartoteki opakowan                ";
  m.entries.push_back({6, first, true, [&s] { call(s, "DBU_AS", {Value("")}); }});
  // With one entry left the frame shrinks to end at row 7 and the separators go, as they would
  // fall on or below its bottom edge.
  if (l == Look::kKasa || opak) {
    m.bottom = 7;
    m.separators.clear();
    return runSubmenu(s, m);
  }
  const bool as_ex = marker(s, Marker::kAsEx) && marker(s, Marker::kAsEx0Dbf);
  // This entry moves the numbers of those after it: OFERTA_HANDLOWA is entry 2 without it and 3
  // with it. Ban codes written for one kind of installation therefore do not fit the other.
  if (waluta)
    m.entries.push_back(
        {7, " Tabela kursu walut                ", true, [&s] { call(s, "DBU_WW"); }});
  m.entries.push_back(
      {8, " Oferta handlowa                   ", true, [&s] { call(s, "OFERTA_HANDLOWA"); }});
  m.entries.push_back({9,
                       as_ex ? pl(" Tabela nazw wyrobów - tłumaczenia ")
                             : pl(" Automatyczne wystawianie zamowień "),
                       true, [&s, waluta, as_ex] {
                         if (as_ex && !waluta) return call(s, "AS_EX");
                         // The second kind of analysis needs the producer's code, so the question
                         // is put only when area 2 has the KOD13 field. Esc gives 0 and neither
                         // routine is called.
                         if (!waluta && areaHas(s, 2, "KOD13")) {
                           const int c = choice(
                               s, 9, 34, 12, 62,
                               {" 1. analiza zyskownosci    ", " 2. analiza kodu producenta"});
                           if (c == 1) call(s, "ZAMOW_AS");
                           if (c == 2) call(s, "ZAMOW_KOD13");
                           return;
                         }
                         call(s, "ZAMOW_AS");
                       }});
  m.entries.push_back(
      {10, pl(" Reczne wystawianie zamowień       "), true, [&s, waluta] {
         if (!waluta && choice(s, 11, 24, 14, 39, {" od odbiorcow ", " do dostawcow "}) == 0)
           return;
         call(s, "ZAMOW_AS", {Value("211")});
       }});
  m.entries.push_back({11, pl(" Przeglad zamowień                 "), true, [&s, waluta] {
                         if (!waluta) call(s, "NC_ZAM");
                       }});
  m.entries.push_back({12, " Zamowienia ver. 4                 ", true, [&s, waluta] {
                         if (!waluta) call(s, "R_CO_SS");
                       }});
  m.entries.push_back(
      {14,
       as_ex ? pl(" Automatyczne wystawianie zamowień ") : " Pompowanie magazynu               ",
       true, [&s, waluta] {
         if (!waluta) call(s, "ZAMOW_AS");
       }});
  return runSubmenu(s, m);
}

// Settlements carrying rates, at an installation that works in foreign
// currencies, are listed in currencies when the operator says so.
bool inCurrencies(Session& s) {
  // The question comes last in the chain, so the operator sees it only when both fields and the
  // marker are present. Otherwise the answer is false without asking.
  return areaHas(s, store::kFaNArea, "KURS") && areaHas(s, store::kFaNArea, "WALUTA") &&
         marker(s, Marker::kDolar) && OKNO(s, "W walutach ?", "N");
}

// The due-date schedule's narrowing by salesperson, route and country
// mark, each of which may be left blank. False on Esc: nothing is listed.
bool scheduleFilter(Session& s, std::vector<Value>& args) {
  k::Terminal& t = s.term();
  const k::Region under = t.screen().save(11, 41, 15, 79);
  t.screen().box(11, 41, 15, 79, k::kBoxSingle, t.colors().standard);
  t.screen().fill(12, 42, 14, 78, ' ', t.colors().standard);
  // The three values start as 8, 3 and 1 spaces and are edited in place by the form, so they can
  // be read only after f.read().
  Value komu(std::string(8, ' ')), kier(std::string(3, ' ')), k_e(" ");
  rt::ui::Form f(t);
  f.sayGet(12, 42, "Kod opiekuna:", komu);
  f.sayGet(13, 42, "Tel. kier.  :", kier);
  f.sayGet(14, 42, "Kraj/Export :", k_e, "!");
  for (int row = 12; row <= 14; ++row) f.say(row, 65, "mozna pominac");
  f.read();
  // Restored before the Esc test, so the window disappears on both ways out.
  t.screen().restore(under);
  if (f.abandoned()) return false;
  // Appended in this order behind the currency answer already in args, since TERMINARZ takes its
  // arguments by position.
  args.insert(args.end(), {komu, kier, k_e});
  return true;
}

bool KONTRAHENCI(Session& s) {
  const bool pp = marker(s, Marker::kPpDbf) && !rt::beginsEq(param(s, "J_PP_PLIK"), "PACZKA");
  const bool stopa = areaHas(s, store::kZoArea, "STOPA");
  // The bottom edge follows the optional entries: 14 with neither, 15 with PP, 16 with the
  // footers, 17 with both. The footers take two rows because a separator goes with them.
  Submenu m{'K', K_KONTRAHENCI, 3, 12, 14 + (pp ? 1 : 0) + (stopa ? 2 : 0), 41, {9}, 13, {}};
  // With PP on row 14 the separator falls on 15 and the footers on 16; without PP they move up to
  // 14 and 15.
  if (stopa) m.separators.push_back(pp ? 15 : 14);
  // Decides only what is shown. The word "+K*" makes the entries visible by itself, while guarded
  // tests the numbered rights again when an entry is chosen.
  const bool all = (!PRAWA1(s, 3) && (PRAWA(s, 13) || PRAWA1(s, 5))) || roles(s, "+K*");
  // Wraps an action in the rights test made at the moment of choice. PRAWA1(s, 3) stops it without
  // a word; lacking both PRAWA 13 and PRAWA1 5 gives a message.
  auto guarded = [&s](std::function<void()> fn) {
    return [&s, fn] {
      if (PRAWA1(s, 3)) return;
      if (!PRAWA(s, 13) && !PRAWA1(s, 5)) {
        u_OKNO_(s, "brak praw");
        return;
      }
      fn();
    };
  };
  // Only the pointer is kept, which is enough because the callers pass string literals. DBU_ZO
  // serves all the registers and tells them apart by this letter.
  auto reg = [&s](const char* kind) { return [&s, kind] { call(s, "DBU_ZO", {Value(kind)}); }; };
  m.entries.push_back({5, " Rozrachunki z odbiorcami   ", all, guarded(reg("O"))});
  // Settlements with suppliers need PRAWA 8 on top of the common rights, both to be shown and to
  // run.
  m.entries.push_back({6, " Rozrachunki z dostawcami   ", all && PRAWA(s, 8), guarded([&s] {
                         if (PRAWA(s, 8)) call(s, "DBU_ZO", {Value("D")});
                       })});
  m.entries.push_back({7, " Rozrachunki z pracownikami ", all, guarded(reg("P"))});
  m.entries.push_back({8, pl(" Pozostałe rozrachunki      "), all, guarded(reg("F"))});
  m.entries.push_back({10, " Notes                      ", all, guarded(reg("N"))});
  m.entries.push_back(
      {11, pl(" Salda naleznosci-zobowiazań"), all, guarded([&s] { call(s, "RAP_D_W"); })});
  const bool ff2 = !rt::trimAll(param(s, "J_FF2")).empty();
  const bool mag = areaHas(s, store::kFaNArea, "MAG");
  // One row with several uses: a filled J_FF2 makes it the import from the F-K system, and this
  // wins over the due-date schedule, which needs the MAG field among the settlements.
  m.entries.push_back({12,
                       ff2   ? " Pobranie danych z F-K      "
                       : mag ? pl(" Terminarz należnosci-zobow.")
                             : " Pobranie rozrachunkow      ",
                       all, guarded([&s, ff2, mag] {
                         if (ff2) return call(s, "POBIERZ_FK");
                         if (!mag) return;
                         // TERMINARZ(in currencies [, salesperson, route, country mark])
                         std::vector<Value> args{Value(inCurrencies(s))};
                         // The narrowing is offered only when both KOMU and KIER exist; otherwise
                         // TERMINARZ gets the currency answer alone. Esc in the window drops the
                         // whole listing, although the currency question has already been
                         // answered.
                         if (areaHas(s, store::kZoArea, "KOMU") &&
                             areaHas(s, store::kZoArea, "KIER") && !scheduleFilter(s, args))
                           return;
                         call(s, "TERMINARZ", args);
                       })});
  m.entries.push_back({13, pl(" Faktury niezapłacone       "), all,
                       guarded([&s] { call(s, "FA_NIEZAPLACONE", {Value(inCurrencies(s))}); })});
  auto stopki = [&s] {
    // The directory is made first so that NORTON has something to list on first use. A failure is
    // only logged, and the listing is opened all the same.
    store::logFailure(s, s.fs().makeDirs(s.path("STOPA")), "STOPA");
    NORTON(s, "STOPA", "*.txt");
  };
  if (pp)
    m.entries.push_back({14, " Przeglad PP                ", all,
                         guarded([&s] { call(s, "DBU_PP", {Value("PP")}); })});
  if (stopa)
    m.entries.push_back({pp ? 16 : 15, " Edycja stopek do faktur    ", all, guarded(stopki)});
  return runSubmenu(s, m);
}

// Rights are read twice: r1, r3 and r5 when the menu is built, to decide what is shown, and again
// inside guarded when an entry is chosen.
bool DOWODY(Session& s) {
  Vars& v = s.vars();
  const bool r3 = PRAWA1(s, 3), r5 = PRAWA1(s, 5), r1 = PRAWA1(s, 1);
  const bool kasa = v[TOJESTKASA];
  Submenu m{'D', K_OBROTY, 2, 25, 20, 50, {8, 13, 17}, 26, {}};
  // Besides PRAWA1 3, the mark "(R)" anywhere in the operator's name keeps the guarded entries
  // from running; they stay visible and simply do nothing.
  auto allowed = [&s] {
    return !PRAWA1(s, 3) && s.vars()[M_NAZWISKO].find("(R)") == std::string::npos;
  };
  auto guarded = [&s, allowed](std::function<void()> fn) {
    return [&s, allowed, fn] {
      // An operator limited to sales analyses gets the operator window instead.
      if (PRAWA1(s, 5)) {
        master::ZMIANAOPERATORA(s);
        redrawMain(s);
        return;
      }
      if (allowed()) fn();
    };
  };
  // Both PRAWA1 3 and PRAWA1 5 hide an entry whatever its own condition. The change of operator
  // does not go through here, so someone else can still sign on.
  auto show = [r3, r5](bool cond) { return !r3 && !r5 && cond; };
  m.entries.push_back({4, " Edycja                 ", show(PRAWA(s, 13)), guarded([&s] {
                         // While DOW_BLOKUJ is set, editing is refused with a bell and a message
                         // about disk space; viewing on the next row is still possible.
                         if (s.vars()[DOW_BLOKUJ]) {
                           s.term().bell();
                           u_OKNO_(s, "ZWOLNIJ MIEJSCE NA DYSKU !");
                           return;
                         }
                         // The first three entries share DBU_DOW and differ in the number passed:
                         // 0 to edit, 1 to view and print, 2 to correct.
                         call(s, "DBU_DOW", {Value(0)});
                       })});
  m.entries.push_back({5, pl(" Wyświetlanie i wydruk  "), show(PRAWA(s, 13) || PRAWA(s, 4)),
                       guarded([&s] { call(s, "DBU_DOW", {Value(1)}); })});
  m.entries.push_back(
      {6, "*Poprawa                ", show(PRAWA(s, 7) && PRAWA(s, 13)), guarded([&s] {
         if (PRAWA(s, 7)) call(s, "DBU_DOW", {Value(2)});
       })});
  m.entries.push_back({7, " Zestawienie dowodow    ",
                       show((!r1 && PRAWA(s, 13)) || kasa || PRAWA(s, 4)), guarded([&s] {
                         if (!PRAWA1(s, 1)) call(s, "OTB_DOWODY");
                       })});
  const bool params_shown = show(!r1 && PRAWA(s, 13));
  const bool alfabet = marker(s, Marker::kAlfabet);
  m.entries.push_back({9, " Parametryzacja dowodow ", params_shown, guarded([&s, alfabet] {
                         if (PRAWA1(s, 1)) return;
                         // With kAlfabet set, PRAWA 1 is demanded first, and PRAWA 7 is still
                         // needed after it to reach the routine.
                         if (alfabet && !PRAWA(s, 1)) return (void)u_OKNO_(s, "Brak praw");
                         if (PRAWA(s, 7)) call(s, "DBU_RD");
                       })});
  m.entries.push_back({10, " Parametryzacja systemu ", params_shown, guarded([&s, alfabet] {
                         if (PRAWA1(s, 1)) return (void)u_OKNO_(s, "Brak praw");
                         // Operator 0, or PRAWA 1 together with kAlfabet, may choose between user
                         // and administrator parameters. Others get the user parameters with PRAWA
                         // 7, but only without kAlfabet: operator 5 with right 7 and kAlfabet set
                         // is refused.
                         if (s.vars()[M_NR] == "0" || (alfabet && PRAWA(s, 1))) {
                           const int c = choice(
                               s, 9, 50, 12, 78,
                               {"1. Parametry uzytkownika   ", "2. Parametry administratora"});
                           if (c == 1) call(s, "PARAMETRY_PROGRAMU", {Value(1)});
                           if (c == 2) call(s, "INST_HURT");
                           return;
                         }
                         if (PRAWA(s, 7) && !alfabet)
                           return call(s, "PARAMETRY_PROGRAMU", {Value(1)});
                         u_OKNO_(s, "Brak praw");
                       })});
  m.entries.push_back({11, " Parametry odsetek      ", params_shown, guarded([&s] {
                         call(s, "ODS_BROWSE", {Value(10), Value(1), Value(15), Value(78)});
                       })});
  m.entries.push_back({12, " Zmiana operatora       ", true, [&s] {
                         master::ZMIANAOPERATORA(s);
                         redrawMain(s);
                       }});
  m.entries.push_back(
      {14, " Drukarka fiskalna      ",
       show(PRAWA(s, 13) && (v[M_DRUKARKA].find("COM") != std::string::npos || PRAWA(s, 1))),
       guarded([&s] { call(s, "DF_300"); })});
  auto search = [&s] {
    const int c = choice(s, 15, 54, 18, 73, {"1.szukanie kwoty  ", "2.szukanie faktury"});
    if (c == 1) call(s, "SZUKAJ_KWOTY");
    if (c == 2) call(s, "SZUKAJ_FAKTURY");
  };
  std::string p10 = " Szukanie kwoty         ";
  std::function<void()> a10 = search;
  // The first marker found wins, so the order matters. With kWalDbf and kDostawcyXxx both set this
  // row is the exchange rate table, and the suppliers can still appear on the row below.
  if (marker(s, Marker::kWalDbf)) {
    p10 = " Tabela kursu walut     ";
    a10 = [&s] { call(s, "DBU_WW"); };
  } else if (marker(s, Marker::kFaktury)) {
    p10 = " Faktury cykliczne NEW  ";
    a10 = [&s] { call(s, "FAKTURY_CYKLICZNE"); };
  } else if (marker(s, Marker::kKrowa)) {
    p10 = " Zakupy od rolnikow RR  ";
    a10 = [&s] { call(s, "DBU_DOW", {Value("RR ")}); };
  } else if (marker(s, Marker::kDostawcyXxx)) {
    p10 = " Tabela dostawcow       ";
    a10 = [&s] { call(s, "DOSTAWCY"); };
  }
  m.entries.push_back({15, p10, show(PRAWA(s, 13)), guarded(a10)});
  std::string p11 = " Szukanie kwoty/faktury ";
  std::function<void()> a11 = search;
  bool s11 = true;
  // Decided apart from the row above: kNotebook comes first, then a cash desk hides the row, then
  // the suppliers' table, and the search is what remains.
  if (marker(s, Marker::kNotebook)) {
    p11 = " Pobranie z notebooka   ";
    a11 = [&s] { call(s, "NOTEBOOK"); };
    s11 = PRAWA(s, 13);
  } else if (kasa) {
    s11 = false;
  } else if (marker(s, Marker::kDostawcyXxx)) {
    p11 = " Tabela dostawcow       ";
    a11 = [&s] { call(s, "DOSTAWCY"); };
  }
  m.entries.push_back({16, p11, show(s11), guarded(a11)});
  m.entries.push_back({18, " Generowanie FV do WZ   ", show(PRAWA(s, 13) && !kasa), guarded([&s] {
                         // Notes delivered in WZ0.DBF are taken in first; then one
                         // party's notes after another until the selection fails or
                         // is left with Esc.
                         if (s.paths().exists("WZ0.DBF")) (void)callByName(s, "WZ0_IMPORT");
                         for (;;) {
                           auto r = callByName(s, "OTB_RWZ");
                           // An empty answer has to end the loop too, or a routine that cannot be
                           // called would be asked for again without end.
                           if (!r || refused(*r) || s.term().lastKey() == k::K_ESC) break;
                         }
                       })});
  m.entries.push_back({19, " Zestawienie       WZ   ", show(!r1 && PRAWA(s, 13)), guarded([&s] {
                         // The headers of the dates chosen are what the browser lists.
                         const Value dates[] = {Value(1)};
                         auto r = callByName(s, "KOP_DDMMRR", dates);
                         if (r && !refused(*r)) call(s, "DBU_RAP", {Value(1)});
                       })});
  if (marker(s, Marker::kFvZal)) {
    // This frame lies under the one runSubmenu draws, so it is drawn here beforehand. Its entries
    // still belong to the same menu and continue its numbering: the first of them is entry 14.
    RAMKA(s, 21, 25, 24, 50);
    m.entries.push_back(
        {21, pl(" Zamówienia             "), show(true), guarded([&s] { call(s, "FVZAM_OTB"); })});
    m.entries.push_back(
        {22, " Faktury zaliczkowe     ", show(true), guarded([&s] { call(s, "FVZAL_OTB"); })});
    m.entries.push_back({23, pl(" Zamówienia - archiwum  "), show(true),
                         guarded([&s] { call(s, "FVZAM_OTB", {Value(1)}); })});
  } else if (marker(s, Marker::kZaliczki)) {
    RAMKA(s, 21, 25, 23, 50);
    m.entries.push_back(
        {22, " Faktury zaliczkowe     ", show(true), guarded([&s] { call(s, "ZALICZKI_OTB"); })});
  }
  const bool ok = runSubmenu(s, m);
  // Runs after the chosen routine has returned, and also after Esc or an arrow.
  emptyWorkingTable(s);
  return ok;
}

bool RAPORTY(Session& s) {
  const bool r3 = PRAWA1(s, 3), r5 = PRAWA1(s, 5);
  Submenu m{'R', K_RAPORTY, 1, 33, 11, 59, {}, 34, {}};
  m.question = "CZY CHCESZ ZAKOŃCZYC PRACĘ ?";
  // The second frame holds the last two entries, which belong to the same menu: eight entries
  // stand above, so JPK_VAT is entry 9 and KSEF_KOLEJKA entry 10.
  RAMKA(s, 13, 33, 16, 59);
  const std::string tri = "\x10";
  m.entries.push_back(
      {3, " Raporty kasowe         " + tri, PRAWA(s, 2) && !r3, [&s] { u_RAPORTY(s); }});
  m.entries.push_back(
      {4, " Rejestry VAT           " + tri, PRAWA(s, 3) && !r3, [&s] { u_REJESTRY(s); }});
  m.entries.push_back(
      {5, " Rotacja towaru         " + tri, PRAWA(s, 4), [&s] { call(s, "_ROTACJA"); }});
  m.entries.push_back(
      {6, " Obroty z kontrahentami " + tri, PRAWA(s, 5), [&s] { call(s, "_OBROTY"); }});
  m.entries.push_back(
      {7, pl(" Zestawienie dowodów    ") + tri, !r3 && !r5, [&s] { call(s, "_ZESTAWIENIE"); }});
  m.entries.push_back({8, pl(" Zyskowność             ") + tri, PRAWA(s, 6) && !r3,
                       [&s] { call(s, "_ZYSKOWNOSC"); }});
  m.entries.push_back(
      {9, " Systemy premiowania    " + tri, PRAWA(s, 6) && !r3, [&s] { call(s, "_PREMIE"); }});
  // Hidden while an archive is already being viewed, since IN_ARC is the way into one.
  m.entries.push_back(
      {10, " Raporty z archiwum     " + tri, !onArchive(s), [&s] { call(s, "IN_ARC"); }});
  m.entries.push_back({14, " JEDNOLITY PLIK KONTROLNY", true, [&s] { call(s, "JPK_VAT"); }});
  m.entries.push_back({15, " KSeF - KOLEJKA FAKTUR   ", true, [&s] { call(s, "KSEF_KOLEJKA"); }});
  const bool ok = runSubmenu(s, m);
  emptyWorkingTable(s);
  return ok;
}

namespace {
// The report submenus: one choice, then back to the reports menu.
bool runSmall(Session& s, int top, int bottom, int col, const std::vector<Entry>& entries) {
  // No ban codes, arrow keys or stored position here: the bar starts on the first entry, one
  // action runs at most, and runSubmenu, which called this as an action, queues the Enter that
  // reopens the reports menu.
  RAMKA(s, top, col - 1, bottom, 79);
  rt::ui::Menu menu(s.term());
  menu.setColors(submenuColors(s));
  for (const Entry& e : entries) menu.prompt(e.row, col, e.prompt, {}, e.shown);
  const int n = menu.run(1);
  if (n > 0 && entries[static_cast<size_t>(n - 1)].action)
    entries[static_cast<size_t>(n - 1)].action();
  return true;
}
}  // namespace

// The frame and the list depend on whether documents carry the OPERATOR field, as the reports from
// row 13 on are offered only then.
bool u_RAPORTY(Session& s) {
  const bool oper = areaHas(s, store::kDowodArea, "OPERATOR");
  auto r = [&s](const char* name, std::vector<Value> a = {}) {
    return [&s, name, a] { call(s, name, a); };
  };
  std::vector<Entry> e = {
      {9, " Raport dzienny                  ", true, r("RAP_1")},
      {10, " Raport kasowy   ver. 0          ", true, r("RAP_RK")},
      {11, " Raport kasowy   ver. 1          ", true, r("RAP_FV")},
      {12, " Kasa w poszczegolnych dniach    ", true, r("MM_KAS")},
      {13, " Rozliczenie kas                 ", oper, r("RAP_OPERATOROW")},
      {14, " Sprzedaz operatorow             ", oper, r("S_OPERATOROW")},
      {15, " Raport dzienny akwizytorow      ", oper, r("RAP_1", {Value("A")})},
      {16, " Raport dzienny [sprzedaz/koszty]", oper,
       [&s] {
         // The sales and costs variant has a right of its own, tested when chosen; without PRAWA 9
         // the entry stays visible and names the missing right.
         if (!PRAWA(s, 9)) return (void)u_OKNO_(s, "Brak prawa \"marza na kartotekach\"");
         call(s, "RAP_1", {Value("K")});
       }},
      {17, " Historia wplat [KP,NOU,PP w PLN]", oper, r("HISTORIA_WPLAT", {Value("PLN")})},
      {18, " Historia wplat [KP,NOU,PP w EUR]", oper, r("HISTORIA_WPLAT", {Value("EUR")})},
      {19, std::string(33, ' '), false, {}},
      {20, " Raport kasowy walutowy ver.0    ", oper && marker(s, Marker::kWalDbf),
       r("RAP_RK_WAL")},
  };
  // Only the four reports on rows 9 to 12 remain, which fit above the bottom edge at row 15. The
  // full list runs to row 20 and needs the edge at 21.
  if (!oper) e.resize(4);
  return runSmall(s, 8, oper ? 21 : 15, 46, e);
}

// Each register goes through r, which may first run SD_FISK, so the registers are read after it
// has finished.
bool u_REJESTRY(Session& s) {
  auto r = [&s](const char* name, std::vector<Value> a = {}) {
    return [&s, name, a] {
      // SD_FISK is wanted by the kGrosz marker or by J_SD_GROSZ beginning with "T", and
      // kSdFiskDashes overrules both. Asking has() first lets the register open without it where
      // the routine is not registered.
      if ((marker(s, Marker::kGrosz) || rt::beginsEq(param(s, "J_SD_GROSZ"), "T")) &&
          !marker(s, Marker::kSdFiskDashes) && s.routines().has("SD_FISK"))
        call(s, "SD_FISK");
      call(s, name, a);
    };
  };
  std::vector<Entry> e = {
      {6, pl(" Dzienny rejestr sprzedaży       "), true, r("REJE_FV")},
      {7, pl(" Dzienny rejestr zakupów         "), true, r("REJE_PZ")},
      {8, pl(" Rejestr sprzedaży/zakupów/korekt"), true,
       [&s, r] {
         const int c = choice(s, 9, 59, 12, 78, {"1. ver.podstawowa ", "2. ver.rozszerzona"});
         // The wrapped call is built and run on the spot, so SD_FISK still goes first. The choice,
         // 1 or 2, is passed on as the version; Esc runs nothing.
         if (c > 0) r("REJ_FV_PZ", {Value(c)})();
       }},
      {9, " Export rejestru do CDN-KP/KH    ", true, r("REJ_FVCDN")},
      {10, pl(" Miesieczne zestawienie rejestrów"), true, r("ZEST_REJESTROW")},
      {11, " Miesieczne zestawienie rap. dob.", true, r("ZEST_RAP_DOB")},
      {12, " Struktura przesuniec na sklepy  ", true, r("R_SKLEPY")},
      {13, " Zestawienie faktur i rabatow    ", true, r("REJ_RABAT")},
      {14, pl(" Zestawienie rabatów wg.st.VAT   "), true, r("VAT_RABAT")},
      {15, pl(" Zestawienie rabatów wg.st.VAT(2)"), true, r("VAT_RABAT2")},
      {16, " Raport sklepu (1)               ", true, r("RAP_MMS")},
      {17, " Raport sklepu (2)               ", true, r("RAP_MSK")},
      {18, pl(" Szczegółowy raport z dz.        "), true, r("RAS_MMM")},
      {19, " Raport VAT                      ", true, r("RAP_MMM", {Value("VAT")})},
      {20, pl(" Gdzie wystepują rożnice groszowe"), true, r("AS_GROSZE")},
      {21, pl(" Raport z działalności w miesiacu"), true, r("RAP_MMM")},
      {22, pl(" Raport sprzedaży komisowej      "), true, r("RAP_KOMIS")},
      {23, " Rejestr odwrotnego opodatkowania", true, r("REJ_HURT")},
  };
  return runSmall(s, 5, 24, 46, e);
}

// Service tasks. Many entries disappear on an archive, where the data of the current period must
// not be copied, closed or reorganised.
bool SPECJALNE(Session& s) {
  Vars& v = s.vars();
  const bool arc = onArchive(s), r3 = PRAWA1(s, 3), kasa = v[TOJESTKASA];
  std::vector<std::string> zefir;
  for (const char* name : {"J_ZEFIR1", "J_ZEFIR2", "J_ZEFIR3"}) {
    const std::string z = rt::trimAll(param(s, name));
    // The list ends at the first blank parameter: with J_ZEFIR2 blank, J_ZEFIR3 is not looked at
    // even if it is filled in.
    if (z.empty()) break;
    zefir.push_back(param(s, name));
  }
  Submenu m{'S', K_SPECJALNE, 0, 42, 20, 79, {6, 8, 13}, 43, {}};
  if (!zefir.empty()) {
    // Extra entries start on row 21, under a separator on row 20. Two of them take rows 21 and 22,
    // with the bottom edge on 23.
    m.bottom = 21 + static_cast<int>(zefir.size());
    m.separators.push_back(20);
  }
  auto sh = [r3](bool cond) { return !r3 && cond; };
  auto guarded = [&s](std::function<void()> fn) {
    return [&s, fn] {
      if (!PRAWA1(s, 3)) fn();
    };
  };
  m.entries.push_back(
      {2, " Formatowanie dyskietki             ", true, [&s] { call(s, "A_FORMAT"); }});
  m.entries.push_back(
      {3, pl(" Kopiowanie zbiorów na dyskietkę    "), sh(PRAWA(s, 12) && !arc), guarded([&s] {
         startupHooks(s).IMPORT_REFA(s);
         if (PRAWA(s, 12)) startupHooks(s).ARC_DBF(s, "");
       })});
  const bool zb = marker(s, Marker::kZbDoBo);
  m.entries.push_back(
      {4, zb ? " Test ZB_do_BO                      " : pl("*Odtwarzanie zbiorów z dyskietki    "),
       sh(PRAWA(s, 12) && !arc), guarded([&s, zb] {
         if (zb) {
           // With kZbDoBo this row is a test that has to be confirmed; otherwise it restores
           // files, and then only after the emergency password is accepted.
           if (OKNO(s, "Testowac ZB_do_BO ?", "N")) call(s, "ZB_DO_BO");
           return;
         }
         if (master::HASLO_AWARYJNE(s)) call(s, "UNARC_DBF");
       })});
  m.entries.push_back(
      {5, pl(" Kopiowanie zbiorów dla systemu F-K "), sh(PRAWA(s, 12) && !arc), guarded([&s] {
         if (marker(s, Marker::kFK)) {
           // With kFK the operator picks the range: 2 copies new entries only, Esc copies nothing,
           // and 1 falls through to the same KOP_DLA_FK that runs without the marker.
           const int c = choice(s, 6, 30, 9, 60,
                                {"1. Kopiowanie od dnia do dnia", "2. Kopiowanie nowych zapisow "});
           if (c == 2) return call(s, "KOP2_DLA_FK");
           if (c == 0) return;
         }
         call(s, "KOP_DLA_FK");
       })});
  bool zamkni = false;
  for (const std::string& z : zefir)
    zamkni |= rt::upperAscii(z).find("ZAMKNI") != std::string::npos;
  m.entries.push_back({7, "*Zamkniecie okresu obrachunkowego   ", sh(!arc && !zamkni),
                       guarded([&s] { call(s, "ZAMKNIECIE"); })});
  m.entries.push_back({9, " Ustawienie BO kasy                 ", sh(true),
                       guarded([&s] { call(s, "USTAW_DATE", {Value(2)}); })});
  m.entries.push_back({10, " Ustawienie zegara  /daty i czasu/  ", sh(true), guarded([&s] {
                         if (!PRAWA(s, 14)) {
                           s.term().bell();
                           s.term().bell();
                           u_OKNO_(s, "NIE MASZ PRAWA !!!");
                           return;
                         }
                         USTAW_CZAS(s);
                       })});
  m.entries.push_back({11, " Edycja danych o firmie             ", sh(true), guarded([&s] {
                         // The firm's name and period are part of the main screen, so it is
                         // redrawn after editing.
                         master::ED_FIRMY(s);
                         redrawMain(s);
                       })});
  m.entries.push_back({12, std::string(36, ' '), false, {}});
  m.entries.push_back(
      {14, pl("*Zmiana bieżacego okresu obrach.    "), sh(PRAWA(s, 10)), guarded([&s] {
         call(s, "ZM_BMR");
         // A new current period also leaves the archive. This must precede the redraw, which would
         // otherwise show the archive's period with " arc" behind it.
         s.vars().set(HH_ARC, "");
         redrawMain(s);
       })});
  m.entries.push_back(
      {15, "*Opcja administratora - zerowanie   ", sh(v[M_NR] == "0" && !arc), guarded([&s] {
         // Looked for before KONIEC.TXT is touched, so an unavailable routine leaves no file
         // behind. Otherwise the file is in place while ZEROWANIE runs and is removed afterwards;
         // a failed removal is only logged.
         if (!s.routines().has("ZEROWANIE")) return notAvailable(s, "ZEROWANIE");
         DOKLEJ_TXT(s, "KONIEC.TXT", "");
         call(s, "ZEROWANIE");
         store::logFailure(s, s.fs().remove(s.path("KONIEC.TXT")), "KONIEC.TXT");
       })});
  m.entries.push_back({16, " Reorganizacja zbiorow /uzgodnienia/", sh(!arc),
                       guarded([&s] { call(s, "REORGANIZACJA"); })});
  m.entries.push_back({17, " Kombinacje operatora               ",
                       sh(PRAWA(s, 1) && rt::beginsEq(param(s, "J_KANTY"), "T")), guarded([&s] {
                         if (!PRAWA(s, 1)) {
                           if (rt::beginsEq(param(s, "J_KANTY"), "N")) u_OKNO_(s, "Brak uwag");
                           return;
                         }
                         const int c = choice(s, 17, 50, 20, 72,
                                              {pl(" Kombinacje bieżące "), " Archiwum           "});
                         if (c == 1) {
                           if (!s.paths().exists("operator.txt")) {
                             s.term().bell();
                             u_OKNO_(s, "Brak zbioru ?");
                             return;
                           }
                           call(s, "VIEW_TXT", {Value("operator.txt")});
                         }
                         if (c == 2) NORTON(s, "OPERATOR", "*.TXT");
                       })});
  m.entries.push_back({18, " Edytor wydrukow                    ", sh(true), guarded([&s] {
                         if (!PRAWA(s, 7)) {
                           u_OKNO_(s, rt::trimAll(s.vars()[M_NAZWISKO]) + " - brak prawa poprawy");
                           return;
                         }
                         MEDIT(s, s.vars()[PLIK]);
                       })});
  // With this marker neither changeable row of DOWODY offers the search for an amount or invoice,
  // so it is offered here in place of joining receipts.
  const bool dost = marker(s, Marker::kDostawcyXxx);
  m.entries.push_back(
      {19,
       dost ? " Szukanie kwoty                     " : pl(" Scalanie paragonów (SD)            "),
       sh(!arc && !kasa), guarded([&s, dost] {
         if (dost) {
           const int c = choice(s, 15, 54, 18, 73, {"1.szukanie kwoty  ", "2.szukanie faktury"});
           if (c == 1) call(s, "SZUKAJ_KWOTY");
           if (c == 2) call(s, "SZUKAJ_FAKTURY");
           return;
         }
         call(s, "SD_scal");
       })});
  for (size_t i = 0; i < zefir.size(); ++i) {
    const std::string z = zefir[i];
    // The exit code tells whoever started the program which entry was chosen: 101 for the first,
    // 102 and 103 for the next two.
    const int code = 101 + static_cast<int>(i);
    m.entries.push_back({21 + static_cast<int>(i), " " + z, sh(true), guarded([&s, z, code] {
                           // Only a text that is exactly ZEROWANIE, apart from outer spaces and
                           // letter case, asks for confirmation; the other entries leave at once.
                           if (rt::trimAll(rt::upperAscii(z)) == "ZEROWANIE" &&
                               !OKNO(s, "Czy na pewno zerowac ?", "N"))
                             return;
                           // The station signs off and the tables are closed before exitProgram,
                           // as control does not come back to the menu afterwards.
                           store::OUT_NET(s);
                           s.term().screen().clearAll();
                           s.term().screen().setCursorVisible(true);
                           s.term().refresh();
                           s.areas().closeAll();
                           rt::term::exitProgram(code);
                         })});
  }
  return runSubmenu(s, m);
}

// The last day of a period as a date. The period is written like HH, year first: if K_MIES answers
// "29" for February 2024, a period of 24 and 02 gives "29.02.2024". Fewer than 5 characters give
// an empty text.
std::string K_MIES_FK(std::string_view period) {
  if (period.size() < 5) return "";
  const std::string rr(period.substr(0, 2)), mm(period.substr(3, 2));
  return K_MIES(mm, rr) + "." + mm + "." + (rr[0] == '9' ? "19" : "20") + rr;
}

// The first day of the period, under the same rules: 24 and 02 give "01.02.2024", and 98 and 12
// give "01.12.1998".
std::string P_MIES(std::string_view period) {
  if (period.size() < 5) return "";
  const std::string rr(period.substr(0, 2)), mm(period.substr(3, 2));
  return "01." + mm + "." + (rr[0] == '9' ? "19" : "20") + rr;
}

// Joins both ends into a report heading, such as "01.02.2024 - 29.02.2024r". With an HH that is
// too short both dates are empty and only " - r" is left.
std::string KON_RAP(Session& s) {
  const std::string& hh = s.vars()[HH];
  return P_MIES(hh) + " - " + K_MIES_FK(hh) + "r";
}

// The day up to which a period has run: today's day while the period is still going on, the last
// day of the month once it is not.
int KON_TAB(Session& s) {
  const std::string& hh = s.vars()[HH];
  if (hh.size() < 5) return s.today().day();
  const std::string last = K_MIES(hh.substr(3, 2), hh.substr(0, 2));
  // An empty answer from K_MIES counts as 31, the longest month, so no day is cut off. The parts
  // of HH must be digits, as std::stoi throws on other text.
  const int last_day = last.empty() ? 31 : std::stoi(last);
  const std::string bmr = firmaText(s, "BMR");
  const rt::Date today = s.today();
  // BMR has the month first and HH the year first, hence the crossed comparison.
  const bool current =
      bmr.size() == 5 && bmr.substr(0, 2) == hh.substr(3, 2) && bmr.substr(3, 2) == hh.substr(0, 2);
  const int year = (hh[0] == '9' ? 1900 : 2000) + std::stoi(hh.substr(0, 2));
  // Being the firm's current period is not enough; the calendar must agree as well. If March is
  // still open in April, the answer is 31 and not today's day.
  if (current && today.month() == std::stoi(hh.substr(3, 2)) && today.year() == year)
    return today.day();
  return last_day;
}

void registerMenus(Session& s) {
  Routines& r = s.routines();
  // EKRAN_GLOWNY stands for the whole set, so a second call adds nothing twice.
  if (r.has("EKRAN_GLOWNY")) return;
  master::registerOperators(r);
  master::registerFirmaEdit(r);
  registerBoss(r);
  using Args = std::span<const Value>;
  // A missing argument or one that is not text becomes an empty string, which the period functions
  // answer with an empty text.
  auto txt = [](Args a, size_t i) {
    return a.size() > i && a[i].isText() ? a[i].text() : std::string();
  };
  r.add("EKRAN_GLOWNY", [](Session& s, Args) {
    EKRAN_GLOWNY(s);
    return Value();
  });
  r.add("KOMPUTER", [](Session& s, Args a) {
    // Without numeric arguments the computer is drawn at row 14, column 0, the same place
    // EKRAN_GLOWNY uses.
    KOMPUTER(s, a.size() > 0 && a[0].isNum() ? static_cast<int>(a[0].num()) : 14,
             a.size() > 1 && a[1].isNum() ? static_cast<int>(a[1].num()) : 0);
    return Value();
  });
  // The submenus share one signature, so a single wrapper turns their bool into a Value. The
  // leading underscore in a registered name answers to the u_ prefix of the function.
  for (auto [name, fn] : std::initializer_list<std::pair<const char*, bool (*)(Session&)>>{
           {"ASORTYMENT", ASORTYMENT},
           {"KONTRAHENCI", KONTRAHENCI},
           {"DOWODY", DOWODY},
           {"RAPORTY", RAPORTY},
           {"SPECJALNE", SPECJALNE},
           {"_RAPORTY", u_RAPORTY},
           {"_REJESTRY", u_REJESTRY}})
    r.add(name, [fn](Session& s, Args) { return Value(fn(s)); });
  r.add("_LEWA", [](Session& s, Args) {
    u_LEWA(s);
    return Value();
  });
  r.add("_PRAWA", [](Session& s, Args) {
    u_PRAWA(s);
    return Value();
  });
  r.add("K_MIES_FK", [txt](Session&, Args a) { return Value(K_MIES_FK(txt(a, 0))); });
  r.add("P_MIES", [txt](Session&, Args a) { return Value(P_MIES(txt(a, 0))); });
  r.add("KON_RAP", [](Session& s, Args) { return Value(KON_RAP(s)); });
  r.add("KON_TAB", [](Session& s, Args) { return Value(KON_TAB(s)); });
}

}  // namespace shell
