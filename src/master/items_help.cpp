// The item picker of document line entry: a full-screen list of the stock
// items that the document may take, with the register's typing search.
#include <memory>

#include "master/items.h"
#include "master/items_internal.h"
#include "master/operators.h"
#include "rt/core/xtext.h"
#include "rt/term/color.h"
#include "rt/term/keys.h"
#include "rt/ui/browse.h"
#include "shell/base/globals.h"
#include "shell/base/kalk.h"
#include "shell/base/register.h"
#include "shell/base/textutil.h"
#include "store/store_hooks.h"

namespace master {

namespace {

namespace k = rt::term;
using items::num;
using rt::Value;

// The condition on the items a document that moves goods out may take; the
// lists of warehouses reach it as variables.
std::string issueCondition(Session& s) {
  // A non-empty M_NR_MAG limits the list to the warehouses it names. The $ operator tests whether
  // one text is contained in another, so with "12" in AS_FILTR the items of warehouses 1 and 2
  // pass and those of 3 do not.
  shell::Vars& v = s.vars();
  const bool own = !rt::trimAll(v[shell::M_NR_MAG]).empty();
  if (own) v.assign("AS_FILTR", Value(rt::trimAll(v[shell::M_NR_MAG])));
  // Stock above zero is demanded only when J_DOP_UJEM begins with N. Otherwise the warehouse list
  // is the sole limit, and without one the empty text means that no filter is set.
  if (!rt::beginsEq(v[shell::J_DOP_UJEM], "N")) return own ? "mag $ AS_FILTR" : "";
  if (own) return "ilosc > 0 .AND. mag $ AS_FILTR";
  // A warehouse named in J_MAG_K is left out unless J_MAG_U or J_MAG_UU names it too. Names
  // beginning with # are also left out, but only here, where the operator has no warehouse list.
  return "ilosc > 0 .AND. (.NOT. mag $ J_MAG_K .OR. mag $ J_MAG_U .OR. mag $ J_MAG_UU)"
         " .AND. .NOT. LEFT(nazwa, 1) == \"#\"";
}

}  // namespace

// Returns true only when an item was picked; its key is then in M_MAG and M_INDEKS and, if a field
// is being edited, on its way into that field. The list borrows the shared item area, so filter,
// record, screen, colours and selected area are put back before the result is handed over.
bool AS_HELP(Session& s, const AsHelpContext& ctx) {
  using namespace items;
  k::Terminal& t = s.term();
  shell::Vars& v = s.vars();
  WorkArea& a = area(s);
  if (!a.used()) {
    store::showMessage(s, pl("Kartoteka magazynowa nie jest otwarta"), 3);
    return false;
  }
  const int before = s.areas().selected();
  (void)s.areas().select(kAsArea);
  const k::Region screen = t.screen().saveAll();
  const k::Colors colors = t.colors();
  const int order_before = a.order();
  // Zero stands for "no record to return to"; the restoring goTo below is then skipped.
  const uint32_t rec_before = a.eof() ? 0 : a.recno();

  const Orders o = findOrders(a);
  std::vector<int> cycle;
  for (int n : {o.code, o.barcode, o.name, o.group})
    if (n) cycle.push_back(n);
  // Sites that keep their items by group pick them by group.
  size_t at = 0;
  // The group order is pushed last, so its index is size - 1. With all four orders present the
  // list opens at index 3, and Tab goes on to (3 + 1) % 4 = 0, the code order.
  if (o.group) at = cycle.size() - 1;
  const bool issue = (ctx.r_p == "R" || ctx.r_p == "M") && !ctx.order;
  const std::string cond = issue ? issueCondition(s) : std::string();
  if (!cond.empty()) (void)a.setFilter(cond);

  // The line's item (or the first of the warehouse) is found by its key
  // and stood on in whatever order the list is in.
  uint32_t place = 0;
  if (o.code && !ctx.mag.empty()) {
    (void)a.setOrder(o.code);
    // The code part of the key is exactly 8 characters: warehouse "1" with code "AB" seeks "1AB"
    // followed by six blanks. Without a code the warehouse alone is sought.
    const std::string key =
        ctx.indeks.empty() ? ctx.mag : ctx.mag + rt::padRight(ctx.indeks, 8).substr(0, 8);
    if (a.seek(Value(key), true).ok() && !a.eof()) place = a.recno();
  }
  if (!cycle.empty()) (void)a.setOrder(cycle[at]);
  if (place)
    (void)a.goTo(place);
  else
    (void)a.goTop();

  rt::ui::WorkAreaSource src(a);
  rt::ui::BrowseOptions opt;
  opt.top = 2;
  opt.bottom = 23;
  opt.column_sep = "\xB3";
  opt.normal = colors.standard;
  opt.highlight = colors.enhanced;
  opt.heading = colors.standard;
  rt::ui::Browser br(src, opt);
  // The column readers run later, each time a row is drawn, and read whichever record the area
  // stands on then. They keep only the pointer to the field name, so pass string literals.
  auto txt = [&a](const char* f) {
    return [&a, f] { return rt::Result<Value>(Value(text(a, f))); };
  };
  auto nr = [&a](const char* f) { return [&a, f] { return rt::Result<Value>(Value(num(a, f))); }; };
  const bool i3 = rt::beginsEq(v[shell::J_I3], "3");
  if (has(a, "DATA_SD") && has(a, "DATA_PZ"))
    br.addColumn(rt::ui::BrowseColumn(
        "D", [&s, &a] { return rt::Result<Value>(Value(agingMark(s, a))); }, "", 1));
  if (o.group) br.addColumn(rt::ui::BrowseColumn("Grupa", txt("T_W_O_K"), "", 8));
  br.addColumn(rt::ui::BrowseColumn("M", txt("MAG"), "", 1));
  br.addColumn(rt::ui::BrowseColumn("Indeks", txt("INDEKS"), "", 8));
  if (has(a, "NAZWA1"))
    br.addColumn(rt::ui::BrowseColumn(
        "Nazwa",
        [&a] {
          const std::string both = text(a, "NAZWA") + " " + rt::trimRight(text(a, "NAZWA1"));
          return rt::Result<Value>(Value(rt::padRight(both, 56).substr(0, 56)));
        },
        "", 56));
  else
    br.addColumn(rt::ui::BrowseColumn("Nazwa", txt("NAZWA"), "", 30));
  // The columns up to the name stay when the list pans to the prices, so
  // that the item of a price is always in sight (the marker and the group
  // come before the warehouse at some sites).
  const int frozen = static_cast<int>(br.columnCount());
  br.addColumn(rt::ui::BrowseColumn("Ilosc", nr("ILOSC"), i3 ? "99999.999" : "999999.99", 9));
  const bool gross = ctx.gross || (ctx.sale && rt::beginsEq(v[shell::J_CENA_BRU], "T"));
  if (gross)
    br.addColumn(rt::ui::BrowseColumn("Cena + VAT", nr("CENA2"), "9999999.99", 10));
  else
    br.addColumn(rt::ui::BrowseColumn("CENA NETTO", nr("CENA"), "9999999.99", 10));
  // The test for a positive rate also keeps the division below from dividing by zero. At a rate of
  // 4.30 a price of 43.00 shows as 10.00. The readers must copy eur, since it ends with this block
  // while the columns live on.
  if (const double eur = euroRate(s, ctx); eur > 0) {
    auto inEuro = [&a, eur](const char* f) {
      return [&a, eur, f] { return rt::Result<Value>(Value(shell::NEWROUND(num(a, f) / eur, 2))); };
    };
    br.addColumn(rt::ui::BrowseColumn("c.n.EUR", inEuro("CENA"), "9999999.99", 10));
    br.addColumn(rt::ui::BrowseColumn("c.b.EUR", inEuro("CENA2"), "9999999.99", 10));
  }
  br.addColumn(rt::ui::BrowseColumn("Jm", txt("JM"), "", 3));
  br.addColumn(rt::ui::BrowseColumn("p%", txt("PODATEK0"), "", 2));
  if (master::PRAWA(s, 9)) {
    br.addColumn(rt::ui::BrowseColumn("Cena na PZ", nr("CENA_PZ"), "9999999.9999", 12));
    br.addColumn(rt::ui::BrowseColumn("Cena sredn", nr("CENA0"), "9999999.9999", 12));
  }
  br.addColumn(rt::ui::BrowseColumn("Dostawca", txt("ODB"), "", 8));
  br.addColumn(rt::ui::BrowseColumn(" Opak.", nr("OP"), "9999.99", 7));
  if (has(a, "KOD13")) br.addColumn(rt::ui::BrowseColumn("Kod13", txt("KOD13"), "", 0));
  br.setFreeze(frozen);

  t.screen().clearAll(colors.standard);
  (void)br.refreshAll();
  std::string search;
  bool chosen = false;
  // Reads the position at each call, so the frame and the search follow a Tab at once; 0 means the
  // table has none of the known orders.
  const auto current = [&] { return cycle.empty() ? 0 : cycle[at]; };
  br.setFrame([&](k::Screen& sc) {
    sc.clear(24, 0, 24, 79, colors.standard);
    if (!search.empty()) sc.put(24, 0, search, colors.enhanced);
    const int order = current();
    // The text starts at column 41 and is cut to 39 characters, which ends it at column 79, the
    // last of the row.
    if (order && a.orderFile(order))
      sc.put(24, 41, ("Klucz : " + a.orderFile(order)->def().key_expr).substr(0, 39),
             colors.standard);
  });
  shell::KeyTable keys;
  shell::RegisterLoop loop(s, br, keys);
  // On an empty list Enter does nothing. Otherwise the loop ends with the area still on the chosen
  // record, which is read after the loop.
  keys.on(k::K_ENTER, [&] {
    if (a.eof()) return;
    chosen = true;
    loop.leave();
  });
  keys.on(k::K_TAB, [&] {
    if (cycle.size() < 2) return;
    at = (at + 1) % cycle.size();
    (void)a.setOrder(cycle[at]);
    (void)br.follow();
  });
  keys.on(k::K_ALT_K, [&] { shell::KALK(s); });
  loop.before_key = [&](int) { (void)s.areas().select(kAsArea); };
  loop.typed = [&](int key) {
    // Backspace shortens the search text without moving the list; once the text is empty the key
    // goes on to typeSearch.
    if (key == k::K_BS && !search.empty()) {
      search.pop_back();
      return true;
    }
    bool missed = false;
    const int order = current();
    if (typeSearch(s, br, o, order, search, key, &missed)) {
      if (missed && order == o.barcode)
        store::showMessage(s, "Nie znalazlem " + search + static_cast<char>(key), 2);
      return true;
    }
    // A key that is not part of a search ends it, so the next typed character starts a new one.
    search.clear();
    return false;
  };
  if (auto ended = loop.run(); !ended.ok()) store::showMessage(s, ended.status().message(), 3);
  // The key is copied before the filter, order and record are restored, because from then on the
  // area stands on another item.
  std::string mag, indeks;
  if (chosen) {
    mag = text(a, "MAG");
    indeks = text(a, "INDEKS");
  }
  // The area is left in code order where there is one; the earlier order comes back only at sites
  // without it.
  if (!cond.empty()) a.clearFilter();
  (void)a.setOrder(o.code ? o.code : order_before);
  if (rec_before) (void)a.goTo(rec_before);
  t.screen().restore(screen);
  t.setColors(colors);
  (void)s.areas().select(before);
  if (!chosen) return false;
  v.set(shell::M_MAG, Value(mag));
  v.set(shell::M_INDEKS, Value(indeks));
  if (k::ActiveField* f = t.activeField()) {
    const Value was = f->value();
    // The length of the value tells the fields apart: one character means the warehouse field,
    // anything else the code field.
    if (was.isText() && was.text().size() == 1) {
      // Asked from the warehouse field: the warehouse goes there and the
      // code is typed into the code field that follows.
      f->setValue(Value(mag));
      // For item "AB" of warehouse 1 the field gets "1" and the keys are Enter, Ctrl+Y, A, B,
      // Enter: leave the warehouse, clear the old code, type the new one and confirm it.
      std::vector<int> keys = {k::K_ENTER, k::K_CTRL_Y};
      // The cast keeps national letters above 127 from becoming negative key codes where char is
      // signed.
      for (char c : rt::trimRight(indeks)) keys.push_back(static_cast<unsigned char>(c));
      keys.push_back(k::K_ENTER);
      t.stuffKeys(keys);
    } else {
      f->setValue(Value(indeks));
      t.stuffKeys({k::K_ENTER});
    }
  }
  return true;
}

}  // namespace master
