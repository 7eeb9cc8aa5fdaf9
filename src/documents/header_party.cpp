// The party of a header: its data form and the write-back to its register.
#include "documents/header.h"
#include "master/operators.h"
#include "master/parties.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/text/codepage.h"
#include "rt/ui/form.h"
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

// An empty KTO is looked up as 'O', and a letter with no register falls back to kZoArea, so the
// caller gets an area in either case. Whether it is open is left to the caller, which is why
// SPR_NODB tests used() first.
WorkArea& partyArea(shell::Session& s, const Kind& kd) {
  const master::PartyRegister* r = master::partyRegisterOf(kd.KTO.empty() ? 'O' : kd.KTO[0]);
  return s.areas().area(r ? r->area : store::kZoArea);
}

Value text(std::string& v, size_t w) { return Value(rt::padRight(v, w)); }

// A text field of the form bound to a header value.
rt::ui::Binding textOf(std::string& v, size_t w) {
  // The getter pads to the field width and the setter strips trailing blanks again, so padding
  // never reaches the header through the form. Both hold a reference to `v`: the bound string must
  // outlive the form.
  return {[&v, w] { return text(v, w); },
          [&v](const Value& x) { v = rt::trimRight(x.isText() ? x.text() : std::string()); }};
}

bool emptyNipAllowed(shell::Session& s, const Document& d) {
  return shell::marker(s, shell::Marker::kPustynip) || (d.kind.is("FD") && !pricedNet(s, d.kind));
}

}  // namespace

// Repeats the form until an invoice kind has a name and, unless emptyNipAllowed, a tax number.
// Other kinds leave after one pass whatever was typed. Esc gives false only while something
// required is missing; with both present it counts as accepted.
bool NOWY_ODB(shell::Session& s, Document& d) {
  Header& h = d.h;
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.save(3, 0, 11, 79);
  const bool customers = d.kind.KTO.empty() || d.kind.KTO == "O";
  // Worked out once, before the loop: a number typed into an empty field stays editable when the
  // form comes back after a message.
  const bool nip_open = d.party.recno == 0 || rt::trimAll(h.M_REGON).empty() ||
                        rt::beginsEq(s.vars()[shell::J_ED_NIP], "T") ||
                        d.kind.has(store::Keyword::kExport) || d.kind.has(store::Keyword::kWalut);
  const std::string name_mask(50, shell::marker(s, shell::Marker::kLiteryM) ? 'X' : '!');
  for (;;) {
    sc.clear(3, 0, 10, 79, t.colors().standard);
    sc.hline(3, 0, 79, 0xDF, t.colors().standard);
    sc.hline(11, 0, 79, 0xDC, t.colors().standard);
    rt::ui::Form f(t);
    f.say(4, 0, "Nazwa kontrahenta           :");
    f.get(4, 30, textOf(h.M_NODB, 50), name_mask);
    f.get(5, 30, textOf(h.M_NODB1, 50), name_mask);
    f.say(6, 0, "Kod pocztowy, miejscowosc   :");
    f.get(6, 30, textOf(h.M_KODB, 6), "99-999");
    f.get(6, 37, textOf(h.M_MODB, 20), std::string(20, 'X'));
    f.say(7, 0, "Ulica                       :");
    f.get(7, 30, textOf(h.M_UODB, 25), std::string(25, 'X'));
    if (customers) {
      f.say(7, 57, "Kod opiekuna");
      f.get(7, 70, textOf(h.M_KOMU, 8), std::string(8, '!'));
    }
    f.say(8, 0, "Nr identyfikacyjny..........:");
    f.get(8, 30, textOf(h.M_NIP_KRAJ, 2), "!!").when([nip_open] { return nip_open; });
    f.get(8, 33, textOf(h.M_REGON, 13), std::string(13, '!')).when([nip_open] { return nip_open; });
    f.say(9, 0, "Nr telefonu :");
    f.get(9, 14, textOf(h.M_TEL, 20), std::string(20, 'X'));
    if (d.kind.sale()) {
      f.say(10, 0, "Stopka do FV................:");
      f.get(10, 30, textOf(h.M_STOPA, 8), std::string(8, '!'));
    } else {
      f.say(10, 0, "Bank i nr r-ku  :");
      f.get(10, 18, textOf(h.M_BODB, 30), std::string(30, 'X'));
      f.get(10, 49, textOf(h.M_NRBO, 40), "@S30 " + std::string(40, 'X'));
    }
    f.read();
    const bool esc = f.abandoned();
    if (!invoiceKind(s, d.kind)) break;
    const bool no_name = rt::trimAll(h.M_NODB).empty();
    const bool no_nip = rt::trimAll(h.M_REGON).empty() && !emptyNipAllowed(s, d);
    if (!no_name && !no_nip) break;
    // The covered rows are put back on this exit too, since the form was drawn over them.
    if (esc) {
      sc.restore(saved);
      return false;
    }
    store::showMessage(s, no_name ? "Wpisz nazwe i nr identyfikacyjny !" : "Wpisz NIP !", 2);
  }
  sc.restore(saved);
  return true;
}

// With no party recno a record is appended; otherwise only the differences from d.party.shown are
// written. An empty code or a register that is not open is a success with nothing to do.
bool SPR_NODB(shell::Session& s, Document& d) {
  Header& h = d.h;
  if (rt::trimAll(h.M_ODB).empty()) return true;
  WorkArea& reg = partyArea(s, d.kind);
  if (!reg.used()) return true;
  // A tax number shorter than six characters is stored as empty: "12345" becomes "", "123456" is
  // kept.
  const std::string regon = rt::trimAll(h.M_REGON).size() < 6 ? std::string() : h.M_REGON;
  const std::pair<const char*, std::string> values[] = {
      {"NODB", h.M_NODB}, {"NODB1", h.M_NODB1}, {"NODB2", h.M_NODB2}, {"UODB", h.M_UODB},
      {"KODB", h.M_KODB}, {"MODB", h.M_MODB},   {"REGON", regon},     {"NIP_KRAJ", h.M_NIP_KRAJ},
      {"TEL", h.M_TEL},   {"BODB", h.M_BODB},   {"NRBO", h.M_NRBO},   {"STOPA", h.M_STOPA},
      {"KOMU", h.M_KOMU}};
  store::Edit e(s);
  if (d.party.recno == 0) {
    // A tax number already on another customer: that customer is taken.
    if (rt::beginsEq(s.vars()[shell::J_BLOKUJ_N], "T") && rt::trimAll(regon).size() == 13 &&
        (d.kind.KTO.empty() || d.kind.KTO == "O")) {
      // The whole register is walked, comparing trimmed numbers. Only a number of exactly 13
      // characters gets here: 123-456-78-90 with its dashes does, the bare ten digits do not.
      for (rt::Status st = reg.goTop(); st.ok() && !reg.eof(); st = reg.skip(1)) {
        if (rt::trimAll(rt::table::text(reg, "REGON")) != rt::trimAll(regon)) continue;
        store::showMessage(s, "Masz juz taki NIP", 2);
        // The header moves to the existing customer's code and name, and nothing is appended. The
        // recno makes a later call take the update path.
        h.M_ODB = rt::padRight(store::get(reg, store::zo::ODB), 8);
        h.M_NODB = rt::trimRight(store::get(reg, store::zo::NODB));
        d.party.recno = reg.recno();
        return true;
      }
    }
    auto& p = e.append(reg).set(store::zo::ODB, Value(rt::padRight(h.M_ODB, 8)));
    for (const auto& [f, v] : values)
      if (!v.empty()) p.set(f, Value(v));
    if (h.M_RABAT != 0) p.set("RABAT", Value(h.M_RABAT));
    p.set("DATA_INI", Value(s.today())).set("NR_INI", Value("N"));
    const rt::Status st = e.write();
    if (!st.ok()) {
      store::showEditFailure(s, st);
      return false;
    }
    // The record number is read only after the write succeeded. With it and the `shown` values
    // set, a second call updates this record instead of appending another.
    d.party.recno = p.recno();
    for (const auto& [f, v] : values) d.party.shown[f] = Value(v);
    return true;
  }
  auto& p = e.record(reg, d.party.recno);
  bool any = false;
  for (const auto& [f, v] : values) {
    // Registers differ in their fields, so one that this register lacks is passed over.
    if (!rt::table::has(reg, f)) continue;
    auto it = d.party.shown.find(f);
    const Value from = it != d.party.shown.end() ? it->second : Value(std::string());
    if (store::sameStored(from, Value(v))) continue;
    // Only what the header gives: a blank phone or bank does not clear the register.
    const std::string_view name(f);
    if (v.empty() &&
        (name == "TEL" || name == "BODB" || name == "NRBO" || name == "STOPA" || name == "KOMU"))
      continue;
    p.change(f, from, Value(v));
    any = true;
  }
  // The discount only fills a zero: shown 0 and header 5 writes 5, while shown 3 stays 3 whatever
  // the header holds.
  if (h.M_RABAT != 0 && rt::table::has(reg, "RABAT")) {
    auto it = d.party.shown.find("RABAT");
    if (it != d.party.shown.end() && it->second.isNum() && it->second.num() == 0) {
      p.change("RABAT", it->second, Value(h.M_RABAT));
      any = true;
    }
  }
  // Without a difference there is no write, so the DATA_INI stamp keeps its old date.
  if (!any) return true;
  // A record appended today keeps its "N" mark through further edits that day; any other change
  // stamps "A" with today's date.
  p.derive([today = s.today()](store::EditFields& f) {
    if (f.get("DATA_INI").isDate() && f.get("DATA_INI").date() == today &&
        rt::trimAll(f.text("NR_INI")) == "N")
      return;
    f.set("NR_INI", Value("A"));
    f.set("DATA_INI", Value(today));
  });
  const rt::Status st = e.write();
  if (!st.ok()) {
    store::showEditFailure(s, st);
    return false;
  }
  for (const auto& [f, v] : values) d.party.shown[f] = Value(v);
  return true;
}

}  // namespace documents
