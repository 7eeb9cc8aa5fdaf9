/*
 * Edits the name, unit, tax rate and classification code of a document line, carries what was
 * typed over to the stock item, and takes a customer card into the document. The line and stock
 * work areas are shared, and the functions work on the records these stand on, so both must be
 * placed before a call. JEST_P3 stores the line first, works out its values again if a rate was
 * given, and only then passes changes to updateItem. A failed item write is reported but does not
 * undo the line.
 */
#include "documents/line_fields.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "documents/doget.h"
#include "documents/header.h"
#include "documents/pricing_session.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/globals.h"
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
namespace as = store::as;

double dnum(const WorkArea& dd, std::string_view f) { return rt::table::number(dd, f); }

void say(shell::Session& s, std::string_view text, double seconds = 1) {
  store::showMessage(s, text, seconds);
}

bool nameHasAny(shell::Session& s, std::string_view what) {
  const std::string name = s.vars()[shell::J_NAZWA];
  return name.find(what) != std::string::npos;
}

int ask(shell::Session& s, int row, int col, Value& v, std::string_view mask) {
  rt::ui::Form f(s.term());
  f.setReadExit(true);
  f.get(row, col, v, mask);
  f.read();
  return f.lastKey();
}

// The rate typed over a line: "ZW" and "NP" pass, a number above 23 is 23
// (25 stays with NORWEGIA.TXT), any other number right-aligned; "" when
// the entry is no rate at all.
std::string typedRate(shell::Session& s, std::string_view typed, int width) {
  const std::string t = rt::trimAll(typed);
  if (t == "ZW" || t == "NP") return rt::padRight(t, static_cast<size_t>(width));
  if (t.empty() || t.find_first_not_of("0123456789.,") != std::string::npos) return {};
  std::string n = t;
  std::replace(n.begin(), n.end(), ',', '.');
  const double r = std::atof(n.c_str());
  if (r > 23 && !(r == 25 && shell::marker(s, shell::Marker::kNorwegia))) n = "23";
  return rt::padLeft(n, static_cast<size_t>(width)).substr(0, static_cast<size_t>(width));
}

// The line's values again at its (new) rate, gross or net as the line is.
rt::Status revalue(WorkArea& dd) {
  const double qty = dnum(dd, "ILOSC"), price = dnum(dd, "CENA");
  const double rate = vatRate(rt::table::text(dd, "PODATEK0"));
  if (rt::beginsEq(rt::table::text(dd, "NB"), "B")) {
    // In a gross line WARTOSC holds the gross value and the tax is taken out of it: 2 x 61.50 at
    // 23 gives 123.00, with 123 * 23 / 123 = 23.00 of tax.
    const double gross = shell::NEWROUND(qty * price, 2);
    return store::putFields(dd, {{"BRUTTO", Value(gross)},
                                 {"PODATEK", Value(stored(gross * rate / (rate + 100), 2))},
                                 {"WARTOSC", Value(gross)}});
  }
  // In a net line the tax is added on top: 2 x 50.00 at 23 gives 100.00, 23.00 and 123.00. The tax
  // is worked out from the net value as stored() returns it, so BRUTTO is the sum of the two
  // amounts written.
  const double net = stored(qty * price, 2);
  const double vat = stored(net * rate / 100, 2);
  return store::putFields(
      dd, {{"WARTOSC", Value(net)}, {"PODATEK", Value(vat)}, {"BRUTTO", Value(net + vat)}});
}

// A register name that only right 1 may write over.
bool protectedName(std::string_view name) {
  // Only the first character counts, so callers pass the trimmed name; an empty name is not
  // protected.
  return !name.empty() && std::string_view("*+-^#@").find(name[0]) != std::string_view::npos;
}

// The item the stock area stands on takes what was typed over its line:
// the name (not in a service warehouse, without J_WIELE_W, and a protected
// name only for right 1), the unit unless the item is sold by "KG " or
// "SZT", and the classification code; under its lock.
void updateItem(shell::Session& s, const std::string& name, const std::string& jm,
                const std::string* pkwiu) {
  WorkArea& a = s.areas().area(store::kAsArea);
  if (!a.used() || a.eof()) return;
  const std::string mag = rt::padRight(store::get(a, as::MAG), 1);
  const std::string service = s.vars()[shell::J_MAG_U];
  const std::string own = rt::trimAll(store::get(a, as::NAZWA));
  // A blank warehouse is not a service one, hence the test before the search in J_MAG_U. PRAWA
  // comes last and is asked only when a protected name is all that stands in the way.
  const bool name_ok = !(rt::trimAll(mag).size() && service.find(mag) != std::string::npos) &&
                       rt::beginsEq(s.vars()[shell::J_WIELE_W], "N") &&
                       (own.empty() || !protectedName(own) || shell::hooks(s).PRAWA(s, 1));
  const std::string own_jm = store::get(a, as::JM);
  store::Edit e(s);
  auto& r = e.record(a, a.recno());
  bool any = false;
  if (name_ok && !rt::exactEq(rt::trimAll(name), own)) {
    r.set(as::NAZWA, Value(name));
    any = true;
  }
  if (own_jm != "KG " && own_jm != "SZT" && !rt::exactEq(rt::trimAll(jm), rt::trimAll(own_jm))) {
    r.set(as::JM, Value(jm));
    any = true;
  }
  // A null pkwiu means the code was not on the form, and the item keeps its own.
  if (pkwiu && !rt::exactEq(rt::trimAll(*pkwiu), rt::trimAll(store::get(a, as::PKWIU)))) {
    r.set(as::PKWIU, Value(*pkwiu));
    any = true;
  }
  if (!any) return;
  if (const rt::Status st = e.write(); !st.ok())
    store::showEditFailure(s, st, "kartoteka nie poprawiona");
}

}  // namespace

void keepTypedName(shell::Session& s, const Document& d) {
  WorkArea& a = s.areas().area(store::kAsArea);
  WorkArea& dd = lines(s);
  if (!a.used() || a.eof()) return;
  const std::string typed = rt::trimRight(rt::table::text(dd, "NAZWA"));
  const std::string own = rt::trimAll(store::get(a, as::NAZWA));
  if (typed.empty() || rt::exactEq(rt::trimAll(typed), own) || nameHasAny(s, "OPAKOWANIA")) return;
  const std::string mag = rt::padRight(store::get(a, as::MAG), 1);
  const std::string service = s.vars()[shell::J_MAG_U];
  const bool in_service = !rt::trimAll(mag).empty() && service.find(mag) != std::string::npos;
  if (d.kind.sale() && !own.empty() &&
      (rt::beginsEq(s.vars()[shell::J_WIELE_W], "T") || in_service))
    return;
  // An item that has a name takes a new one only from a purchase; an item without one can take it
  // from other kinds too.
  if (!own.empty() && !d.kind.purchase()) return;
  if (protectedName(own) && !shell::hooks(s).PRAWA(s, 1)) return;
  store::Edit e(s);
  e.record(a, a.recno()).set(as::NAZWA, Value(typed));
  if (const rt::Status st = e.write(); !st.ok())
    store::showEditFailure(s, st, "kartoteka nie poprawiona");
}

void JEST_P3(shell::Session& s, const Document& d, int row) {
  WorkArea& dd = lines(s);
  const bool sale = d.kind.sale();
  const bool get_vat = sale && shell::marker(s, shell::Marker::kGetVat);
  // Lines of kinds other than sales can be edited without any right; a sale line needs the kGetVat
  // marker or right 7 or 8. Failing that, the form is shown and nothing is stored.
  const bool edits = !sale || get_vat || shell::hooks(s).PRAWA(s, 7) || shell::hooks(s).PRAWA(s, 8);
  // An export kind goes without the classification code unless its own code begins with "S ": that
  // holds for "S  " but not for "SD ".
  const bool with_pkwiu = sale && (!d.kind.has(store::Keyword::kExport) || d.kind.is("S "));
  const bool export_name = nameHasAny(s, "EXPORT");
  const int vat_width = shell::marker(s, shell::Marker::kVat13_5) ? 4 : 2;
  const std::string old_name = rt::table::text(dd, "NAZWA"), old_jm = rt::table::text(dd, "JM");
  const std::string old_pkwiu = rt::table::text(dd, "PKWIU");
  const std::string old_rate = rt::table::text(dd, "PODATEK0");
  Value name(rt::padRight(old_name, 30));
  Value jm(rt::padRight(old_jm, 3));
  Value rate(rt::padRight(rt::trimAll(old_rate), static_cast<size_t>(vat_width)));
  Value pkwiu(rt::padRight(old_pkwiu, 10));
  k::Terminal& t = s.term();
  if (get_vat) t.say(7, 13, "VAT");
  if (with_pkwiu) t.say(7, 23, "PKWiU:");
  rt::ui::Form f(t);
  f.get(row, kNameCol, name, std::string(30, export_name ? 'X' : '!'));
  if (!rt::trimAll(old_name).empty()) f.get(7, 5, jm, "!!!");
  if (get_vat) f.get(7, 17, rate, std::string(static_cast<size_t>(vat_width), '!'));
  if (with_pkwiu) f.get(7, 30, pkwiu, "!!!!!!!!!!");
  if (!edits) {
    f.display();
    return;
  }
  f.read();
  if (f.abandoned()) return;
  std::string typed = name.text();
  // A name cleared by the operator is replaced by the item's own, so the stock area must stand on
  // the line's item.
  if (rt::trimAll(typed).empty()) {
    const WorkArea& a = s.areas().area(store::kAsArea);
    typed = store::get(a, as::NAZWA);
  }
  std::string new_rate;
  // An entry that is no rate gives "", which leaves PODATEK0 and the values untouched; a valid
  // rate has the line worked out again even if it is the old one.
  if (get_vat) new_rate = typedRate(s, rate.text(), vat_width);
  rt::Status st = store::putFields(dd, {{"NAZWA", Value(typed)}, {"JM", Value(jm.text())}});
  if (st.ok() && with_pkwiu) st = store::putFields(dd, {{"PKWIU", Value(pkwiu.text())}});
  if (st.ok() && !new_rate.empty()) st = store::putFields(dd, {{"PODATEK0", Value(new_rate)}});
  if (!st.ok()) return store::showEditFailure(s, st);
  // revalue reads PODATEK0 from the line, so the new rate has to be stored first, and the totals
  // are shown only after the line's values are in place.
  if (!new_rate.empty()) {
    if (st = revalue(dd); !st.ok()) return store::showEditFailure(s, st);
    t.say(row, 71, rt::transform(Value(dnum(dd, "BRUTTO")), "99999999"));
    showTotals(s);
  }
  const std::string now_pkwiu = rt::table::text(dd, "PKWIU");
  if (!rt::exactEq(typed, old_name) || !rt::exactEq(jm.text(), old_jm) ||
      (with_pkwiu && !rt::exactEq(now_pkwiu, old_pkwiu)))
    updateItem(s, typed, jm.text(), with_pkwiu ? &now_pkwiu : nullptr);
}

std::string KARTA_29(shell::Session& s) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.save(24, 0, 24, 79);
  sc.clear(24, 0, 24, 79, t.colors().standard);
  t.say(24, 0, "Weryfikacja karty: ");
  Value code(std::string(13, ' '));
  (void)ask(s, 24, 19, code, std::string(13, 'X'));
  // Separators and other signs are dropped and only digits and a capital "M" stay: "12-03M" gives
  // "1203M".
  std::string read;
  for (char c : rt::trimAll(code.text()))
    if (std::isdigit(static_cast<unsigned char>(c)) || c == 'M') read += c;
  // The message tells only that the length fits; a code of another length is returned as well, and
  // the caller has to test it.
  if (read.size() == 8 || read.size() == 10) {
    t.say(24, 50, "  DOBRA KARTA  ");
    (void)t.pause(3);
  }
  sc.restore(saved);
  return read;
}

void customerCard(shell::Session& s, Document& d, std::string code, double seconds) {
  // This check comes before the discount, so a refused code leaves the document as it was.
  if (code.size() == 10 && seconds >= 1) {
    say(s, "Cos kombinujesz");
    return;
  }
  // On a sale the discount runs for a code longer than four characters, even one whose length
  // fails the next test and so brings no party.
  if (d.kind.sale() && code.size() > 4) {
    rt::Result<DiscountResult> r = ZROB_RABAT(s, DiscountRun{});
    if (!r.ok())
      store::showEditFailure(s, r.status(), "rabat nie udzielony");
    else
      tell(s, r->notices);
  }
  if (code.size() != 8 && code.size() != 10) return;
  // An eight-character code passes with "0" as its third character: "12045678" goes on, "12345678"
  // has the card read again. The new reading can have another length, so the length is tested once
  // more.
  if (code.size() == 8 && code[2] != '0') code = KARTA_29(s);
  if (code.size() != 8 && code.size() != 10) return;
  // Both lengths that get here exceed three, so the cut is valid: "12045678" gives the party
  // "45678".
  std::string party = code.substr(3);
  if (shell::marker(s, shell::Marker::kKod13OdbDashes))
    party = rt::trimAll(d.h.M_ODB).empty() ? std::string("DETAL   ") : d.h.M_ODB;
  std::optional<double> bonus;
  const bool known = takeCardParty(s, d, party, bonus);
  publish(s, d);
  if (!known) (void)NOWY_ODB(s, d);
  publish(s, d);
  EKRAN(s, d);
  // The bonus is set to end at column 79: "12.50" has five characters and starts at 75.
  if (bonus) {
    const std::string b = rt::trimAll(rt::strNum(*bonus, 12, 2));
    s.term().say(4, 80 - static_cast<int>(b.size()), b, k::Attr{15, 0, true});
  }
}

}  // namespace documents
