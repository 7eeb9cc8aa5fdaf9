/*
 * Groups stored issue notes by party and turns a party's group into an invoice, either one at a
 * time through line entry or for the whole list at once. OTB_RWZ drives it: the choice of notes
 * gives the grouped list, Enter leads through the confirmation screen and the filled header to the
 * line service, and F9 posts without that service. Both ways hold the party's generation mark from
 * before the header is built until the work on it ends. The steps share the session's work areas:
 * a customer seek leaves the register on the party's record, which later reads rely on, and the
 * invoice lines lie in the one working table. After either way the notes are read again, so the
 * list shows what is still stored.
 */
#include "documents/rwz.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "documents/fill.h"
#include "documents/header.h"
#include "documents/loop.h"
#include "documents/numbering.h"
#include "documents/post.h"
#include "documents/pricing_session.h"
#include "documents/reserve.h"
#include "master/operators.h"
#include "rt/table/fields.h"
#include "rt/term/keys.h"
#include "rt/term/screen.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/register.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace documents {

namespace {

using rt::Value;
using rt::table::WorkArea;
namespace k = rt::term;
namespace dowod = store::dowod;
namespace zo = store::zo;

int station(shell::Session& s) { return static_cast<int>(s.vars()[shell::STACJA]); }

// Leaves the customer register on the party's record, which callers then read or edit by
// a.recno(). The code is padded to 8, so "ALFA" is sought as "ALFA" and four blanks. An area that
// is not open or has no index counts as "not found".
bool seekCustomer(shell::Session& s, std::string_view odb) {
  WorkArea& a = s.areas().area(store::kZoArea);
  return a.used() && a.orderCount() > 0 && a.setOrder(1).ok() &&
         a.seek(Value(rt::padRight(odb, 8))).ok() && a.found();
}

}  // namespace

std::vector<PartyNotes> notesByParty(shell::Session& s, const NoteChoice& c) {
  // Keyed by the padded code, so the result comes out in party order although the walk below meets
  // the notes in index order.
  std::map<std::string, PartyNotes> by;
  WorkArea& a = s.areas().area(store::kDowodArea);
  if (!a.used()) return {};
  (void)a.setOrder(1);
  // "WZ " is one kind; "WZ" every kind beginning with it.
  const std::string& rd = c.rd;
  // The seek lands on the kind's first note and the walk stops at the first RD that no longer
  // begins with `rd`. That is right only while order 1 keeps a kind's notes together.
  for (rt::Status st = a.seek(Value(rd)); st.ok() && !a.eof(); st = a.skip(1)) {
    if (!rt::beginsEq(store::get(a, dowod::RD), rd)) break;
    const double value = store::get(a, dowod::NETTO);
    // A value of 0 belongs to '+': it passes '+', is dropped by '-', and ' ' lets both through.
    if ((c.sign == '+' && value < 0) || (c.sign == '-' && value >= 0)) continue;
    const std::string odb = rt::padRight(store::get(a, dowod::ODB), 8);
    PartyNotes& p = by[odb];
    p.odb = odb;
    p.numbers.push_back(store::get(a, dowod::NRD));
    // A note without an issue date counts by its document date.
    const rt::Date issued = store::get(a, dowod::DATA_WYD).empty() ? store::get(a, dowod::DATA)
                                                                   : store::get(a, dowod::DATA_WYD);
    // The empty date is tested first, or the first note could never set it. Dates of 4, 2 and 2
    // March leave 2 March.
    if (p.issued.empty() || issued < p.issued) p.issued = issued;
    // Each note's own remark joins the list once.
    std::string own = rt::trimRight(store::get(a, dowod::ODBIORC1));
    if (own.empty()) own = rt::trimRight(store::get(a, dowod::ODBIORCA));
    // List and remark are both wrapped in ", " so that only a whole entry matches: "ZAM 5" is
    // still added when the list holds "ZAM 55".
    if (!own.empty() && (", " + p.second + ", ").find(", " + own + ", ") == std::string::npos)
      p.second += (p.second.empty() ? "" : ", ") + own;
  }
  std::vector<PartyNotes> out;
  for (auto& [odb, p] : by) {
    p.remarks = "WZ";
    // Numbers are stored padded; trimmed, 12 and 15 give "WZ 12 15", which begins the way
    // confirmInvoice demands.
    for (const std::string& n : p.numbers) p.remarks += " " + rt::trimAll(n);
    out.push_back(std::move(p));
  }
  return out;
}

rt::Status takeGenerationMark(shell::Session& s, std::string_view odb) {
  // A party missing from the register is an error here, while dropGenerationMark takes it as
  // nothing to clear. A register without the R_DATA field cannot carry a mark, and both functions
  // then succeed without writing.
  if (!seekCustomer(s, odb)) return rt::Status::NotFound("brak kontrahenta " + std::string(odb));
  WorkArea& a = s.areas().area(store::kZoArea);
  if (!rt::table::has(a, "R_DATA")) return rt::Status::Ok();
  const int own = station(s);
  store::Edit e(s);
  e.record(a, a.recno())
      .check([&s, own, odb](store::EditFields& f) {
        const Value mark = f.stored(zo::R_DATA);
        // The date alone tells whether there is a mark; without one a number left in RD does not
        // count.
        if (!mark.isDate() || mark.date().empty()) return rt::Status::Ok();
        const Value by = f.stored(zo::RD);
        // "  5" gives 5; blank or non-numeric text gives 0, which is no holder. A station may also
        // take its own mark again, for instance one left from an earlier run.
        const int holder = by.isText() ? std::atoi(rt::trimAll(by.text()).c_str()) : 0;
        // A mark of a station that is gone (or of none) is stale.
        if (holder > 0 && holder != own && store::stationAlive(s, holder))
          return rt::Status::Locked("Ktos juz generuje FV dla " + rt::trimRight(odb));
        return rt::Status::Ok();
      })
      .set(zo::R_DATA, Value(s.today()))
      .set(zo::RD, Value(rt::strNum(own, 3, 0)));
  return e.write();
}

rt::Status dropGenerationMark(shell::Session& s, std::string_view odb) {
  if (!seekCustomer(s, odb)) return rt::Status::Ok();
  WorkArea& a = s.areas().area(store::kZoArea);
  if (!rt::table::has(a, "R_DATA")) return rt::Status::Ok();
  const int own = station(s);
  bool mine = false;
  store::Edit e(s);
  // Ownership is read from the stored record within the edit. When RD names another station
  // nothing is set, so a mark taken over in the meantime survives.
  e.record(a, a.recno()).derive([&](store::EditFields& f) {
    const Value by = f.stored(zo::RD);
    mine = by.isText() && std::atoi(rt::trimAll(by.text()).c_str()) == own;
    if (!mine) return;
    f.set(zo::R_DATA, Value(rt::Date()));
    f.set(zo::RD, Value("   "));
  });
  return e.write();
}

std::string proposedInvoiceKind(shell::Session& s, const PartyNotes& p) {
  const std::string j_rd = s.vars()[shell::J_RD];
  std::string rd = rt::beginsEq(j_rd, "F") ? rt::padRight(j_rd, 3) : std::string("FV ");
  if (rt::beginsEq(p.remarks, "WZU ")) rd = "FV-";
  if (findKind(s, rd)) return rd;
  WorkArea& slow = s.areas().area(store::kSlowArea);
  for (rt::Status st = slow.goTop(); st.ok() && !slow.eof(); st = slow.skip(1))
    if (readKind(slow).is("F")) return readKind(slow).RD;
  // No kind fits, so the code goes back although it is not registered; confirmInvoice and
  // invoiceHeaderForNotes both turn it down when findKind fails.
  return rd;
}

// Works on a saved full screen and changes `p` and `rd` only when everything is accepted; on Esc
// or a refusal both keep their values.
bool confirmInvoice(shell::Session& s, PartyNotes& p, std::string& rd) {
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.saveAll();
  sc.clearAll(t.colors().standard);
  const k::Attr at = t.colors().standard;
  sc.put(0, 0, "Generowanie FV lub innego dowodu sprzedazy", at);
  std::string name;
  if (seekCustomer(s, p.odb)) {
    const WorkArea& a = s.areas().area(store::kZoArea);
    name = rt::trimRight(store::get(a, zo::NODB));
    sc.put(3, 10, rt::trimRight(store::get(a, zo::NODB1)), at);
  }
  sc.put(2, 0, "Firma   : " + rt::trimRight(p.odb) + " " + name, at);
  if (p.numbers.size() > 1) sc.put(7, 0, "Biore: " + std::to_string(p.numbers.size()) + " WZ", at);
  int row = 9;
  WorkArea& h = s.areas().area(store::kDowodArea);
  for (const std::string& nrd : p.numbers) {
    // Rows 9 to 22 hold at most 14 notes; further ones show only in the count above. The row
    // advances only when a note is drawn, so a number not found under "WZ " leaves no gap.
    if (row > 22) break;
    if (!h.setOrder(1).ok() || !h.seek(Value("WZ " + nrd)).ok() || !h.found()) continue;
    std::string second = rt::trimRight(store::get(h, dowod::ODBIORC1));
    if (second.empty()) second = rt::trimRight(store::get(h, dowod::ODBIORCA));
    sc.put(row++, 0, nrd + " " + rt::padRight(second, 50) + " " + store::get(h, dowod::DATA).dtoc(),
           at);
  }
  Value kind(rt::padRight(rd, 3));
  // Padded to the 254 characters of its picture, so the operator has room to add numbers; 70 of
  // them show at a time.
  Value remarks(rt::padRight(p.remarks, 254));
  rt::ui::Form f(t);
  f.sayGet(4, 0, "Rd      :", kind, "!!!");
  f.sayGet(5, 0, "Nr WZ   :", remarks, "@S70 " + std::string(254, '!'));
  f.read();
  // Restored before the result is judged, so every way out below leaves the caller's screen as it
  // was.
  sc.restore(saved);
  if (f.abandoned()) return false;
  const auto k = findKind(s, kind.text());
  // Besides sale kinds, an issue or transfer kind passes when it is also a warehouse or combined
  // one.
  const bool sale =
      k && (k->sale() || ((k->issue() || k->transfer()) && (k->warehouse() || k->combined())));
  const std::string r = rt::trimRight(remarks.text());
  if (!sale || !(rt::beginsEq(r, "WZ ") || rt::beginsEq(r, "WZ-") || rt::beginsEq(r, "WZ=")))
    return false;
  rd = k->RD;
  p.remarks = r;
  return true;
}

// Builds `d` from nothing, so whatever the caller had in it is lost. The order matters: kind,
// customer data, payment term, remarks, then the lines. False leaves a partly filled document, and
// possibly lines in the working table.
bool invoiceHeaderForNotes(shell::Session& s, const PartyNotes& p, Document& d,
                           const std::string& chosen) {
  d = Document{};
  d.mode = Mode::kNew;
  const std::string rd = chosen.empty() ? proposedInvoiceKind(s, p) : chosen;
  auto kind = findKind(s, rd);
  if (!kind) return false;
  d.h.M_RD = kind->RD;
  d.h.M_DATA = defaultDate(s);
  if (!SPR_RD(s, d)) return false;
  // Set again so that the header carries the default date whatever SPR_RD leaves in it.
  d.h.M_DATA = defaultDate(s);
  if (seekCustomer(s, p.odb)) {
    d.h.M_ODB = p.odb;
    WorkArea& a = s.areas().area(store::kZoArea);
    d.h.M_NODB = rt::trimRight(store::get(a, zo::NODB));
    d.h.M_NODB1 = rt::trimRight(store::get(a, zo::NODB1));
    d.h.M_UODB = rt::trimRight(store::get(a, zo::UODB));
    d.h.M_KODB = rt::trimRight(store::get(a, zo::KODB));
    d.h.M_MODB = rt::trimRight(store::get(a, zo::MODB));
    d.h.M_REGON = rt::trimRight(store::get(a, zo::REGON));
    d.h.M_NIP_KRAJ = rt::trimRight(store::get(a, zo::NIP_KRAJ));
    d.h.M_RABAT = store::get(a, zo::RABAT);
    d.party.recno = a.recno();
  } else {
    d.h.M_ODB = p.odb;
  }
  if (d.kind.is("SD")) {
    d.h.M_SPZ = "G";
    d.h.M_TEZ = 0;
  }
  d.fixTerm();
  // The note numbers enter `d` only through these remarks, as p.numbers is not used here, so they
  // must be in place before FILL_DD. What the operator changed on the confirmation screen
  // therefore counts.
  d.h.M_ODBIORCA = p.remarks;
  if (!FILL_DD(s, d)) return false;
  // Joined remarks of many notes can grow long; the header takes the first 50 characters.
  if (!p.second.empty()) d.h.M_ODBIORC1 = p.second.substr(0, 50);
  // Every line takes the payment and, against its list price, its discount.
  WorkArea& dd = lines(s);
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
    const double list = rt::table::number(dd, "CENA_N");
    const double price = rt::table::number(dd, "CENA");
    double upust = rt::table::number(dd, "UPUST0");
    if (list != 0) {
      // List 10.00 and price 9.00 give (10 - 9) * 100 / 10 = 10. Results of -10 and below or 100
      // and above are not taken, and with a list price of 0 there is nothing to divide by; the
      // line then keeps the discount it had. Price 12.00 would give -20, for example.
      const double u = shell::NEWROUND((list - price) * 100 / list, 1);
      if (u > -10 && u < 100) upust = u;
    }
    st = store::putFields(
        dd, {{"SPZ", Value(d.h.M_SPZ)}, {"TEZ", Value(d.h.M_TEZ)}, {"UPUST0", Value(upust)}});
    if (!st.ok()) {
      store::showEditFailure(s, st, "pozycja nie poprawiona");
      return false;
    }
  }
  return true;
}

// Asks at most one question: the kind marker wins over the sign marker, and that over the other
// two. Without markers the default choice returns at once.
std::optional<NoteChoice> chooseNotes(shell::Session& s) {
  NoteChoice c;
  const bool kind = shell::marker(s, shell::Marker::kWzRw);
  const bool sign = shell::marker(s, shell::Marker::kWzPlus);
  const bool third =
      shell::marker(s, shell::Marker::kNotebook) || shell::marker(s, shell::Marker::kWzu);
  if (!kind && !sign && !third) return c;
  k::Screen& sc = s.term().screen();
  const k::Region saved = sc.save(17, 51, 19, 65);
  for (;;) {
    sc.clear(17, 51, 19, 65, s.term().colors().standard);
    sc.box(17, 51, 19, 65, k::kBoxSingle, s.term().colors().standard);
    Value v(std::string(kind ? "WZ " : sign ? "+" : " "));
    rt::ui::Form f(s.term());
    if (kind)
      f.sayGet(18, 52, " WZ, RW:", v, "!!!");
    else if (sign)
      f.sayGet(18, 52, " WZ [ +-]:", v, "X");
    else
      f.sayGet(18, 52, " Ktore WZ?", v, "!");
    f.read();
    if (f.abandoned()) {
      sc.restore(saved);
      return std::nullopt;
    }
    const std::string typed = v.text();
    if (kind) {
      // An answer that does not fit is asked again with the default filled in; Esc is the way out
      // of the loop.
      if (!rt::beginsEq(typed, "WZ") && !rt::beginsEq(typed, "RW")) continue;
      c.rd = rt::padRight(typed, 3);
    } else if (sign) {
      if (typed != "+" && typed != "-" && typed != " ") continue;
      c.sign = typed[0];
    } else {
      // "-" gives "WZ-" and a blank gives "WZ ", one kind each; "?" or "*" gives the two
      // characters "WZ", which notesByParty matches against every kind beginning so.
      c.rd = typed == "?" || typed == "*" ? std::string("WZ") : "WZ" + typed.substr(0, 1);
    }
    sc.restore(saved);
    return c;
  }
}

// The payment form and term of an invoice made for every party at once:
// the customer's own form when it is one the invoice may carry, its term
// or the installation's.
void collectiveTerms(shell::Session& s, Document& d) {
  // Reads the register's current record without a seek, so it must stand on the invoice's party
  // when this is called.
  WorkArea& zo = s.areas().area(store::kZoArea);
  const std::string own = rt::padRight(store::get(zo, zo::SPZ), 1);
  const std::string df = s.vars()[shell::J_DF];
  std::string spz;
  if (std::string_view("PTGKHF").find(own[0]) != std::string_view::npos && own != " ")
    spz = own;
  else if (own == "*" ||
           (!rt::trimAll(d.kind.RD).empty() &&
            df.find(rt::trimAll(d.kind.RD)) != std::string::npos) ||
           rt::beginsEq(d.kind.RD, "SD"))
    spz = "G";
  else
    spz = "P";
  double tez = store::get(zo, zo::TEZ);
  if (tez <= 0) tez = s.vars()[shell::J_TEZ];
  // These forms carry no term, so even a term taken from the customer or J_TEZ is cleared.
  if (std::string_view("BCGN").find(spz[0]) != std::string_view::npos) tez = 0;
  // This set is narrower than the customer's list above: a customer form "K" or "F" passes there
  // and becomes "P" with term 7 here, replacing the customer's own term.
  if (std::string_view("PGTHNB").find(spz[0]) == std::string_view::npos) {
    spz = "P";
    tez = 7;
  }
  // Comes last because the kind overrules the customer: such a document gets form "B" and term 0
  // whatever was worked out above.
  if ((d.kind.R_P == "R" && d.kind.S_Z == "D") ||
      d.kind.kw.after(store::Keyword::kSpz).substr(0, 1) == "B") {
    spz = "B";
    tez = 0;
  }
  d.h.M_SPZ = spz;
  d.h.M_TEZ = tez;
  d.fixTerm();
}

// One party's invoice of the collective run: filled from its notes and
// posted at once without print when it is worth more than 0; otherwise
// given up. False when the party could not be invoiced.
bool invoiceOneOfAll(shell::Session& s, const PartyNotes& p, const std::string& rd) {
  Document d;
  if (!invoiceHeaderForNotes(s, p, d, rd)) return false;
  collectiveTerms(s, d);
  // Only discounts strictly between -30 and 30 are kept; 30 itself becomes 0.
  if (d.h.M_RABAT <= -30 || d.h.M_RABAT >= 30) d.h.M_RABAT = 0;
  if (rt::Result<std::string> nrd = proposeNumber(s, d.kind); nrd.ok()) d.h.M_NRD = *nrd;
  WorkArea& dd = lines(s);
  // invoiceHeaderForNotes wrote the lines before collectiveTerms settled form and term and before
  // the number was known, so they are written again to agree with the header.
  for (rt::Status st = dd.goTop(); st.ok() && !dd.eof(); st = dd.skip(1)) {
    st = store::putFields(
        dd, {{"NRD", Value(d.h.M_NRD)}, {"SPZ", Value(d.h.M_SPZ)}, {"TEZ", Value(d.h.M_TEZ)}});
    if (!st.ok()) {
      store::showEditFailure(s, st, "pozycja nie poprawiona");
      return false;
    }
  }
  publish(s, d);
  const rt::Result<Totals> value = JAKA_WARTOSC(s);
  if (value.ok() && value->total > 0) {
    PostOptions o;
    // Paid at once, nothing is owed: no settlement item (as when finishing).
    o.settle = d.h.M_SPZ != "G" && d.h.M_SPZ != "B";
    const rt::Result<bool> posted = REP_DOW_WITH_D(s, d, o);
    if (!posted.ok()) store::showEditFailure(s, posted.status(), "FV nie zapisana");
    if (posted.ok() && *posted) return true;
  }
  // Reservations go back before the table is emptied: what a line holds is recorded in the line
  // itself, and zapping first would lose it.
  const rt::Status st = REZ_ZW0(s);
  if (!st.ok()) store::showEditFailure(s, st, "rezerwacje nie zwolnione");
  if (const rt::Status z = dd.zap(); !z.ok()) store::logFailure(s, z, "dd");
  return false;
}

// F9: an invoice for every listed party not left out, posted at once.
void invoiceAll(shell::Session& s, std::vector<PartyNotes>& parties) {
  const rt::Date date = defaultDate(s);
  if (!shell::OKNO(s, date.dtoc() + " Generowac FV dla wszystkich ??", "N")) return;
  if (!master::HASLO(s, master::invoicingPassword())) return;
  std::string rd = "FV ";
  const std::string j_rd = s.vars()[shell::J_RD];
  if (rt::beginsEq(j_rd, "F")) rd = rt::padRight(j_rd, 3);
  // One kind serves the whole run, without a proposal per party; it is created when the
  // installation has none.
  if (!findKind(s, rd)) {
    const rt::Result<Kind> made = ensureKind(s, kInvoiceKind);
    if (!made.ok()) return store::showEditFailure(s, made.status(), "brak rodzaju FV");
    rd = made->RD;
  }
  for (PartyNotes& p : parties) {
    // Only '-' leaves a party out; ' ' and '\xFB' are treated alike. Empty remarks mean that an
    // earlier invoice from this list used up its notes.
    if (p.mark == '-' || p.remarks.empty() || !seekCustomer(s, p.odb)) continue;
    const rt::Status mark = takeGenerationMark(s, p.odb);
    // A party held by another station is passed over without a message; its notes stay stored, so
    // it stays on the list.
    if (!mark.ok()) continue;
    (void)invoiceOneOfAll(s, p, rd);
    // Dropped whether or not an invoice was made, or a refused party would stay marked by this
    // running station.
    if (const rt::Status st = dropGenerationMark(s, p.odb); !st.ok())
      store::logFailure(s, st, "zo R_DATA");
  }
}

bool OTB_RWZ(shell::Session& s) {
  const std::optional<NoteChoice> choice = chooseNotes(s);
  if (!choice) return false;
  std::vector<PartyNotes> parties = notesByParty(s, *choice);
  if (parties.empty()) {
    store::showMessage(s, "Brak WZ do rozliczenia", 2);
    return false;
  }
  k::Terminal& t = s.term();
  k::Screen& sc = t.screen();
  const k::Region saved = sc.saveAll();
  std::vector<rt::ui::MemorySource::Row> rows;
  for (size_t i = 0; i < parties.size(); ++i)
    rows.push_back({parties[i].odb, {}, static_cast<uint64_t>(i + 1)});
  rt::ui::MemorySource src(rows);
  // Row ids are positions in `parties` plus one. The vector must keep its size and order while the
  // browser lives; entries change in place, and the columns read them afresh on refresh.
  auto current = [&]() -> PartyNotes* {
    const auto* r = src.current();
    return r ? &parties[r->id - 1] : nullptr;
  };
  rt::ui::BrowseOptions o;
  o.top = 2;
  o.bottom = 23;
  o.row_bar = true;
  rt::ui::Browser br(src, o);
  br.addColumn({"Odb     ", [&]() -> rt::Result<Value> {
                  const PartyNotes* p = current();
                  return Value(p ? p->odb : std::string(8, ' '));
                }});
  br.addColumn({"Nr WZ", [&]() -> rt::Result<Value> {
                  const PartyNotes* p = current();
                  return Value(rt::padRight(p ? p->remarks : "", 69));
                }});
  br.addColumn({" ", [&]() -> rt::Result<Value> {
                  const PartyNotes* p = current();
                  return Value(std::string(1, p ? p->mark : ' '));
                }});
  sc.clearAll(t.colors().standard);
  br.setFrame([&](k::Screen& scr) {
    scr.put(0, 0, rt::padRight("  Generowanie FV do dowodow WZ", 80), t.colors().standard);
    scr.put(24, 0,
            "F3-dane kontrahenta     F9-Gen. wszystkich FV     Enter-Gen.(1)FV     ESC-powrot",
            t.colors().standard);
  });
  (void)src.goTop();
  (void)br.refreshAll();
  shell::KeyTable keys;
  keys.on(k::K_ENTER, [&] {
    PartyNotes* p = current();
    if (!p) return;
    if (!shell::OKNO(s, "Generowac FV dla " + rt::trimRight(p->odb) + " ?", "T")) return;
    // Taken before the confirmation and held until line entry returns, so no other running station
    // can start on the same notes while the operator works.
    const rt::Status mark = takeGenerationMark(s, p->odb);
    if (mark.code() == rt::Code::kLocked) {
      store::showMessage(s, mark.message(), 2);
      store::showMessage(s, mark.message(), 2);
      return;
    }
    if (!mark.ok()) return store::showEditFailure(s, mark, "FV nie wygenerowana");
    Document d;
    std::string rd = proposedInvoiceKind(s, *p);
    // A copy, so remarks edited on the confirmation screen do not reach the list when the invoice
    // is then refused.
    PartyNotes chosen = *p;
    if (confirmInvoice(s, chosen, rd) && invoiceHeaderForNotes(s, chosen, d, rd)) {
      publish(s, d);
      LoopServices& sv = loopServices(s);
      if (sv.lines)
        (void)sv.lines(s, d);
      else
        shell::notAvailable(s, "MYDOW");
    }
    if (const rt::Status st = dropGenerationMark(s, p->odb); !st.ok())
      store::logFailure(s, st, "zo R_DATA");
    // The party's notes that are still stored stay on the list.
    std::vector<PartyNotes> now = notesByParty(s, *choice);
    auto it =
        std::find_if(now.begin(), now.end(), [&](const PartyNotes& n) { return n.odb == p->odb; });
    // The entry is emptied rather than erased, since erasing would shift the positions behind the
    // row ids. Empty remarks also make invoiceAll skip it.
    if (it == now.end())
      p->remarks.clear();
    else
      *p = *it;
    sc.clearAll(t.colors().standard);
    (void)br.refreshAll();
  });
  keys.on(k::K_SPACE, [&] {
    // Anything but '-' turns into '-', so a ticked party is left out by one press.
    if (PartyNotes* p = current()) p->mark = p->mark == '-' ? ' ' : '-';
    (void)br.refreshCurrent();
  });
  keys.on('+', [&] {
    for (PartyNotes& p : parties) p.mark = '\xFB';
    (void)br.refreshAll();
  });
  keys.on('-', [&] {
    // Clears the marks, also '-', so parties left out before are invoiced by F9 again.
    for (PartyNotes& p : parties) p.mark = ' ';
    (void)br.refreshAll();
  });
  keys.routine(k::K_F3, "DBU_ZO", {Value(1.0)});
  keys.on(k::K_F9, [&] {
    // Only for the notes of the main kind: a kind letter asked picks some.
    if (shell::marker(s, shell::Marker::kNotebook) || shell::marker(s, shell::Marker::kWzu)) return;
    invoiceAll(s, parties);
    // What is still stored stays listed; an invoiced party's line empties.
    const std::vector<PartyNotes> now = notesByParty(s, *choice);
    for (PartyNotes& p : parties) {
      auto it =
          std::find_if(now.begin(), now.end(), [&](const PartyNotes& n) { return n.odb == p.odb; });
      if (it == now.end()) {
        p.remarks.clear();
      } else {
        // The freshly read entry carries the blank default, so the operator's mark is put back; a
        // party left out with '-' stays left out.
        const char mark = p.mark;
        p = *it;
        p.mark = mark;
      }
    }
    sc.clearAll(t.colors().standard);
    (void)br.refreshAll();
  });
  shell::RegisterLoop loop(s, br, keys);
  (void)loop.run();
  sc.restore(saved);
  return true;
}

}  // namespace documents
