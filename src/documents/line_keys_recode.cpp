// The two keys that change what a line or a document is: the item code of
// a purchase line typed anew (Alt-F4) and the kind and number of a
// warehouse document being corrected (Alt-F6).
#include "documents/finish.h"
#include "documents/line_keys_more.h"
#include "documents/numbering.h"
#include "documents/reserve.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/hooks.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace as = store::as;

// The item's record in the stock register; 0 when it is not stored.
uint32_t itemRecord(shell::Session& s, std::string_view mag, std::string_view indeks) {
  // The search moves the stock area as well, so a caller that needs another record afterwards must
  // go back to it.
  return standOnItem(s, mag, indeks).ok() ? s.areas().area(store::kAsArea).recno() : 0;
}

// An item that never moved: no opening, receipt or issue and no stock.
bool unmoved(const WorkArea& a) {
  // Judges the record the area stands on; the caller places it first.
  return store::get(a, as::B_BO_I) == 0 && store::get(a, as::B_P_I) == 0 &&
         store::get(a, as::B_R_I) == 0 && store::get(a, as::ILOSC) == 0;
}

}  // namespace

// Works on the current line of the line table and asks for the new code on the given screen row.
// Three outcomes follow: a code already in the register takes the line over, an unmoved old item
// is renamed, and otherwise a new record is added. Returns false with nothing changed when there
// is no line, the form is left, or the code is empty or the same.
bool recodeLine(shell::Session& s, Document& d, int row) {
  WorkArea& dd = lines(s);
  if (dd.eof()) return false;
  const std::string mag = rt::padRight(rt::table::text(dd, "MAG"), 1);
  const std::string old_code = rt::table::text(dd, "INDEKS");
  Value typed(std::string(8, ' '));
  rt::ui::Form f(s.term());
  f.get(row, 4, typed, std::string(8, '!'));
  f.read();
  if (f.abandoned()) return false;
  // Leading blanks are dropped and the code padded to the stored width of 8, so that " AB" and
  // "AB" mean the same item.
  const std::string code = rt::padRight(rt::trimAll(typed.text()), 8);
  if (rt::trimAll(code).empty() || rt::exactEq(code, rt::padRight(old_code, 8))) return false;
  WorkArea& a = s.areas().area(store::kAsArea);
  const uint32_t old_rec = itemRecord(s, mag, old_code);
  // The new code is looked up last on purpose: the area then stands on the target, whose name the
  // question below shows.
  const uint32_t target = itemRecord(s, mag, code);
  const double qty = rt::table::number(dd, "ILOSC"), price = rt::table::number(dd, "CENA");
  store::Edit e(s);
  if (target) {
    if (!shell::OKNO(s, "Dodac do: " + rt::trimRight(store::get(a, as::NAZWA)) + " ?", "N"))
      return false;
    // Of the item joined, just T_W_O_K is taken from the line; its name and prices stay as they
    // were.
    e.record(a, target).set(as::T_W_O_K, Value(rt::table::text(dd, "T_W_O_K")));
    // The area still stands on the target, so it must go to the old record before unmoved() judges
    // it. An old item with movements stays in the register.
    if (old_rec && a.goTo(old_rec).ok() && unmoved(a)) e.record(a, old_rec).remove();
  } else {
    // The line's item, as the line knows it, under the new code.
    const bool renamed = old_rec && a.goTo(old_rec).ok() && unmoved(a);
    // Renaming reuses the old record, so fields not set below keep their values; an appended
    // record starts without them.
    store::Edit::Part& p = renamed ? e.record(a, old_rec) : e.append(a);
    p.set(as::MAG, Value(mag))
        .set(as::INDEKS, Value(code))
        .set(as::NAZWA, Value(rt::table::text(dd, "NAZWA")))
        .set(as::JM, Value(rt::table::text(dd, "JM")))
        .set(as::PODATEK0, Value(rt::table::text(dd, "PODATEK0")))
        .set(as::CENA0, Value(price));
    // These columns are optional in the line table, so each is copied only where it exists.
    for (std::string_view field : {as::PKWIU, as::KOD13, as::T_W_O_K})
      if (rt::table::has(dd, field)) p.set(field, Value(rt::table::text(dd, field)));
    // A "BO " document does not replace a last purchase price the old item already has. If that
    // price is 10 and the line says 7.5, CENA0 becomes 7.5 but the purchase fields are not set.
    const bool opening_over_price =
        d.kind.is("BO ") && old_rec && a.goTo(old_rec).ok() && store::get(a, as::CENA_PZ) != 0;
    if (qty > 0 && !opening_over_price)
      p.set(as::CENA_PZ, Value(price))
          .set(as::DATA_PZ, Value(d.h.M_DATA))
          .set(as::RD_PZ, Value(d.h.M_RD))
          .set(as::NRD_PZ, Value(d.h.M_NRD))
          .set(as::ILOSC_PZ, Value(qty))
          .set(as::S_Z_PZ, Value(d.kind.purchase() ? "Z" : "D"));
  }
  // The register is written before the line: if this fails, the line still carries its old code.
  if (const rt::Status st = e.write(); !st.ok()) {
    store::showEditFailure(s, st, "kartoteka nie zmieniona");
    return false;
  }
  const rt::Status st = store::putFields(dd, {{"INDEKS", Value(code)}});
  if (!st.ok()) store::showEditFailure(s, st, "pozycja nie poprawiona");
  return st.ok();
}

// Allowed just for a warehouse document in correction, then for an operator with right 7 who gives
// the emergency password. The new kind must be a warehouse one too.
bool changeKindAndNumber(shell::Session& s, Document& d) {
  if (d.mode != Mode::kCorrect || !d.kind.warehouse()) return false;
  if (!shell::hooks(s).PRAWA(s, 7)) return false;
  if (!master::HASLO_AWARYJNE(s, rt::pl("Podaj hasło do zmiany rd"))) return false;
  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  const rt::term::Region saved = sc.save(10, 20, 14, 59);
  // Each way out of the box has to put the saved screen back, and does so before a message
  // appears.
  auto restore = [&] { sc.restore(saved); };
  sc.clear(10, 20, 14, 59, t.colors().standard);
  sc.box(10, 20, 14, 59, rt::term::kBoxSingle, t.colors().standard);
  Value rd(std::string(3, ' '));
  {
    rt::ui::Form f(t);
    f.sayGet(11, 22, "Rd nowy :", rd, "!!!");
    f.read();
    if (f.abandoned()) return restore(), false;
  }
  // The code is brought to its three-character form, "WZ" to "WZ ", before the lookup.
  const std::string code = kindCode(rd.text());
  const std::optional<Kind> kind = findKind(s, code);
  if (!kind) {
    restore();
    store::showMessage(s, code + " brak w parametrach dowodow", 2);
    return false;
  }
  if (!kind->warehouse()) {
    restore();
    store::showMessage(s, code + " nie jest dowodem magazynowym", 2);
    return false;
  }
  const Counter counter = kindCounter(s, *kind);
  const rt::Result<double> now = counterValue(s, counter);
  // Proposes the number after the counter's, so 11 when it stands at 10; an unreadable counter
  // counts as 0. The operator may type another.
  Value nrd(formatNumber((now.ok() ? *now : 0) + 1));
  {
    rt::ui::Form f(t);
    f.sayGet(13, 22, "Nrd nowy:", nrd, std::string(8, 'X'));
    f.read();
    if (f.abandoned()) return restore(), false;
  }
  restore();
  const std::string number = typedNumber(nrd.text());
  const rt::Result<bool> stored = storedDocuments(s, *kind).taken(number);
  if (stored.ok() && *stored) {
    store::showMessage(s, "Masz juz " + kind->RD + "-" + number, 2);
    return false;
  }
  if (!shell::OKNO(s, "Zmienic na " + kind->RD + "-" + number + " ?", "N")) return false;
  // The counter is raised before a line is touched, so a failure here leaves the document as it
  // was.
  if (const rt::Status st = raiseTo(s, counter, number); !st.ok()) {
    store::showEditFailure(s, st, "licznik nie zmieniony");
    return false;
  }
  WorkArea& dd = lines(s);
  // The table holds the document's lines, so the walk goes from the top to the end, whatever line
  // the cursor was on.
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
    st = store::putFields(dd, {{"RD", Value(kind->RD)},
                               {"NRD", Value(number)},
                               {"R_P", Value(kind->R_P)},
                               {"S_Z", Value(kind->S_Z)},
                               {"KTO", Value(kind->KTO)},
                               {"ODB", Value(d.h.M_ODB)}});
    if (!st.ok()) {
      store::showEditFailure(s, st, "pozycja nie poprawiona");
      return false;
    }
  }
  // The document in memory follows once the last line is stored, and is then published so that the
  // session sees the new kind and number.
  d.kind = *kind;
  d.h.M_RD = kind->RD;
  d.h.M_NRD = number;
  d.number_taken = true;
  publish(s, d);
  return true;
}

}  // namespace documents
