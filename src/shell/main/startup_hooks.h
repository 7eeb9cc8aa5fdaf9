// The steps of start-up and of the main loop that belong to parts of the
// program built elsewhere: tables and indexes, the parameter defaults and
// the VAT rate, log-in and rights, the company record, the cash counters,
// the backup, the main screen and its five menus, the working table and
// the imports of delivered and parked documents. MAIN calls each through
// this one table, a service of the session, so the part that builds a
// step replaces its entry (at start-up, before MAIN) without touching MAIN.
// Every default lets the program run and says what it stands in for.
#pragma once

#include <functional>
#include <string_view>

#include "shell/base/session.h"

namespace shell {

struct StartupHooks {
  // Every step with its default.
  StartupHooks();

  using Step = std::function<bool(Session&)>;

  // Parameter defaults (step 2) and the values fixed before the file is
  // read (step 4). Default: PARAMETRY_DOMYSLNE of the parameter screens.
  Step PARAMETRY_DOMYSLNE;
  // Normalises J_VAT; `only_normalise` is the classic call with an argument.
  // Default: VAT_DOMYSLNY of the parameter screens.
  std::function<bool(Session&, bool only_normalise)> VAT_DOMYSLNY;

  // Rescue start for the argument "999". Default: store::RATUNEK.
  Step RATUNEK;
  // Creates, upgrades and re-indexes the period's tables, then opens them.
  // Default: store::INIT_NTX.
  Step INIT_NTX;
  // Opens the period's tables (store::INIT_DBF); the company table is
  // shared from then on, so IN_NET's exclusive hold of the first station
  // ends. Re-indexing opens the tables through this hook too.
  Step INIT_DBF;
  // Recreates the station's working table empty (store::NOWE_DD).
  Step NOWE_DD;

  // Step 16, the delivered documents in "REFA", and step 23, the parked
  // documents in "ROB0". Default: none are read (posting does not exist
  // yet); a present file is reported, not silently skipped.
  Step IMPORT_REFA;
  Step CZYTROB0;

  // Log-in. Default: no operator is asked for; the rights stay as declared.
  Step ZMIANAOPERATORA;
  // PRAWA1(n): position n of the restriction string M_PRAWA1 is "T".
  std::function<bool(Session&, int)> PRAWA1;
  // The company record editor, run when the company name is empty.
  // Default: nothing is asked (the name stays empty).
  Step ED_FIRMY;
  // Reads the cash counters of the company record into JF_*. Default:
  // CZYT_KP_KW of the parameter screens (area 1, under its record lock).
  Step CZYT_KP_KW;
  // The copy dialog of the menu and the backup at exit (argument "1":
  // without asking). Default: maintenance::ARC_DBF.
  std::function<bool(Session&, std::string_view)> ARC_DBF;
  // Whether ARC_DBF is a real backup. A stand-in put here (a test's) makes
  // a backup asked for at exit no failed backup: the exit ends normally.
  bool ARC_DBF_built = false;

  // The main screen. Default: a plain screen with the program's name, the
  // company's period and the station.
  std::function<void(Session&)> EKRAN_GLOWNY;
  // The five menus of the main menu. Default: a window naming the menu
  // that is not there yet, until a key.
  Step ASORTYMENT, KONTRAHENCI, DOWODY, RAPORTY, SPECJALNE;
};

inline StartupHooks& startupHooks(Session& s) { return s.services<StartupHooks>(); }

// Fills the services of the lower floors with the parts built above them
// (operators' rights and passwords, the steps re-indexing ends with) and
// maps the drive letters configured in the environment. The
// program calls it once for its session, before MAIN; a test of a whole
// start calls it for each session it starts.
void fillServices(Session& s);

}  // namespace shell
