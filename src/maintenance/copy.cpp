/*
 * Packs a month's tables into archives on a drive directory, either whole or cut down to some
 * warehouses or customers. ARC_DBF is the main entry: it refuses while HH_ARC is set, hands over
 * to ARC_DBF_AKWIZ or ARC_AKW when session variables ask for a partial copy, and otherwise settles
 * drive, folder and month and calls ZIP_DBF. The partial routes first write filtered tables to a
 * working folder, which partialArchive then packs beside some whole tables. Each route brackets
 * its work with holdAlone and shareAgain, and session variables such as HH, J_GDZIE and J_KATALOG
 * carry the period, drive and folder between the steps.
 */
#include "maintenance/copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "maintenance/in_arc.h"
#include "maintenance/unarc.h"
#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/workarea.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/params.h"
#include "shell/base/textutil.h"
#include "shell/base/vars.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace maintenance {

namespace {

using rt::table::WorkArea;
using shell::Session;

// Holds all 26 letters, so the validators that search it refuse digits and punctuation but no
// capital letter. The order plays no part, as the result is just compared with npos.
constexpr std::string_view kDriveLetters = "ABCDEFGHIJKLMNOPRSTUWZQVXY";

// Works on ASCII alone: 'd' (100) becomes 'D' (68), while bytes outside a-z, accented letters
// included, pass unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// A folder typed in the dialog: letters, digits, "_" and "-" only, so it
// can only name one folder under the drive's directory.
bool plainFolder(std::string_view f) {
  // Trimmed first because the stored folder is padded to eight characters: "KOPIE   " passes,
  // while "A B" fails on its inner blank. An empty folder passes too, and copyDir then adds no
  // folder level.
  for (char c : rt::trimAll(f))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// HH has the year first and the period text the month first, so "14\03" is turned round to "03.14"
// before parsing. With fewer than five characters `p` keeps what the caller had in it. The raw HH
// is returned because ARC_DBF also uses it as a directory name.
std::string periodOfHH(Session& s, Period* p) {
  const std::string hh = s.vars()[shell::HH];
  if (hh.size() >= 5) parsePeriod(hh.substr(3, 2) + "." + hh.substr(0, 2), p);
  return hh;
}

// "  1 234": thousands of bytes as the picture "999 999" shows them.
std::string kilobytes(uint64_t bytes) {
  // Rounds up, so a single byte already counts as 1, and caps the figure so that it stays seven
  // characters wide. For example 1234567 bytes give 1235, shown as "  1 235".
  const uint64_t kb = std::min<uint64_t>((bytes + 999) / 1000, 999999);
  char b[16];
  std::snprintf(b, sizeof b, "%3u %03u", static_cast<unsigned>(kb / 1000),
                static_cast<unsigned>(kb % 1000));
  std::string out = b;
  // The first format would show 234 as "  0 234"; this one gives "    234", blank-padded to the
  // same width of seven.
  if (kb < 1000) {
    std::snprintf(b, sizeof b, "%7u", static_cast<unsigned>(kb));
    out = b;
  }
  return out;
}

// Adds up the .DBF files alone, so memo and index files are not in the figure. A directory that
// cannot be listed gives 0 instead of an error, which is enough for a number that is merely
// displayed.
uint64_t tablesSize(Session& s, std::string_view dir) {
  uint64_t sum = 0;
  auto list = s.fs().list(s.path(dir));
  if (!list.ok()) return 0;
  for (const auto& e : *list)
    if (!e.is_dir && rt::upperAscii(e.name).ends_with(".DBF")) sum += e.size;
  return sum;
}

// The drive a copy goes to: with "VV.TXT" the drive of the stamped copies
// when one is set.
char effectiveDrive(Session& s, char drive) {
  // A blank J_GDZIE_VV leaves the given drive in force, and a value such as "d:" gives 'D'.
  // ARC_DBF and ZIP_DBF both resolve the drive here, so the one checked for readiness is also the
  // one written to.
  if (shell::marker(s, shell::Marker::kVv)) {
    const std::string vv = rt::trimAll(s.vars()[shell::J_GDZIE_VV]);
    if (!vv.empty()) return upper(vv[0]);
  }
  return drive;
}

// The diskette prompt of drives A and B: false on Esc.
bool diskettePrompt(Session& s, char drive) {
  if (drive != 'A' && drive != 'B') return true;
  rt::term::Terminal& t = s.term();
  t.say(24, 0,
        shell::CENTRUJ(rt::pl("WŁoz dyskietke do komory ") + std::string(1, drive) +
                       ", zamknij komore, wcisnij ENTER ..."));
  t.refresh();
  // The prompt is wiped from row 24 before the key is judged, so it does not stay on the screen
  // after Esc either. Keys other than Esc count as consent, not just ENTER.
  const int key = t.inkey(0);
  t.say(24, 0, std::string(80, ' '));
  return key != rt::term::K_ESC;
}

bool ready(Session& s, char drive) {
  if (driveReady(s, drive)) return true;
  store::showMessage(s, "Stacja " + std::string(1, drive) + " nie jest gotowa", 2);
  return false;
}

// The period's table exists, else "BRAK DANYCH Z mm.rr".
bool hasData(Session& s, const Period& p) {
  if (s.paths().exists(p.dir() + "\\as.dbf")) return true;
  store::showMessage(s, "BRAK DANYCH Z " + p.mm() + "." + p.rr(), 2);
  return false;
}

// True means blocked: the message has been shown already and the caller has to stop.
bool onArchive(Session& s) {
  if (rt::trimAll(s.vars()[shell::HH_ARC]).empty()) return false;
  store::showMessage(s, "Praca w archiwum - blokada", 2);
  return true;
}

void failed(Session& s, const rt::Status& st) {
  store::logError(s, "Kopia nieudana: " + st.message());
  store::showMessage(s, "Kopia nieudana: " + st.message(), 5);
}

// A table of `source` (system name without extension) written to
// `dir`/`name`.dbf with the records `keep` accepts: built under the name
// with the station number and then renamed, so the plain name never holds
// half a table.
rt::Status partialTable(Session& s, const std::string& source, const std::string& dir,
                        const std::string& name, const std::function<bool(WorkArea&)>& keep) {
  // `keep` is asked once for each record read and may gather facts on the way, as the customer
  // filter in ARC_AKW does.
  WorkArea src(s.fs());
  RT_TRY(src.open(s.path(source + ".dbf"), "", rt::table::Share::kShared));
  const std::string station = shell::STR2(s.vars()[shell::STACJA]);
  const std::string temp = dir + "/" + name + station + ".dbf";
  RT_TRY(rt::table::DbfFile::create(s.fs(), temp, src.table()->fields()));
  WorkArea dst(s.fs());
  RT_TRY(dst.open(temp, "", rt::table::Share::kExclusive));
  rt::Status st = src.goTop();
  // A failed step ends the loop through `st` instead of returning, so that both tables are still
  // closed below.
  while (st.ok() && !src.eof()) {
    if (keep(src)) {
      st = dst.appendBlank();
      // Fields are matched by position, which holds because the target was created from the
      // source's own field list.
      for (int i = 0; st.ok() && i < src.fieldCount(); ++i) {
        auto v = src.get(i);
        st = v.ok() ? dst.put(i, *v) : v.status();
      }
      if (st.ok()) st = dst.commit();
    }
    if (st.ok()) st = src.skip(1);
  }
  // The target must be closed before it is renamed, and a failure on closing counts as a failed
  // copy. An earlier error is kept in preference, as it is the first cause.
  rt::Status closed = dst.close();
  if (st.ok()) st = closed;
  store::closeLogged(s, src);
  if (!st.ok()) return st;
  // The memo file is renamed first, so its texts are in place by the time the table appears under
  // its plain name.
  const std::string memo = rt::table::siblingPath(temp, ".dbt");
  if (s.fs().exists(memo)) RT_TRY(s.fs().rename(memo, dir + "/" + name + ".dbt"));
  return s.fs().rename(temp, dir + "/" + name + ".dbf");
}

// A field that is missing or cannot be read comes back empty, just like a blank one, so the record
// filters need no error path of their own.
std::string field(WorkArea& a, std::string_view name) {
  auto v = a.get(name);
  return v.ok() ? rt::trimAll(v->text()) : "";
}

// Empties (or makes) a folder of the working directory.
rt::Status freshFolder(Session& s, const std::string& dir) {
  // partialArchive packs every file it finds in the folder, so a table left from an earlier copy
  // would end up in the new archive. The folder is made first so that the listing also works on
  // first use. Subfolders are left alone.
  RT_TRY(s.fs().makeDirs(dir));
  auto list = s.fs().list(dir);
  if (!list.ok()) return list.status();
  for (const auto& e : *list)
    if (!e.is_dir) RT_TRY(s.fs().remove(dir + "/" + e.name));
  return rt::Status::Ok();
}

// The dialog of the drive alone (partial copies).
bool askDrive(Session& s, char* drive) {
  // The validator lets a blank through so that the field can be cleared; a blank then counts as a
  // refusal, the same as abandoning the form. `drive` is changed only when a letter was given.
  rt::Value d(std::string(1, *drive));
  rt::ui::Form form(s.term());
  form.sayGet(10, 10, "SKOPIOWAC DO NAPEDU   ", d, "!").valid([](rt::Value& v) {
    return v.text().empty() || v.text()[0] == ' ' ||
           kDriveLetters.find(v.text()[0]) != std::string::npos;
  });
  form.read();
  if (form.abandoned() || rt::trimAll(d.text()).empty()) return false;
  *drive = d.text()[0];
  return true;
}

// What the partial copies share once their tables are made: the drive,
// the checks and the archive of the full and the partial tables.
bool partialArchive(Session& s, const std::string& folder, const std::vector<std::string>& full) {
  // Expects the filtered tables finished in `folder` and the company table still held by the
  // caller. The period comes from HH and is not asked for, so it matches the one the callers
  // filtered.
  shell::Vars& v = s.vars();
  Period p;
  periodOfHH(s, &p);
  shell::CZYTAJ_PARAMETRY(s);
  char drive = 'A';
  if (!askDrive(s, &drive)) return false;
  if (!hasData(s, p)) return false;
  v.set(shell::J_GDZIE, std::string(1, drive));
  (void)shell::ZAPISZ_PARAMETRY(s);  // a failure was shown; the copy goes on
  if (!diskettePrompt(s, drive) || !ready(s, drive)) return false;

  ArchivePlan plan{periodArchiveName(p, false, false, 0), {}};
  const std::string period_member = p.rr() + "/" + p.mm() + "/";
  // Tables that do not exist are passed over without an error. An empty `dir_name` stands for the
  // working directory itself, and member names are put in lower case, as in "14/03/dowod.dbf".
  auto add = [&](const std::string& dir_name, const std::string& member_dir, const std::string& n) {
    const std::string path = s.path(dir_name.empty() ? n : dir_name + "\\" + n);
    if (s.fs().exists(path)) plan.members.push_back({member_dir + rt::lowerAscii(n), path});
  };
  for (const std::string& n : full) add(p.dir(), period_member, n);
  // Sorting makes the member order independent of the order the file system lists names in. A
  // failed listing is treated as an empty one.
  auto sorted = [](rt::Result<std::vector<rt::io::DirEntry>> l) {
    std::vector<rt::io::DirEntry> out = l.ok() ? *l : std::vector<rt::io::DirEntry>{};
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
  };
  // The filtered tables are stored under the period and not under `folder`: akw/zo.dbf becomes
  // 14/03/zo.dbf, the place a whole table would have. A table named in `full` must therefore not
  // be in `folder` as well, or the archive would get two members of one name.
  for (const auto& e : sorted(s.fs().list(s.path(folder))))
    if (!e.is_dir)
      plan.members.push_back(
          {period_member + rt::lowerAscii(e.name), s.path(folder) + "/" + e.name});
  for (const auto& e : sorted(s.fs().list(s.paths().root())))
    if (!e.is_dir && rt::upperAscii(e.name).ends_with(".MEM"))
      plan.members.push_back({rt::lowerAscii(e.name), s.paths().root() + "/" + e.name});
  for (const char* n : {"vat.ini", "prawa.dbf", "cdow.dbf"}) add("", "", n);

  const std::string dir = copyDir(s, drive, rt::trimAll(v[shell::J_KATALOG]));
  rt::Status st = s.fs().makeDirs(dir);
  if (st.ok()) st = writeArchive(dir, plan);
  if (!st.ok()) {
    failed(s, st);
    return false;
  }
  store::showMessage(s, copyPlace(drive, rt::trimAll(v[shell::J_KATALOG])) + plan.file, 2);
  return true;
}

void prepareScreen(Session& s, const std::string& line) {
  rt::term::Terminal& t = s.term();
  t.screen().clearAll();
  t.say(5, 10, line);
  t.say(7, 10, "Prosze czekac ...");
  t.refresh();
}

}  // namespace

void mapDrives(Session& s) {
  for (char c = 'A'; c <= 'Z'; ++c) {
    // A variable that is unset or empty leaves the letter's present mapping untouched.
    const std::string name = std::string("SKLAD_DRIVE_") + c;
    if (const char* dir = std::getenv(name.c_str()); dir && *dir) s.paths().mapDrive(c, dir);
  }
}

std::string driveDir(Session& s, char drive) {
  return s.paths().lower(std::string(1, upper(drive)) + ":");
}

bool driveReady(Session& s, char drive) {
  const std::string dir = driveDir(s, drive);
  struct stat st {};
  // All three conditions are needed: the path exists, it is a directory, and this process may
  // write in it. stat follows links, so a link to a directory is accepted.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK) == 0;
}

std::string copyDir(Session& s, char drive, std::string_view folder, bool vat) {
  // For folder "KOPIE", drive D gives its directory plus /kopie/vat, drive A plus /kopie, and
  // drive A with `vat` plus /kopie/vat. copyPlace goes through the same steps for the text shown,
  // so the two have to be changed together.
  std::string out = driveDir(s, drive);
  const std::string f = rt::lowerAscii(rt::trimAll(folder));
  if (!f.empty()) out += "/" + f;
  if (upper(drive) != 'A' || vat) out += "/vat";
  return out;
}

std::string copyPlace(char drive, std::string_view folder, bool vat) {
  std::string out = std::string(1, upper(drive)) + ":\\";
  const std::string f = rt::upperAscii(rt::trimAll(folder));
  if (!f.empty()) out += f + "\\";
  if (upper(drive) != 'A' || vat) out += "VAT\\";
  return out;
}

bool holdAlone(Session& s, double wait, bool* taken) {
  *taken = false;
  // Leaving `taken` false here makes the caller skip shareAgain, so a hold set up further out
  // survives the copy.
  WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (firma.used() && firma.exclusive()) return true;
  const int keep = s.areas().selected();
  (void)s.areas().select(store::kFirmaArea);
  // This station's own shared use has to go first, since it would stand in the way of the
  // exclusive opening just as another station's does.
  if (firma.used()) store::closeLogged(s, firma);
  const bool alone = store::NET_USE(s, "firma", "firma", true, wait);
  if (!alone) {
    // After a refusal the table is opened shared again so that the session can go on working. If
    // that fails too, it is logged and the result is still false.
    store::showMessage(s, "Wszyscy musza wyjsc z programu !", 2);
    if (!store::NET_USE(s, "firma", "firma", false, 1)) store::logError(s, "firma.dbf niedostepny");
  }
  (void)s.areas().select(keep);
  *taken = alone;
  return alone;
}

// To be called only when holdAlone set `taken`, because it closes whatever the area holds. The
// area selected before is selected again at the end.
void shareAgain(Session& s) {
  const int keep = s.areas().selected();
  (void)s.areas().select(store::kFirmaArea);
  store::closeLogged(s, s.areas().current());
  if (!store::NET_USE(s, "firma", "firma", false, 1)) store::logError(s, "firma.dbf niedostepny");
  (void)s.areas().select(keep);
}

rt::Status copyPeriod(Session& s, const Period& p, const std::string& dir,
                      const std::string& vat_dir,
                      const std::function<void(const std::string&)>& shown,
                      std::vector<std::string>* written, bool stamp) {
  const auto plans = periodPlans(s, p, s.clock().now(), stamp);
  for (const ArchivePlan& plan : plans) {
    const std::string& to = plan.vat_folder_always ? vat_dir : dir;
    RT_TRY(s.fs().makeDirs(to));
    if (shown) shown(plan.file);
    RT_TRY(writeArchive(to, plan, shown).context(plan.file));
    // Noted after the archive has been written, so when a later one fails the list still names
    // just the finished ones.
    if (written) written->push_back(to + "/" + plan.file);
  }
  return rt::Status::Ok();
}

bool ZIP_DBF(Session& s, char drive, const Period& p) {
  const char d = effectiveDrive(s, drive);
  const std::string folder = rt::trimAll(s.vars()[shell::J_KATALOG]);
  const std::string place = copyPlace(d, folder);
  // Worked out beforehand so that `shown`, which is told both archive and member names, can
  // recognise the period archive and give it a message of its own.
  const std::string period_archive =
      periodArchiveName(p, shell::marker(s, shell::Marker::kVv), false, s.clock().now());
  rt::term::Terminal& t = s.term();
  auto shown = [&](const std::string& text) {
    if (text == period_archive) store::showMessage(s, place + text, 5);
    // Padded and cut to 40 columns, so a short name fully covers a longer one shown before it.
    t.say(20, 10, (text + std::string(40, ' ')).substr(0, 40));
    t.refresh();
  };
  const rt::Status st = copyPeriod(s, p, copyDir(s, d, folder), copyDir(s, d, folder, true), shown);
  if (!st.ok()) {
    failed(s, st);
    return false;
  }
  if (d != 'A')
    store::showMessage(s, "koniec kopiowania", 1);
  else
    store::showMessage(s, place + period_archive, 2);
  return true;
}

bool ARC_DBF(Session& s, std::string_view mode) {
  shell::Vars& v = s.vars();
  if (onArchive(s)) return false;
  const bool unattended = !mode.empty();
  // Both hand-overs ask for the drive, so an unattended run bypasses them and makes the whole
  // copy. A warehouse list takes precedence over an account manager's code, and the kKp1Kw1 marker
  // switches off the latter alone.
  if (!unattended) {
    if (const std::string w = rt::trimAll(v[shell::ARC_MAGAZYN]); !w.empty())
      return ARC_DBF_AKWIZ(s, w);
    if (const std::string k = rt::trimAll(v[shell::ARC_KOMU]);
        !k.empty() && !shell::marker(s, shell::Marker::kKp1Kw1))
      return ARC_AKW(s, k);
  }
  Period p;
  const std::string hh = periodOfHH(s, &p);
  rt::term::Terminal& t = s.term();
  t.say(8, 10, "Dane biezacego miesiaca zajmuja :" + kilobytes(tablesSize(s, hh)) + " KB ");
  shell::CZYTAJ_PARAMETRY(s);

  // The stored choices become the proposals in the form, with A when no drive is stored. An
  // unattended run uses them as they stand.
  std::string gdzie = rt::trimAll(v[shell::J_GDZIE]);
  rt::Value drive(gdzie.empty() ? std::string("A") : gdzie.substr(0, 1));
  rt::Value folder(v[shell::J_KATALOG]);
  rt::Value month(static_cast<double>(p.month)), year(static_cast<double>(p.year));
  if (!unattended) {
    rt::ui::Form form(t);
    form.sayGet(10, 10, "SKOPIOWAC DO NAPEDU   ", drive, "!").valid([](rt::Value& x) {
      return x.text().empty() || x.text()[0] == ' ' ||
             kDriveLetters.find(x.text()[0]) != std::string::npos;
    });
    form.sayGet(10, 40, "do katalogu:", folder, "@!").valid([](rt::Value& x) {
      return plainFolder(x.text());
    });
    form.sayGet(12, 10, "DANE MIESIACA", month, "99").valid([](rt::Value& x) {
      return x.num() >= 1 && x.num() <= 12;
    });
    form.sayGet(12, 27, ".", year, "99");
    form.read();
    if (form.abandoned()) return false;
  } else {
    t.say(10, 10, "SKOPIOWAC             ");
    t.say(12, 10, "DANE MIESIACA " + p.mm() + "." + p.rr() + " ");
    t.refresh();
  }
  const std::string d = rt::trimAll(drive.text());
  if (d.empty()) return false;
  // The form has checked this already, but an unattended run brings the folder straight from
  // J_KATALOG.
  if (!plainFolder(folder.text())) return false;
  const Period chosen{static_cast<int>(month.num()), static_cast<int>(year.num())};
  // Comes before the parameters are saved, so a month without tables does not change the stored
  // drive and folder.
  if (!hasData(s, chosen)) return false;
  // The chosen drive is stored, not the one effectiveDrive may put in its place, so the operator's
  // choice survives while the marker is present.
  v.set(shell::J_GDZIE, d.substr(0, 1));
  v.set(shell::J_KATALOG,
        (rt::upperAscii(rt::trimAll(folder.text())) + std::string(8, ' ')).substr(0, 8));
  (void)shell::ZAPISZ_PARAMETRY(s);  // a failure was shown; the copy goes on
  const char target = effectiveDrive(s, d[0]);
  if (!unattended && !diskettePrompt(s, target)) return false;
  if (!ready(s, target)) return false;

  bool taken = false;
  // Taken after all the questions, so other stations are not shut out while the operator is still
  // typing. The unattended run waits for a shorter time.
  if (!holdAlone(s, unattended ? 0.5 : 5, &taken)) return false;
  const bool ok = ZIP_DBF(s, d[0], chosen);
  // Given back whether the copy succeeded or not; otherwise the other stations would stay locked
  // out.
  if (taken) shareAgain(s);
  return ok;
}

bool ARC_DBF_AKWIZ(Session& s, std::string_view warehouses) {
  shell::Vars& v = s.vars();
  const std::string list(warehouses);
  prepareScreen(s, rt::trimAll(v[shell::M_NAZWISKO]) + " kopiuje magazyny: " + list);
  if (onArchive(s)) return false;
  Period p;
  periodOfHH(s, &p);
  if (!hasData(s, p)) return false;
  bool taken = false;
  if (!holdAlone(s, 5, &taken)) return false;
  const std::string folder = "AKWIZ\\" + rt::trimAll(v[shell::M_NR]);
  const std::string dir = s.paths().lower(folder);
  // The warehouse is looked up as a piece of the list, so "13" accepts both "1" and "3". The empty
  // check matters because an empty text is found in any list and would let records without a
  // warehouse through.
  auto inList = [&](WorkArea& a) {
    const std::string mag = field(a, "MAG");
    return !mag.empty() && list.find(mag) != std::string::npos;
  };
  rt::Status st = freshFolder(s, dir);
  if (st.ok()) st = partialTable(s, p.dir() + "\\as", dir, "as", inList);
  if (st.ok()) st = partialTable(s, p.dir() + "\\dow", dir, "dow", inList);
  bool ok = st.ok();
  if (!ok) failed(s, st);
  // as and dow come from the folder in their filtered form, while these three go in whole. It runs
  // before shareAgain, so they are packed under the same hold the filtering had.
  if (ok) ok = partialArchive(s, folder, {"dowod.dbf", "slow.dbf", "zo.dbf"});
  if (taken) shareAgain(s);
  return ok;
}

bool ARC_AKW(Session& s, std::string_view code) {
  shell::Vars& v = s.vars();
  const std::string komu = rt::trimAll(code);
  prepareScreen(s, rt::trimAll(v[shell::M_NAZWISKO]) + " kopiuje dane opiekuna :" + komu);
  if (onArchive(s)) return false;
  Period p;
  periodOfHH(s, &p);
  if (!hasData(s, p)) return false;
  bool taken = false;
  if (!holdAlone(s, 5, &taken)) return false;
  const std::string dir = s.paths().lower("AKW");
  std::set<std::string> customers;
  // Filter and collector in one: each accepted record also leaves its ODB code in `customers`,
  // where repeated codes fall together.
  auto managed = [&](WorkArea& a) {
    if (field(a, "KOMU") != komu) return false;
    customers.insert(field(a, "ODB"));
    return true;
  };
  // The code alone is not enough, because a record with another KTO can carry the same ODB.
  auto ofThem = [&](WorkArea& a) {
    return field(a, "KTO") == "O" && customers.count(field(a, "ODB")) > 0;
  };
  rt::Status st = freshFolder(s, dir);
  // Has to run before the loop below, since it fills `customers`. With the set still empty, ofThem
  // would accept nothing and the three document tables would come out empty.
  if (st.ok()) st = partialTable(s, p.dir() + "\\zo", dir, "zo", managed);
  for (const char* t : {"dow", "dowod", "fa_n"})
    if (st.ok()) st = partialTable(s, p.dir() + "\\" + t, dir, t, ofThem);
  bool ok = st.ok();
  if (!ok) failed(s, st);
  if (ok) ok = partialArchive(s, "AKW", {"as.dbf", "slow.dbf"});
  if (taken) shareAgain(s);
  return ok;
}

void registerMaintenance(shell::Routines& r) {
  // An argument that is not text counts as empty, which opens the dialog; the unattended copy
  // needs a text that is not empty.
  r.add("ARC_DBF", [](Session& s, shell::Args a) {
    const rt::Value& m = shell::arg(a, 0);
    return rt::Value(ARC_DBF(s, m.isText() ? m.text() : ""));
  });
  r.add("UNARC_DBF", [](Session& s, shell::Args) { return rt::Value(UNARC_DBF(s)); });
  r.add("ARC_DBF_AKWIZ", [](Session& s, shell::Args a) {
    const rt::Value& w = shell::arg(a, 0);
    return rt::Value(ARC_DBF_AKWIZ(s, w.isText() ? w.text() : ""));
  });
  r.add("ARC_AKW", [](Session& s, shell::Args a) {
    const rt::Value& c = shell::arg(a, 0);
    return rt::Value(ARC_AKW(s, c.isText() ? c.text() : ""));
  });
  // A diskette has no meaning here: copies go to directories.
  r.add("A_FORMAT", [](Session& s, shell::Args) {
    // The name stays registered so that a call to it gets an answer, and false tells the caller
    // that nothing was formatted.
    store::showMessage(s, "Formatowanie dyskietek niedostepne", 2);
    return rt::Value(false);
  });
  r.add("IN_ARC", [](Session& s, shell::Args) { return rt::Value(IN_ARC(s)); });
}

}  // namespace maintenance
