/*
 * Picks the price level a document starts on and reprices the working table's current line from a
 * boxed menu. POZIOMC reads the session's pricing, the line and its item, draws the menu over a
 * saved part of the screen, then writes the line before it stores the level in M_POZIOM. A failed
 * write thus leaves the document's level as it was.
 */
#include "documents/pricing_levels.h"

#include <algorithm>

#include "documents/pricing_session.h"
#include "rt/core/xtext.h"
#include "rt/term/screen.h"
#include "rt/ui/menu.h"
#include "shell/base/globals.h"
#include "store/names.h"
#include "store/store_hooks.h"

namespace documents {

using shell::NEWROUND;
using shell::Session;

// With 4 levels, kind 3 and customer 2 give level 2 and two beeps; kind 5 is out of range and
// leaves level 1. A customer level in range is announced even when it equals the kind's.
LevelChoice documentLevel(const Params& p, int kind_poziom, int customer_poziom) {
  LevelChoice c;
  if (p.J_POZIOM <= 1) return c;
  if (kind_poziom >= 1 && kind_poziom <= p.J_POZIOM) c.level = kind_poziom;
  if (customer_poziom >= 1 && customer_poziom <= p.J_POZIOM) {
    c.level = customer_poziom;
    c.told.beeps = 2;
    c.told.notices.push_back({"UWAGA !   Poziom cen = " + std::to_string(customer_poziom), 1});
  }
  return c;
}

bool levelMenuServes(const Pricing& pr) {
  const std::string& sz = pr.kind().S_Z;
  return sz == "S" || sz == "X" || sz == "Y" || (sz == "D" && !pr.atCost());
}

int POZIOMC(Session& s) {
  rt::Result<Pricing> pr_r = sessionPricing(s);
  if (!pr_r.ok()) {
    store::showMessage(s, pr_r.status().message(), 3);
    return 0;
  }
  const Pricing& pr = *pr_r;
  const int levels = pr.params().J_POZIOM;
  if (levels <= 1 || !levelMenuServes(pr)) return 0;
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  if (!dd.used() || dd.eof()) return 0;
  Line l = readLine(dd);
  const std::optional<Item> it = findItem(s, l.MAG, l.INDEKS);
  if (!it) return 0;

  rt::term::Terminal& t = s.term();
  rt::term::Screen& sc = t.screen();
  // Border, heading, one row per level, border: 5 levels end at row 7.
  const int bottom = levels + 2;
  const rt::term::Region saved = sc.save(0, 49, bottom, 69);
  const rt::term::Attr a = t.colors().standard;
  sc.clear(0, 49, bottom, 69, a);
  sc.box(0, 49, bottom, 69, rt::term::kBoxDouble, a);
  sc.put(1, 49, "\xBAPoz\xB3   CENA  \xB3  %  \xBA", a);
  rt::ui::Menu menu(t);
  const std::vector<std::string> rows = levelMenuRows(pr, *it);
  for (size_t k = 0; k < rows.size(); ++k) menu.prompt(2 + static_cast<int>(k), 50, rows[k]);
  // M_POZIOM may lie outside the menu, so it is brought into 1 to levels.
  const int start = std::clamp(static_cast<int>(s.vars()[shell::M_POZIOM]), 1, levels);
  const int chosen = menu.run(start);
  sc.restore(saved);
  if (chosen <= 0) return 0;

  // The line takes the price kind the menu showed. On a net document a gross 123 at 23% becomes
  // 123 / 1.23 = 100 before it is stored.
  const bool shown_gross = levelMenuGross(pr);
  double price = shown_gross ? levelPrice(it->CENA2, it->CENA2M, chosen, levels)
                             : levelPrice(it->CENA, it->CENAM, chosen, levels);
  // A net document shows gross levels with J_CENA_BRU: the line keeps net.
  if (shown_gross && !pr.gross() && !pr.combined())
    price = NEWROUND(price / (1 + vatRate(l.PODATEK0) / 100), 2);
  l.CENA = price;
  l.by_hand = true;
  lineValues(pr, l);
  const rt::Status st = writeLine(dd, l);
  if (!st.ok()) {
    store::showMessage(s, st.message(), 3);
    return 0;
  }
  s.vars().set(shell::M_POZIOM, rt::Value(static_cast<double>(chosen)));
  return chosen;
}

}  // namespace documents
