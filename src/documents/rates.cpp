/*
 * Looks up and stores exchange rates by currency and day in the table wal. Both calls scan it from
 * the top and may leave it on another record, so a caller that relies on its position must save
 * it. Without an open wal, reading gives nothing and storing gives NotFound.
 */
#include "documents/rates.h"

#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "store/edit.h"
#include "store/names.h"

namespace documents {

namespace {

rt::table::WorkArea* rates(shell::Session& s) {
  rt::table::WorkArea& a = s.areas().area(store::areaOf("wal"));
  return a.used() ? &a : nullptr;
}

}  // namespace

std::optional<double> rateOn(shell::Session& s, std::string_view waluta, rt::Date day) {
  rt::table::WorkArea* a = rates(s);
  if (!a || day.empty()) return std::nullopt;
  const std::string code = rt::padRight(waluta, 3);
  rt::Date best;
  double kurs = 0;
  // The table is small and its order descends by date: read it through.
  for (rt::Status st = a->goTop(); st.ok() && !a->eof(); st = a->skip(1)) {
    if (rt::padRight(rt::table::text(*a, "WALUTA"), 3) != code) continue;
    const rt::Date d = rt::table::date(*a, "DATA");
    // Only a strictly later date replaces the best one, so of two records for one day the first
    // read counts. For day 10 with records of 12, 8 and 5, the 12 is passed over, the 8 kept and
    // the 5 rejected.
    if (d.empty() || d > day || (!best.empty() && d <= best)) continue;
    best = d;
    kurs = rt::table::number(*a, "KURS");
  }
  if (best.empty()) return std::nullopt;
  return kurs;
}

rt::Status storeRate(shell::Session& s, std::string_view waluta, rt::Date day, double kurs) {
  rt::table::WorkArea* a = rates(s);
  if (!a) return rt::Status::NotFound("wal nie otwarty");
  const std::string code = rt::padRight(waluta, 3);
  store::Edit e(s);
  for (rt::Status st = a->goTop(); st.ok() && !a->eof(); st = a->skip(1)) {
    if (rt::padRight(rt::table::text(*a, "WALUTA"), 3) != code ||
        rt::table::date(*a, "DATA") != day)
      continue;
    e.record(*a, a->recno()).set("KURS", rt::Value(kurs));
    return e.write();
  }
  e.append(*a)
      .set("WALUTA", rt::Value(code))
      .set("DATA", rt::Value(day))
      .set("KURS", rt::Value(kurs));
  return e.write();
}

}  // namespace documents
