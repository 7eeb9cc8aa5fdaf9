/*
 * Builds the next month's cash accounts from those of the closed month. The accounts are read
 * whole into memory as maps from field name to value, changed there, and written to a fresh table
 * that replaces an earlier one for that month. With tocz set, balances are worked out from the
 * stored columns and moved by the cash documents; otherwise the turnover columns are shifted on by
 * a month. Each table is closed before its results are used, and a failed step ends the work with
 * its status.
 */
#include "store/closing_cash.h"

#include <map>
#include <vector>

#include "rt/core/xtext.h"
#include "rt/table/dbf.h"
#include "rt/table/fields.h"
#include "rt/table/workarea.h"
#include "shell/base/globals.h"
#include "store/station.h"
#include "store/views.h"

namespace store {
namespace {

using rt::Status;
using rt::Value;
using rt::table::FieldDef;
using rt::table::WorkArea;

using Record = std::map<std::string, Value>;

// The accounts' table as it is rebuilt to keep SK_WN.
std::vector<FieldDef> accountFields() {
  std::vector<FieldDef> f = {{"NRKON", rt::Type::kChar, 16, 0}, {"CZLON", rt::Type::kNum, 1, 0},
                             {"POZIOM", rt::Type::kNum, 1, 0},  {"NAZWA", rt::Type::kChar, 32, 0},
                             {"KONTYP", rt::Type::kNum, 1, 0},  {"MAJWYN", rt::Type::kChar, 1, 0}};
  for (const char* n :
       {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBWN", "OBMA", "POWN", "POMA", "SK_WN"})
    f.push_back({n, rt::Type::kNum, 15, 2});
  return f;
}

// A column the record lacks counts as 0, so accounts with and without SK_WN go through the same
// sums.
double num(const Record& r, const std::string& f) {
  auto it = r.find(f);
  return it == r.end() ? 0 : it->second.num();
}

std::string account(const Record& r) {
  auto it = r.find("NRKON");
  return it == r.end() ? std::string() : rt::trimAll(it->second.text());
}

// The WN columns add and the MA columns subtract: BOWN 1000, OBWN 30 and POWN 4 with the rest at 0
// give 1034.
double balance(const Record& r) {
  return num(r, "BOWN") - num(r, "BOMA") + num(r, "OBNAWN") - num(r, "OBNAMA") + num(r, "OBWN") -
         num(r, "OBMA") + num(r, "POWN") - num(r, "POMA");
}

}  // namespace

Status carryCashAccounts(shell::Session& s, const CashCarry& c, double* lk_wn) {
  if (!s.fs().exists(c.current_pk)) return Status::Ok();
  std::vector<FieldDef> fields;
  std::vector<Record> recs;
  {
    WorkArea pk;
    RT_TRY(pk.open(c.current_pk, {}, rt::table::Share::kExclusive));
    for (int i = 0; i < pk.fieldCount(); ++i) fields.push_back(pk.field(i));
    Status st = Status::Ok();
    for (st = pk.goTop(); st.ok() && !pk.eof(); st = pk.skip(1)) {
      if (pk.deleted()) continue;
      Record r;
      for (int i = 0; i < pk.fieldCount() && st.ok(); ++i) {
        auto v = pk.get(i);
        if (!v.ok())
          st = v.status();
        else
          r[fields[static_cast<size_t>(i)].name] = *v;
      }
      if (!st.ok()) break;
      recs.push_back(std::move(r));
    }
    // Closed even after a failed read; the read's own error is reported ahead of the closing's.
    Status closed = pk.close();
    RT_TRY(st);
    RT_TRY(closed);
  }
  bool sk = false;
  for (const FieldDef& f : fields) sk = sk || f.name == "SK_WN";
  auto put = [](Record& r, const char* f, double v) { r[f] = Value(v); };

  if (c.tocz) {
    // NEW_KASA.
    if (c.wal && !sk) {
      // The layout is replaced as a whole, so a column outside this list is dropped when the
      // records are written.
      fields = accountFields();
      sk = true;
    }
    // An empty table still needs a record to hold the cash; its blank number becomes 100 in the
    // loop below.
    if (recs.empty()) recs.emplace_back();
    for (Record& r : recs) {
      std::string nr = account(r);
      if (nr.empty()) nr = "100";
      r["NRKON"] = Value(rt::padRight(nr, 16));
      // SK_WN starts as the balance before any document; the month's movements are added to it
      // further down.
      if (sk) put(r, "SK_WN", balance(r));
    }
    double start = 0;
    for (const Record& r : recs)
      if (account(r) == "100") {
        start = balance(r);
        break;
      }
    double in = 0, out = 0;
    std::map<std::string, double> moved;
    std::vector<std::string> moved_order;
    WorkArea d;
    if (s.fs().exists(c.current_dowod)) {
      RT_TRY(d.open(c.current_dowod));
      const bool has_waluta = d.fieldIndex(dowod::WALUTA) >= 0;
      const bool vouchers = d.fieldIndex(dowod::B100) >= 0 && d.fieldIndex(dowod::B50) >= 0 &&
                            d.fieldIndex(dowod::B20) >= 0 && d.fieldIndex(dowod::B10) >= 0;
      const bool b05 = d.fieldIndex(dowod::B05) >= 0;
      auto n = [&](std::string_view f) { return rt::table::number(d, f); };
      Status st = Status::Ok();
      for (st = d.goTop(); st.ok() && !d.eof(); st = d.skip(1)) {
        if (d.deleted()) continue;
        const std::string rd = rt::trimAll(rt::table::text(d, dowod::RD));
        // The commas around rd make the match whole: in ",KP,KW," the kind KW is found but K is
        // not.
        if (!c.skip_kinds.empty() && c.skip_kinds.find("," + rd + ",") != std::string::npos)
          continue;
        const std::string spz = rt::table::text(d, dowod::SPZ);
        if (rt::table::text(d, dowod::MAG) == "0" && spz != "G") continue;
        const std::string w = has_waluta ? rt::trimAll(rt::table::text(d, dowod::WALUTA)) : "";
        const bool home = w.empty() || w == "PL" || w == "PLN";
        const std::string r_p = rt::table::text(d, dowod::R_P);
        const std::string cls = r_p + rt::table::text(d, dowod::S_Z);
        const double kwota = n(dowod::KWOTA);
        double move = 0;
        if (r_p == "R" || cls == "KS") {
          double bony = 0;
          if (vouchers && spz == "G")
            bony = 100 * n(dowod::B100) + 50 * n(dowod::B50) + 20 * n(dowod::B20) +
                   10 * n(dowod::B10) + (b05 ? 5 * n(dowod::B05) : 0);
          // A receipt of 500 paid with two B100 vouchers adds 500 - 200 = 300.
          if (home) in += kwota - bony;
          move = kwota - bony;
        } else if (r_p == "P" || cls == "KZ") {
          if (home) out += kwota;
          move = -kwota;
        }
        // The home totals are already updated here, so lk_wn does not depend on WALUTA or SK_WN
        // being present.
        if (move == 0 || !has_waluta || !sk) continue;
        const std::string key = home ? "100" : w;
        // The map sorts its keys; this list keeps the order of first appearance, in which new
        // accounts are appended.
        if (!moved.count(key)) moved_order.push_back(key);
        moved[key] += move;
      }
      Status closed = d.close();
      RT_TRY(st);
      RT_TRY(closed);
    }
    // For example 1034 at the start, 300 in and 80 out give 1254.
    const double home_cash = shell::NEWROUND(start + in - out, 2);
    if (lk_wn) *lk_wn = home_cash;
    for (const std::string& key : moved_order) {
      // Searched anew for each key, because emplace_back may move the records and leave an older
      // pointer dangling.
      Record* to = nullptr;
      for (Record& r : recs)
        if (account(r) == key) {
          to = &r;
          break;
        }
      if (!to) {
        recs.emplace_back();
        to = &recs.back();
        (*to)["NRKON"] = Value(rt::padRight(key, 16));
      }
      put(*to, "SK_WN", shell::NEWROUND(num(*to, "SK_WN") + moved[key], 2));
    }
    bool first = true;
    for (Record& r : recs) {
      // Without SK_WN only the first record is changed and takes the home balance; the others keep
      // their figures.
      if (sk || first) {
        for (const char* f : {"BOWN", "BOMA", "OBNAWN", "OBNAMA", "OBMA"}) put(r, f, 0);
        put(r, "OBWN", sk ? num(r, "SK_WN") : home_cash);
      }
      first = false;
    }
  } else {
    for (Record& r : recs) {
      if (c.january) {
        // A January opens with the net of both sides in OBNAWN, so OBNAMA must be read here before
        // it is cleared.
        put(r, "OBNAWN", (num(r, "OBNAWN") + num(r, "OBWN")) - (num(r, "OBNAMA") + num(r, "OBMA")));
        put(r, "OBNAMA", 0);
      } else {
        put(r, "OBNAWN", num(r, "OBNAWN") + num(r, "OBWN"));
        put(r, "OBNAMA", num(r, "OBNAMA") + num(r, "OBMA"));
      }
      // Must follow the sums above, which still need the old OBWN and OBMA.
      put(r, "OBWN", num(r, "POWN"));
      put(r, "OBMA", num(r, "POMA"));
      put(r, "POWN", 0);
      put(r, "POMA", 0);
      if (sk) put(r, "SK_WN", 0);
    }
  }

  // The next month's table written afresh, under a new name first so
  // that a failure leaves no half table behind.
  const std::string tmp = c.next_pk.substr(0, c.next_pk.size() - 4) + "_k.dbf";
  if (s.fs().exists(tmp)) RT_TRY(s.fs().remove(tmp));
  RT_TRY(rt::table::DbfFile::create(s.fs(), tmp, fields));
  {
    WorkArea a;
    RT_TRY(a.open(tmp, {}, rt::table::Share::kExclusive));
    Status st = Status::Ok();
    for (const Record& r : recs) {
      if (st = a.appendBlank(); !st.ok()) break;
      for (const auto& [f, v] : r) {
        // Fields outside the new layout are passed over, and a nil value leaves the blank record's
        // own content.
        if (a.fieldIndex(f) < 0 || v.isNil()) continue;
        if (st = a.put(f, v); !st.ok()) break;
      }
      if (st.ok()) st = a.commit();
      if (!st.ok()) break;
    }
    Status closed = a.close();
    if (!st.ok() || !closed.ok()) {
      logFailure(s, s.fs().remove(tmp), tmp);
      return st.ok() ? closed : st;
    }
  }
  // The old table goes only once the new one is complete and closed.
  if (s.fs().exists(c.next_pk)) RT_TRY(s.fs().remove(c.next_pk));
  return s.fs().rename(tmp, c.next_pk);
}

}  // namespace store
