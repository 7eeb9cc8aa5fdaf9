/*
 * Shows the vehicle numbers in a list over the screen and puts the chosen one into the document
 * header. vehicleWanted decides whether the list is due; DBU_AUTA opens the table in an area of
 * its own, runs the browser and closes the table again. The key handler reports its outcome
 * through the shared locals chosen and taken, and the header changes only after the screen has
 * been restored.
 */
#include "documents/vehicles.h"

#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/net.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;

constexpr std::string_view kTable = "auta";

// Creates the table on first use and the index whenever its file is absent. The key odb+nr_rej
// keeps a party's numbers together, so a seek by party alone can reach the first of them.
rt::Status openVehicles(shell::Session& s, WorkArea& a) {
  const std::string path = s.path(store::tablePath(s, kTable) + ".dbf");
  if (!s.fs().exists(path) && !store::createTable(s, kTable))
    return rt::Status::Io("nie utworzono tabeli auta");
  RT_TRY(a.open(path, "AUTA"));
  if (a.fieldIndex("NR_REJ") < 0) return rt::Status::Corrupt("auta: brak pola NR_REJ");
  const std::string ntx = s.path(store::tablePath(s, kTable) + ".ntx");
  // An index file already there is attached as it stands, not rebuilt.
  if (s.fs().exists(ntx)) return a.orderAdd(ntx);
  return a.orderCreate(ntx, "odb+nr_rej");
}

}  // namespace

bool vehicleWanted(shell::Session& s, const Document& d, bool edited) {
  if (!shell::marker(s, shell::Marker::kAuta)) return false;
  if (rt::trimAll(d.h.M_ODB).empty()) return false;
  const bool kind = (d.kind.group() == "RS" && d.kind.is("F")) || d.kind.is("WZ ");
  if (!kind) return false;
  // On a new document a filled remarks line is left alone; in a re-edited header the list comes up
  // either way.
  return edited ? true : rt::trimAll(d.h.M_ODBIORC1).empty();
}

bool DBU_AUTA(shell::Session& s, Document& d) {
  // In an area of the session, so deleted numbers stay hidden as elsewhere.
  const int before = s.areas().selected();
  if (!s.areas().select(0).ok()) return false;
  // The reference is taken while the new area is selected. From here on the table is reached
  // through a, whichever area is current.
  WorkArea& a = s.areas().current();
  (void)s.areas().select(before);
  if (const rt::Status st = openVehicles(s, a); !st.ok()) {
    // Opening can fail after the table itself was opened, for instance when NR_REJ is lacking, and
    // it must then still be closed.
    if (a.used()) store::closeLogged(s, a);
    store::showEditFailure(s, st, "baza samochodow niedostepna");
    return false;
  }
  // Padded to the width of the party part of the key, so that "ALFA" compares equal to the stored
  // "ALFA    ".
  const std::string odb = rt::padRight(d.h.M_ODB, 8);
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.saveAll();
  sc.box(0, 29, 24, 50, k::kBoxSingle, t.colors().standard);
  sc.put(0, 31, "Baza samochodow", t.colors().standard);
  sc.put(24, 31, "F5-nowy wpis", t.colors().standard);
  rt::ui::WorkAreaSource src(a);
  rt::ui::BrowseOptions o;
  o.top = 1;
  o.left = 30;
  o.bottom = 23;
  o.right = 49;
  o.row_bar = true;
  rt::ui::Browser br(src, o);
  br.addColumn({"ODB", [&a]() -> rt::Result<Value> {
                  return Value(rt::padRight(rt::table::text(a, "ODB"), 8));
                }});
  br.addColumn({"NR REJ.", [&a]() -> rt::Result<Value> {
                  return Value(rt::padRight(rt::table::text(a, "NR_REJ"), 10));
                }});
  std::string chosen;
  bool taken = false;
  // Another party's number leaves chosen empty but still sets taken, so the header's line is
  // cleared and DBU_AUTA returns true. On an empty list nothing is taken.
  auto take = [&] {
    if (a.eof()) return;
    chosen = rt::padRight(rt::table::text(a, "ODB"), 8) == odb ? rt::table::text(a, "NR_REJ")
                                                               : std::string();
    taken = true;
  };
  br.setHandler([&](rt::ui::Browser& b, int key) {
    if (key == k::K_ENTER || key == k::K_PGDN) {
      take();
      return rt::ui::BrowseAction::kExit;
    }
    if (key == k::K_F5) {
      Value nr(std::string(10, ' '));
      // The entry is typed over the row of the bar: with top at 1 and rowPos 1, that is screen row
      // 3.
      const int row = o.top + 1 + b.rowPos();
      sc.put(row, 30, odb, t.colors().standard);
      rt::ui::Form f(t);
      // The picture of ten "!" turns letters into capitals: "wa12345" is stored as "WA12345".
      f.get(row, 39, nr, std::string(10, '!'));
      f.read();
      // Nothing has been written yet; refreshing the rows wipes the half-filled entry from the
      // list.
      if (f.abandoned() || rt::trimAll(nr.text()).empty()) return rt::ui::BrowseAction::kRefreshAll;
      store::Edit e(s);
      e.append(a).set("ODB", Value(odb)).set("NR_REJ", Value(nr.text()));
      if (const rt::Status st = e.write(); !st.ok()) {
        store::showEditFailure(s, st);
        return rt::ui::BrowseAction::kRefreshAll;
      }
      // The new number needs no party check, as it was stored under this document's party.
      chosen = nr.text();
      taken = true;
      return rt::ui::BrowseAction::kExit;
    }
    if (key == k::K_F8 && !a.eof()) {
      // The question starts from "N", and the number under the bar may belong to any party.
      if (shell::OKNO(s, "Skasowac " + rt::trimRight(rt::table::text(a, "NR_REJ")) + " ?", "N")) {
        store::Edit e(s);
        e.record(a, a.recno()).remove();
        if (const rt::Status st = e.write(); !st.ok())
          store::showEditFailure(s, st, "nie skasowana");
        (void)a.skip(0);
      }
      return rt::ui::BrowseAction::kRefreshAll;
    }
    return rt::ui::BrowseAction::kDefault;
  });
  // A seek may stand on a deleted number: the list starts past it.
  if (a.seek(Value(odb), true).ok() && !a.eof() && a.deleted()) (void)a.skip(1);
  // With no key at or after the party's, the list starts from the top instead of standing past the
  // end.
  if (a.eof()) (void)a.goTop();
  (void)br.follow();
  (void)br.run(t);
  // Must precede the drawing of the chosen number, which the saved screen would otherwise cover.
  sc.restore(saved);
  store::closeLogged(s, a);
  if (!taken) return false;
  d.h.M_ODBIORC1 = rt::trimRight(chosen);
  // Padding to 37 overwrites what a longer earlier remark left on the screen.
  sc.put(6, 30, rt::padRight(chosen, 37), t.colors().standard);
  return true;
}

}  // namespace documents
