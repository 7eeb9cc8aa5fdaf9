/*
 * Asks for an archive, drive and folder and restores the archive over the data in use. UNARC_DBF
 * writes the end marker, takes the data alone, checks the archive while the tables are still open,
 * then closes them, restores, and builds the indexes again. unzip handles the main archive and its
 * companions alike, and archivePath finds the file for both. The paths that end the program remove
 * the marker first, and reindexing and ending go through maintenanceHooks.
 */
#include "maintenance/unarc.h"

#include "maintenance/copy.h"
#include "maintenance/restore.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/term/exit.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/norton.h"
#include "shell/base/params.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/net.h"
#include "store/reindex.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace maintenance {

namespace {

using shell::Session;

// "." stands for the program's own root, as archivePath reads it. The list is only searched, so
// its order does not matter.
constexpr std::string_view kSources = ".ABCDEFGHIJKLMNOPRSTUWZQVXY";

// Blanks around the name are ignored and a blank name passes, which the callers read as "use the
// default". No dot or separator gets through, so a typed name cannot lead to another folder.
bool plainName(std::string_view n) {
  const std::string t = rt::trimAll(n);
  for (char c : t)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  return true;
}

void refused(Session& s, const std::string& name, const rt::Status& st) {
  store::logError(s, "Odtwarzanie " + name + ": " + st.message());
  store::showMessage(s, name + rt::pl("-pliki NIE zostały rozpakowane! ") + name, 5);
  store::showMessage(s, st.message(), 5);
}

// One archive restored, with the report of UNZIP_PM.
bool unzip(Session& s, const std::string& path, const std::string& name) {
  Restored r;
  const rt::Status st = restoreArchive(s, path, &r);
  // restoreArchive fills the list only on success, so after a failure this loop has nothing to do.
  for (const std::string& f : r.files)
    if (f == "firma.dbf") {
      // The hold was on the file replaced: taken again on the new one.
      rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
      // Remembered because the work below selects the company area, and the caller's selection
      // must survive it.
      const int keep = s.areas().selected();
      (void)s.areas().select(store::kFirmaArea);
      store::closeLogged(s, firma);
      if (!store::NET_USE(s, "firma", "firma", true, 1))
        store::logError(s, "firma.dbf niedostepny");
      (void)s.areas().select(keep);
    }
  if (st.ok()) {
    store::showMessage(s, name + rt::pl("-pliki zostały rozpakowane"), 1);
    return true;
  }
  refused(s, name, st);
  return false;
}

}  // namespace

EndMarker::EndMarker(Session& s) : s_(s) {
  // When the parameter file cannot be read, the marker is still written, only empty.
  auto params = rt::io::readWholeFile(s.fs(), s.path(shell::kParamFile));
  store::logFailure(
      s, rt::io::writeFileAtomic(s.fs(), s.paths().lower("KONIEC.TXT"), params.ok() ? *params : ""),
      "KONIEC.TXT");
}

void EndMarker::remove() {
  // Both spellings are tried, since on a file system that tells case apart they are two different
  // files.
  for (const char* n : {"KONIEC.TXT", "koniec.txt"})
    if (s_.paths().exists(n)) store::logFailure(s_, s_.fs().remove(s_.path(n)), "KONIEC.TXT");
}

MaintenanceHooks::MaintenanceHooks() {
  reindex = [](Session& s) { return store::INIT_NTX(s); };
  endProgram = [](Session& s) {
    store::OUT_NET(s);
    s.areas().closeAll();
    rt::term::exitProgram(1);
  };
}

std::string archivePath(Session& s, char drive, const std::string& folder, const std::string& name,
                        const std::string& period_name) {
  const std::string typed = rt::trimAll(name);
  if (!plainName(typed) || !plainName(folder)) return "";
  // A typed "vat0314" becomes "VAT0314.ZIP"; a blank name takes period_name.
  const std::string file = (typed.empty() ? period_name : rt::upperAscii(typed)) + ".ZIP";
  const std::string dir = drive == '.' ? s.paths().root() : copyDir(s, drive, folder);
  // An archive copied from another system may be named in lower case.
  const std::string path = dir + "/" + file;
  if (s.fs().exists(path)) return path;
  auto list = s.fs().list(dir);
  if (list.ok())
    for (const auto& e : *list)
      if (rt::upperAscii(e.name) == file) return dir + "/" + e.name;
  // Nothing was found, and the path is returned all the same: the caller tests for the file and
  // names it in its message. An empty result is kept for names that are refused.
  return path;
}

bool UNARC_DBF(Session& s) {
  shell::Vars& v = s.vars();
  if (!rt::trimAll(v[shell::HH_ARC]).empty()) {
    store::showMessage(s, "Praca w archiwum - blokada", 2);
    return false;
  }
  shell::CZYTAJ_PARAMETRY(s);
  const std::string hh = v[shell::HH];
  // For "14\03" mm is "03" and rr is "14", so the default archive is VAT0314. A shorter period
  // leaves mm empty.
  const std::string mm = hh.size() >= 5 ? hh.substr(3, 2) : "", rr = hh.substr(0, 2);
  const bool vv = shell::marker(s, shell::Marker::kVv), zip = shell::marker(s, shell::Marker::kZip);

  rt::Value name(std::string(18, ' '));
  const std::string gdzie = rt::trimAll(v[shell::J_GDZIE]);
  rt::Value drive(gdzie.empty() ? std::string("A") : gdzie.substr(0, 1));
  rt::Value folder(v[shell::J_KATALOG]);
  rt::ui::Form form(s.term());
  if (vv && !zip)
    form.sayGet(6, 10, "Nazwa pliku np. VAT" + mm + rr + "        :", name, "@!")
        .valid([](rt::Value& x) { return plainName(x.text()); });
  form.sayGet(10, 10, "ODTWARZAC Z NAPEDU:", drive, "!").valid([](rt::Value& x) {
    // A blank drive passes the field check and is taken after the form as giving up.
    return x.text().empty() || x.text()[0] == ' ' ||
           kSources.find(x.text()[0]) != std::string::npos;
  });
  form.sayGet(10, 40, "z katalogu:", folder, "@!").valid([](rt::Value& x) {
    return plainName(x.text());
  });
  form.read();
  const std::string d = rt::trimAll(drive.text());
  if (form.abandoned() || d.empty()) return false;
  const std::string dir_folder = rt::trimAll(folder.text());

  std::string path = archivePath(s, d[0], dir_folder, name.text(), "VAT" + mm + rr);
  if (path.empty()) return false;
  // The name is asked for only when zip is off, so here it is blank and the file is picked from a
  // list. The mask puts the year first: "VV1403*.ZIP" for March 2014.
  if (vv && zip && rt::trimAll(name.text()).empty()) {
    std::string chosen;
    shell::NORTON(s, d[0] == '.' ? std::string() : copyPlace(d[0], dir_folder),
                  "VV" + rr + mm + "*.ZIP", "", [&chosen](Session&, int key, const std::string& p) {
                    // Only Enter sets chosen; leaving the list any other way keeps it empty, and
                    // nothing is restored.
                    if (key != rt::term::K_ENTER) return shell::NortonAction::kStay;
                    chosen = p;
                    return shell::NortonAction::kLeave;
                  });
    if (chosen.empty()) {
      store::showMessage(s, "nie odtwarzam", 2);
      return false;
    }
    path = chosen;
  }
  if (!shell::OKNO(s, "CZY ZROBIONO KOPIE WSZYSTKICH ZBIOROW ?", "N") ||
      !shell::OKNO(s, "CZY NA PEWNO ODTWARZAC ?", "N"))
    return false;

  EndMarker koniec(s);
  if (!s.paths().exists("FIRMA.DBF")) {
    store::showMessage(s, "1. Brak pliku firma.dbf", 2);
    koniec.remove();
    maintenanceHooks(s).endProgram(s);
    // A hook put in place of the default may return, so the function needs its own way out after
    // endProgram.
    return false;
  }
  // Tells whether the hold was taken by this call; the refusals below give back only such a hold,
  // not one that was there before.
  bool taken = false;
  if (!holdAlone(s, 15, &taken)) return false;
  // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string file = path.substr(path.rfind('/') + 1);
  if (!s.fs().exists(path)) {
    store::showMessage(s, "Brak pliku " + file, 5);
    if (taken) shareAgain(s);
    return false;
  }
  // A refused archive is told before any table is closed.
  if (const rt::Status st = checkArchive(path); !st.ok()) {
    refused(s, file, st);
    if (taken) shareAgain(s);
    return false;
  }
  // Every table but the company table, which keeps the others out.
  for (int i = 2; i <= 250; ++i) store::closeLogged(s, s.areas().area(i));
  // Set before the first file is replaced, so a run cut short during the restore has already asked
  // for the indexes to be rebuilt.
  store::markForReindexing(s, "odtworzenie " + file);
  bool ok = unzip(s, path, file);
  if (ok) {
    // Tried only after the main archive went in; a companion that is not there is passed over
    // without a message.
    for (const std::string extra : {"FV_ZAL", "FV_ZAM", "POJEMNIK", "WZOR"}) {
      std::string p = archivePath(s, d[0], dir_folder, extra, "");
      // The template archive lies in the VAT folder even on drive A.
      if (!s.fs().exists(p) && d[0] == 'A')
        p = copyDir(s, 'A', dir_folder, true) + "/" + extra + ".ZIP";
      // unzip stands before "&& ok", so the remaining archives are still restored after one has
      // failed, and the failure is kept.
      if (s.fs().exists(p)) ok = unzip(s, p, extra + ".ZIP") && ok;
    }
  }
  // Done even when the restore failed, because all tables from area 2 up were closed above and
  // must be opened again.
  store::showMessage(s, "Indeksowanie - prosze czekac ...", -1);
  // The restored company record may hold another station string: this
  // station signs in again before the tables reopen.
  const std::string nr = rt::trimAll(v[shell::M_NR]);
  // A blank number gives the mark for a new station, "0" that of the boss, and "3" the character
  // '3'.
  const char mark = nr.empty() ? store::kStationNew : nr == "0" ? store::kStationBoss : nr[0];
  rt::Status marked = store::markStation(s, mark, 10);
  if (!marked.ok()) store::logFailure(s, marked, "firma.dbf");
  if (!maintenanceHooks(s).reindex(s)) {
    koniec.remove();
    maintenanceHooks(s).endProgram(s);
    return false;
  }
  // False when one of the archives failed, although the tables are open again by now.
  return ok;
}

}  // namespace maintenance
