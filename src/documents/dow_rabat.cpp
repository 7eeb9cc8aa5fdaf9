/*
 * Works out what a document is worth against purchase and list prices, and re-prices its lines by
 * level, margin or discount. The panel reads the working table into memory; each round then draws
 * the figures, takes the operator's entry, re-prices a copy and writes that copy back. The copy
 * replaces the lines in memory after a successful write, so the next round's figures agree with
 * the table. The calculations work on plain lines, apart from the screen and the table.
 */
#include "documents/dow_rabat.h"

#include <algorithm>
#include <optional>

#include "documents/pricing_session.h"
#include "rt/core/xtext.h"
#include "rt/term/screen.h"
#include "rt/text/picture.h"
#include "rt/ui/form.h"
#include "shell/base/globals.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"

namespace documents {

using shell::NEWROUND;
using shell::Session;

namespace {

// A negative `only` takes in every line; otherwise it is an index into the vector, not a record
// number.
bool counted(int i, int only) { return only < 0 || i == only; }

// The list price a line is discounted from, in the document's pricing.
double listOf(const Pricing& pr, const Item* it, const Line& l) {
  // With CENA_N at zero the item's price serves as the list price, and without an item the line's
  // own price, which leaves no discount.
  if (l.CENA_N != 0) return l.CENA_N;
  return it ? listPrice(pr, *it, pr.gross()) : l.CENA;
}

// The floors no re-priced line goes under: the minimum price and margin.
double floorOf(const Pricing& pr, const Item& it, const Line& l) {
  const double rate = vatRate(l.PODATEK0);
  const double minimum = pr.gross() ? it.CENA2M : it.CENAM;
  return std::max(minimum, marginFloor(pr, it, rate));
}

}  // namespace

PanelFigures panelFigures(const Pricing& pr, const std::vector<Line>& lines, int only) {
  PanelFigures f;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!counted(static_cast<int>(i), only)) continue;
    const Line& l = lines[i];
    f.zakup += lineValue(l.ILOSC, pr.costBasis(l.CENA0, l.CENA_PZ));
    // On gross documents WARTOSC is gross, so the net is taken as BRUTTO less PODATEK.
    f.netto += pr.gross() ? l.BRUTTO - l.PODATEK : l.WARTOSC;
    f.razem += l.WARTOSC;
    f.lista += lineValue(l.ILOSC, l.CENA_N != 0 ? l.CENA_N : l.CENA);
  }
  f.zakup = stored(f.zakup);
  f.netto = stored(f.netto);
  f.razem = stored(f.razem);
  f.lista = stored(f.lista);
  f.marza = stored(f.netto - f.zakup);
  // The tiny addend keeps the division defined when the purchase value is zero. The percent is
  // then huge (a margin of 100 gives 10000000000), so the panel has to limit it before offering
  // it.
  f.marza_pct = NEWROUND(f.marza / (f.zakup + 1e-6) * 100, 1);
  f.rabat = stored(f.lista - f.razem);
  f.rabat_pct = f.lista != 0 ? NEWROUND(f.rabat / f.lista * 100, 1) : 0;
  return f;
}

int reprice(Pricing& pr, std::vector<Line>& lines, const ItemOf& item, Reprice how, double value,
            int only) {
  // Set before the loop, as listPrice takes the level from `pr`; a value outside 1 to 10 goes to
  // the nearer end.
  if (how == Reprice::kLevel) pr.setLevel(std::clamp(static_cast<int>(value), 1, 10));
  int changed = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!counted(static_cast<int>(i), only)) continue;
    Line& l = lines[i];
    const Item* it = item ? item(l) : nullptr;
    if (!it || l.INDEKS.empty() || l.CENNIK == "T") continue;
    const double rate = vatRate(l.PODATEK0);
    double price = l.CENA;
    switch (how) {
      case Reprice::kLevel:
        l.CENA_N = listPrice(pr, *it, pr.gross());
        price = l.CENA_N;
        break;
      case Reprice::kMargin: {
        // The margin is added to the net purchase price and VAT comes after: 50 at 20 % is 60.00,
        // or 73.80 gross at 23 %.
        const double net = NEWROUND(pr.costBasis(it->CENA0, it->CENA_PZ) * (1 + value / 100), 2);
        price = pr.gross() ? NEWROUND(net * (1 + rate / 100), 2) : net;
        break;
      }
      case Reprice::kDiscount:
        // Taken from the list price, not the current one, so 10 % entered twice on 100 leaves
        // 90.00, not 81.00.
        price = NEWROUND(listOf(pr, it, l) * (1 - value / 100), 2);
        break;
    }
    price = std::max(price, floorOf(pr, *it, l));
    const double before = l.CENA;
    l.CENA = price;
    // Derived after the floor was applied, so a line held at its minimum carries the discount it
    // really got, not the one typed.
    l.UPUST0 = derivedPercent(pr.kind().CUV, listOf(pr, it, l), price);
    lineValues(pr, l);
    if (l.CENA != before) ++changed;
  }
  return changed;
}

namespace {

std::string money(double v) { return rt::transform(rt::Value(v), "9999999.99"); }
std::string percent(double v) { return rt::transform(rt::Value(v), "9999.9"); }

void drawFigures(Session& s, const PanelFigures& f, bool purchase) {
  rt::term::Terminal& t = s.term();
  if (purchase) {
    t.say(11, 16, "Zakup : " + money(f.zakup));
    t.say(12, 16, "Marza : " + money(f.marza) + "  " + percent(f.marza_pct) + " %");
  }
  t.say(13, 16, "Razem : " + money(f.razem));
  t.say(14, 16, "Rabat : " + money(f.rabat) + "  " + percent(f.rabat_pct) + " %");
}

}  // namespace

bool DOW_RABAT(Session& s, const DowRabatOptions& o) {
  rt::Result<Pricing> pr_r = sessionPricing(s);
  if (!pr_r.ok()) {
    store::showMessage(s, pr_r.status().message(), 3);
    return false;
  }
  Pricing& pr = *pr_r;
  if (pr.currency() || pr.exportKind()) {
    store::showMessage(s, "EXPORT - F2 wylaczone", 1);
    return false;
  }
  if (pr.marginVat() || o.blocked) return false;
  rt::table::WorkArea& dd = s.areas().area(store::kDdArea);
  const uint32_t at = dd.recno();
  rt::Result<WorkLines> before_r = readLines(dd);
  if (!before_r.ok()) {
    store::showMessage(s, before_r.status().message(), 3);
    return false;
  }
  WorkLines lines = *before_r;
  // The record numbers run parallel to the lines, so the position found here is the index
  // panelFigures and reprice expect.
  int only = -1;
  if (o.one_line)
    for (size_t i = 0; i < lines.recnos.size(); ++i)
      if (lines.recnos[i] == at) only = static_cast<int>(i);
  const ItemsOfLines items(s, lines.lines);
  const ItemOf item = items.lookup();
  const Params& p = pr.params();
  const bool purchase = p.right(9) || p.right(11);

  rt::term::Terminal& t = s.term();
  const rt::term::Region saved = t.screen().save(10, 14, 21, 65);
  bool any = false;
  for (;;) {
    t.screen().clear(10, 14, 21, 65, t.colors().standard);
    t.screen().box(10, 14, 21, 65, rt::term::kBoxSingle, t.colors().standard);
    const PanelFigures f = panelFigures(pr, lines.lines, only);
    drawFigures(s, f, purchase);
    rt::Value level(static_cast<double>(p.M_POZIOM));
    // The field holds -99.9 … 999.9: a margin beyond it is offered at its
    // edge, as a value the mask cannot show would keep the cursor in it.
    const double offered = purchase ? std::clamp(f.marza_pct, -99.9, 999.9) : 0.0;
    rt::Value margin(offered);
    rt::Value discount(0.0);
    rt::ui::Form form(t);
    if (p.J_POZIOM > 1) form.sayGet(16, 16, "Poziom cen :", level, "99");
    if (purchase) form.sayGet(17, 16, "Marza %    :", margin, "999.9");
    form.sayGet(18, 16, "Rabat %    :", discount, "99.9");
    form.read();
    if (form.abandoned() || !form.updated()) break;
    WorkLines priced = lines;
    if (p.J_POZIOM > 1 && level.num() != p.M_POZIOM) {
      reprice(pr, priced.lines, item, Reprice::kLevel, level.num(), only);
      // The level is read back from `pr`, already limited: 15 typed is kept as 10.
      s.vars().set(shell::M_POZIOM, rt::Value(static_cast<double>(pr.params().M_POZIOM)));
    }
    // Compared with the offered value, not marza_pct; otherwise a margin cut to 999.9 would count
    // as typed and re-price the lines.
    if (purchase && margin.num() != offered)
      reprice(pr, priced.lines, item, Reprice::kMargin, margin.num(), only);
    // Runs last and starts from the list price, so it replaces a margin typed in the same round:
    // list 100, margin 20 and discount 10 give 90.00.
    if (discount.num() != 0)
      reprice(pr, priced.lines, item, Reprice::kDiscount, discount.num(), only);
    const rt::Status st = writeLines(dd, lines, priced);
    if (!st.ok()) {
      store::showMessage(s, st.message(), 3);
      break;
    }
    lines.lines = std::move(priced.lines);
    any = true;
  }
  // Every way out of the loop is a break, so the screen and the table position are put back after
  // a failed write too.
  t.screen().restore(saved);
  if (at > 0) {
    const rt::Status back = dd.goTo(at);
    if (!back.ok()) store::logFailure(s, back, "dd");
  }
  if (any) {
    rt::Result<Totals> totals = JAKA_WARTOSC(s);
    if (!totals.ok()) store::showMessage(s, totals.status().message(), 3);
  }
  return any;
}

}  // namespace documents
