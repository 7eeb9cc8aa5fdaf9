#include "shell/main/startup_hooks.h"

#include "master/firma_edit.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "shell/main/menus.h"
#include "shell/params/parametry.h"
#include "store/init_dbf.h"
#include "store/reindex.h"

namespace shell {

namespace {

// Reports documents waiting in a directory that nothing can post yet, so
// they are neither lost nor silently left.
bool reportWaiting(Session& s, std::string_view dir, std::string_view what) {
  auto list = s.fs().list(s.path(dir));
  if (!list.ok()) return true;
  for (const auto& e : *list)
    if (!e.is_dir && (e.name[0] == 'd' || e.name[0] == 'D')) {
      u_OKNO_(s, std::string(what) + " czekaja w " + std::string(dir) + " - nie wczytano", 2);
      break;
    }
  return true;
}

StartupHooks defaults() {
  StartupHooks h;
  h.PARAMETRY_DOMYSLNE = PARAMETRY_DOMYSLNE;
  h.VAT_DOMYSLNY = VAT_DOMYSLNY;
  h.RATUNEK = [](Session& s) { return store::RATUNEK(s); };
  h.INIT_DBF = [](Session& s) { return store::INIT_DBF(s); };
  h.INIT_NTX = [](Session& s) { return store::INIT_NTX(s); };
  h.NOWE_DD = [](Session& s) { return store::NOWE_DD(s); };
  // Re-indexing ends with the period's tables open, through the same steps.
  store::reindexHooks().INIT_DBF = [](Session& s) { return startupHooks().INIT_DBF(s); };
  store::reindexHooks().NOWE_DD = [](Session& s) { return startupHooks().NOWE_DD(s); };
  h.IMPORT_REFA = [](Session& s) { return reportWaiting(s, "REFA", "Dowody"); };
  h.CZYTROB0 = [](Session& s) { return reportWaiting(s, "ROB0", "Dowody odlozone"); };
  h.ZMIANAOPERATORA = master::ZMIANAOPERATORA;
  h.PRAWA1 = master::PRAWA1;
  hooks::PRAWA = master::PRAWA;
  hooks::HASLO = [](Session& s, std::string_view stored, std::string_view title) {
    return master::HASLO(s, stored, title);
  };
  store::reindexHooks().bossPassword = [](Session& s, const std::string&) {
    return master::bossPassword(s);
  };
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

void resetStartupHooks() { startupHooks() = defaults(); }

}  // namespace shell
