/*
 * Binds a further set of line-screen keys and carries out what they do: currency and rate,
 * discounts, print language, screen switches and calls to routines found by name. A handler checks
 * its conditions first, such as the mode, the kind of document, files or markers, and does nothing
 * when they fail; after its work it has the screen redrawn through the hooks. Small forms run in a
 * framed box over the screen and edit local values, so leaving with Esc changes nothing. The
 * session and the document are captured by reference and must outlive the key table, while the
 * hooks are copied.
 */
#include "documents/line_keys_rest.h"

#include <fstream>

#include "documents/doget.h"
#include "documents/finish.h"
#include "documents/pricing_session.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/hooks.h"
#include "shell/base/markers.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;

// The form in a framed box, restored afterwards; false when left with Esc.
bool boxed(shell::Session& s, int top, int left, int bottom, int right,
           const std::function<void(rt::ui::Form&)>& fields) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.save(top, left, bottom, right);
  sc.clear(top, left, bottom, right, t.colors().standard);
  sc.box(top, left, bottom, right, k::kBoxSingle, t.colors().standard);
  rt::ui::Form f(t);
  // The caller adds its fields here, bound to its own variables, so the typed values are in them
  // once read() returns.
  fields(f);
  f.read();
  // Restored before the result is looked at, so Esc and Enter leave the same screen behind.
  sc.restore(saved);
  return !f.abandoned();
}

void say(shell::Session& s, std::string_view text, double seconds = 2) {
  store::showMessage(s, text, seconds);
}

bool right(shell::Session& s, int n) { return shell::hooks(s).PRAWA(s, n); }

// Retail sale kinds: "SD " and the receipt kind J_SD.
bool retail(shell::Session& s, const Document& d) {
  const std::string sd = s.vars()[shell::J_SD];
  // An empty J_SD is ruled out first, since any kind begins with an empty string and each sale
  // would count as retail.
  return d.kind.sale() &&
         (d.kind.is("SD ") || (!rt::trimAll(sd).empty() && rt::beginsEq(d.h.M_RD, sd)));
}

bool headerHas(shell::Session& s, std::string_view field) {
  return rt::table::has(s.areas().area(store::kDowodArea), field);
}

bool onItemLine(shell::Session& s) {
  WorkArea& dd = lines(s);
  // Tested in this order because the end of the table and the fields can be asked for only when
  // the table is open.
  return dd.used() && !dd.eof() && !rt::trimAll(rt::table::text(dd, "INDEKS")).empty();
}

// A switch shown for 3 seconds as "what WŁĄCZONE" / "what WYŁĄCZONE".
void flip(shell::Session& s, bool& on, const std::string& what) {
  on = !on;
  say(s, what + rt::pl(on ? "WŁĄCZONE" : "WYŁĄCZONE"), 3);
}

}  // namespace

// Keeps the rate in step with the currency: none or PLN stores a rate of 0, and another currency
// needs a rate above 0. EUR with a rate of 0 is refused with a message, and the header keeps its
// former values.
bool currencyAndRate(shell::Session& s, Document& d) {
  Value waluta(rt::padRight(d.h.M_WALUTA, 3));
  Value kurs(d.h.M_KURS);
  if (!boxed(s, 10, 25, 13, 60, [&](rt::ui::Form& f) {
        f.sayGet(11, 27, "Waluta:", waluta, "!!!");
        f.sayGet(12, 27, "Kurs:  ", kurs, "99999.999999");
      }))
    return false;
  const std::string w = rt::trimAll(waluta.text());
  if (w.empty() || w == "PLN") {
    d.h.M_WALUTA = w;
    d.h.M_KURS = 0;
  } else {
    if (kurs.num() <= 0) {
      say(s, "Podaj kurs waluty " + w);
      return false;
    }
    d.h.M_WALUTA = w;
    d.h.M_KURS = kurs.num();
  }
  // The session's variables get the same pair, the currency padded to 3 characters, before the
  // document is published.
  s.vars().set(shell::M_WALUTA, Value(rt::padRight(d.h.M_WALUTA, 3)));
  s.vars().set(shell::M_KURS, Value(d.h.M_KURS));
  publish(s, d);
  return true;
}

// The default comes from the first character of RABAT.GR, a digit counted in hundredths: "5" gives
// 0.05. A missing or empty file, or another character, gives 0.
double pennyDiscountDefault(shell::Session& s) {
  std::ifstream in(s.path("RABAT.GR"), std::ios::binary);
  char c = 0;
  if (!in.get(c) || c < '0' || c > '9') return 0;
  return static_cast<double>(c - '0') / 100;
}

bool printLanguageKey(shell::Session& s) {
  Value lang(rt::padRight(std::string(s.vars()[shell::M_JEZYK]), 1));
  if (!boxed(s, 12, 25, 14, 52,
             [&](rt::ui::Form& f) { f.sayGet(13, 27, "Jezyk wydruku:", lang, "!"); }))
    return false;
  // The language is set before the routine is called and stays set whatever the call returns.
  s.vars().set(shell::M_JEZYK, Value(lang.text()));
  (void)shell::callByName(s, "REP_NAZWA_EX");
  return true;
}

// Gives the number of lines changed, or nothing when the form was left or the discount failed. 0
// is therefore a success, and the caller redraws after it too.
std::optional<int> groupDiscount(shell::Session& s) {
  Value group(std::string(9, ' '));
  Value percent(0.0);
  if (!boxed(s, 10, 20, 13, 60, [&](rt::ui::Form& f) {
        f.sayGet(11, 22, "Grupa (MAG+INDEKS):", group, std::string(9, '!'));
        f.sayGet(12, 22, "Rabat %:", percent, "99.9");
      }))
    return std::nullopt;
  DiscountRun run;
  run.percent = percent.num();
  // One character of warehouse and eight of item code fill the 9-character field; the blanks at
  // the end are cut, so a shorter entry is passed on as just the characters typed.
  run.selector = rt::trimRight(group.text());
  rt::Result<DiscountResult> r = ZROB_RABAT(s, run);
  if (!r.ok()) {
    store::showEditFailure(s, r.status(), "rabat nie udzielony");
    return std::nullopt;
  }
  tell(s, r->notices);
  return r->changed;
}

void bindRestKeys(shell::Session& s, Document& d, shell::KeyTable& keys,
                  const LineScreenHooks& hooks) {
  // Fixed when the keys are bound. The handlers that look at d.mode see the mode at the moment of
  // the key press instead.
  const bool editing = d.mode != Mode::kView;
  keys.on(k::shiftF(2), [&s, &d, hooks, editing] {
    if (!editing || !(d.kind.sale() || d.kind.combined())) return;
    if (groupDiscount(s)) hooks.redraw();
  });
  keys.on(k::shiftF(12), [&s] { say(s, "Marza grupowa - funkcja niedostepna"); });
  keys.on(k::shiftF(4), [&s, &d, hooks, editing] {
    if (!editing || shell::marker(s, shell::Marker::kAdresDashes)) return;
    if (!headerHas(s, "ADRES") && !headerHas(s, "TRANSPORT")) return;
    ADR_DOSTAWY(s, d);
    hooks.redraw();
  });
  keys.on(k::altKey('E'), [&s, &d, hooks, editing] {
    if (!editing) return;
    if (currencyAndRate(s, d)) hooks.redraw();
  });
  // Opens the same form as Alt-E, but only where the document header has a WALUTA column.
  keys.on(k::altKey('T'), [&s, &d, hooks, editing] {
    if (!editing || !headerHas(s, "WALUTA")) return;
    if (currencyAndRate(s, d)) hooks.redraw();
  });
  keys.on(k::altKey('G'), [&s, &d, hooks, editing] {
    if (!editing) return;
    // Retail sales with a RABAT.GR file get the penny discount; offers and purchases fall through
    // to the notice below.
    if (retail(s, d) && s.paths().exists("RABAT.GR")) {
      Value v(pennyDiscountDefault(s));
      const int row = hooks.line_row();
      // The box opens at the current line's row and the field sits one row lower, inside the
      // frame.
      if (!boxed(s, row, 40, row + 2, 64,
                 [&](rt::ui::Form& f) { f.sayGet(row + 1, 42, "Rabat groszowy:", v, "99.99"); }))
        return;
      // A discount of 0 is no discount, so confirming an empty default calls nothing.
      if (v.num() == 0) return;
      const Value args[] = {v};
      (void)shell::callByName(s, "RABAT_GR", args);
      showTotals(s);
      hooks.redraw();
    } else if ((d.kind.sale() && d.h.M_ODBIORCA.find("OFERTA") != std::string::npos) ||
               d.kind.purchase()) {
      say(s, "Automatyczne wypelnianie oferta - funkcja niedostepna");
    }
  });
  keys.on(k::altKey('I'), [&s, hooks] {
    if (!right(s, 1)) return;
    bool& on = lineSwitches(s).always_quantity;
    on = !on;
    hooks.redraw();
    // Written after the redraw, which could otherwise paint over it. Switched off, the redraw
    // alone is left to clear the mark.
    if (on) s.term().say(9, 46, "ILOSC", k::Attr{15, 0});
  });
  keys.on(k::altKey('U'), [&s, hooks] {
    if (!rt::table::has(s.areas().area(store::kAsArea), "UBYTEK")) return;
    flip(s, lineSwitches(s).weight_loss, "ubytki ");
    hooks.redraw();
  });
  keys.on(k::altKey('P'), [&s, &d, hooks] {
    // Just for a new retail document, with right 1, and when J_SD_POPRA begins with N.
    if (d.mode != Mode::kNew || !retail(s, d) || !right(s, 1) ||
        !rt::beginsEq(s.vars()[shell::J_SD_POPRA], "N"))
      return;
    flip(s, lineSwitches(s).receipt_corrections, "poprawianie paragonu ");
    hooks.redraw();
  });
  keys.on(k::altKey('J'), [&s, hooks] {
    // Both the table and its index must be there, along with the marker.
    if (!s.paths().exists("AS_EX.DBF") || !s.paths().exists("AS_EX.NTX") ||
        !shell::marker(s, shell::Marker::kAsEx))
      return;
    if (printLanguageKey(s)) hooks.redraw();
  });
  keys.on(k::altKey('M'), [&s, &d, hooks] {
    if (!d.kind.receipt()) return;
    (void)shell::callByName(s, "PZ_METKA");
    hooks.redraw();
  });
  keys.on(k::ctrlF(1), [&s, hooks] {
    // The first pair of conditions decides which use the key has. Where it holds and the cursor is
    // not on an item, the key does nothing and does not fall back to the exchange rates.
    if (s.paths().exists("AS_ZB.DBF") && s.vars()[shell::JEST_KOD13]) {
      if (!onItemLine(s)) return;
      (void)shell::callByName(s, "AS_ZB_EDYCJA");
    } else if (s.paths().exists("WAL.DBF")) {
      (void)shell::callByName(s, "TABELA_KURSOW");
    } else {
      return;
    }
    hooks.redraw();
  });
  keys.on(k::K_F12, [&s, hooks] {
    if (!shell::marker(s, shell::Marker::kKelner)) return;
    const Value args[] = {Value("K")};
    (void)shell::callByName(s, "RACHUNEK_BONUJACY", args);
    hooks.redraw();
  });
  keys.on(k::shiftF(1), [&s, &d, hooks] {
    if (d.mode != Mode::kNew || rt::trimAll(d.h.M_ODB).empty()) return;
    const Value args[] = {Value(d.h.M_ODB)};
    (void)shell::callByName(s, "OPERACJE_KONTRAHENTA", args);
    hooks.redraw();
  });
  // One handler for two keys: Ctrl-F3 passes an empty party, Alt-F3 the document's own. It is
  // copied into both bindings because this local variable ends with the function.
  auto rotation = [&s, &d, hooks](bool party_only) {
    if (!onItemLine(s)) return;
    WorkArea& dd = lines(s);
    const Value args[] = {Value(rt::table::text(dd, "MAG")), Value(rt::table::text(dd, "INDEKS")),
                          Value(party_only ? d.h.M_ODB : std::string())};
    (void)shell::callByName(s, "SZYBKA_ROTACJA", args);
    hooks.redraw();
  };
  keys.on(k::ctrlF(3), [rotation] { rotation(false); });
  keys.on(k::altF(3), [rotation] { rotation(true); });
  keys.on(k::K_BS, [&s, &d] {
    if (!d.kind.sale()) return;
    say(s, "Rabat za karte stalego klienta - funkcja niedostepna");
  });
}

}  // namespace documents
