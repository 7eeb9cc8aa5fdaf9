/*
 * Re-indexes the tables of a company and its current period: INIT_NTX builds a Reindex, whose
 * run() takes the steps in a fixed order. A typical step opens a table exclusively, upgrades its
 * structure, repairs its records and only then builds its indexes, so that the keys come from
 * repaired data. Some steps rely on tables that earlier ones left open or selected. A trace file
 * is written before the period's indexes are deleted and is removed only when the run succeeds
 * with no failed write noted.
 */
#include "store/reindex.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/textutil.h"
#include "store/catalogue.h"
#include "store/closing.h"
#include "store/edit.h"
#include "store/firma.h"
#include "store/init_dbf.h"
#include "store/names.h"
#include "store/net.h"
#include "store/reindex_steps.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace store {

namespace {

using rt::table::WorkArea;

constexpr int kSmallArea = 19;
// takeOver() opens the brought table here for a check and closes it again; priceLists() opens the
// price list here.
constexpr int kScratchArea = 88;
constexpr double kTableWait = 20;
constexpr size_t kTransferKeep = 200;
constexpr int kTransferDays = 30;

// A variable that holds no text reads as empty, so callers can compare the result without asking
// for its type.
std::string param(shell::Session& s, std::string_view name) {
  rt::Value v = s.vars().get(name);
  return v.isText() ? v.text() : "";
}

// The same day and month `years` later (the 29th of February of a year
// that has none becomes the 28th).
rt::Date shiftYears(rt::Date d, int years) {
  const int y = d.year() + years;
  return rt::Date::fromYmd(y, d.month(), std::min(d.day(), rt::daysInMonth(y, d.month())));
}

// The loop starts at area 2 and passes over kProgramArea; the other areas in use are closed,
// because the steps open their tables exclusively.
void closeAreas(shell::Session& s) {
  for (int n = 2; n <= rt::table::WorkAreas::kCount; ++n)
    if (n != kProgramArea && s.areas().area(n).used()) closeLogged(s, s.areas().area(n));
}

// The result is false in every case, so that a step can show the message and fail in one return
// statement.
bool unavailable(shell::Session& s, const std::string& path) {
  showMessage(s, unavailableMessage(s, path), 5);
  return false;
}

// One run of INIT_NTX: the mode, and the steps in their order.
class Reindex {
 public:
  // The mode is compared in upper case and by its beginning, so "bez_init_dbf" followed by more
  // text also selects a closing run. Any mode that is not blank sets mode_given_, which only
  // reconcile() asks about. All three flags are read once here: changing WWW during the run does
  // not change arg3_.
  Reindex(shell::Session& s, std::string_view mode)
      : s_(s),
        closing_(rt::upperAscii(mode).starts_with("BEZ_INIT_DBF")),
        mode_given_(!rt::trimAll(mode).empty()),
        arg3_(s.vars()[shell::WWW].starts_with("3")) {}

  bool run();

 private:
  // Opens a table of the catalogue exclusively in its area, selected.
  bool open(std::string_view name, double wait, std::string* path = nullptr);
  // The catalogue's upgrade when its trigger holds or the start was "3".
  bool upgrade(std::string_view name);
  bool index(std::string_view name);
  bool prepared(std::string_view name);
  // A table the period cannot do without: opened exclusively and upgraded,
  // or null after the message.
  WorkArea* required(std::string_view name);
  // False only when the period's own table cannot be opened again. A NOTE table that is missing,
  // in use or unsuitable counts as success and changes nothing.
  bool takeOver(std::string_view name, bool need_kto = false);
  void restore(std::string_view name);
  // The reset of month figures that a reconciliation recomputes.
  bool resetMonth() const {
    // The kTylkoFan marker wins over both other conditions. Outside a closing run the figures are
    // zeroed only when a KOREKTA_AS hook exists to compute them again; without it they would stay
    // at zero.
    if (shell::marker(s_, shell::Marker::kTylkoFan)) return false;
    if (closing_) return true;
    return s_.vars()[shell::KOREKTA__AS] && static_cast<bool>(reindexHooks(s_).KOREKTA_AS);
  }

  // A false from one of the bool steps stops run(), except from reconcile(), whose result is not
  // used. The void steps show or note what went wrong and let the run go on.
  void operators();
  void transferOrders();
  void packaging();
  bool smallTables();
  bool stock();
  void replaceKeyFields(WorkArea& as);
  void foreignNames();
  void batches();
  bool rates();
  void parties();
  void addressBook();
  void priceLists();
  bool documents();
  bool kinds();
  void orders();
  bool settlements();
  bool settlementCopy();
  bool accounts();
  bool reconcile();

  // A write of a step that did not go through: logged, and the trace stays
  // so that the next start re-indexes again.
  void noted(const rt::Status& st, std::string_view what) {
    if (st.ok()) return;
    logFailure(s_, st, what);
    lapse_ = true;
  }
  // The alias is read before the close, since it has to name the table in the log afterwards.
  void closeCurrent() {
    const std::string name = s_.areas().current().alias();
    noted(s_.areas().current().close(), name);
  }

  shell::Session& s_;
  const bool closing_, mode_given_, arg3_;
  // Set by noted() and not cleared during the run, so a single failed write is enough to keep the
  // trace file, even if everything after it succeeds.
  bool lapse_ = false;
};

// The path is handed out before the open is tried, so that a caller can name the file in its
// message when the open fails. The table's area is selected first and stays selected, which is
// what lets upgrade() and the steps work on the current area. A name that is not in the catalogue
// fails before either happens.
bool Reindex::open(std::string_view name, double wait, std::string* path_out) {
  const TableEntry* e = findTable(name);
  if (!e) return false;
  const std::string path = tablePath(s_, name);
  if (path_out) *path_out = path;
  (void)s_.areas().select(e->area);
  return NET_USE(s_, path, e->alias, true, wait);
}

// Works on the selected area, so open() must have been called for the same table just before. A
// table that needs no rebuild counts as success.
bool Reindex::upgrade(std::string_view name) {
  WorkArea& a = s_.areas().current();
  if (!arg3_ && !rebuildWanted(s_, name, a)) return true;
  if (rt::Status st = upgradeTable(s_, name); !st.ok()) {
    showMessage(s_, st.message(), 2);
    return false;
  }
  return true;
}

// A failure is shown here, so the caller only has to decide whether the run can go on without the
// table.
bool Reindex::index(std::string_view name) {
  // The table being indexed stands on the screen: a large period takes minutes.
  showMessage(s_, "Indeksowanie pliku " + std::string(name) + ".dbf", -1);
  if (rt::Status st = buildIndexes(s_, name); !st.ok()) {
    showMessage(s_, st.message(), 2);
    return false;
  }
  return true;
}

// The structure comes first, because the index keys are built on the fields it defines; after a
// failed upgrade no index is built.
bool Reindex::prepared(std::string_view name) { return upgrade(name) && index(name); }

WorkArea* Reindex::required(std::string_view name) {
  std::string path;
  if (!open(name, kTableWait, &path)) {
    (void)unavailable(s_, path);
    return nullptr;
  }
  if (!upgrade(name)) return nullptr;
  // The pointer leads to the session's own work area: the caller does not own it, and the table
  // stays open in it after the step.
  return &s_.areas().current();
}

// A table brought from a portable computer ("NOTE\as.dbf") replaces the
// period's own; the table is reopened in its area afterwards.
bool Reindex::takeOver(std::string_view name, bool need_kto) {
  const std::string note = "NOTE\\" + std::string(name);
  if (!s_.paths().exists(note + ".dbf")) return true;
  const TableEntry* e = findTable(name);
  WorkArea& target = s_.areas().area(e->area);
  // Both are copied before the target is closed, because the reopening at the end needs them.
  const std::string target_path = target.path(), alias = target.alias();
  const int keep = s_.areas().selected();
  (void)s_.areas().select(kScratchArea);
  // The brought table is opened only as a test. If it cannot be had exclusively, or need_kto is
  // set and it has no KTO field, the period's table is kept and the NOTE file stays where it is.
  bool ok = NET_USE(s_, note, "note", true, 2);
  if (ok && need_kto) ok = has(s_.areas().current(), fa_n::KTO);
  closeCurrent();
  (void)s_.areas().select(keep);
  if (!ok) return true;
  noted(target.close(), alias);
  const std::string from = s_.path(note + ".dbf");
  // The brought file is removed only after a successful copy; after a failed one it stays and is
  // tried again at the next run.
  if (rt::Status st = reindex::copyFile(s_, from, target_path); st.ok())
    noted(s_.fs().remove(from), from);
  else
    showMessage(s_, st.message(), 2);
  // This open alone decides the result: after a failed copy the step still succeeds as long as the
  // table at the old path opens.
  return target.open(target_path, alias, rt::table::Share::kExclusive).ok();
}

void Reindex::restore(std::string_view name) {
  // A closing run restores nothing, and a restoreFromClosing hook replaces the whole built-in way
  // that follows.
  if (closing_) return;
  if (reindexHooks(s_).restoreFromClosing) {
    reindexHooks(s_).restoreFromClosing(s_, name);
    return;
  }
  // A closing of the month before stopped after it made this one current:
  // the table goes back to the backup it wrote today (ZMIEN_ZBIOR).
  const std::string hh = s_.vars()[shell::HH];
  const std::string n(name);
  // Two things must hold: a closing stopped before this period, and a backup exists in its
  // directory. For "14\03" and fa_n that is "14\03\fa_n_.dbf"; the stock table may have "as0.dbf"
  // instead.
  if (!closingStoppedBefore(s_, hh) || !(s_.paths().exists(hh + "\\" + n + "_.dbf") ||
                                         (n == "as" && s_.paths().exists(hh + "\\as0.dbf"))))
    return;
  const TableEntry* e = findTable(name);
  if (!e) return;
  WorkArea& a = s_.areas().area(e->area);
  // The table is closed while ZMIEN_ZBIOR works on its file and opened again whether or not
  // anything was restored, since the calling step goes on with it.
  noted(a.close(), name);
  const bool restored = ZMIEN_ZBIOR(s_, hh, name);
  if (!open(name, kTableWait)) return;
  if (restored) logError(s_, "Przywrocono " + std::string(name) + "_ w " + hh);
}

void Reindex::operators() {
  if (!s_.paths().exists("prawa.dbf")) return;
  (void)s_.areas().select(kPrawaArea);
  if (!NET_USE(s_, "prawa", "prawa", true, kTableWait)) return;
  WorkArea& a = s_.areas().current();
  // Only the first record counts, and an empty table leaves M_BOSS0 as it was. With a bossPassword
  // hook the stored text goes through it; otherwise only the trailing blanks are cut.
  if (a.goTop().ok() && !a.eof()) {
    auto stored = a.get(field("prawa", "HASLO"));
    const std::string haslo = stored.ok() && stored->isText() ? stored->text() : "";
    s_.vars().set(shell::M_BOSS0, reindexHooks(s_).bossPassword
                                      ? reindexHooks(s_).bossPassword(s_, haslo)
                                      : rt::trimRight(haslo));
  }
  noted(reindex::ltrimField(a, field("prawa", "NAZWISKO")), "prawa");
  noted(a.close(), "prawa");
}

// Moves old transfer orders from pp.dbf to an archive named after the year. With kTransferKeep
// records or fewer the table is closed again untouched, so a small table keeps even its old
// orders.
void Reindex::transferOrders() {
  if (!s_.paths().exists("PP.DBF") || rt::beginsEq(param(s_, "J_PP_PLIK"), "PACZKA")) return;
  (void)s_.areas().select(kSmallArea);
  if (!NET_USE(s_, "pp", "pp_dbf", true, kTableWait)) return;
  WorkArea& a = s_.areas().current();
  if (a.lastRec() <= kTransferKeep) return void(a.close());
  // Dates are compared as "yyyymmdd" text, which sorts as the dates do. With today 31.03.2014 the
  // limit is "20140301": an order of 28.02.2014 leaves and one of 01.03.2014 stays.
  const std::string limit = (s_.today() - kTransferDays).dtos();
  // A record leaves when it is deleted or when either date is filled in and lies before the limit.
  // An empty date does not count as old, and a date field missing from the table is left out of
  // the condition.
  std::string old = "DELETED()";
  for (std::string_view f : {field("pp", "DATA_DR"), field("pp", "DATA")})
    if (has(a, f))
      old += " .OR. (!EMPTY(" + std::string(f) + ") .AND. DTOS(" + std::string(f) + ")<\"" + limit +
             "\")";
  const std::string& hh = s_.vars()[shell::HH];
  // The first two characters of HH give the year, so "14\03" leads to the archive PP2014.
  const std::string archive = "PP20" + hh.substr(0, std::min<size_t>(2, hh.size()));
  const std::string xxx = s_.paths().lower("xxx");
  rt::table::CopyOptions leaving, staying;
  leaving.for_cond = old;
  leaving.with_deleted = true;
  // The exact opposite of the condition for leaving, so that each record belongs to one of the two
  // copies and none to both.
  staying.for_cond = "!(" + old + ")";
  rt::Status st;
  // Without an archive the copy itself becomes the archive; otherwise the leaving records go
  // through the scratch table xxx and are appended.
  if (!s_.paths().exists(archive + ".dbf")) {
    st = a.copyTo(s_.paths().lower(archive), leaving);
  } else {
    st = a.copyTo(xxx, leaving);
    // Deleted orders reach an existing archive as they reach a new one,
    // still marked, instead of being lost on the way.
    WorkArea arc(s_.fs());
    arc.setShowDeleted(true);
    if (st.ok()) st = arc.open(s_.path(archive + ".dbf"), "pp_arc", rt::table::Share::kExclusive);
    if (st.ok()) st = arc.appendFrom(xxx + ".dbf");
    noted(arc.close(), archive);
    // The scratch name has to be free again, because the records that stay are copied under it
    // next.
    noted(s_.fs().remove(xxx + ".dbf"), xxx);
  }
  // The records that stay become the new table only once they are all
  // copied: the old one is replaced by a rename, never emptied first.
  if (st.ok()) st = a.copyTo(xxx, staying);
  // Read before the close, because the rename below needs the path. The table is closed first so
  // that its file can be replaced.
  const std::string path = a.path();
  const rt::Status closed = a.close();
  if (st.ok()) st = closed;
  if (st.ok()) st = s_.fs().rename(xxx + ".dbf", path);
  // Whichever step failed, the scratch copy is taken away and the user sees the first failure.
  if (!st.ok()) {
    noted(s_.fs().remove(xxx + ".dbf"), xxx);
    showMessage(s_, st.message(), 2);
  }
}

void Reindex::packaging() {
  if (!s_.paths().exists("OPAK.DBF")) return;
  // An existing index is kept unless the kOpakFo marker is set or the start was "3"; a missing
  // OPAK.NTX is built in any case.
  if (!shell::marker(s_, shell::Marker::kOpakFo) && s_.paths().exists("OPAK.NTX") && !arg3_) return;
  if (open("opak", kTableWait)) (void)prepared("opak");
  closeCurrent();
}

bool Reindex::smallTables() {
  struct Small {
    std::string_view name;
    shell::Marker marker;
  };
  for (const Small& t : {Small{"as_zb", shell::Marker::kAsZb}, Small{"wal", shell::Marker::kWal},
                         Small{"dostawcy", shell::Marker::kDostawcyXxx}}) {
    const std::string file = std::string(t.name) + ".dbf";
    // The marker only decides whether a missing table is created. Without marker and file the
    // table is passed over, while an existing file is indexed even when its marker is gone.
    if (!s_.paths().exists(file) && shell::marker(s_, t.marker)) createTable(s_, t.name);
    if (!s_.paths().exists(file)) continue;
    if (!open(t.name, kTableWait) || !prepared(t.name)) {
      showMessage(s_, "Plik " + file + " niedostepny", 2);
      return false;
    }
    closeCurrent();
  }
  return true;
}

// Brings the stock table to a state the other steps can use: a NOTE table or a backup is put in
// place first, then the structure is upgraded, the records are repaired in one pass and the
// indexes are built last. The table stays open in kAsArea.
bool Reindex::stock() {
  std::string path;
  if (!open("as", kTableWait, &path)) return unavailable(s_, path);
  if (!takeOver("as")) return unavailable(s_, path);
  restore("as");
  WorkArea& as = s_.areas().area(kAsArea);
  (void)s_.areas().select(kAsArea);
  // Asked before the upgrade, so that a DATA_INI field the upgrade adds can be told from one that
  // was there. Only a new field is filled with today's date; existing dates are kept.
  const bool had_data_ini = has(as, as::DATA_INI);
  if (!upgrade("as")) return false;
  const bool new_data_ini = !had_data_ini && has(as, as::DATA_INI);

  const bool reset = resetMonth();
  if (reset) showMessage(s_, "BO miesiaca na as", -1);
  const std::string& hh = s_.vars()[shell::HH];
  // Characters 3 and 4 of HH are the month: "14\01" is January, "14\10" is not.
  const bool january = hh.size() >= 5 && hh.substr(3, 2) == "01";
  const bool book_prices = rt::beginsEq(param(s_, "J_ODCH"), "T");
  // Field positions are looked up once for the whole pass, and only after the upgrade, which can
  // change the structure. A negative position means that the table has no such field.
  const int i_kod13 = as.fieldIndex(as::KOD13), i_oferta = as.fieldIndex(as::OFERTA);
  const bool has_sd = has(as, as::B_R_I_SD);
  const rt::Date today = s_.today();
  // A crash between an append and its first write leaves a record with no
  // warehouse, code or name: nothing can find or mend it, so it goes, named
  // in the log.
  const int i_mag = as.fieldIndex(as::MAG), i_indeks = as.fieldIndex(as::INDEKS),
            i_nazwa = as.fieldIndex(as::NAZWA);
  std::vector<uint32_t> blank;
  auto isBlank = [&] {
    // A field missing from the structure also answers false, so a table without one of the three
    // loses no record.
    for (int i : {i_mag, i_indeks, i_nazwa})
      if (i < 0 || !rt::trimAll(as.table()->raw(i)).empty()) return false;
    return true;
  };
  // Only what differs is written: on a tidy table the pass reads alone.
  rt::Status st = reindex::forEachRecord(s_, as, reset, [&]() -> rt::Status {
    // The record number is kept for the message, and the other repairs are skipped for this
    // record.
    if (!as.deleted() && isBlank()) {
      blank.push_back(as.recno());
      return as.deleteRecord();
    }
    for (std::string_view f : {as::REZERWA, as::REZERWA0})
      if (has(as, f) && number(as, f) != 0) RT_TRY(as.put(f, rt::Value(0.0)));
    for (int i : {as.fieldIndex(as::MAG), as.fieldIndex(as::INDEKS), i_kod13}) {
      if (i < 0) continue;
      std::string_view raw = as.table()->raw(i);
      // A field of blanks only is left alone. Only a text behind leading blanks is moved to the
      // left, because the blanks would give it a different place in the index from the same text
      // without them.
      if (!raw.empty() && raw[0] == ' ' && raw.find_first_not_of(' ') != std::string_view::npos)
        RT_TRY(as.put(i, rt::Value(rt::trimLeft(raw))));
    }
    if (i_oferta >= 0 && !rt::trimAll(as.table()->raw(i_oferta)).empty())
      RT_TRY(as.put(i_oferta, rt::Value(std::string())));
    if (new_data_ini) RT_TRY(as.put(as::DATA_INI, rt::Value(today)));
    if (!reset) return rt::Status::Ok();
    const double bo = number(as, as::B_BO_I);
    // The record keeps its own CENA0 when B_BO_I is zero to three decimals, or in January when
    // J_ODCH begins with "T"; otherwise CENA_01 takes its place. With B_BO_I 10, CENA0 5 and
    // CENA_01 4 in March, CENA0 becomes 4 and B_BO_W 40.
    const bool own = (book_prices && january) || shell::NEWROUND(bo, 3) == 0;
    const double price = own ? number(as, as::CENA0) : number(as, as::CENA_01);
    RT_TRY(as.put(as::CENA0, rt::Value(price)));
    RT_TRY(as.put(as::B_BO_W, rt::Value(bo * price)));
    // The month's figures start again from zero and ILOSC below goes back to B_BO_I, so that a
    // later recomputation does not add to old sums.
    for (std::string_view f : {as::B_P_I, as::B_P_W, as::B_R_I, as::B_R_W})
      RT_TRY(as.put(f, rt::Value(0.0)));
    if (has_sd) RT_TRY(as.put(as::B_R_I_SD, rt::Value(0.0)));
    RT_TRY(as.put(as::ILOSC, rt::Value(bo)));
    auto name = as.get(as::NAZWA);
    if (name.ok()) RT_TRY(as.put(as::NAZWA, rt::Value(rt::upperPolish(name->text()))));
    return rt::Status::Ok();
  });
  // A failed pass ends the whole run here, before any stock index is built on half-repaired
  // records.
  if (!st.ok()) {
    showMessage(s_, st.message(), 2);
    return false;
  }
  if (!blank.empty()) {
    std::string list;
    // Gives the numbers as "12,57,103", with no comma before the first.
    for (uint32_t r : blank) list += (list.empty() ? "" : ",") + std::to_string(r);
    const std::string what = "Usunieto puste kartoteki w as.dbf, rekordy: " + list;
    logError(s_, what);
    showMessage(s_, what, 3);
  }
  replaceKeyFields(as);
  if (!index("as")) return false;
  // The merge runs on a table already indexed and can change its records, so the indexes are built
  // a second time after it. A failed merge is only shown; a table that is no longer open ends the
  // run.
  if (arg3_) {
    if (rt::Status merged = reindex::mergeStockTotals(s_); !merged.ok())
      showMessage(s_, merged.message(), 2);
    (void)s_.areas().select(kAsArea);
    if (!as.used() || !index("as")) return unavailable(s_, path);
  }
  // Stays 0 unless catalogueIndexes() sets it, so I_SUR always gets a defined value.
  int raw_material = 0;
  (void)catalogueIndexes(s_, "as", as, &raw_material);
  s_.vars().set(shell::I_SUR, raw_material);
  if (!closing_) (void)AS_DUBLOWANE(s_);
  return true;
}

// Key fields the stock indexes are to be built on, filled once from
// another field when a marker asks for it; the marker goes when done.
void Reindex::replaceKeyFields(WorkArea& as) {
  auto once = [&](shell::Marker marker, std::string_view to, std::string_view from) {
    // With either field missing nothing is copied and the marker stays, so the copy can still be
    // made once the table has both.
    if (!shell::marker(s_, marker) || !has(as, to) || !has(as, from)) return;
    const int i_to = as.fieldIndex(to), i_from = as.fieldIndex(from);
    rt::Status st = reindex::forEachRecord(s_, as, false, [&]() -> rt::Status {
      const std::string_view value = as.table()->raw(i_from);
      // The raw bytes are compared, padding included, so records already equal are not written and
      // a repeated run costs only reading.
      if (as.table()->raw(i_to) == value) return rt::Status::Ok();
      return as.put(i_to, rt::Value(std::string(value)));
    });
    // After a failure the marker is kept, so the next run takes up the copy again.
    if (!st.ok()) return showMessage(s_, st.message(), 2);
    // A marker left behind only repeats a copy already made.
    noted(s_.fs().remove(s_.path(shell::markerName(marker))), shell::markerName(marker));
  };
  // The marker alone is not enough: J_NAZWA must also mention KOD13, in capitals or small letters.
  if (rt::upperAscii(param(s_, "J_NAZWA")).find("KOD13") != std::string::npos)
    once(shell::Marker::kKod13rep, as::KOD13, as::KOD13DISP);
  if (shell::marker(s_, shell::Marker::kSur) && shell::marker(s_, shell::Marker::kSurMag))
    once(shell::Marker::kSurRep, as::SUR, as::INDEKS);
}

void Reindex::foreignNames() {
  if (!shell::marker(s_, shell::Marker::kAsEx)) return;
  if (!s_.paths().exists("as_ex0.dbf")) createTable(s_, "as_ex0");
  if (open("as_ex0", 5)) {
    WorkArea& a = s_.areas().current();
    rt::Status st;
    // Only a table with no records is filled, with one record for each of the four language
    // letters. After the first failure st blocks the remaining writes, and noted() reports that
    // failure.
    if (a.lastRec() == 0)
      for (const char* lang : {"A", "F", "N", "S"}) {
        if (st.ok()) st = a.appendBlank();
        if (st.ok()) st = putFields(a, {{field("as_ex0", "JEZYK"), rt::Value(lang)}});
      }
    noted(st, "as_ex0");
    (void)index("as_ex0");
    noted(a.close(), "as_ex0");
  } else {
    showMessage(s_, "Ktos uzywa AS_EX0.DBF", 2);
  }
  if (!s_.paths().exists("as_ex.dbf")) createTable(s_, "as_ex");
  // The wait is 5 here instead of kTableWait, and a table in use is only announced: the run goes
  // on without it.
  if (open("as_ex", 5)) {
    (void)prepared("as_ex");
    closeCurrent();
  } else {
    showMessage(s_, "Ktos uzywa AS_EX.DBF", 2);
  }
}

void Reindex::batches() {
  if (!shell::marker(s_, shell::Marker::kPartia20)) return;
  if (!s_.paths().exists("partia20.dbf")) createTable(s_, "partia20");
  if (!open("partia20", 5)) return showMessage(s_, "Ktos uzywa PARTIA20.DBF", 2);
  WorkArea& a = s_.areas().current();
  // all_deleted stays true for an empty table as well, so any is needed to tell that nothing was
  // there.
  bool any = false, all_deleted = true;
  noted(reindex::forEachRecord(s_, a, false,
                               [&]() {
                                 any = true;
                                 all_deleted = all_deleted && a.deleted();
                                 return rt::Status::Ok();
                               }),
        a.alias());
  if (any && all_deleted) noted(a.zap(), "partia20");
  const int day = s_.today().day();
  const bool marker = shell::marker(s_, shell::Marker::kPack20);
  // The table is packed on the 2nd and 3rd of a month, or on any day when the kPack20 marker asks
  // for it. Records with an empty MAG are marked as deleted first, so that the same pack takes
  // them out.
  if (day == 2 || day == 3 || marker) {
    const int i_mag = a.fieldIndex(field("partia20", "MAG"));
    noted(reindex::forEachRecord(s_, a, false,
                                 [&]() -> rt::Status {
                                   if (i_mag >= 0 && !a.deleted() &&
                                       rt::trimAll(a.table()->raw(i_mag)).empty())
                                     return a.deleteRecord();
                                   return rt::Status::Ok();
                                 }),
          a.alias());
    if (rt::Status st = a.pack(); !st.ok()) showMessage(s_, st.message(), 2);
    // The marker is renamed once the pack has been tried, so that it asks for one pack and not for
    // one at each run.
    if (marker)
      noted(s_.fs().rename(s_.path("PACK20.TXT"), s_.paths().lower("pack20.tx")), "PACK20.TXT");
  }
  (void)index("partia20");
  noted(a.close(), "partia20");
}

bool Reindex::rates() {
  const std::string file = s_.vars()[shell::HH] + "\\p23.dbf";
  if (!s_.paths().exists(file)) {
    // A period without the table is no failure: the variable tells the rest of the program so, and
    // the run goes on.
    s_.vars().set(shell::JEST_WALUTA, "N");
    return true;
  }
  // The table exists but J_WALUTA does not ask for it, so it is neither opened nor indexed and
  // JEST_WALUTA keeps its value.
  if (!rt::beginsEq(s_.vars()[shell::J_WALUTA], "T")) return true;
  std::string path;
  if (!open("p23", kTableWait, &path) || !index("p23")) return unavailable(s_, path);
  return true;
}

void Reindex::parties() {
  // The registers are not closed at the end of a round: priceLists() later seeks in the open zo.
  for (std::string_view reg : {"zo", "zd", "zp", "zf"}) {
    // A register that cannot be had is left for the next run; the others
    // and the rest of the period are still indexed.
    if (!open(reg, kTableWait)) continue;
    if (reg == "zo" && !takeOver("zo")) continue;
    restore(reg);
    WorkArea& a = s_.areas().current();
    noted(reindex::ltrimField(a, zo::ODB), a.alias());
    // This pass has two uses: a closing run zeroes OBWN and OBMA in every register, and R_DATA is
    // emptied in zo whenever the field exists. With neither, the register is not walked through.
    if (closing_ || (reg == "zo" && has(a, zo::R_DATA))) {
      const bool r_data = reg == "zo" && has(a, zo::R_DATA);
      noted(reindex::forEachRecord(s_, a, false,
                                   [&]() -> rt::Status {
                                     if (closing_) {
                                       RT_TRY(a.put(zo::OBWN, rt::Value(0.0)));
                                       RT_TRY(a.put(zo::OBMA, rt::Value(0.0)));
                                     }
                                     if (r_data) RT_TRY(a.put(zo::R_DATA, rt::Value(rt::Date())));
                                     return rt::Status::Ok();
                                   }),
            a.alias());
    }
    if (!index(reg)) continue;
    if (arg3_) (void)TOT_ZODPF(s_, reg);
    if (reg == "zo" && shell::marker(s_, shell::Marker::kKelner)) {
      WorkArea& zo = s_.areas().current();
      rt::Status st;
      // STOL01 stands for the whole set: when it is found nothing is added, otherwise 99 records
      // are appended until one fails. For n = 7 they hold ODB "STOL07  " and NODB "STOLIK 07". The
      // seek needs the index built just above.
      if (zo.seek(rt::Value("STOL01  ")).ok() && !zo.found())
        for (int n = 1; n <= 99 && st.ok(); ++n) {
          const std::string nn = shell::STR2(n);
          st = zo.appendBlank();
          if (st.ok())
            st = putFields(zo, {{zo::ODB, rt::Value("STOL" + nn + "  ")},
                                {zo::NODB, rt::Value("STOLIK " + nn)}});
        }
      noted(st, "zo");
    }
  }
}

void Reindex::addressBook() {
  if (!s_.paths().exists("zn.dbf")) return;
  // The old index file goes first, so that the new one does not start from its contents.
  if (s_.paths().exists("zn.ntx")) noted(s_.fs().remove(s_.path("zn.ntx")), "zn.ntx");
  if (open("zn", kTableWait)) (void)index("zn");
}

// Runs only for the start "3". First KOMU and MAG are filled in, then the table is indexed and
// records with a repeated key are removed; the order matters because MAG is part of that key.
void Reindex::priceLists() {
  if (!arg3_ || !s_.paths().exists("HLP\\RABAT.DBF")) return;
  (void)s_.areas().select(kScratchArea);
  if (!NET_USE(s_, "hlp\\rabat", "cBieg", true, kTableWait)) return;
  WorkArea& a = s_.areas().current();
  WorkArea& zo = s_.areas().area(3);
  // KOMU is copied only with the marker set, the field present in both tables and zo left open by
  // parties(); a register that could not be opened there just skips this part.
  if (shell::marker(s_, shell::Marker::kHlpKomu) && has(a, "KOMU") && zo.used() &&
      has(zo, zo::KOMU)) {
    showMessage(s_, "REPLACE cbieg->komu WITH zo->komu", -1);
    (void)zo.setOrder(1);
    noted(reindex::forEachRecord(s_, a, true,
                                 [&]() -> rt::Status {
                                   auto odb = a.get("ODB");
                                   auto komu = a.get("KOMU");
                                   // A record without ODB cannot be looked up, and one whose KOMU
                                   // is filled in keeps its value.
                                   if (!odb.ok() || !komu.ok() ||
                                       rt::trimAll(odb->text()).empty() ||
                                       !rt::trimAll(komu->text()).empty())
                                     return rt::Status::Ok();
                                   if (zo.seek(*odb).ok() && zo.found())
                                     return a.put("KOMU", *zo.get(zo::KOMU));
                                   return rt::Status::Ok();
                                 }),
          a.alias());
  }
  const std::string mag = s_.vars()[shell::J_MAG_GLOW];
  // Only the first record is looked at: when its MAG differs from J_MAG_GLOW, the whole table is
  // rewritten with that value; when it is equal, nothing is written.
  if (shell::marker(s_, shell::Marker::kCbiegMag) && a.goTop().ok() && !a.eof() &&
      !rt::exactEq(a.get("MAG")->text(), rt::padRight(mag, 1)))
    noted(reindex::forEachRecord(s_, a, false, [&]() { return a.put("MAG", rt::Value(mag)); }),
          a.alias());
  // The first record of each key stays; the others go, and the table is
  // written anew beside the old one by the pack.
  if (!index("rabat")) return;
  std::string last;
  // Keeps the first record from being compared with last, which is still empty and would equal an
  // empty key.
  bool first = true;
  (void)a.setOrder(1);
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
    // The index brings equal keys together, so comparing with the record before is enough: of the
    // keys A, A, B the second A is deleted.
    const std::string key = a.get("ODB")->text() + a.get("MAG")->text() + a.get("INDEKS")->text();
    if (!first && rt::exactEq(key, last)) noted(a.deleteRecord(), "rabat");
    last = key;
    first = false;
  }
  // A pack renumbers the records, so the indexes built for the search are out of date and are
  // built again after it.
  if (rt::Status st = a.pack(); !st.ok()) showMessage(s_, st.message(), 2);
  (void)index("rabat");
}

// Prepares the two document tables in the same way: carried records are appended first, then dates
// are corrected, ODB is trimmed and month figures are reset, and the index comes last because
// these passes can change its keys.
bool Reindex::documents() {
  const std::string& hh = s_.vars()[shell::HH];
  const std::string yy = hh.substr(0, 2), mm = hh.size() >= 5 ? hh.substr(3, 2) : "";
  // A year beginning with 9 belongs to the 1900s and any other to the 2000s: "97\05" gives 1997
  // and month 5, "14\03" gives 2014 and month 3.
  const int year = std::atoi(((yy.starts_with("9") ? "19" : "20") + yy).c_str());
  const int month = std::atoi(mm.c_str());
  const bool tylko = shell::marker(s_, shell::Marker::kTylkoFan);
  for (std::string_view name : {"dow", "dowod"}) {
    std::string path;
    if (!open(name, kTableWait, &path)) return unavailable(s_, path);
    WorkArea& a = s_.areas().current();
    bool convert = false;
    if (!s_.vars()[shell::WWW].starts_with("0") && a.lastRec() > 0) {
      (void)a.goTo(1);
      const rt::Date first = date(a, dow::DATA);
      (void)a.goTo(a.lastRec());
      const rt::Date last = date(a, dow::DATA);
      // The first record must lie in the period's year and month, while for the last only the year
      // is compared. This only raises the question; the dates are changed further down if the
      // kKonwer marker is set too.
      convert = first.year() != year || first.month() != month || last.year() != year;
    }
    if (arg3_ || rebuildWanted(s_, name, a)) {
      showMessage(s_, "Zaciagam " + std::string(name) + ".dbf", -1);
      if (!upgrade(name)) return false;
    }
    const std::string carried = hh + "\\" + std::string(name) + "_wz";
    if (!tylko && s_.paths().exists(carried + ".dbf")) {
      // Appended, the carried records must go, or the next run appends
      // them twice: a failure to remove them is at least on record.
      if (APPEND_FROM(s_, carried)) noted(s_.fs().remove(s_.path(carried + ".dbf")), carried);
    }
    WorkArea& t = s_.areas().current();
    std::vector<int> dates;
    for (int i = 0; i < t.fieldCount(); ++i)
      if (t.field(i).type == rt::Type::kDate) dates.push_back(i);
    (void)t.goTo(1);
    // Recognises years stored in the wrong century by the first record alone: a date of 1904 in
    // the period "04\03" means that the table's dates before 2000 move on by 100 years.
    const bool century = hh.starts_with("0") && t.lastRec() > 0 &&
                         date(t, dow::DATA).year() >= 1900 && date(t, dow::DATA).year() < 2000;
    if (century) showMessage(s_, "Konwertuje daty w pliku " + path, -1);
    const bool to_period = convert && shell::marker(s_, shell::Marker::kKonwer);
    if (century || to_period) {
      noted(reindex::forEachRecord(s_, t, true,
                                   [&]() -> rt::Status {
                                     for (int i : dates) {
                                       rt::Date d = t.get(i)->date();
                                       // An empty date stays empty; it must not turn into a date
                                       // of the period.
                                       if (d.empty()) continue;
                                       if (century && d.year() < 2000) d = shiftYears(d, 100);
                                       // The day is kept as far as the month allows: the 31st
                                       // becomes 28.02.2014 in the period "14\02".
                                       if (to_period)
                                         d = rt::Date::fromYmd(
                                             year, month,
                                             std::min(d.day(), rt::daysInMonth(year, month)));
                                       RT_TRY(t.put(i, rt::Value(d)));
                                     }
                                     return rt::Status::Ok();
                                   }),
            t.alias());
    }
    if (!century) noted(reindex::ltrimField(t, dow::ODB), t.alias());
    // Only dowod carries these sums. They are zeroed under the same condition as the stock
    // figures, so that both tables start the recomputation from the same state.
    if (name == "dowod" && resetMonth()) {
      noted(reindex::forEachRecord(
                s_, t, false,
                [&]() -> rt::Status {
                  for (std::string_view f : {dowod::WARTOSC0, dowod::NETTO, dowod::VAT, dowod::OPA})
                    if (has(t, f)) RT_TRY(t.put(f, rt::Value(0.0)));
                  return rt::Status::Ok();
                }),
            t.alias());
      showMessage(s_, "Indeksowanie pliku dowod.dbf", -1);
    }
    if (!index(name)) return false;
  }
  return true;
}

// Leaves slow open, indexed and selected; orders() depends on that, as it works on the current
// area.
bool Reindex::kinds() {
  WorkArea* table = required("slow");
  if (!table) return false;
  WorkArea& a = *table;
  noted(reindex::ltrimField(a, slow::RD), a.alias());
  const int i_rd = a.fieldIndex(slow::RD);
  noted(reindex::forEachRecord(s_, a, false,
                               [&]() -> rt::Status {
                                 // A record with an empty RD cannot be found by its key, so it is
                                 // deleted before the index is built.
                                 if (i_rd >= 0 && !a.deleted() &&
                                     rt::trimAll(a.table()->raw(i_rd)).empty())
                                   return a.deleteRecord();
                                 return rt::Status::Ok();
                               }),
        a.alias());
  if (!index("slow")) return false;
  const std::string old = s_.vars()[shell::HH] + "\\slow_old";
  if (s_.paths().exists(old + ".dbf") && !rt::beginsEq(param(s_, "J_ZER_NRD"), "T")) {
    showMessage(s_, "Sprawdzam nrd w slow", 5);
    WorkArea& o = s_.areas().area(kSlowOldArea);
    rt::Status st = o.open(s_.path(old + ".dbf"), "slow_old", rt::table::Share::kExclusive);
    // st takes the result of goTop and of each skip, so a read that fails ends the loop and,
    // further down, keeps the old files.
    for (st = st.ok() ? o.goTop() : st; st.ok() && !o.eof(); st = o.skip(1)) {
      auto rd = o.get(slow::RD);
      if (!rd.ok()) {
        st = rd.status();
        break;
      }
      st = a.seek(*rd);
      if (!st.ok()) break;
      // The larger number wins: 12 in slow and 15 in slow_old gives 15, and 15 against 12 stays
      // 15. A kind that slow no longer has is passed over.
      if (a.found() && number(a, slow::NRD) < number(o, slow::NRD)) {
        st = putFields(a, {{slow::NRD, rt::Value(number(o, slow::NRD))}});
        if (!st.ok()) break;
      }
    }
    if (o.used()) {
      // The close is made even after a failure, but its own result counts only when nothing failed
      // before it.
      const rt::Status closed = o.close();
      if (st.ok()) st = closed;
    }
    // The old numbers stay until every one has been carried over: the next
    // re-indexing tries again, and taking the larger number twice is harmless.
    if (st.ok()) {
      for (const char* ext : {".dbf", ".ntx"})
        if (st.ok() && s_.paths().exists(old + ext)) st = s_.fs().remove(s_.path(old + ext));
    }
    if (!st.ok()) showMessage(s_, editMessage(st, "numery z slow_old zostaja"), 3);
  }
  return true;
}

void Reindex::orders() {
  if (!shell::marker(s_, shell::Marker::kFvZal)) return;
  // Expects slow as kinds() left it, selected and with its index open for the seeks below.
  WorkArea& slow = s_.areas().current();
  for (std::string_view kind : {"FZ ", "ZAM"}) {
    // A kind that exists is left as it is, with whatever its record holds by now. "FZ " is padded
    // to the length of "ZAM", so that both are sought as keys of three characters.
    if (!slow.seek(rt::Value(std::string(kind))).ok() || slow.found()) continue;
    rt::Status st = slow.appendBlank();
    if (st.ok())
      st = putFields(slow,
                     {{slow::RD, rt::Value(std::string(kind))},
                      {slow::OPIS, rt::Value(kind == "FZ " ? "FAKTURA ZALICZKOWA" : "ZAMOWIENIE")},
                      {slow::R_P, rt::Value("R")},
                      {slow::S_Z, rt::Value("S")},
                      {slow::CUV, rt::Value("U")},
                      {slow::KTO, rt::Value("O")},
                      {slow::MAG, rt::Value("1")},
                      {slow::NB, rt::Value("B")},
                      {slow::POZIOM, rt::Value(0.0)}});
    noted(st, "slow");
  }
  noted(s_.fs().makeDirs(s_.paths().lower("FV_ZAL")), "FV_ZAL");
  noted(s_.fs().makeDirs(s_.paths().lower("FV_ZAM")), "FV_ZAM");
  bool missing = false;
  for (std::string_view t : {"fv_zam\\dow", "fv_zam\\dowod", "fv_zal\\dowod"}) {
    if (!s_.paths().exists(std::string(t) + ".dbf")) createTable(s_, t);
    // Asked again after the creation, which may have failed; such a table is skipped and mentioned
    // in the message at the end, and the run goes on.
    if (!s_.paths().exists(std::string(t) + ".dbf")) {
      missing = true;
      continue;
    }
    if (open(t, kTableWait)) (void)prepared(t);
  }
  const int zal = findTable("fv_zal\\dowod") ? findTable("fv_zal\\dowod")->area : 0;
  // The copy KOR_2011 is also the sign that the split has been made: while it exists the amounts
  // are not touched again.
  if (zal && !s_.paths().exists("FV_ZAL\\KOR_2011.DBF") && s_.areas().area(zal).used()) {
    WorkArea& a = s_.areas().area(zal);
    // The copy is made first: the split below changes amounts for good.
    if (a.copyTo(s_.paths().lower("FV_ZAL\\KOR_2011")).ok()) {
      const rt::Date from = rt::Date::fromYmd(2011, 1, 1);
      noted(reindex::forEachRecord(
                s_, a, false,
                [&]() -> rt::Status {
                  if (date(a, field("fv_zal\\dowod", "DATA")) < from) return rt::Status::Ok();
                  for (auto [n, v, rate] :
                       {std::tuple{field("fv_zal\\dowod", "N22"), field("fv_zal\\dowod", "V22"),
                                   1.23},
                        {field("fv_zal\\dowod", "N07"), field("fv_zal\\dowod", "V07"), 1.08}}) {
                    if (!has(a, n) || !has(a, v)) continue;
                    // The gross sum is kept and split anew. N22 100 and V22 22 make 122, and 122 /
                    // 1.23 gives net 99.19 and tax 22.81. Taking the tax as the difference keeps
                    // the rounded parts equal to the sum.
                    const double sum = number(a, n) + number(a, v);
                    const double net = shell::NEWROUND(sum / rate, 2);
                    RT_TRY(a.put(n, rt::Value(net)));
                    RT_TRY(a.put(v, rt::Value(shell::NEWROUND(sum - net, 2))));
                  }
                  return rt::Status::Ok();
                }),
            a.alias());
    }
  }
  if (missing || !s_.paths().exists("FV_ZAM\\DOW.DBF") || !s_.paths().exists("FV_ZAM\\DOWOD.DBF"))
    showMessage(s_, "Brak plikow w FV_ZAM", 2);
}

bool Reindex::settlements() {
  std::string path;
  if (!open("fa_n", kTableWait, &path)) return unavailable(s_, path);
  // The brought table must have a KTO field here; one without it is left in NOTE and the period's
  // own is used.
  if (!takeOver("fa_n", true)) return unavailable(s_, path);
  restore("fa_n");
  (void)s_.areas().select(kFaNArea);
  if (!upgrade("fa_n")) return false;
  WorkArea& a = s_.areas().area(kFaNArea);
  const std::string& hh = s_.vars()[shell::HH];
  bool y2k = false;
  // In a period of the year "00" the last record tells whether dates were stored as 1900 to 1909
  // instead of 2000 to 2009.
  if (hh.starts_with("00") && a.lastRec() > 0 && a.goTo(a.lastRec()).ok()) {
    const int y = date(a, fa_n::DATA).year();
    y2k = y >= 1900 && y <= 1909;
  }
  const bool blank_zap = has(a, fa_n::ZAP) && s_.paths().exists("WAL.DBF");
  if (y2k || blank_zap) {
    std::vector<int> dates;
    for (int i = 0; i < a.fieldCount(); ++i)
      if (a.field(i).type == rt::Type::kDate) dates.push_back(i);
    noted(reindex::forEachRecord(s_, a, false,
                                 [&]() -> rt::Status {
                                   if (y2k)
                                     for (int i : dates) {
                                       const rt::Date d = a.get(i)->date();
                                       // Only dates inside those ten years move, 15.01.1900 to
                                       // 15.01.2000 for example; other dates and empty ones stay
                                       // as they are.
                                       if (!d.empty() && d.year() >= 1900 && d.year() <= 1909)
                                         RT_TRY(a.put(i, rt::Value(shiftYears(d, 100))));
                                     }
                                   if (blank_zap)
                                     RT_TRY(a.put(fa_n::ZAP, rt::Value(std::string())));
                                   return rt::Status::Ok();
                                 }),
          a.alias());
  }
  noted(reindex::ltrimField(a, fa_n::ODB), a.alias());
  // Done before the index is built. The area is selected again afterwards, whichever one the
  // rebuild leaves selected.
  if (closing_) (void)reindex::rebuildBalances(s_);
  (void)s_.areas().select(kFaNArea);
  return index("fa_n");
}

bool Reindex::settlementCopy() {
  const std::string& hh = s_.vars()[shell::HH];
  if (!s_.paths().exists(hh + "\\fa_nx.dbf")) createTable(s_, "fa_nx");
  WorkArea* table = required("fa_nx");
  if (!table) return false;
  WorkArea& a = *table;
  if (const int i = a.fieldIndex(field("fa_nx", "R_DATA")); i >= 0)
    noted(reindex::forEachRecord(s_, a, false,
                                 [&]() -> rt::Status {
                                   // A date field whose bytes are no date reads as empty; writing
                                   // it back through its value leaves every key built on it
                                   // readable.
                                   const rt::Date d = a.get(i)->date();
                                   // For a valid date the stored bytes equal its "yyyymmdd" text,
                                   // so only damaged fields are written.
                                   if (a.table()->raw(i) != d.dtos()) return a.put(i, rt::Value(d));
                                   return rt::Status::Ok();
                                 }),
          a.alias());
  if (!index("fa_nx")) return false;
  // These leftovers are removed only after fa_nx has been indexed; if the step fails earlier they
  // are still there.
  for (std::string_view left : {"FA_N_.DBF", "FA_R_.DBF"})
    if (s_.paths().exists(hh + "\\" + std::string(left)))
      noted(s_.fs().remove(s_.path(hh + "\\" + std::string(left))), left);
  return true;
}

bool Reindex::accounts() {
  WorkArea* table = required("pk");
  if (!table) return false;
  WorkArea& a = *table;
  // An empty table gets one blank record, committed at once, so that it is never without a record
  // when it is indexed.
  if (a.lastRec() == 0) {
    rt::Status st = a.appendBlank();
    if (st.ok()) st = a.commit();
    noted(st, "pk");
  }
  noted(reindex::ltrimField(a, field("pk", "NRKON")), "pk");
  return index("pk");
}

bool Reindex::reconcile() {
  auto& korekta = reindexHooks(s_).KOREKTA_AS;
  // Nothing is recomputed unless the variable asks for it, the run was given a mode and the hook
  // is there; a run skipped for one of these reasons counts as success.
  if (!s_.vars()[shell::KOREKTA__AS] || !mode_given_ || !korekta) return true;
  bool ok;
  if (rt::beginsEq(param(s_, "J_ODCH"), "T") || shell::marker(s_, shell::Marker::kBoZbKor)) {
    // Both passes run: the opening balances are posted even when the
    // other kinds failed.
    const bool others = korekta(s_, std::string(",BO,ZB,"), true);
    // The call stands to the left of &&, so it is made even when others is false.
    ok = korekta(s_, std::string(",BO,ZB,"), false) && others;
  } else {
    ok = korekta(s_, std::nullopt, false);
  }
  // A failed reconciliation is only announced: the tables are indexed by now, and the run goes on
  // to open them.
  if (!ok) showMessage(s_, "REORGANIZACJA NIEUDANA", 2);
  return true;
}

// Checks that nobody else is in, clears the ground (areas, period, old indexes, scratch files),
// then takes the steps. Each early return after the trace is written leaves it in place, so that
// the next start re-indexes again.
bool Reindex::run() {
  shell::Vars& v = s_.vars();
  if (!reindex::holdsCompanyAlone(s_)) {
    showMessage(s_, "Wszyscy musza wyjsc z programu", 2);
    return false;
  }
  // An interrupted closing is put back before its marker is warned about.
  if (!closing_) {
    (void)recoverClosing(s_);
    (void)reindex::warnUnclosedMonths(s_);
  }

  closeAreas(s_);
  WorkArea& firma = s_.areas().area(kFirmaArea);
  // The period directory comes from the company record; when that cannot be read or gives no
  // directory, HH keeps the value it had.
  if (firma.goTop().ok() && !firma.eof())
    if (auto bmr = firma.get(firma::BMR); bmr.ok())
      if (std::string dir = reindex::periodDirOf(bmr->text()); !dir.empty()) v.set(shell::HH, dir);
  s_.term().screen().setCursorVisible(false);
  // Left standing while the work goes on rather than held for a second:
  // a key typed ahead for the next screen is not swallowed by it.
  showMessage(s_, "Indeksowanie - prosze czekac", -1);
  // Before the first index is deleted; taken away only when every table
  // opened again with its indexes.
  markForReindexing(s_, s_.today().dtoc() + " " + s_.clock().time());
  for (std::string_view n : {"KONIEC.TXT", "koniec.txt"})
    if (s_.paths().exists(n)) noted(s_.fs().remove(s_.path(n)), n);

  reindex::findPeriod(s_);
  // A new installation has no month yet: its first one is made empty, as
  // opening a period would make it, and re-indexed with the rest.
  if (!preparePeriod(s_)) return false;
  reindex::pruneOutput(s_);
  reindex::moveParked(s_);
  // From here the period stands without its old indexes until the steps build new ones, which is
  // why the trace has to be on disk already.
  reindex::deletePeriodIndexes(s_);
  reindex::cleanScratch(s_);
  // Each station gets its own print file: STACJA 1 gives "rob\wydruk01.prn".
  const std::string print_file = "rob\\wydruk" + shell::STR2(v[shell::STACJA]) + ".prn";
  v.set(shell::PLIK, print_file);

  operators();
  transferOrders();
  packaging();
  if (!smallTables() || !stock()) return false;
  foreignNames();
  batches();
  if (!rates()) return false;
  parties();
  addressBook();
  priceLists();

  v.set(shell::BYLO_INDEKSOWANIE, true);
  (void)(reindexHooks(s_).NOWE_DD ? reindexHooks(s_).NOWE_DD(s_) : NOWE_DD(s_));
  if (findTable("nn") && createTable(s_, "nn")) {
    (void)s_.areas().select(findTable("nn")->area);
    closeCurrent();
  }

  // The order is binding: orders() needs the slow table just as kinds() leaves it.
  if (!documents() || !kinds()) return false;
  orders();
  if (!settlements() || !settlementCopy() || !accounts()) return false;
  if (reindexHooks(s_).labelTables) reindexHooks(s_).labelTables(s_);
  (void)reconcile();
  if (reindexHooks(s_).exciseTables) reindexHooks(s_).exciseTables(s_);
  // Set a second time, so that PLIK names the station's print file at the end even if a step or
  // hook has changed it.
  v.set(shell::PLIK, print_file);
  // Cleared only now, because resetMonth() and reconcile() both read it: cleared between them, the
  // figures would be zeroed and not computed again.
  v.set(shell::KOREKTA__AS, false);
  // A closing run does not open the period's tables here and counts as opened; otherwise an
  // INIT_DBF hook takes the place of the built-in routine.
  const bool opened =
      closing_ || (reindexHooks(s_).INIT_DBF ? reindexHooks(s_).INIT_DBF(s_) : INIT_DBF(s_));
  if (opened && !lapse_) {
    // Left behind, the trace only costs the next start another re-indexing.
    if (rt::Status gone = s_.fs().remove(s_.path(kReindexTrace)); !gone.ok())
      logError(s_, "Nie usunieto " + std::string(kReindexTrace) + ": " + gone.message());
  }
  return opened;
}

}  // namespace

// After a failure the area selected before the call is selected again, provided a table is still
// open in it, as the run closes most areas. After success the selection is whatever the run left.
bool INIT_NTX(shell::Session& s, std::string_view mode, std::source_location from) {
  const RoutineFrame frame("INIT_NTX", from);
  const int keep = s.areas().selected();
  const bool ok = Reindex(s, mode).run();
  if (!ok && s.areas().area(keep).used()) (void)s.areas().select(keep);
  return ok;
}

}  // namespace store
