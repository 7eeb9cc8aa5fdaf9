#include <algorithm>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/dbf_repair.h"
#include "rt/term/exit.h"
#include "rt/term/screen.h"
#include "rt/text/glyphs.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "store/firma.h"
#include "store/names.h"
#include "store/net.h"
#include "store/output_copy.h"
#include "store/reindex.h"
#include "store/reindex_steps.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace store {

namespace {

using rt::table::FieldDef;
using rt::table::WorkArea;

constexpr int kRebuildArea = 88;
constexpr size_t kMaxTables = 30;
constexpr int kBarRow = 18, kBarCol = 35, kBarWidth = 31;
// Empty lines after the reorganisation's output, before its form feed.
constexpr int kReportFeed = 15;

// "KONIEC.TXT" stops the unattended loops of the other copies (order
// imports) while the data is being rewritten; it holds a copy of the
// parameter file. A refused reorganisation takes it back, or those loops
// would wait for a re-indexing that nobody started.
void writeKoniec(shell::Session& s) {
  std::string params;
  if (s.paths().exists("parametr.mem")) {
    auto bytes = rt::io::readWholeFile(s.fs(), s.path("parametr.mem"));
    if (bytes.ok()) params = *bytes;
  }
  logFailure(s, rt::io::writeFileAtomic(s.fs(), s.paths().lower("KONIEC.TXT"), params),
             "KONIEC.TXT");
}

void deleteKoniec(shell::Session& s) {
  if (s.paths().exists("KONIEC.TXT"))
    logFailure(s, s.fs().remove(s.path("KONIEC.TXT")), "KONIEC.TXT");
}

[[noreturn]] void endProgram(shell::Session& s) {
  OUT_NET(s);
  s.term().screen().clearAll();
  s.term().refresh();
  s.areas().closeAll();
  rt::term::exitProgram(1);
}

// Closes the company table and opens it again exclusively; when that
// fails, other stations work: they are told to leave, the table is opened
// shared again (the program cannot go on without it) and false returned.
bool takeCompany(shell::Session& s, double wait) {
  const int keep = s.areas().selected();
  (void)s.areas().select(kFirmaArea);
  closeLogged(s, s.areas().current());
  if (NET_USE(s, "firma", "firma", true, wait)) {
    (void)s.areas().select(keep);
    return true;
  }
  showMessage(s, "Wszyscy musza wyjsc z programu", 2);
  if (!NET_USE(s, "firma", "firma", false, 0.5)) endProgram(s);
  (void)s.areas().select(keep);
  return false;
}

// Ends an exclusive hold of the company table that nothing else ended.
void shareCompany(shell::Session& s) {
  WorkArea& firma = s.areas().area(kFirmaArea);
  if (!firma.used() || !firma.exclusive()) return;
  const int keep = s.areas().selected();
  (void)s.areas().select(kFirmaArea);
  if (!NET_USE(s, "firma", "firma", false, 0.5)) endProgram(s);
  (void)s.areas().select(keep);
}

void drawRebuildWindow(shell::Session& s, const std::string& path) {
  rt::term::Screen& scr = s.term().screen();
  scr.clearAll();
  scr.box(16, 32, 19, 68, rt::term::kBoxDouble, s.term().colors().standard);
  const std::string title = " Rekonstrukcja zbioru " + path + ".DBF";
  const int side = std::max(0, (35 - static_cast<int>(title.size())) / 2);
  const std::string line(static_cast<size_t>(side), rt::kLineDouble);
  s.term().say(16, 33, line + title + line);
  s.term().say(kBarRow, kBarCol, std::string(kBarWidth, rt::kLightShade));
  s.term().refresh();
}

// The working tables of earlier versions: recreated empty.
std::vector<FieldDef> oldWorkingTable() {
  using rt::Type;
  return {{"R_P", Type::kChar, 1, 0},      {"S_Z", Type::kChar, 1, 0},
          {"RD", Type::kChar, 3, 0},       {"NRD", Type::kChar, 8, 0},
          {"DATA", Type::kDate, 8, 0},     {"MAG", Type::kChar, 1, 0},
          {"LP", Type::kChar, 3, 0},       {"KTO", Type::kChar, 1, 0},
          {"ODB", Type::kChar, 8, 0},      {"INDEKS", Type::kChar, 8, 0},
          {"NAZWA", Type::kChar, 30, 0},   {"JM", Type::kChar, 3, 0},
          {"UPUST0", Type::kNum, 4, 1},    {"CENA0", Type::kNum, 14, 4},
          {"CENA", Type::kNum, 14, 4},     {"NB", Type::kChar, 1, 0},
          {"ILOSC", Type::kNum, 15, 3},    {"WARTOSC", Type::kNum, 14, 2},
          {"PODATEK0", Type::kChar, 2, 0}, {"PODATEK", Type::kNum, 14, 4},
          {"BRUTTO", Type::kNum, 14, 2},   {"SWW", Type::kChar, 8, 0},
          {"PKWIU", Type::kChar, 10, 0},   {"CENA_N", Type::kNum, 14, 2}};
}

// One table rebuilt from its own structure: its live records copied to
// "xxx", a new table written beside the old one and filled from the copy,
// then renamed over the old one. Until that rename the old table is whole.
rt::Status rebuildTable(shell::Session& s, const std::string& system_path, bool keep_records) {
  WorkArea& a = s.areas().area(kRebuildArea);
  const std::string file = s.path(system_path + ".dbf");
  rt::Status opened = a.open(file, "odswiez", rt::table::Share::kExclusive);
  // A header that disagrees with its data is mended first, with the
  // operator's consent: the rebuild could not read such a table at all.
  if (opened.code() == rt::Code::kCorrupt &&
      shell::OKNO(s, "Plik " + system_path + " uszkodzony - naprawic ?", "T")) {
    auto mended = rt::table::repairDbf(s.fs(), file);
    if (!mended.ok()) return mended.status();
    std::string what;
    for (const std::string& f : mended->faults) what += (what.empty() ? "" : "; ") + f;
    logError(s, "Naprawiono " + system_path + ".dbf (" + what + "), kopia " + mended->backup);
    showMessage(s, "Naprawiono " + system_path + ".dbf, kopia w " + mended->backup, 2);
    opened = a.open(file, "odswiez", rt::table::Share::kExclusive);
  }
  RT_TRY(opened);
  const std::vector<FieldDef> fields = a.table()->fields();
  const bool memo = a.table()->hasMemo();
  const std::string xxx = s.paths().lower("xxx");
  rt::Status st =
      keep_records ? a.copyTo(xxx) : rt::table::DbfFile::create(s.fs(), xxx + ".dbf", fields);
  closeLogged(s, a);
  RT_TRY(st);
  s.term().say(kBarRow, kBarCol, std::string(kBarWidth, rt::kFullBlock));
  s.term().say(kBarRow, kBarCol, "        NIE PRZERYWAC !        ", rt::term::Attr{0, 7});
  s.term().refresh();
  const std::string fresh = file.substr(0, file.size() - 4) + ".new.dbf";
  st = rt::table::DbfFile::create(s.fs(), fresh, fields);
  if (st.ok()) st = a.open(fresh, "odswiez", rt::table::Share::kExclusive);
  if (st.ok()) st = a.appendFrom(xxx + ".dbf");
  if (rt::Status c = a.close(); st.ok()) st = c;
  if (st.ok() && memo)
    st = s.fs().rename(rt::table::siblingPath(fresh, ".dbt"), rt::table::siblingPath(file, ".dbt"));
  if (st.ok()) st = s.fs().rename(fresh, file);
  if (st.ok()) noteCreated(s, system_path);
  if (!st.ok()) {
    logFailure(s, s.fs().remove(fresh), fresh);
    logFailure(s, s.fs().remove(rt::table::siblingPath(fresh, ".dbt")),
               rt::table::siblingPath(fresh, ".dbt"));
  }
  logFailure(s, s.fs().remove(xxx + ".dbf"), xxx + ".dbf");
  logFailure(s, s.fs().remove(xxx + ".dbt"), xxx + ".dbt");
  return st;
}

}  // namespace

bool ODSWIEZ(shell::Session& s, std::string_view dir, std::source_location from) {
  const RoutineFrame frame("ODSWIEZ", from);
  auto list = s.fs().list(s.path(dir));
  if (!list.ok()) return false;
  std::vector<std::string> names;
  for (const auto& e : *list)
    if (!e.is_dir && rt::upperAscii(e.name).ends_with(".DBF")) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  if (names.size() > kMaxTables) names.resize(kMaxTables);
  bool ok = true;
  for (const std::string& name : names) {
    const std::string base = name.substr(0, name.size() - 4);
    if (base.empty() || rt::upperAscii(base) == "XXX" || name.size() <= 5 ||
        name.find('-') != std::string::npos)
      continue;
    const std::string path = std::string(dir) + "\\" + base;
    drawRebuildWindow(s, path);
    if (name.find('_') != std::string::npos) continue;
    const std::string up = rt::upperAscii(base);
    rt::Status st;
    if (up.size() == 2 && up[0] == 'D' && up[1] >= '1' && up[1] <= '4')
      st = rt::table::DbfFile::create(s.fs(), s.paths().lower(path) + ".dbf", oldWorkingTable());
    else
      st = rebuildTable(s, path, !rt::upperAscii(path).starts_with("ROB\\"));
    if (!st.ok()) {
      ok = false;
      showMessage(s, st.message(), 2);
    }
  }
  return ok;
}

bool RATUNEK(shell::Session& s, std::source_location from) {
  const RoutineFrame frame("RATUNEK", from);
  shell::Vars& v = s.vars();
  if (!v[shell::HH_ARC].empty()) {
    showMessage(s, "Praca w archiwum - blokada", 2);
    return false;
  }
  writeKoniec(s);
  if (!takeCompany(s, 0.5)) return false;
  WorkArea& firma = s.areas().area(kFirmaArea);
  if (firma.goTop().ok() && !firma.eof())
    if (auto bmr = firma.get(firma::BMR); bmr.ok())
      if (std::string dir = reindex::periodDirOf(bmr->text()); !dir.empty()) v.set(shell::HH, dir);
  // The company table stays held through the rebuild: closed, it would let
  // another station start on tables that are being rewritten.
  for (int n = 2; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != kProgramArea && s.areas().area(n).used()) closeLogged(s, s.areas().area(n));
  showMessage(s, "NIE WOLNO PRZERWAC", -1);
  s.term().pause(1);
  (void)ODSWIEZ(s, v[shell::HH]);
  (void)s.areas().select(kFirmaArea);
  v.set(shell::KOREKTA__AS, false);
  // The re-indexing's own failure ends the start as any other would,
  // instead of going on with tables that are not open.
  return INIT_NTX(s);
}

bool REORGANIZACJA(shell::Session& s, std::source_location from) {
  const RoutineFrame frame("REORGANIZACJA", from);
  if (!shell::OKNO(s, "Czy masz na to czas ?", "N")) return false;
  for (std::string_view n : {"tylko.fan", "TYLKO.FAN"})
    if (s.paths().exists(n)) logFailure(s, s.fs().remove(s.path(n)), n);
  writeKoniec(s);
  if (!takeCompany(s, 10)) {
    deleteKoniec(s);
    return false;
  }
  s.vars().set(shell::KOREKTA__AS, true);
  bool ok;
  if (shell::marker(s, shell::Marker::kAaaKor)) {
    const std::string plik = shell::printFile(s);
    rt::Status written;
    {
      OutputCopy copy(s, plik);
      ok = INIT_NTX(s, "z korekta As");
      std::string tail;
      for (int i = 0; i < kReportFeed; ++i) tail += "\r\n";
      written = copy.finish(tail + "\f");
    }
    if (!written.ok())
      showMessage(s, "Wydruk nie zapisany w pliku " + plik + ": " + written.message(), 3);
    else if (reindexHooks(s).showReport)
      reindexHooks(s).showReport(s, plik);
    else
      showMessage(s, "Wydruk w pliku " + plik, 3);
  } else {
    ok = INIT_NTX(s, "z korekta As");
  }
  s.vars().set(shell::KOREKTA__AS, false);
  deleteKoniec(s);
  shareCompany(s);
  // Without the stock reconciliation the reorganisation only re-indexes:
  // the operator must not take the stock and document totals as recounted.
  if (ok && !reindexHooks(s).KOREKTA_AS)
    showMessage(s,
                "Indeksy przebudowane. Stany magazynowe NIE przeliczone - korekta stanow "
                "jeszcze niedostepna",
                3);
  return ok;
}

}  // namespace store
