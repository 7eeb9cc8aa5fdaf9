#include "shell/main/startup_hooks.h"

#include "documents/correction.h"
#include "documents/mydow.h"
#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/print/services.h"
#include "documents/reserve.h"
#include "ksef/print_codes.h"
#include "maintenance/copy.h"
#include "master/firma_edit.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "settlements/replay.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/hooks.h"
#include "shell/base/session.h"
#include "shell/base/textutil.h"
#include "shell/main/menus.h"
#include "shell/params/parametry.h"
#include "store/closing.h"
#include "store/init_dbf.h"
#include "store/reindex.h"
#include "store/station.h"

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

}  // namespace

StartupHooks::StartupHooks() {
  PARAMETRY_DOMYSLNE = shell::PARAMETRY_DOMYSLNE;
  VAT_DOMYSLNY = shell::VAT_DOMYSLNY;
  RATUNEK = [](Session& s) { return store::RATUNEK(s); };
  INIT_DBF = [](Session& s) { return store::INIT_DBF(s); };
  INIT_NTX = [](Session& s) { return store::INIT_NTX(s); };
  NOWE_DD = [](Session& s) { return store::NOWE_DD(s); };
  IMPORT_REFA = [](Session& s) { return reportWaiting(s, "REFA", "Dowody"); };
  CZYTROB0 = [](Session& s) { return reportWaiting(s, "ROB0", "Dowody odlozone"); };
  ZMIANAOPERATORA = master::ZMIANAOPERATORA;
  PRAWA1 = master::PRAWA1;
  ED_FIRMY = master::ED_FIRMY;
  CZYT_KP_KW = shell::CZYT_KP_KW;
  ARC_DBF = maintenance::ARC_DBF;
  ARC_DBF_built = true;
  EKRAN_GLOWNY = shell::EKRAN_GLOWNY;
  ASORTYMENT = shell::ASORTYMENT;
  KONTRAHENCI = shell::KONTRAHENCI;
  DOWODY = shell::DOWODY;
  RAPORTY = shell::RAPORTY;
  SPECJALNE = shell::SPECJALNE;
}

void fillServices(Session& s) {
  maintenance::mapDrives(s);
  // Re-indexing ends with the period's tables open, through the same steps.
  store::ReindexHooks& reindex = store::reindexHooks(s);
  reindex.INIT_DBF = [](Session& s) { return startupHooks(s).INIT_DBF(s); };
  reindex.NOWE_DD = [](Session& s) { return startupHooks(s).NOWE_DD(s); };
  reindex.bossPassword = [](Session& s, const std::string&) { return master::bossPassword(s); };
  store::closingHooks(s).ZO_FN_KOR = settlements::ZO_FN_KOR;
  documents::fillClosing(s);
  Hooks& h = hooks(s);
  h.PRAWA = master::PRAWA;
  h.HASLO = [](Session& s, std::string_view stored, std::string_view title) {
    return master::HASLO(s, stored, title);
  };
  // Printing, PDF files and the reorganisation's report viewer.
  print::fillPrintServices(s);
  // A working table recreated gives back what its lines still hold reserved.
  // Line entry where the document loop's header stops.
  documents::fillLineEntry(s);
  store::initDbfHooks(s).beforeNewDd = documents::releaseBeforeNewDd;
  // Stored documents load for viewing and correction.
  documents::fillCorrection(s);
  // A document posting or correction cut short is completed at start.
  store::initDbfHooks(s).postingRepair = documents::repairAtStart;
  // The KSeF codes on the printed invoices.
  ksef::fillKsefServices(s);
}

}  // namespace shell
