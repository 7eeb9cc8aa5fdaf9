#include "store/write_repair.h"

#include <cctype>
#include <set>

#include "rt/core/xtext.h"
#include "rt/table/journal.h"
#include "shell/base/globals.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace store {

namespace {

constexpr int kMaxStations = 99;
constexpr double kRepairLockWait = 5;

std::string leftOver(const std::string& journal) { return journal + ".old"; }

std::string rootOf(shell::Session& s) { return s.paths().root(); }

// The session's journal: damage reported by the engine is logged, and
// told once per file, so a browse over a damaged page does not repeat it.
class StationJournal : public rt::table::FileJournal {
 public:
  StationJournal(shell::Session& s, std::string path)
      : FileJournal(s.fs(), std::move(path), rootOf(s)), s_(s) {}
  void report(const std::string& file, const rt::Status& what) override {
    const bool damaged = what.code() == rt::Code::kCorrupt;
    if (!told_.insert(file + (damaged ? "#" : "")).second) return;
    logError(s_, what.message());
    if (!damaged) return;
    markForReindexing(s_, "uszkodzony indeks " + file);
    showMessage(
        s_,
        "Indeks " + file + " uszkodzony - niech wszyscy wyjda z programu, indeksowanie go odbuduje",
        5);
  }

 private:
  shell::Session& s_;
  std::set<std::string> told_;
};

bool blankRecord(rt::table::WorkArea& a) {
  if (a.deleted()) return false;
  for (int i = 0; i < a.fieldCount(); ++i)
    if (!rt::trimAll(a.table()->raw(i)).empty()) return false;
  return true;
}

rt::table::WorkArea* areaHolding(shell::Session& s, const std::string& table) {
  for (int n = 1; n <= rt::table::WorkAreas::kCount; ++n) {
    rt::table::WorkArea& a = s.areas().area(n);
    if (a.used() && a.path() == table) return &a;
  }
  return nullptr;
}

// One entry: the record's keys in every order named, with the record
// locked; a new record that never received its fields goes, as re-indexing
// removes it.
bool repairEntry(shell::Session& s, const rt::table::WriteIntent& w) {
  rt::table::WorkArea* a = areaHolding(s, w.table);
  if (!a || w.recno == 0) {
    const std::string what = "Zapis do pliku " + w.table +
                             " przerwany - niech wszyscy wyjda z programu i uruchomia indeksowanie";
    logError(s, what);
    // A whole batch or a table not open here: only re-indexing mends it.
    markForReindexing(s, what);
    showMessage(s, what, 5);
    return false;
  }
  const int keep = s.areas().selected();
  (void)s.areas().select(a->alias());
  bool ok = true;
  std::string note;
  if (w.recno <= a->lastRec()) {
    ok = a->goTo(w.recno).ok() && REC_LOCK(s, kRepairLockWait);
    // A record left wholly blank is an add cut short, whether the kill came
    // while the blank went in or while its fields did: no screen stores a
    // record without its key.
    if (ok && blankRecord(*a)) {
      ok = a->deleteRecord().ok() && a->commit().ok();
      note = ", pusty rekord usuniety";
    }
  }
  std::vector<uint32_t> others;
  rt::Status st = ok ? a->repairKeys(w.recno, w.orders, &others)
                     : rt::Status::Locked("rekord " + std::to_string(w.recno) + " zajety");
  if (const rt::Status freed = a->unlock(); st.ok()) st = freed;
  (void)s.areas().select(keep);
  std::string what =
      "Naprawiono przerwany zapis: " + w.table + " rekord " + std::to_string(w.recno) + note;
  for (uint32_t r : others) what += ", klucz rekordu " + std::to_string(r);
  if (!st.ok())
    what = "Nie naprawiono przerwanego zapisu " + w.table + " rekord " + std::to_string(w.recno) +
           ": " + st.message() + " - niech wszyscy wyjda z programu i uruchomia indeksowanie";
  logError(s, what);
  showMessage(s, what, 3);
  return st.ok();
}

bool repairFile(shell::Session& s, const std::string& path) {
  if (!s.fs().exists(path)) return true;
  auto entries = rt::table::FileJournal::read(s.fs(), path, rootOf(s));
  bool ok = entries.ok();
  if (!ok) {
    logError(s, entries.status().message());
    showMessage(s, entries.status().message(), 3);
  } else {
    for (const auto& w : *entries) ok = repairEntry(s, w) && ok;
  }
  // An entry that could not be mended stays for the next start.
  if (ok) {
    // Left in place, the mended entries are only mended again.
    const rt::Status gone = s.fs().remove(path);
    logFailure(s, gone, path);
  }
  return ok;
}

}  // namespace

std::string writeJournalPath(shell::Session& s, int station) {
  std::string n = std::to_string(station % 100);
  if (n.size() < 2) n = "0" + n;
  return s.path("rob\\zapis" + n + ".txt");
}

void startWriteJournal(shell::Session& s) {
  const int station = static_cast<int>(s.vars()[shell::STACJA]);
  if (station <= 0) return;
  const std::string path = writeJournalPath(s, station);
  logFailure(s, s.fs().makeDirs(s.path("rob")), "rob");
  if (s.fs().exists(path)) {
    // The last run's entries move aside for REPAIR_WRITES; kept nowhere,
    // only a re-indexing can mend what they named.
    auto old = rt::io::readWholeFile(s.fs(), leftOver(path));
    auto now = rt::io::readWholeFile(s.fs(), path);
    rt::Status kept = now.status();
    if (now.ok())
      kept = rt::io::writeFileAtomic(s.fs(), leftOver(path), (old.ok() ? *old : "") + *now);
    if (!kept.ok()) {
      const std::string what = "Nie przeniesiono " + path + ": " + kept.message();
      logError(s, what);
      markForReindexing(s, what);
    }
    if (rt::Status gone = s.fs().remove(path); !gone.ok()) logError(s, gone.message());
  }
  s.areas().setJournal(std::make_unique<StationJournal>(s, path));
}

bool REPAIR_WRITES(shell::Session& s) {
  const int own = static_cast<int>(s.vars()[shell::STACJA]);
  bool ok = true;
  if (own > 0) ok = repairFile(s, leftOver(writeJournalPath(s, own))) && ok;
  // One listing of the station directory rather than a look for each of
  // the 99 possible journals at every start (the tree may be on a share).
  auto files = s.fs().list(s.path("rob"));
  if (!files.ok()) return ok;
  std::set<int> left;
  for (const rt::io::DirEntry& e : *files) {
    const std::string name = rt::lowerAscii(e.name);
    if (e.is_dir || !name.starts_with("zapis") || name.size() < 11) continue;
    const std::string nn = name.substr(5, 2);
    if (!std::isdigit(static_cast<unsigned char>(nn[0])) ||
        !std::isdigit(static_cast<unsigned char>(nn[1])))
      continue;
    const int n = std::stoi(nn);
    if (n > 0 && n <= kMaxStations && n != own) left.insert(n);
  }
  for (int n : left) {
    if (stationAlive(s, n)) continue;
    const std::string path = writeJournalPath(s, n);
    ok = repairFile(s, leftOver(path)) && ok;
    ok = repairFile(s, path) && ok;
  }
  return ok;
}

}  // namespace store
