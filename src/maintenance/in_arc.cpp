/*
 * Runs a menu loop in which an earlier month can be opened in place of the current one, and report
 * routines are then called by name against whichever tables are open. The month choice records the
 * period in HH_ARC only when its tables opened, and the way out reads the same variable to decide
 * whether the current period must be opened again. The rights are read once at entry and hold for
 * the whole visit.
 */
#include "maintenance/in_arc.h"

#include <functional>
#include <string>
#include <vector>

#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/term/color.h"
#include "rt/text/codepage.h"
#include "rt/ui/menu.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/vars.h"
#include "store/closing.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace maintenance {
namespace {

using rt::Value;

void call(shell::Session& s, std::string_view name, std::vector<Value> args = {}) {
  (void)shell::callByName(s, name, args);
}

// A small pick list in a frame; 0 on Esc.
int choice(shell::Session& s, int top, int left, const std::vector<std::string>& prompts) {
  rt::term::Screen& sc = s.term().screen();
  // Two prompts at top 9 give bottom 12: the frame takes rows 9 and 12, the prompts rows 10 and
  // 11.
  const int bottom = top + 1 + static_cast<int>(prompts.size()), right = left + 17;
  const rt::term::Region saved = sc.save(top, left, bottom, right);
  sc.clear(top, left, bottom, right, s.term().colors().standard);
  sc.box(top, left, bottom, right, rt::term::kBoxSingle, s.term().colors().standard);
  rt::ui::Menu menu(s.term());
  for (size_t i = 0; i < prompts.size(); ++i)
    menu.prompt(top + 1 + static_cast<int>(i), left + 1, prompts[i]);
  const int n = menu.run(1);
  sc.restore(saved);
  return n;
}

// Back in the current period: the earlier month's tables closed, the
// current ones opened, the working table written out.
void openCurrent(shell::Session& s) {
  shell::Vars& v = s.vars();
  // Counting starts at 2, so area 1 stays as it is; the program area is passed over too.
  for (int n = 2; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != store::kProgramArea && s.areas().area(n).used())
      store::closeLogged(s, s.areas().area(n));
  // Emptied before INIT_DBF, so HH_ARC no longer names the earlier month even when the opening
  // fails and the function returns early.
  v.set(shell::HH_ARC, std::string());
  (void)s.areas().select(store::kFirmaArea);
  if (!store::INIT_DBF(s)) return;
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  if (dd.used()) store::logFailure(s, dd.commit(), dd.alias());
}

// The month choice; HH_ARC names the month once its tables are open.
void chooseMonth(shell::Session& s) {
  shell::Vars& v = s.vars();
  // Emptied first so that after a false return the value tells the cases apart: empty means
  // nothing was chosen, otherwise it names the month that did not open.
  v.set(shell::HH_OLD, std::string());
  if (store::WYBR_MIES(s)) {
    v.set(shell::HH_ARC, std::string(v[shell::HH_OLD]));
    return;
  }
  const std::string old = v[shell::HH_OLD];
  if (old.empty()) return;  // abandoned: the tables open stay
  // A period is "rr\mm": for "14\02" substr(3, 2) gives the month "02" and substr(0, 2) the year
  // "14". A month without as.dbf ends here with a message, and openCurrent is not called.
  if (!s.paths().exists(old + "\\as.dbf")) {
    store::showMessage(
        s, rt::trimAll(shell::MIESIAC(old.substr(3, 2), old.substr(0, 2))) + " niedostepny", 2);
    return;
  }
  // The month's tables could not all be opened: the current ones again.
  openCurrent(s);
}

}  // namespace

bool IN_ARC(shell::Session& s) {
  rt::term::Terminal& t = s.term();
  auto right = [&s](int n) { return master::PRAWA(s, n); };
  const bool r3 = master::PRAWA1(s, 3), r5 = master::PRAWA1(s, 5);
  struct Entry {
    std::string prompt;
    bool shown;
    std::function<void()> run;
  };
  const std::vector<Entry> entries = {
      {" Wybor miesiaca i roku", true, [&s] { chooseMonth(s); }},
      {" Raporty kasowe", right(2) && !r3, [&s] { call(s, "_RAPORTY"); }},
      {" Rejestry", right(3) && !r3, [&s] { call(s, "_REJESTRY"); }},
      {" Rotacja towaru", right(4), [&s] { call(s, "_ROTACJA"); }},
      {" Obroty z kontrahentami", right(5), [&s] { call(s, "_OBROTY"); }},
      {" Zestawienie dowodow", !r3 && !r5, [&s] { call(s, "_ZESTAWIENIE"); }},
      {" Zestawienie dowodow i operatorow", !r3 && !r5,
       [&s] {
         // 1 gives "DATA", 2 gives "RD"; 0, from Esc, runs nothing and falls back to the main
         // menu.
         const int c = choice(s, 9, 44, {" wg. dat ", " wg. rd  "});
         if (c > 0) call(s, "DBU_DOW_OP", {Value(c == 1 ? "DATA" : "RD")});
       }},
      {" Zyskownosc", right(6) && !r3, [&s] { call(s, "_ZYSKOWNOSC"); }},
      {" Systemy premiowania", right(6) && !r3, [&s] { call(s, "_PREMIE"); }},
      {" Wydruk dowodu z archiwum", right(7), [&s] { call(s, "DBU_DOW", {Value(2)}); }},
      {" Kartoteki magazynowe na koncu miesiaca", right(4), [&s] { call(s, "AS_EX"); }},
      {" Kartoteki magazynowe wg. DOSTAWCOW / PROD.", right(4),
       [&s] { call(s, "AS_EX", {Value("DOST")}); }},
      {" Wartosc towaru na magazynach [mag, BO, BZ]", right(9),
       [&s] { call(s, "AS_EX", {Value("WART")}); }},
      {rt::pl(" Kopiowanie zbiorów dla systemu F-K"), right(12), [&s] { call(s, "KOP_DLA_FK"); }},
  };
  // Kept across turns, so the menu comes back on the entry last run.
  int at = 1;
  while (true) {
    t.screen().clearAll(t.colors().standard);
    // With 14 entries the frame runs from row 1 to row 16 and the prompts fill rows 2 to 15; a new
    // entry makes the frame grow by itself.
    shell::RAMKA(s, 1, 7, 2 + static_cast<int>(entries.size()), 51);
    t.say(0, 7, "    R A P O R T Y   Z   A R C H I W U M    ", rt::term::attrOr("W+/N"));
    t.say(24, 67, "Esc - Wyjscie", rt::term::attrOr("W+/N"));
    rt::ui::Menu menu(t);
    // Hidden entries are added as well, so the number the menu returns, less 1, is still the index
    // into entries.
    for (size_t i = 0; i < entries.size(); ++i)
      menu.prompt(2 + static_cast<int>(i), 8, rt::padRight(entries[i].prompt, 43), {},
                  entries[i].shown);
    at = menu.run(at);
    if (at <= 0) break;
    entries[static_cast<size_t>(at - 1)].run();
  }
  if (!rt::trimAll(s.vars()[shell::HH_ARC]).empty()) openCurrent(s);
  return true;
}

}  // namespace maintenance
