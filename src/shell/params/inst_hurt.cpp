// The administrator's parameter screen and the page lengths per printer
// and report.
#include <ctime>

#include "rt/core/xtext.h"
#include "rt/term/color.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/params.h"
#include "shell/base/session.h"
#include "shell/params/page.h"
#include "shell/params/parametry.h"
#include "store/catalogue.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/net.h"
#include "store/station.h"

namespace shell {

namespace {

using params::Page;
using params::promptOf;
using params::tn;

// Kept in lower case because stampLog compares it with directory names turned to lower case; a
// capital letter here would never match.
constexpr std::string_view kOperatorLog = "operator.txt";

// Brings J_DAT_OPE and J_TIM_OPE to the operator log's date and time.
void stampLog(Session& s) {
  // The time comes from the directory entry, so the log must already exist; when the listing fails
  // or holds no such name, both variables keep their old values.
  auto list = s.fs().list(s.paths().root());
  if (!list.ok()) return;
  for (const auto& e : *list)
    if (rt::lowerAscii(e.name) == kOperatorLog) {
      const std::time_t when = static_cast<std::time_t>(e.mtime);
      s.vars().set(J_DAT_OPE, rt::localDate(when).dtoc());
      s.vars().set(J_TIM_OPE, rt::localTime(when));
    }
}

// Makes the log file follow J_KANTY: "T" creates it when absent, "N" removes it, and another value
// leaves things as they are. A log that already exists under "T" is not touched, nor is its stamp.
void operatorLog(Session& s) {
  const std::string path = s.path(kOperatorLog);
  const bool kept = rt::beginsEq(s.vars()[J_KANTY], "T");
  if (s.fs().exists(path) && rt::beginsEq(s.vars()[J_KANTY], "N")) {
    if (const rt::Status st = s.fs().remove(path); !st.ok())
      u_OKNO_(s, "Nie moge usunac operator.txt: " + st.message(), 2);
  } else if (!s.fs().exists(path) && kept) {
    auto f = s.fs().open(path, rt::io::Open::kCreate);
    if (!f.ok()) {
      u_OKNO_(s, "Nie moge utworzyc operator.txt: " + f.status().message(), 2);
      return;
    }
    // The handle is released before stampLog lists the directory, so the time is read from a file
    // no longer held open here.
    f->reset();
    stampLog(s);
  }
}

}  // namespace

// Loads or creates the parameters, edits them on one page, then either puts the opening values
// back or saves. The screen changes the session's variables directly, which is why Esc needs the
// copy taken in `opened`.
bool INST_HURT(Session& s) {
  Vars& v = s.vars();
  rt::term::Terminal& t = s.term();
  t.screen().clearAll(t.colors().standard);
  if (s.paths().exists(kParamFile)) {
    (void)CZYTAJ_PARAMETRY(s);
    VAT_DOMYSLNY(s, true);
    // On station 1 this setting is forced and saved before the page opens, so Esc does not undo
    // it.
    if (rt::beginsEq(v[WWW], "3") && v[STACJA] == 1 && !rt::beginsEq(v[J_DF_NAZWA], "ORHMET")) {
      v.set(J_I3, "3");
      ZAPISZ_PARAMETRY(s);
    }
  } else {
    (void)CZYTAJ_PARAMETRY(s, true);
    VAT_DOMYSLNY(s, true);
    ZAPISZ_PARAMETRY(s);
  }
  ZAPISZ_PARAMETR_TXT(s);
  if (v[J_RAPORTY].size() == 1) v.set(J_RAPORTY, std::string(60, ' '));

  // Esc leaves the values that were in force when the screen opened.
  std::vector<std::pair<std::string, rt::Value>> opened;
  // Taken after the adjustments above and before J_WALUTA is set, so Esc also undoes that "N".
  // Only variables named J_* are covered.
  for (const std::string& name : v.names("J_*")) opened.emplace_back(name, v.get(name));

  t.say(0, 0, "PARAMETRYZACJA PROGRAMU", rt::term::attrOr("W+/N"));
  v.set(J_WALUTA, "N");
  Page p(s);
  p.at(0, 24, J_NAZWA.id, "");
  // With both percentages at zero neither is offered. The 30 blanks starting in column 47 put the
  // percent sign in column 77.
  if (v[J_UBYTEK] != 0 || v[J_UBYTEK2] != 0) {
    const std::string line = std::string(30, ' ') + "%";
    p.say(0, 47, line);
    p.say(1, 47, line);
    p.ask(0, 47, J_UBYTEK.id, "9.9");
    p.ask(1, 47, J_UBYTEK2.id, "9.9");
  }
  if (marker(s, Marker::kKarta29)) {
    p.ask(0, 49, J_RABAT29.id, "9");
    p.say(0, 79, "%");
    p.ask(1, 49, J_MARZA29.id, "99");
    p.say(1, 79, "%");
  }
  p.ask(2, 0, J_AUTOMAT.id, "!", tn());
  p.ask(4, 0, J_KANTY.id, "!", tn());
  p.ask(6, 0, J_UZGADNIA.id, "!", tn());
  p.after(p.ask(8, 0, J_SKLEP.id, "!", tn()), "  (daj N)");
  p.ask(10, 0, J_KOD13ZN.id, "!", tn());
  p.after(p.ask(12, 0, J_FVZMIENI.id, "!", tn()), "  (daj T)");
  p.ask(14, 0, J_BLOKOWAC.id, "!", tn());
  p.ask(14, 56, J_KARENCJA.id, "999");
  p.ask(16, 0, J_KOPIOWAC.id, "!", tn());
  p.ask(17, 0, J_GDZIE_VV.id, "!");
  p.ask(18, 0, J_FV_WZ_SC.id, "!", tn());
  p.ask(20, 0, J_SD_GROSZ.id, "!", tn());
  p.ask(22, 0, J_ZEFIR1.id, "");
  p.ask(23, 0, J_ZEFIR2.id, "");
  p.ask(24, 0, J_ZEFIR3.id, "");
  // The queued Enter is taken by the first field, J_NAZWA, so the operator starts on the one after
  // it.
  t.stuffKeys({rt::term::K_ENTER});
  p.read(false);

  if (p.form().abandoned()) {
    for (const auto& [name, value] : opened) v.assign(name, value);
  } else {
    // Runs before the save because it may give J_DAT_OPE and J_TIM_OPE new values.
    operatorLog(s);
    VAT_DOMYSLNY(s, true);
    ZAPISZ_PARAMETRY(s);
  }
  t.screen().setCursorVisible(false);
  // Reached after Esc too, so the text copy is written again from whichever values are now in
  // force.
  VAT_DOMYSLNY(s, true);
  ZAPISZ_PARAMETR_TXT(s);
  return true;
}

namespace {

constexpr std::string_view kStrony = "strony";

// Creates the table when missing, brings an older one to the current
// structure keeping its records, and builds its index. Skipped while
// another station has the table open.
void prepareStrony(Session& s) {
  rt::table::WorkArea& a = s.areas().area(store::kStronyArea);
  if (!s.paths().exists("strony.dbf") && !store::createTable(s, kStrony)) return;
  if (!store::NET_USE(s, kStrony, "STRONY", true, 5)) return;
  // STRONY pads report names to 30 characters, so a PROCEDURA field narrower than that could not
  // hold the second part of its key.
  const int proc = a.fieldIndex("PROCEDURA");
  if (a.fieldIndex("NODB") < 0 || proc < 0 || a.field(proc).len < 30) {
    // Written beside the old table and renamed over it, so an interrupted
    // rebuild loses no entry.
    rt::Status st = store::upgradeTable(s, kStrony);
    if (!st.ok()) {
      u_OKNO_(s, "Nie przebudowano strony.dbf: " + st.message(), 3);
      store::logFailure(s, a.close(), "strony");
      return;
    }
  }
  // Rebuilt on each call that gets this far. The key order, printer and then report, must match
  // the strings STRONY seeks with.
  rt::Status st = a.orderCreate(s.path("strony.ntx"), "drukarka+procedura");
  const rt::Status closed = a.close();
  // Closing is done in either case, but its error is reported only when the index itself was
  // built, so the first failure is the one shown.
  if (st.ok()) st = closed;
  if (!st.ok()) u_OKNO_(s, "Problem z strony.ntx: " + st.message(), 2);
}

// One step of the page table's upkeep; a refusal is told and changes nothing.
void write(Session& s, store::Edit& e) {
  if (const rt::Status st = e.write(); !st.ok()) store::showEditFailure(s, st);
}

}  // namespace

// Finds the page length for the current printer and `report`, creating the entry when there is
// none. `lines` supplies the value for a new entry and receives the result; when it is null the
// operator is asked and only the table keeps the answer.
bool STRONY(Session& s, std::string_view report, double* lines) {
  Vars& v = s.vars();
  rt::term::Terminal& t = s.term();
  const rt::term::Region saved = t.screen().save(22, 0, 24, 79);
  double value = lines ? *lines : 0;
  const int selected = s.areas().selected();
  rt::table::WorkArea& a = s.areas().area(store::kStronyArea);
  (void)s.areas().select(store::kStronyArea);
  // STRONY returns with the table still open, so a later call must close it before prepareStrony
  // opens it on different terms.
  if (a.used()) store::logFailure(s, a.close(), "strony");

  prepareStrony(s);
  // True only with both table and index ready. Otherwise the question below can still be answered,
  // but nothing is stored.
  bool open = store::NET_USE(s, kStrony, "STRONY", false, 5) &&
              a.orderAdd(s.path("strony.ntx")).ok() && a.setOrder(1).ok();
  if (!open) u_OKNO_(s, "Problem z " + std::string(kStrony) + ".dbf", 2);

  const std::string printer = rt::padRight(v[M_DRUKARKA], 8);
  // Together with the printer this makes a 38-character key: 8 for the printer, 30 for the report.
  const std::string name = rt::padRight(report, 30);
  bool found = false;
  if (open) {
    (void)a.seek(rt::Value(printer + name));
    if (!a.found()) {
      (void)a.seek(rt::Value(std::string(8, ' ') + name));
      // An entry for the same report with a blank printer is taken over by this printer; failing
      // that, a record is added. Either way WIERSZY starts from the caller's number.
      store::Edit e(s, 10);
      (a.found() ? e.record(a, a.recno()) : e.append(a))
          .set("DRUKARKA", rt::Value(printer))
          .set("PROCEDURA", rt::Value(name))
          .set("WIERSZY", rt::Value(value));
      write(s, e);
      (void)a.seek(rt::Value(printer + name));
    }
    // The key was sought again after the write, so this also tells whether the new entry really
    // got into the table.
    found = a.found();
    if (found) {
      rt::table::WorkArea& firma = s.areas().area(store::kFirmaArea);
      auto nodb = firma.used() ? firma.get("NODB") : rt::Result<rt::Value>(rt::Value(""));
      auto nodb1 = firma.used() ? firma.get("NODB1") : rt::Result<rt::Value>(rt::Value(""));
      store::Edit e(s, 1);
      e.record(a, a.recno())
          .set("NODB", nodb.ok() ? *nodb : rt::Value(""))
          .set("NODB1", nodb1.ok() ? *nodb1 : rt::Value(""))
          .set("PROGRAM", rt::Value("VAT"));
      write(s, e);
      // The stored number wins over the caller's: with 60 passed in and 72 in the table, 72 is
      // used.
      if (auto w = a.get("WIERSZY"); w.ok()) value = w->num();
    }
  }
  const double shown = value;

  const rt::term::Colors colors = rt::term::colorsOr("B/W,W+/B", t.colors());
  t.screen().clear(22, 0, 24, 79, colors.standard);
  t.screen().box(22, 0, 24, 79, rt::term::kBoxSingle, colors.standard);
  t.say(23, 1, std::string(report), colors.standard);
  t.say(23, 32, "Drukarka: " + rt::trimRight(v[M_DRUKARKA]), colors.standard);
  // No question is asked when the caller gave `lines` and the number is positive. A stored 0
  // therefore means "ask".
  if (!(lines && value > 0)) {
    rt::Value edited(value);
    rt::ui::Form form(t);
    form.setColors(colors);
    form.say(23, 51, "Ile wierszy na stronie ?");
    form.get(23, 76, edited, "999").valid([](rt::Value& x) { return x.num() >= 0; });
    const bool cursor = t.screen().cursorVisible();
    t.screen().setCursorVisible(true);
    form.read();
    t.screen().setCursorVisible(cursor);
    if (!form.abandoned()) {
      value = edited.num();
      if (open && found) {
        store::Edit e(s, 1);
        // Hands over the number as it was shown along with the new one, rather than the new one
        // alone.
        e.record(a, a.recno()).change("WIERSZY", rt::Value(shown), rt::Value(value));
        write(s, e);
      }
    }
  }
  t.screen().restore(saved);
  (void)s.areas().select(selected);
  // Filled in after Esc as well, then with the number that stood before the question.
  if (lines) *lines = value;
  return true;
}

}  // namespace shell
