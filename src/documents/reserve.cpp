/*
 * Moves quantities between the lines of the working table and the reservation field of the item
 * register. Every change of a hold goes through holdOnLine, which writes item and line in one
 * edit; reserving, releasing a line and releasing the whole table differ only in the quantity they
 * ask for. The single-line functions act on the record where the working table stands and may move
 * the stock area to its item. The whole-table passes return the working table to its record at the
 * end.
 */
#include "documents/reserve.h"

#include <algorithm>
#include <cmath>

#include "documents/correction_journal.h"
#include "documents/post_journal.h"
#include "rt/table/fields.h"
#include "rt/text/codepage.h"
#include "shell/base/vars.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace as = store::as;

constexpr std::string_view kHeld = store::field("dd", "REZ_ILOSC");
constexpr std::string_view kQty = store::field("dd", "ILOSC");
constexpr std::string_view kMag = store::field("dd", "MAG");
constexpr std::string_view kIndeks = store::field("dd", "INDEKS");

using rt::table::text;
double num(const WorkArea& a, std::string_view f) { return rt::table::number(a, f); }
// Quantities are kept to three decimals, as the fields store them.
double q3(double v) { return std::round(v * 1000) / 1000; }

// Every line of the working table, each told to release, the first
// failure kept.
rt::Status releaseEvery(shell::Session& s, double wait) {
  // Lines marked deleted are not left out, so a hold recorded on one is released too. A failed
  // release does not stop the pass, but a failed move to a record does.
  WorkArea& dd = lines(s);
  if (!dd.used()) return rt::Status::Ok();
  const uint32_t keep = dd.recno();
  rt::Status first = rt::Status::Ok();
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (held(dd) == 0) continue;
    rt::Status st = REZ_ZW(s, wait);
    if (!st.ok() && first.ok()) first = st;
  }
  // On an empty table recno() need not name a record, so the position is restored only when it
  // lies within the table.
  if (keep >= 1 && keep <= dd.lastRec()) RT_TRY(dd.goTo(keep));
  return first;
}

}  // namespace

double available(const WorkArea& a) {
  return num(a, as::ILOSC) - num(a, as::REZERWA) - num(a, as::REZERWA0);
}

rt::Status standOnItem(shell::Session& s, std::string_view mag, std::string_view indeks) {
  WorkArea& a = s.areas().area(store::kAsArea);
  if (!a.used()) return rt::Status::NotFound("as");
  if (a.order() != 1) RT_TRY(a.setOrder(1));
  // The key has fixed widths, one character of warehouse and eight of code: M and A12 give MA12
  // followed by five spaces.
  RT_TRY(a.seek(Value(rt::padRight(mag, 1) + rt::padRight(indeks, 8))));
  if (!a.found()) return rt::Status::NotFound(std::string(mag) + " " + std::string(indeks));
  return rt::Status::Ok();
}

rt::Result<double> availableOf(shell::Session& s, std::string_view mag, std::string_view indeks) {
  RT_TRY(standOnItem(s, mag, indeks));
  return available(s.areas().area(store::kAsArea));
}

// A table without the field counts as holding nothing, and holdOnLine then leaves it alone.
double held(const WorkArea& dd) { return rt::table::has(dd, kHeld) ? num(dd, kHeld) : 0; }

bool documentReserves(shell::Session& s, const Document& d) {
  const Kind& k = d.kind;
  if (!(k.issue() || k.transfer() || (k.correction() && k.sale()))) return false;
  if (k.is("ZAM")) return false;
  if (k.sale() && rt::beginsEq(s.vars()[shell::J_FVZMIENI], "N")) return false;
  if (k.sale() && !d.notes.empty()) return false;
  return true;
}

rt::Status holdOnLine(shell::Session& s, double quantity, double wait) {
  WorkArea& dd = lines(s);
  if (!rt::table::has(dd, kHeld)) return rt::Status::Ok();
  const double before = held(dd);
  // Rounded before the comparison, so a request for 2.0004 against a hold of 2 needs no edit.
  quantity = q3(quantity);
  if (before == quantity) return rt::Status::Ok();
  RT_TRY(standOnItem(s, text(dd, kMag), text(dd, kIndeks)));
  WorkArea& a = s.areas().area(store::kAsArea);
  store::Edit e(s, wait);
  // The item gets the difference, not a finished total, so what other stations reserved stays in.
  // With 2 held, 5 wanted and REZERWA0 at 4, delta is 3: the item goes to 7 and the line records
  // 5.
  e.record(a, a.recno()).derive([delta = quantity - before](store::EditFields& f) {
    f.set(as::REZERWA0, Value(std::max(0.0, q3(f.num(as::REZERWA0) + delta))));
    // A minimum price above the sale price would block every sale of it.
    if (f.has(as::CENAM) && f.num(as::CENAM) > f.num(as::CENA)) {
      f.set(as::CENAM, Value(0.0));
      if (f.has(as::CENA2M)) f.set(as::CENA2M, Value(0.0));
    }
  });
  e.record(dd, dd.recno()).set(kHeld, Value(quantity));
  return e.write();
}

rt::Status REZ_ZW(shell::Session& s, double wait) { return holdOnLine(s, 0, wait); }

rt::Status REZ_RE(shell::Session& s, const Document& d, double wait) {
  WorkArea& dd = lines(s);
  const double qty = num(dd, kQty);
  // The item is looked up only when the line may reserve. Otherwise 0 is passed down, which also
  // gives back a hold made earlier.
  bool reserves = qty > 0 && documentReserves(s, d);
  if (reserves) {
    RT_TRY(standOnItem(s, text(dd, kMag), text(dd, kIndeks)));
    const std::string sub = text(s.areas().area(store::kAsArea), as::PODGRUPA);
    // Compared as four padded characters, so a subgroup W matches but W1 does not.
    reserves = !(rt::exactEq(rt::padRight(sub, 4).substr(0, 4), "W   ") ||
                 rt::exactEq(rt::padRight(sub, 4).substr(0, 4), "U   "));
  }
  return holdOnLine(s, reserves ? qty : 0, wait);
}

rt::Status REZ_ZW0(shell::Session& s, double wait) { return releaseEvery(s, wait); }

rt::Status ZW_REZ_WYJSCIE(shell::Session& s, const Document& d, double wait) {
  // A failure here ends the call before the price pass. Releasing clears a minimum price only for
  // lines whose hold changes, so the pass below also reaches items of lines that held nothing.
  RT_TRY(releaseEvery(s, wait));
  const Kind& k = d.kind;
  if (d.mode == Mode::kView || !(k.issue() || k.transfer()) || k.is("ZAM")) return rt::Status::Ok();
  if (k.sale() && rt::beginsEq(s.vars()[shell::J_FVZMIENI], "N")) return rt::Status::Ok();
  WorkArea& dd = lines(s);
  const uint32_t keep = dd.recno();
  rt::Status first = rt::Status::Ok();
  for (uint32_t r = 1; r <= dd.lastRec(); ++r) {
    RT_TRY(dd.goTo(r));
    if (dd.deleted() || num(dd, kQty) <= 0) continue;
    if (!standOnItem(s, text(dd, kMag), text(dd, kIndeks)).ok()) continue;
    WorkArea& a = s.areas().area(store::kAsArea);
    const std::string sub = rt::padRight(text(a, as::PODGRUPA), 4).substr(0, 4);
    if (sub == "W   " || sub == "U   ") continue;
    if (!(num(a, as::CENAM) > num(a, as::CENA))) continue;
    store::Edit e(s, wait);
    // Tested again on the record being edited, since the prices may have changed after the check
    // above.
    e.record(a, a.recno()).derive([](store::EditFields& f) {
      if (f.has(as::CENAM) && f.num(as::CENAM) > f.num(as::CENA)) {
        f.set(as::CENAM, Value(0.0));
        if (f.has(as::CENA2M)) f.set(as::CENA2M, Value(0.0));
      }
    });
    rt::Status st = e.write();
    if (!st.ok() && first.ok()) first = st;
  }
  if (keep >= 1 && keep <= dd.lastRec()) RT_TRY(dd.goTo(keep));
  return first;
}

rt::Status settledByPosting(shell::Session& s, double wait) { return releaseEvery(s, wait); }

rt::Status releaseLeftOver(shell::Session& s) {
  WorkArea& dd = lines(s);
  const int keep = s.areas().selected();
  bool opened = false;
  // Only a table opened here is closed here; one already open stays open. Without a file on disk
  // nothing can be held, and the call succeeds.
  if (!dd.used()) {
    const std::string path = store::tablePath(s, "dd");
    if (!s.paths().exists(path + ".dbf")) return rt::Status::Ok();
    (void)s.areas().select(store::kDdArea);
    rt::Status why;
    if (!store::NET_USE(s, path, "dd", true, 1, &why)) {
      (void)s.areas().select(keep);
      return why;
    }
    opened = true;
  }
  rt::Status st = releaseEvery(s, kReservationWait);
  if (!st.ok()) store::showEditFailure(s, st, "rezerwacje niedokonczonego dowodu nie zwolnione");
  if (opened) store::closeLogged(s, dd);
  (void)s.areas().select(keep);
  return st;
}

void releaseBeforeNewDd(shell::Session& s) {
  // A correction left open keeps what its lines hold for the document its
  // repair stores again.
  if (correctionPending(s)) return;
  if (s.fs().exists(postingCopyPath(s))) return;
  // A failure is logged and not passed on, so the caller continues either way.
  store::logFailure(s, releaseLeftOver(s), "rezerwacje");
}

}  // namespace documents
