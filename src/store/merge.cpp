/*
 * Folds records with equal keys into one and rebuilds the turnover of the party registers. Stock
 * doubles are either merged in place under record locks or, like the registers, summed into a new
 * table file that then replaces the old one. Turnover is gathered from the items of fa_n first and
 * posted to the registers afterwards. The functions share the session's work areas, and those that
 * select another area put the caller's selection back before they return. Merging relies on order
 * 1, which brings equal keys together.
 */
#include <cmath>
#include <map>
#include <optional>

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "shell/base/globals.h"
#include "store/catalogue.h"
#include "store/edit.h"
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

using rt::table::WorkArea;

constexpr double kMergeLockWait = 10;

// Zero as the system shows an amount: with `dec` decimals.
bool showsZero(double x, int dec) { return shell::NEWROUND(x, dec) == 0; }

// Replaces a table's file by a finished copy, the table being closed:
// a rename on one file system, so the register is the old one or the new.
rt::Status replaceFile(shell::Session& s, const std::string& copy, const std::string& target) {
  rt::Status st = s.fs().rename(copy, target);
  if (st.ok()) return st;
  // Reached when the rename fails. The finished copy is removed only after its content has reached
  // the target, so an error while copying still leaves it on disk.
  if (rt::Status c = reindex::copyFile(s, copy, target); !c.ok()) return c;
  return s.fs().remove(copy);
}

}  // namespace

// Keeps the first record of each run of equal MAG and INDEKS and adds the later ones to it. A
// closed table or one without KOD13 has nothing to merge and counts as success. A pair that cannot
// be written makes the result false, but the walk goes on with the next record.
bool AS_DUBLOWANE(shell::Session& s) {
  WorkArea& as = s.areas().area(kAsArea);
  if (!as.used() || !has(as, as::KOD13)) return true;
  const int keep = s.areas().selected();
  (void)s.areas().select(kAsArea);
  if (!as.setOrder(1).ok() || !as.goTop().ok()) {
    (void)s.areas().select(keep);
    return false;
  }
  // Only quantities are added here, whereas mergeStockTotals also adds the opening values.
  // B_R_I_SD joins the list only in tables that have it.
  std::vector<std::string> summed = {as::N_BO_I, as::N_P_I, as::N_R_I,
                                     as::B_BO_I, as::B_P_I, as::B_R_I};
  if (has(as, as::B_R_I_SD)) summed.push_back(as::B_R_I_SD);
  summed.push_back(as::ILOSC);
  bool ok = true;
  std::string first_key;
  uint32_t first = 0;
  int row = 0;
  while (!as.eof()) {
    const std::string key = text(as, as::MAG) + text(as, as::INDEKS);
    // Record numbers start at 1, so 0 means that no run has begun yet.
    if (first == 0 || !rt::exactEq(key, first_key)) {
      first_key = key;
      first = as.recno();
      if (!as.skip(1).ok()) break;
      continue;
    }
    const uint32_t dup = as.recno();
    const std::string shown =
        text(as, as::MAG) + " " + text(as, as::INDEKS) + " " + text(as, as::NAZWA);
    s.term().say(5 + row, 5, shown);
    copyLine(s, shown);
    row = (row + 1) % 15;
    // The double goes and its quantities join the first record in one
    // step, both locked first: neither half is ever written alone.
    std::map<std::string, double> add;
    double dup_price = 0;
    Edit e(s, kMergeLockWait);
    // The double comes first because its derive step fills `add` and `dup_price`, which the step
    // for the kept record reads. The amounts are assigned, not accumulated, so nothing is carried
    // over.
    e.record(as, dup).remove().derive([&](EditFields& f) {
      for (const auto& name : summed) add[name] = f.num(name);
      dup_price = f.num(as::CENA_01);
    });
    e.record(as, first).derive([&](EditFields& f) {
      const double b1 = f.num(as::B_BO_I), b2 = add[as::B_BO_I];
      // The opening price is weighted by opening quantity: 10 at 9.00 and 5 at 12.00 give 150 / 15
      // = 10.00. It is worked out before the loop below raises B_BO_I, and a combined quantity of
      // zero leaves the price as it was.
      if (!showsZero(b1 + b2, 3))
        f.set(as::CENA_01, rt::Value(shell::NEWROUND(
                               (f.num(as::CENA_01) * b1 + dup_price * b2) / (b1 + b2), 4)));
      for (const auto& [name, v] : add) f.set(name, rt::Value(f.num(name) + v));
    });
    if (const rt::Status st = e.write(); !st.ok()) {
      ok = false;
      showMessage(s, editMessage(st, "nie polaczone: " + shown), 2);
    }
    // Back to the deleted record: the next one in key order follows it.
    if (!as.goTo(dup).ok() || !as.skip(1).ok()) break;
  }
  (void)s.areas().select(keep);
  return ok;
}

// Reduces a party register to one record per ODB, with balances and turnover summed. True means
// that the new file is in place and the register is open again with its indexes built.
bool TOT_ZODPF(shell::Session& s, std::string_view name) {
  const TableEntry* entry = findTable(name);
  const std::string reg = rt::lowerAscii(name);
  if (!entry || reg.size() != 2) return false;
  WorkArea& a = s.areas().area(entry->area);
  if (!a.used()) return false;
  const int keep = s.areas().selected();
  (void)s.areas().select(entry->area);
  const std::string path = tablePath(s, reg);
  // The second letter is doubled to name the working file, so "zo" is summed into "zoo" beside the
  // register.
  const std::string total = s.paths().lower(s.vars()[shell::HH] + "\\" + reg + reg.substr(1));
  const std::string alias = a.alias();
  rt::Status st = a.setOrder(1);
  if (st.ok())
    st = a.total(total, zo::ODB, {zo::BOWN, zo::BOMA, zo::OBNAWN, zo::OBNAMA, zo::OBWN, zo::OBMA});
  if (!st.ok()) {
    // The register stays as it was; only the unfinished total goes.
    if (s.fs().exists(total + ".dbf")) logFailure(s, s.fs().remove(total + ".dbf"), total);
    showMessage(s, st.message(), 2);
    (void)s.areas().select(keep);
    return false;
  }
  // The path is read while the area is still open, and the area is closed before its file is
  // replaced.
  const std::string target = a.path();
  st = a.close();
  if (st.ok()) st = replaceFile(s, total + ".dbf", target);
  if (!st.ok()) showMessage(s, st.message(), 2);
  // Reopening is tried even when the replacement failed, so that the caller gets the register
  // back. The indexes are built anew because the summed table has different record numbers.
  const bool reopened = NET_USE(s, path, alias, true, 0.5) && buildIndexes(s, reg).ok();
  (void)s.areas().select(keep);
  return st.ok() && reopened;
}

namespace reindex {

// Does for the stock table what TOT_ZODPF does for a register, but reopens it without building
// indexes; the caller has to see to them. If the summing fails, the table stays open and
// unchanged.
rt::Status mergeStockTotals(shell::Session& s) {
  WorkArea& as = s.areas().area(kAsArea);
  const int keep = s.areas().selected();
  (void)s.areas().select(kAsArea);
  std::vector<std::string> summed = {as::N_BO_I, as::N_BO_W, as::N_P_I, as::N_R_I,
                                     as::B_BO_I, as::B_BO_W, as::B_P_I, as::B_R_I};
  if (has(as, as::B_R_I_SD)) summed.push_back(as::B_R_I_SD);
  summed.push_back(as::ILOSC);
  const std::string ass = s.paths().lower("ass");
  const std::string alias = as.alias(), target = as.path();
  rt::Status st = as.setOrder(1);
  if (st.ok()) st = as.total(ass, "MAG+INDEKS", summed);
  if (!st.ok()) {
    if (s.fs().exists(ass + ".dbf")) logFailure(s, s.fs().remove(ass + ".dbf"), ass);
    (void)s.areas().select(keep);
    return st;
  }
  st = as.close();
  if (st.ok()) st = replaceFile(s, ass + ".dbf", target);
  // The open runs whatever the replacement gave; the condition only keeps an earlier error from
  // being overwritten by its result.
  if (rt::Status again = as.open(target, alias, rt::table::Share::kExclusive); st.ok()) st = again;
  (void)s.areas().select(keep);
  return st;
}

// Adds to the turnover already stored, so OBWN and OBMA must be cleared beforehand: a second run
// on its own would count the items twice. Missing fields end it before anything is changed.
bool rebuildBalances(shell::Session& s) {
  WorkArea& fa = s.areas().area(kFaNArea);
  if (!fa.used()) return false;
  struct Turnover {
    double wn = 0, ma = 0;
  };
  // Per register letter and party code, in the order first met.
  std::map<std::pair<char, std::string>, Turnover> sums;
  std::vector<std::pair<char, std::string>> order;
  const int i_kto = fa.fieldIndex(fa_n::KTO), i_odb = fa.fieldIndex(fa_n::ODB);
  const int i_wn = fa.fieldIndex(fa_n::OBWN), i_ma = fa.fieldIndex(fa_n::OBMA);
  const int i_kurs = fa.fieldIndex(fa_n::KURS);
  if (i_kto < 0 || i_odb < 0 || i_wn < 0 || i_ma < 0) return false;
  rt::Status st = reindex::forEachRecord(s, fa, true, [&]() -> rt::Status {
    if (fa.deleted()) return rt::Status::Ok();
    const std::string odb = fa.get(i_odb)->text();
    const double wn = fa.get(i_wn)->num(), ma = fa.get(i_ma)->num();
    // An item without a party, or with both amounts zero at two decimals, cannot affect a balance
    // and is deleted.
    if (rt::trimAll(odb).empty() || (showsZero(wn, 2) && showsZero(ma, 2)))
      return fa.deleteRecord();
    const std::string kto = fa.get(i_kto)->text();
    const char k = kto.empty() ? ' ' : kto[0];
    // Only these four letters lead to a register. An item with another letter is reported and
    // deleted, and the progress text is then shown again.
    if (std::string_view("ODPF").find(k) == std::string_view::npos || k == 0) {
      s.term().bell();
      s.term().bell();
      showMessage(s, "Pomijam " + text(fa, fa_n::RD) + "-" + text(fa, fa_n::NRD), 3);
      showMessage(s, "Uzgadniam rozrachunki ...", -1);
      return fa.deleteRecord();
    }
    const double kurs = i_kurs >= 0 ? fa.get(i_kurs)->num() : 0;
    // Each amount is converted and rounded before it is summed: 100.00 at a rate of 4.1234 adds
    // 412.34. Without a positive rate the amount is taken as it stands.
    auto conv = [&](double x) { return kurs > 0 ? shell::NEWROUND(x * kurs, 2) : x; };
    auto [it, fresh] = sums.try_emplace({k, odb});
    if (fresh) order.push_back({k, odb});
    it->second.wn += conv(wn);
    it->second.ma += conv(ma);
    return rt::Status::Ok();
  });
  if (!st.ok()) {
    showMessage(s, st.message(), 2);
    return false;
  }
  bool ok = true;
  // Following the order of first appearance makes new register records arrive in the order of the
  // items, not in the sorted order of the map.
  for (const auto& key : order) {
    const char* reg = key.first == 'O'   ? "zo"
                      : key.first == 'D' ? "zd"
                      : key.first == 'P' ? "zp"
                                         : "zf";
    const TableEntry* entry = findTable(reg);
    if (!entry) continue;
    WorkArea& r = s.areas().area(entry->area);
    // A register that could not be opened keeps its items for a later run.
    if (!r.used()) continue;
    const Turnover& t = sums[key];
    if (r.order() != 1) (void)r.setOrder(1);
    rt::Status put = r.seek(rt::Value(key.second));
    // A party not yet in the register gets a record holding its code; the steps below then add to
    // its empty turnover.
    if (put.ok() && !r.found()) {
      put = r.appendBlank();
      if (put.ok()) put = r.put(zo::ODB, rt::Value(key.second));
    }
    // Each step runs only if the one before succeeded. An error ends the posting for this party
    // and makes the result false, while the remaining parties are still posted.
    if (put.ok()) put = r.put(zo::OBWN, rt::Value(shell::NEWROUND(number(r, zo::OBWN) + t.wn, 2)));
    if (put.ok()) put = r.put(zo::OBMA, rt::Value(shell::NEWROUND(number(r, zo::OBMA) + t.ma, 2)));
    if (put.ok()) put = r.commit();
    if (!put.ok()) {
      ok = false;
      showMessage(s, put.message(), 2);
    }
  }
  return ok;
}

}  // namespace reindex

}  // namespace store
