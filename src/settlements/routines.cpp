// The settlements' routines by their names, the removal of a party's
// matchings from the journal (USUN_PAROWANIA) and the prints of a party's
// open items (ALT_D_DRUK, FA_N_WAL).
#include <map>
#include <utility>

#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "rt/text/picture.h"
#include "settlements/banknotes.h"
#include "settlements/cash_handover.h"
#include "settlements/cash_opening.h"
#include "settlements/cash_print.h"
#include "settlements/cash_report.h"
#include "settlements/entry_form.h"
#include "settlements/matching.h"
#include "settlements/open_items_print.h"
#include "shell/base/dialogs.h"
#include "shell/base/markers.h"
#include "shell/base/session.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace settlements {

using rt::Value;
using rt::table::WorkArea;

namespace {

// An empty M_KTO means register O; of a longer value only the first letter counts.
char currentKto(Session& s) {
  const std::string k = s.vars()[shell::M_KTO];
  return k.empty() ? 'O' : k[0];
}
std::string currentOdb(Session& s) { return rt::trimRight(s.vars()[shell::M_ODB]); }

// The picture is 13 characters wide, as the amount columns of ALT_D_DRUK need, and @Z leaves a
// zero amount blank.
std::string money(Grosze g) { return rt::transform(Value(zl(g)), "@Z 99 999 999.99"); }

}  // namespace

// Gathers the party's journal records first and removes them in one edit, so the walk is over
// before anything changes. Returns how many went, 0 when there were none, and NotFound when the
// journal is not open.
rt::Result<int> USUN_PAROWANIA(Session& s, char kto, std::string_view odb) {
  WorkArea& j = s.areas().area(store::areaOf("fa_nx"));
  if (!j.used()) return rt::Status::NotFound("Plik fa_nx niedostepny");
  const std::string key = partyKey(kto, odb);
  std::vector<uint32_t> recs;
  const uint32_t at = j.recno();
  RT_TRY(j.goTop());
  while (!j.eof()) {
    if (!j.deleted() && readItem(j).party() == key) recs.push_back(j.recno());
    RT_TRY(j.skip(1));
  }
  // The journal goes back to the record it stood on, so a caller that is browsing it keeps its
  // place.
  if (at > 0) RT_TRY(j.goTo(at));
  if (recs.empty()) return 0;
  store::Edit e(s);
  for (uint32_t r : recs) e.record(j, r).remove();
  RT_TRY(e.write());
  return static_cast<int>(recs.size());
}

// Only builds the lines; the routine of the same name sends them to the print. Text up to the
// first amount is 63 characters wide and each amount 13, with a bar between them, which makes the
// 90 of the rule and sets the blanks of the total lines.
std::vector<std::string> ALT_D_DRUK(Session& s, char kto, std::string_view odb) {
  std::vector<std::string> out;
  // The printer's set-up leads the first line.
  std::string setup = print::isPagePrinter(print::printerKind(s))
                          ? print::sequence(s, print::Role::kBody)
                          : print::DRUK(' ', 5);
  WorkArea& firma = s.areas().area(store::kFirmaArea);
  if (firma.used() && firma.goTo(1).ok()) {
    for (std::string_view f : {"NODB", "NODB1", "NODB2", "NODB3", "NODB4"}) {
      const std::string n = rt::trimRight(rt::table::text(firma, f));
      // The exchange hands the set-up to the first name line and leaves it empty, so later names
      // go out without it.
      if (!n.empty()) out.push_back(std::exchange(setup, std::string()) + n);
    }
    out.push_back(rt::trimRight(store::get(firma, store::firma::UODB)) + std::string(27, ' '));
    out.push_back(rt::trimAll(store::get(firma, store::firma::KODB)) + " " +
                  rt::trimAll(store::get(firma, store::firma::MODB)));
  }
  // No name line took the set-up, because the company table is closed or its names are blank, so
  // it goes in front as a line of its own.
  if (!setup.empty()) out.insert(out.begin(), setup);
  out.push_back("");
  out.push_back("Wydruk nierozliczonych operacji");
  out.push_back("");
  // A party without an account gets no heading line, but the table of its items is printed all the
  // same.
  auto acc = findAccount(s, kto, odb);
  if (acc.ok() && acc->area->goTo(acc->rec).ok())
    out.push_back(rt::trimRight(odb) + " " +
                  rt::trimRight(store::get(*acc->area, store::zo::NODB)) + " " +
                  rt::trimRight(store::get(*acc->area, store::zo::MODB)));
  const std::string rule(90, '-');
  out.push_back(rule);
  out.push_back(
      " |Data ks.  |Rd     Numer|Tresc            |M|P|Tez|Termin z  |   Naleznosci| "
      "Zobowiazania");
  out.push_back(rule);
  auto items = openItems(s, kto, odb);
  Grosze wn = 0, ma = 0;
  // Without items the totals are the account's own.
  if (items.ok() && items->empty() && acc.ok() && acc->area->goTo(acc->rec).ok()) {
    const Turnover t = turnover(*acc->area);
    wn = t.wn;
    ma = t.ma;
  }
  if (items.ok())
    for (const Item& i : *items) {
      out.push_back(rt::padRight(i.zap, 1) + "|" + i.data.dtoc() + "|" + i.rd + "-" + i.nrd + "|" +
                    rt::padRight(i.tresc, 17) + "|" + rt::padRight(i.mag, 1) + "|" +
                    rt::padRight(i.spz, 1) + "|" + rt::transform(Value(i.tez), "@Z 999") + "|" +
                    (i.termin.empty() ? std::string(10, ' ') : i.termin.dtoc()) + "|" +
                    money(i.plnWn()) + "|" + money(i.plnMa()));
      // The totals add the PLN values, the same ones the row shows, so items in several currencies
      // can share one sum.
      wn += i.plnWn();
      ma += i.plnMa();
    }
  out.push_back(rule);
  out.push_back("RAZEM" + std::string(58, ' ') + money(wn) + "|" + money(ma));
  out.push_back(std::string(63, ' ') + std::string(27, '-'));
  // The difference goes under the larger side and is never negative: 100 against 30 prints 70
  // under Naleznosci, 30 against 100 prints 70 under Zobowiazania.
  if (wn >= ma)
    out.push_back("SALDO" + std::string(58, ' ') + money(wn - ma));
  else
    out.push_back("SALDO" + std::string(72, ' ') + money(ma - wn));
  return out;
}

// Lists the open items by currency, each group with its totals in that currency and in PLN. When
// the items cannot be read, the heading lines alone are returned.
std::vector<std::string> FA_N_WAL(Session& s, char kto, std::string_view odb) {
  std::vector<std::string> out;
  out.push_back("Wydruk nierozliczonych operacji");
  std::string party = rt::trimRight(odb);
  auto acc = findAccount(s, kto, odb);
  if (acc.ok() && acc->area->goTo(acc->rec).ok()) {
    party += " " + rt::trimRight(store::get(*acc->area, store::zo::NODB));
    const std::string nip = rt::trimAll(store::get(*acc->area, store::zo::REGON));
    if (!nip.empty()) party += " NIP: " + nip;
  }
  out.push_back(party);
  const std::string rule =
      std::string(89, '=') + " " + std::string(11, '-') + " " + std::string(21, '-');
  out.push_back(rule);
  out.push_back(
      "Data ks.  |Rd     Numer|Tresc            |M|P|Tez|Termin z  | Naleznosci|Zobowiazania "
      "WAL   KURS      Wn PLN      Ma PLN");
  out.push_back(rule);
  auto items = openItems(s, kto, odb);
  if (!items.ok()) return out;
  std::map<std::string, std::vector<Item>> by;
  // Trimming and padding bring differently spaced codes into one group. Items without a currency
  // get a key of three blanks, which sorts before the letters, so they are printed first.
  for (const Item& i : *items) by[rt::padRight(rt::trimAll(i.waluta), 3)].push_back(i);
  const std::string am = "@Z 99999999.99";
  Grosze all_wn = 0, all_ma = 0;
  for (const auto& [cur, list] : by) {
    Grosze wn = 0, ma = 0, pwn = 0, pma = 0;
    for (const Item& i : list) {
      // The first two amounts are in the item's currency and the last two in PLN. An item without
      // a rate shows 1.000000.
      out.push_back(i.data.dtoc() + "|" + i.rd + "-" + i.nrd + "|" + rt::padRight(i.tresc, 17) +
                    "|" + rt::padRight(i.mag, 1) + "|" + rt::padRight(i.spz, 1) + "|" +
                    rt::transform(Value(i.tez), "@Z 999") + "|" +
                    (i.termin.empty() ? std::string(10, ' ') : i.termin.dtoc()) + "|" +
                    rt::transform(Value(zl(i.wn)), am) + "|" + rt::transform(Value(zl(i.ma)), am) +
                    "  " + cur + rt::transform(Value(i.kurs > 0 ? i.kurs : 1.0), "@Z 9999.999999") +
                    rt::transform(Value(zl(i.plnWn())), am) +
                    rt::transform(Value(zl(i.plnMa())), am));
      wn += i.wn;
      ma += i.ma;
      pwn += i.plnWn();
      pma += i.plnMa();
    }
    out.push_back(rule);
    out.push_back("RAZEM" + std::string(56, ' ') + rt::transform(Value(zl(wn)), am) +
                  rt::transform(Value(zl(ma)), am) + "  " + cur + std::string(11, ' ') +
                  rt::transform(Value(zl(pwn)), am) + rt::transform(Value(zl(pma)), am));
    // With one side at zero the total line already is the balance, so 100 against 0 prints none.
    // Otherwise the difference keeps its sign: 30 against 100 prints -70 in the debit column.
    if (wn != 0 && ma != 0 && wn != ma) {
      out.push_back(std::string(61, ' ') + std::string(28, '-'));
      out.push_back("SALDO" + std::string(56, ' ') + rt::transform(Value(zl(wn - ma)), am) +
                    std::string(16, ' ') + std::string(11, ' ') +
                    rt::transform(Value(zl(pwn - pma)), am));
    }
    all_wn += pwn;
    all_ma += pma;
  }
  // Amounts in different currencies cannot be added, so the closing total is in PLN; with a single
  // currency it would repeat the line above.
  if (by.size() > 1) {
    out.push_back(std::string(101, ' ') + std::string(21, '='));
    out.push_back("RAZEM PLN" + std::string(92, ' ') + rt::transform(Value(zl(all_wn)), am) +
                  rt::transform(Value(zl(all_ma)), am));
  }
  return out;
}

// Binds each routine name to a small adapter that unpacks the arguments, fills in what is missing
// from the session or a default, and turns the result into a Value. Grosze leave here as zloty.
void registerSettlements(shell::Routines& r) {
  using shell::Args;
  // The print callback holds its own copy of the lines, and the routines below take `lines` by
  // value, because they are called after this function has returned.
  auto lines = [](Session& s, std::string_view name, std::vector<std::string> l) {
    return print::VIEW_DRUK(
        s,
        [l](Session& x) {
          for (const std::string& line : l) print::out(x).line(line);
        },
        print::NAZWA_PLIK(s, name));
  };
  r.add("FA_N_ROZLICZANIE", [](Session& s, Args a) {
    return Value(FA_N_ROZLICZANIE(s, a.empty() ? 0 : static_cast<int>(a[0].num())));
  });
  r.add("FUN_ALT_F2", [](Session& s, Args a) {
    // A true first argument recomputes the whole current register; anything else, or no argument,
    // recomputes the current party only.
    rt::Status st = !a.empty() && a[0].logic() ? rebuildAll(s, currentKto(s))
                                               : rebuild(s, currentKto(s), currentOdb(s));
    if (!st.ok()) store::showEditFailure(s, st, "obroty nie przeliczone");
    return Value(st.ok());
  });
  r.add("EW_NAL_ZOB", [](Session& s, Args a) {
    EntryPreset p;
    // The preset is filled only when all five arguments are there; a shorter call opens the form
    // with the preset's defaults. The first argument is not read.
    if (a.size() >= 5) {
      p.rd = a[1].text();
      p.za_rd = a[2].text();
      p.za_nrd = a[3].text();
      p.amount = a[4].num();
    }
    return Value(EW_NAL_ZOB(s, p));
  });
  r.add("USUN_PAROWANIA", [](Session& s, Args a) {
    const std::string code = a.empty() ? currentOdb(s) : rt::trimRight(a[0].text());
    // The question comes before the password, and a refusal at either returns false before the
    // journal is touched.
    if (!shell::OKNO(s, "Skasowac parowania dla " + code + " ?", "N")) return Value(false);
    if (!master::HASLO(s, s.vars().get("J_BOSS").text())) {
      store::showMessage(s, "NIE MASZ PRAWA", 3);
      return Value(false);
    }
    auto n = USUN_PAROWANIA(s, currentKto(s), code);
    if (!n.ok()) {
      store::showEditFailure(s, n.status(), "parowania nie skasowane");
      return Value(false);
    }
    // Only the journal has changed at this point, not items or accounts; the message tells the
    // user to change the accounting period and close it. It appears even when no entry was found.
    store::showMessage(s, "Zmienic okres obrachunkowy i zamknac", 3);
    return Value(true);
  });
  r.add("ALT_D_DRUK", [lines](Session& s, Args) {
    const char kto = currentKto(s);
    const std::string odb = currentOdb(s);
    const bool printed = lines(s, "WYDRUK", ALT_D_DRUK(s, kto, odb));
    // The print's totals become the account when no item needed a rate.
    auto items = openItems(s, kto, odb);
    // Failed items count as converted, and that is what keeps the test further down from reading
    // `*items` when there is no list.
    bool converted = !items.ok() || shell::marker(s, shell::Marker::kWalDbf);
    if (items.ok())
      for (const Item& i : *items) converted |= i.kurs > 0;
    // With no items the print took its totals from the account itself, so there is nothing to
    // carry back. A failed rebuild is shown but does not change the result, which tells only about
    // the print.
    if (!converted && !items->empty()) {
      rt::Status st = rebuild(s, kto, odb);
      if (!st.ok()) store::showEditFailure(s, st, "obroty nie przeliczone");
    }
    return Value(printed);
  });
  r.add("FA_N_WAL", [lines](Session& s, Args) {
    return Value(lines(s, "FA_N_W", FA_N_WAL(s, currentKto(s), currentOdb(s))));
  });
  r.add("KW_KP_DRUK", [](Session& s, Args a) {
    if (a.size() < 2) return Value(false);
    return Value(printCash(s, a[0].text(), a[1].text()));
  });
  r.add("RAP_RK", [](Session& s, Args a) {
    return Value(RAP_RK(s, a.empty() ? std::string() : a[0].text()));
  });
  r.add("PRZEKAZ_KASY", [](Session& s, Args) { return Value(PRZEKAZ_KASY(s)); });
  r.add("DBU_BILON", [](Session& s, Args a) {
    return Value(zl(DBU_BILON(s, a.empty() ? std::string() : a[0].text())));
  });
  r.add("USTAW_DATE", [](Session& s, Args a) {
    return Value(USTAW_DATE(s, a.empty() ? 0 : static_cast<int>(a[0].num())));
  });
  r.add("BO_KASY", [](Session& s, Args) {
    auto bo = BO_KASY(s, s.today());
    // A failure comes back as 0.0, so a caller cannot tell it from an opening balance of zero.
    return Value(bo.ok() ? zl(*bo) : 0.0);
  });
}

}  // namespace settlements
