#include "store/init_dbf.h"

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"
#include "store/firma.h"
#include "store/names.h"
#include "store/net.h"
#include "store/reindex.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"
#include "store/write_repair.h"

namespace store {

namespace {

using rt::table::WorkArea;

// Shared opens wait for a station that holds a table for a moment (its
// own rebuild of a scratch table never touches these).
constexpr double kSharedWait = 10;
constexpr double kOneTry = 0.5;
constexpr double kWorkingTableWait = 20;

std::string tf(bool b) { return b ? "T" : "N"; }

bool unavailable(shell::Session& s, const std::string& path) {
  showMessage(s, unavailableMessage(s, path), 5);
  return false;
}

// The end of a run that cannot go on without the company table.
bool giveUp(shell::Session& s, std::string_view message) {
  showMessage(s, message, 2);
  OUT_NET(s);
  s.areas().closeAll();
  return false;
}

bool openFirma(shell::Session& s, bool exclusive) {
  closeLogged(s, s.areas().area(kFirmaArea));
  (void)s.areas().select(kFirmaArea);
  return NET_USE(s, "firma", "firma", exclusive, kOneTry);
}

// An index missing or unreadable (a re-indexing cut short, a damaged
// file): rebuilt from its table when this station can have the table
// alone; otherwise the operator is told what brings it back. The table is
// open shared with its indexes again on success.
bool rebuildIndexesAlone(shell::Session& s, std::string_view name, const std::string& path,
                         const std::string& index_file) {
  const TableEntry* e = findTable(name);
  WorkArea& a = s.areas().current();
  closeLogged(s, a);
  if (!NET_USE(s, path, e->alias, true, kOneTry)) {
    showMessage(s,
                "Plik " + index_file +
                    " niedostepny - niech wszyscy wyjda z programu, pierwsze wejscie go odbuduje",
                5);
    return false;
  }
  showMessage(s, "Odbudowuje indeksy pliku " + path + ".dbf", -1);
  rt::Status st = buildIndexes(s, name);
  closeLogged(s, a);
  if (!st.ok()) {
    showMessage(s, "Nie odbudowano indeksow pliku " + path + ": " + st.message(), 5);
    return false;
  }
  logError(s, "Odbudowano indeksy pliku " + path + ".dbf");
  if (!NET_USE(s, path, e->alias, false, kSharedWait)) return unavailable(s, path);
  st = attachIndexes(s, name);
  if (!st.ok()) {
    showMessage(s, st.message(), 2);
    return false;
  }
  return true;
}

// Opens a catalogue table shared in its area with its indexes; `needed`
// of them must be there (the rest are attached as far as they exist).
bool openShared(shell::Session& s, std::string_view name, int needed = -1) {
  const TableEntry* e = findTable(name);
  const std::string path = tablePath(s, name);
  (void)s.areas().select(e->area);
  if (!NET_USE(s, path, e->alias, false, kSharedWait)) return unavailable(s, path);
  rt::Status st = attachIndexes(s, name);
  if (st.ok()) return true;
  const WorkArea& a = s.areas().current();
  if (st.code() == rt::Code::kNotFound && needed >= 0 && a.orderCount() >= needed) return true;
  // A file that is not an index this engine can use is rebuilt like a
  // missing one; a refusal of the system or a lock is not mended that way.
  if (st.code() != rt::Code::kIo && st.code() != rt::Code::kLocked) {
    const size_t have = static_cast<size_t>(a.orderCount());
    const auto all = catalogueIndexes(s, name, a);
    return rebuildIndexesAlone(s, name, path, have < all.size() ? all[have].file : path);
  }
  showMessage(s, st.message(), 2);
  return false;
}

// Rebuilds a register held exclusively now, indexes it and opens it
// shared again. A failed rebuild keeps the old table (and said so).
bool rebuildShared(shell::Session& s, std::string_view name) {
  const TableEntry* e = findTable(name);
  const std::string path = tablePath(s, name);
  (void)s.areas().select(e->area);
  if (!NET_USE(s, path, e->alias, true, kOneTry)) {
    unavailable(s, path);
    s.areas().closeAll();
    return false;
  }
  // A table left as it was is said in the message window and still opened.
  logFailure(s, upgradeTable(s, name), name);
  if (rt::Status st = buildIndexes(s, name); !st.ok()) showMessage(s, st.message(), 2);
  closeLogged(s, s.areas().current());
  return openShared(s, name);
}

void closePeriodAreas(shell::Session& s) {
  for (int n = 2; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != kProgramArea && s.areas().area(n).used()) closeLogged(s, s.areas().area(n));
}

// Files of the station's own disk directory, print files kept.
void clearLocalScratch(shell::Session& s) {
  const std::string dir = s.paths().lower("C:\\ROB");
  logFailure(s, s.fs().makeDirs(dir), dir);
  auto list = s.fs().list(dir);
  if (!list.ok()) return;
  for (const auto& f : *list)
    if (!f.is_dir && rt::upperAscii(f.name).find("WYDRUK") == std::string::npos)
      logFailure(s, s.fs().remove(dir + "/" + f.name), dir + "/" + f.name);
}

void readSyriusz(shell::Session& s) {
  if (!s.paths().exists("SYRIUSZ.DBF") || shell::marker(s, shell::Marker::kSyriuszDashes)) return;
  (void)s.areas().select(kSyriuszArea);
  if (!NET_USE(s, "syriusz", "syriusz", false, kOneTry)) return;
  WorkArea& a = s.areas().current();
  if (has(a, "SCIEZKA") && a.goTop().ok() && !a.eof()) {
    const std::string path = rt::trimAll(a.get("SCIEZKA")->text());
    const bool there = !path.empty() && s.fs().exists(s.path(path + "\\mat_art.dbf"));
    s.vars().set(shell::M_SYRIUSZ, there ? path : "");
  }
  closeLogged(s, a);
  s.term().pause(1);
}

bool reindex(shell::Session& s) {
  return initDbfHooks(s).reindex ? initDbfHooks(s).reindex(s) : INIT_NTX(s);
}

// Re-indexing rebuilds files every station reads, so it runs only with the
// company table held alone; a station that finds others at work says so
// instead of pulling the files from under them.
bool reindexAlone(shell::Session& s) {
  if (openFirma(s, true)) return reindex(s);
  if (!openFirma(s, false)) return giveUp(s, "Mam problemy z wejsciem");
  showMessage(s, "Wszyscy musza wyjsc z programu", 2);
  return false;
}

// The first index of the stock table whose key is the group, certificate
// or price key, among orders 5, 4, 3.
int groupOrder(WorkArea& as) {
  for (int n : {5, 4, 3}) {
    if (n > as.orderCount()) continue;
    const std::string key = rt::upperAscii(as.orderKey(n).text());
    for (const char* k : {"T_W_O_K", "ATEST", "MAG+STR(CENA2,7,2)"})
      if (key.starts_with(k)) return n;
  }
  return 0;
}

// Steps 8 to 13: the stock table and what its structure says. `done` is set
// when re-indexing ran instead, with its result.
bool openStock(shell::Session& s, std::optional<bool>* done) {
  shell::Vars& v = s.vars();
  const std::string path = tablePath(s, "as");
  {
    WorkArea none;
    const auto indexes = catalogueIndexes(s, "as", none);
    if (s.fs().exists(s.path(path + ".dbf")) &&
        !s.fs().exists(s.path(indexes.front().file + ".ntx"))) {
      *done = reindexAlone(s);
      return **done;
    }
  }
  (void)s.areas().select(kAsArea);
  if (!NET_USE(s, path, "as", false, kSharedWait)) return unavailable(s, path);
  WorkArea& as = s.areas().current();
  if (shell::marker(s, shell::Marker::kKod20) &&
      (!has(as, as::KOD13) || as.field(as.fieldIndex(as::KOD13)).len < 20)) {
    if (NET_USE(s, path, "as", true, kOneTry)) {
      *done = reindexAlone(s);
      return **done;
    }
    if (!NET_USE(s, path, "as", false, kSharedWait)) return unavailable(s, path);
  }
  const bool kod13 = has(as, as::KOD13);
  v.set(shell::JEST_KOD13, kod13);
  v.set(shell::JEST_SUR, tf(!kod13 && has(as, as::SUR)));
  if (rt::Status st = attachIndexes(s, "as"); !st.ok() && st.code() != rt::Code::kNotFound) {
    showMessage(s, st.message(), 2);
    return false;
  }
  v.set(shell::JEST_NAZWA1, has(as, as::NAZWA1));
  if (rt::beginsEq(v[shell::J_ATEST], "T")) v.set(shell::JEST_ATEST, tf(has(as, as::ATEST)));
  if (v[shell::J_POZIOM] > 1 && !has(as, as::CENAM)) v.set(shell::J_POZIOM, 1.0);
  v.set(shell::I_AS_GRUPA, static_cast<double>(groupOrder(as)));
  // The raw-material order as re-indexing left it, for a station that
  // starts without re-indexing.
  int raw = 0;
  (void)catalogueIndexes(s, "as", as, &raw);
  v.set(shell::I_SUR, static_cast<double>(raw <= as.orderCount() ? raw : 0));
  if (as.orderCount() > 0) (void)as.setOrder(1);
  (void)as.goTop();
  v.set(shell::JEST_NAZWA1, has(as, as::NAZWA1));
  v.set(shell::JEST_NAZ46, tf(has(as, as::NAZWA1) && shell::marker(s, shell::Marker::kNazwa46)));

  const std::string p23 = tablePath(s, "p23");
  if (rt::beginsEq(v[shell::J_WALUTA], "T") && s.paths().exists(p23 + ".dbf")) {
    if (!openShared(s, "p23")) return false;
    v.set(shell::JEST_WALUTA, tf(has(as, as::WALUTA)));
  } else if (!s.paths().exists(p23 + ".dbf")) {
    v.set(shell::JEST_WALUTA, "N");
  }
  const int kod = as.fieldIndex(as::KOD13);
  v.set(shell::LEN_KOD13, static_cast<double>(kod >= 0 ? as.field(kod).len : 13));
  return true;
}

// Steps 15 to 17: the party registers, upgraded while no other station runs.
bool openParties(shell::Session& s) {
  shell::Vars& v = s.vars();
  if (!openShared(s, "zo", 1)) return false;
  WorkArea& zo = s.areas().area(findTable("zo")->area);
  const std::string& www = v[shell::WWW];
  const bool arg3 = www.starts_with("3");
  const bool cd = rt::upperAscii(www).starts_with("CD");
  auto stored = s.areas().area(kFirmaArea).get(firma::BMR);
  const std::string bmr = stored.ok() ? stored->text() : "";
  const bool current =
      bmr.size() >= 5 && v[shell::HH] == bmr.substr(3, 2) + "\\" + bmr.substr(0, 2);
  const bool wanted = (rebuildWanted(s, "zo", zo) && current && !cd) || arg3 ||
                      (shell::marker(s, shell::Marker::kNodb2) && !has(zo, zo::NODB2));
  bool alone = false;
  if (wanted) {
    alone = openFirma(s, true);
    // Another station at work: the upgrade waits for a start without one.
    if (!alone && !openFirma(s, false)) return giveUp(s, "Mam problemy z wejsciem");
  }
  if (alone) {
    closeLogged(s, zo);
    if (!rebuildShared(s, "zo")) return false;
  }
  v.set(shell::JEST_ZO_NODB1, tf(has(s.areas().area(findTable("zo")->area), zo::NODB1)));

  for (const char* reg : {"zd", "zp", "zf", "zn"}) {
    const bool rebuild = alone || arg3;
    if (rebuild && !rebuildShared(s, reg)) return false;
    if (!rebuild && !openShared(s, reg)) return false;
  }
  if (alone && !openFirma(s, false)) return giveUp(s, "Mam problemy z wejsciem");
  return true;
}

// Step 27: the station's copy of the exchange rates.
bool openRates(shell::Session& s) {
  if (!shell::marker(s, shell::Marker::kWalDbf) || !shell::marker(s, shell::Marker::kWalIni))
    return true;
  const TableEntry* own = findTable("rob_wal");
  closeLogged(s, s.areas().area(own->area));
  if (s.paths().exists(tablePath(s, "rob_wal") + ".ntx"))
    logFailure(s, s.fs().remove(s.path(tablePath(s, "rob_wal") + ".ntx")), "rob_wal.ntx");
  (void)s.areas().select(own->area);
  if (!createTable(s, "rob_wal") ||
      !NET_USE(s, tablePath(s, "rob_wal"), own->alias, true, kWorkingTableWait) ||
      !buildIndexes(s, "rob_wal").ok()) {
    showMessage(s, "Plik wal.dbf niedostepny", 2);
    return false;
  }
  if (!openShared(s, "wal")) return false;
  InitDbfHooks& h = initDbfHooks(s);
  if (h.monthlyRates) h.monthlyRates(s);
  if (s.areas().area(own->area).lastRec() > 0 && h.showRates) h.showRates(s);
  if (h.reconcileRates) h.reconcileRates(s);
  return true;
}

const char* const kPeriodTables[] = {"as",    "zo",   "zd",    "zp",   "zf", "dow",
                                     "dowod", "fa_n", "fa_nx", "slow", "pk"};

}  // namespace

bool preparePeriod(shell::Session& s, std::source_location from) {
  const RoutineFrame frame("preparePeriod", from);
  // Without a period there is no directory to fill (never the working one).
  if (s.vars()[shell::HH].empty()) return true;
  if (s.paths().exists(tablePath(s, "as") + ".dbf")) return true;
  const int keep = s.areas().selected();
  bool ok = true;
  std::vector<std::string> names(std::begin(kPeriodTables), std::end(kPeriodTables));
  names.push_back("zn");
  for (const std::string& name : names) {
    const std::string path = tablePath(s, name);
    if (s.paths().exists(path + ".dbf")) continue;
    const TableEntry* e = findTable(name);
    (void)s.areas().select(e->area);
    if (!createTable(s, name) || !NET_USE(s, path, e->alias, true, kOneTry) ||
        !buildIndexes(s, name).ok()) {
      ok = unavailable(s, path);
    }
    closeLogged(s, s.areas().current());
    if (!ok) break;
  }
  (void)s.areas().select(keep);
  return ok;
}

bool NOWE_DD(shell::Session& s, bool clear_relation) {
  const int keep = s.areas().selected();
  WorkArea& dd = s.areas().area(kDdArea);
  if (initDbfHooks(s).beforeNewDd) initDbfHooks(s).beforeNewDd(s);
  closeLogged(s, dd);
  const std::string path = tablePath(s, "dd");
  for (const char* ext : {".ntx", ".dbf", ".dbt"})
    if (s.paths().exists(path + ext)) logFailure(s, s.fs().remove(s.path(path + ext)), path + ext);
  (void)s.areas().select(kDdArea);
  const bool ok = createTable(s, "dd") && NET_USE(s, path, "dd", true, kWorkingTableWait) &&
                  buildIndexes(s, "dd").ok();
  if (!ok) {
    (void)s.areas().select(keep);
    return unavailable(s, path);
  }
  dd.clearRelations();
  WorkArea& as = s.areas().area(kAsArea);
  if (!clear_relation && as.used()) (void)dd.setRelation(as, "mag+indeks");
  (void)s.areas().select(keep);
  return true;
}

bool INIT_DBF(shell::Session& s, std::string_view period, std::source_location from) {
  const RoutineFrame frame("INIT_DBF", from);
  shell::Vars& v = s.vars();
  v.set(shell::M_DBF, "");
  if (!openFirma(s, false)) return giveUp(s, "Musisz zaczekac");
  if (shell::marker(s, shell::Marker::kCRob)) clearLocalScratch(s);
  v.set(shell::PLIK, "rob\\wydruk" + shell::STR2(v[shell::STACJA]) + ".prn");

  WorkArea& firma = s.areas().area(kFirmaArea);
  (void)firma.goTop();
  v.set(shell::JEST_NODB1, tf(has(firma, firma::NODB1)));
  if (has(firma, firma::ODDZIAL)) v.set(shell::M_ODDZIAL, *firma.get(firma::ODDZIAL));
  if (!rt::trimAll(period).empty()) {
    v.set(shell::HH, std::string(rt::trimAll(period)));
  } else if (auto bmr = firma.get(firma::BMR); bmr.ok() && shell::isMonthPeriod(bmr->text())) {
    v.set(shell::HH, bmr->text().substr(3, 2) + "\\" + bmr->text().substr(0, 2));
  }
  closePeriodAreas(s);
  readSyriusz(s);
  if (!preparePeriod(s)) return false;

  std::optional<bool> reindexed;
  if (!openStock(s, &reindexed)) return false;
  if (reindexed) return *reindexed;

  if (shell::marker(s, shell::Marker::kPartia20)) {
    const TableEntry* e = findTable("partia20");
    (void)s.areas().select(e->area);
    if (!NET_USE(s, "partia20", e->alias, false, kOneTry) || !attachIndexes(s, "partia20").ok()) {
      closeLogged(s, s.areas().current());
      showMessage(s, "2.Ktos uzywa PARTIA20.DBF", 2);
    }
  }
  if (!openParties(s)) return false;
  if (!NOWE_DD(s, true)) return false;

  if (!openShared(s, "dow")) return false;
  v.set(shell::JEST_SWW, tf(has(s.areas().current(), dow::SWW)));
  v.set(shell::JEST_CENA_N, tf(has(s.areas().current(), dow::CENA_N)));
  if (!openShared(s, "dowod", 2)) return false;
  v.set(shell::JEST_OPERATOR, tf(has(s.areas().current(), dowod::OPERATOR)));
  if (!openShared(s, "fa_n")) return false;
  if (!s.paths().exists(tablePath(s, "fa_nx") + ".dbf")) {
    (void)s.areas().select(findTable("fa_nx")->area);
    if (!createTable(s, "fa_nx") || !NET_USE(s, tablePath(s, "fa_nx"), "fa_nx", true, kOneTry) ||
        !buildIndexes(s, "fa_nx").ok())
      return unavailable(s, tablePath(s, "fa_nx"));
  }
  if (!openShared(s, "fa_nx")) return false;
  if (!openShared(s, "slow")) return false;
  v.set(shell::JEST_POZIOM, has(s.areas().current(), slow::POZIOM));
  if (!openShared(s, "pk")) return false;
  if (s.areas().current().lastRec() == 0 && ADD_REC(s, 1))
    logFailure(s, s.areas().current().unlock(), s.areas().current().alias());

  if (shell::marker(s, shell::Marker::kAkcyzanr) && initDbfHooks(s).excise)
    initDbfHooks(s).excise(s);

  WorkArea& dd = s.areas().area(kDdArea);
  if (s.areas().area(kAsArea).used()) (void)dd.setRelation(s.areas().area(kAsArea), "mag+indeks");
  for (int n = 1; n <= rt::table::WorkAreas::kCount; ++n)
    if (s.areas().area(n).used())
      logFailure(s, s.areas().area(n).unlock(), s.areas().area(n).alias());
  (void)dd.goTop();

  // Saves other copies or this station's last run left cut short.
  (void)REPAIR_WRITES(s);
  if (initDbfHooks(s).postingRepair) (void)initDbfHooks(s).postingRepair(s);
  if (!openRates(s)) return false;
  if (s.paths().exists("ROB0\\GAZETKA1.DBF") && shell::marker(s, shell::Marker::kGazetka1) &&
      initDbfHooks(s).leaflet)
    initDbfHooks(s).leaflet(s);
  (void)s.areas().select(kFirmaArea);
  return true;
}

}  // namespace store
