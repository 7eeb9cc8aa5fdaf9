/*
 * Keeps one process-wide table of the functions that startup calls, so that single entries can be
 * replaced and the whole set put back. The table is filled on first use from the parameter,
 * operator, company and menu code and from the local functions here. Those open the company table
 * in area 1 and the station's working table in area 4, and the later emptying of the working lines
 * relies on area 4 being open. Entries that have nothing to run show a message and return false.
 */
#include "shell/startup_hooks.h"

#include "master/firma_edit.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/structure.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "shell/menus.h"
#include "shell/params/parametry.h"
#include "store/firma.h"
#include "store/net.h"

namespace shell {

namespace {

constexpr int kFirmaArea = 1, kWorkArea = 4;

std::string workingTableName(Session& s) { return "rob\\d" + STR2(s.vars()[STACJA]); }

// Returns false after a message when either table cannot be opened; on success it leaves the
// company area selected.
bool defaultInitDbf(Session& s) {
  rt::table::WorkAreas& areas = s.areas();
  // The first station's exclusive hold of the company table ends here, so
  // that other stations can register.
  rt::table::WorkArea& firma = areas.area(kFirmaArea);
  // A company table already open in shared mode is left as it is; a closed or exclusive one is
  // opened again as shared.
  if (!firma.used() || firma.exclusive()) {
    (void)areas.select(kFirmaArea);
    if (!store::NET_USE(s, "firma", "firma", false, 10)) {
      u_OKNO_(s, "Plik firma niedostepny", 2);
      return false;
    }
  }
  auto bmr = areas.area(kFirmaArea).get("BMR");
  if (bmr.ok() && bmr->isText() && isMonthPeriod(bmr->text())) {
    // Turns month-first into year-first with a backslash: a period with 03 in front and 24 at the
    // end becomes "24\03". HH keeps its old value when BMR is no valid period.
    const std::string& p = bmr->text();
    s.vars().set(HH, p.substr(3, 2) + "\\" + p.substr(0, 2));
  }
  s.vars().set(PLIK, "rob\\wydruk" + STR2(s.vars()[STACJA]) + ".prn");

  // The working table is the station's own, so it is opened exclusively
  // and emptied by a zap.
  const std::string name = workingTableName(s);
  (void)s.fs().makeDirs(s.paths().lower("rob"));
  std::string layout(defaultWorkingTable());
  // Only the name before the first comma changes; the field list after it stays.
  layout.replace(0, layout.find(','), name);
  if (!s.paths().exists(name + ".dbf") && !store::TWORZ(s, layout)) {
    u_OKNO_(s, "Plik " + name + " niedostepny", 2);
    return false;
  }
  (void)areas.select(kWorkArea);
  if (!store::NET_USE(s, name, "DD", true, 10)) {
    u_OKNO_(s, "Plik " + name + " niedostepny", 2);
    return false;
  }
  (void)areas.select(kFirmaArea);
  return true;
}

bool defaultNoweDd(Session& s) {
  rt::table::WorkArea& dd = s.areas().area(kWorkArea);
  // With no working table open there is nothing to empty, which counts as success.
  if (!dd.used()) return true;
  rt::Status st = dd.zap();
  if (st.ok()) return true;
  u_OKNO_(s, "Nie moge oproznic " + workingTableName(s) + ": " + st.message(), 2);
  return false;
}

// Reports documents waiting in a directory that nothing can post yet, so
// they are neither lost nor silently left.
bool reportWaiting(Session& s, std::string_view dir, std::string_view what) {
  auto list = s.fs().list(s.path(dir));
  // A directory that cannot be listed is treated as having nothing waiting, so the start goes on.
  if (!list.ok()) return true;
  for (const auto& e : *list)
    if (!e.is_dir && (e.name[0] == 'd' || e.name[0] == 'D')) {
      u_OKNO_(s, std::string(what) + " czekaja w " + std::string(dir) + " - nie wczytano", 2);
      // One message per directory is enough, however many files wait.
      break;
    }
  return true;
}

StartupHooks defaults() {
  StartupHooks h;
  h.PARAMETRY_DOMYSLNE = PARAMETRY_DOMYSLNE;
  h.VAT_DOMYSLNY = VAT_DOMYSLNY;
  h.RATUNEK = [](Session& s) {
    u_OKNO_(s, "Start ratunkowy niedostepny w tej wersji", 2);
    return false;
  };
  h.INIT_DBF = defaultInitDbf;
  // Looks the entry up at call time, so a replaced INIT_DBF is used here too.
  h.INIT_NTX = [](Session& s) { return startupHooks().INIT_DBF(s); };
  h.NOWE_DD = defaultNoweDd;
  h.IMPORT_REFA = [](Session& s) { return reportWaiting(s, "REFA", "Dowody"); };
  h.CZYTROB0 = [](Session& s) { return reportWaiting(s, "ROB0", "Dowody odlozone"); };
  h.ZMIANAOPERATORA = master::ZMIANAOPERATORA;
  h.PRAWA1 = master::PRAWA1;
  // This one is set outside the returned table, so resetStartupHooks puts it back as well.
  hooks::PRAWA = master::PRAWA;
  h.ED_FIRMY = master::ED_FIRMY;
  h.CZYT_KP_KW = CZYT_KP_KW;
  h.ARC_DBF = [](Session& s, std::string_view) {
    u_OKNO_(s, "Kopia bezpieczenstwa niedostepna w tej wersji", 2);
    return false;
  };
  h.EKRAN_GLOWNY = EKRAN_GLOWNY;
  h.ASORTYMENT = ASORTYMENT;
  h.KONTRAHENCI = KONTRAHENCI;
  h.DOWODY = DOWODY;
  h.RAPORTY = RAPORTY;
  h.SPECJALNE = SPECJALNE;
  return h;
}

}  // namespace

StartupHooks& startupHooks() {
  static StartupHooks h = defaults();
  return h;
}

// Assigns into the same object, so references handed out earlier stay valid.
void resetStartupHooks() { startupHooks() = defaults(); }

std::string_view defaultWorkingTable() {
  static const std::string text =
      rt::table::structureText("rob\\d01", {{"MAG", rt::Type::kChar, 1, 0},
                                            {"INDEKS", rt::Type::kChar, 8, 0},
                                            {"NAZWA", rt::Type::kChar, 30, 0},
                                            {"ILOSC", rt::Type::kNum, 12, 3},
                                            {"CENA", rt::Type::kNum, 12, 2},
                                            {"VAT", rt::Type::kChar, 2, 0}});
  return text;
}

}  // namespace shell
