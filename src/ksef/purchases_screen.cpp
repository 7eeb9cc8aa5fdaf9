/*
 * Lets the operator fetch received invoices for a range of days and assign them to purchase
 * documents. The items vector is the state everything shares: browse rows carry only a position in
 * it, and the columns read it afresh through row. Enter and F2 both go through take, which writes
 * the document, updates the PurchaseBook and looks the item up again, so the next refresh shows
 * the new state.
 */
#include "ksef/purchases_screen.h"

#include <cstdio>

#include "ksef/purchases.h"
#include "rt/core/xtext.h"
#include "rt/term/keys.h"
#include "rt/term/terminal.h"
#include "rt/text/codepage.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "shell/base/dialogs.h"
#include "shell/base/register.h"
#include "shell/base/vars.h"
#include "store/store_hooks.h"

namespace ksef {

namespace {

using rt::Value;
using shell::Session;
namespace k = rt::term;

struct Item {
  ReceivedInvoice invoice;
  std::optional<Booked> booked;
  // Only an equal KSeF number counts. A document matched by seller and invoice number alone is
  // still a proposal.
  bool taken() const { return booked && booked->ksef == invoice.ksef_number; }
};

std::string bookedText(const Item& i) {
  if (!i.booked) return "";
  const std::string doc = rt::trimAll(i.booked->rd) + " " + rt::trimAll(i.booked->nrd);
  // The " ?" marks a proposal. The Enter handler cuts exactly these two characters off again for
  // its question, so both must change together.
  return i.taken() ? doc : doc + " ?";
}

// The period "27\01" gives "20270101". When it is too short or makes no valid date, the current
// month is used.
rt::Date firstOfPeriod(Session& s) {
  const std::string hh = s.vars()[shell::HH];
  const rt::Date d = hh.size() >= 5
                         ? rt::Date::fromDtos("20" + hh.substr(0, 2) + hh.substr(3, 2) + "01")
                         : rt::Date();
  return d.empty() ? rt::Date::fromYmd(s.today().year(), s.today().month(), 1) : d;
}

}  // namespace

void KSEF_ZAKUPY(Session& s) {
  k::Terminal& t = s.term();
  const rt::Date first = firstOfPeriod(s);
  Value from(first), to(rt::Date::fromYmd(first.year(), first.month(),
                                          rt::daysInMonth(first.year(), first.month())));
  t.screen().clearAll(t.colors().standard);
  rt::ui::Form f(t);
  f.say(3, 5, "Faktury zakupu z KSeF od - do:");
  f.get(3, 36, from);
  f.get(3, 47, to);
  (void)f.read();
  // Leaving the form, an empty date or a reversed range ends the screen before anything is
  // fetched.
  if (f.abandoned() || from.date().empty() || to.date().empty() || to.date() < from.date()) return;
  store::showMessage(s, "Pobieram faktury z KSeF", -1);
  auto fetched = fetchPurchases(s, from.date(), to.date());
  if (!fetched.ok()) {
    store::showMessage(s, fetched.status().message(), 3);
    return;
  }
  std::vector<Item> items;
  PurchaseBook book(s);
  auto find = [&](Item& i) {
    auto b = book.find(i.invoice);
    if (!b.ok()) {
      store::showMessage(s, b.status().message(), 3);
      return false;
    }
    i.booked = *b;
    return true;
  };
  for (ReceivedInvoice& r : *fetched) {
    items.push_back({std::move(r), std::nullopt});
    // The reference to the last item is used only before the next push_back, which may move the
    // vector. A failed lookup closes the screen.
    if (!find(items.back())) return;
  }
  std::vector<rt::ui::MemorySource::Row> list;
  char key[24];
  for (size_t i = 0; i < items.size(); ++i) {
    // Zero padding makes text order equal to list order: "00000002" sorts before "00000010", while
    // "2" would not sort before "10".
    std::snprintf(key, sizeof key, "%08zu", i);
    // Record numbers start at 1, so item 0 gets record 1 and row subtracts one again.
    list.push_back({key, {}, i + 1});
  }
  rt::ui::MemorySource src(std::move(list));
  rt::ui::BrowseOptions o;
  o.top = 1;
  o.bottom = 23;
  o.column_sep = "\xB3";
  rt::ui::Browser br(src, o);
  auto row = [&]() -> Item* {
    return src.eof() || src.recno() > items.size() ? nullptr : &items[src.recno() - 1];
  };
  // get and width are copied because they are gone once col returns, while row outlives the
  // browse. Padding before the cut gives exactly width characters; with no current item the cell
  // is empty.
  auto col = [&](auto get, int width) {
    return [&, get, width]() -> rt::Result<Value> {
      const Item* i = row();
      return Value(i ? rt::padRight(get(*i), width).substr(0, width) : std::string());
    };
  };
  br.addColumn({"Data", col([](const Item& i) { return i.invoice.issue_date; }, 10), "", 10});
  br.addColumn({"NIP", col([](const Item& i) { return i.invoice.seller_nip; }, 10), "", 10});
  br.addColumn({"Numer", col([](const Item& i) { return i.invoice.number; }, 16), "", 16});
  // The seller's name comes as UTF-8: the screen shows the system's code page.
  br.addColumn({"Sprzedawca",
                col([](const Item& i) { return rt::fromUtf8(i.invoice.seller_name); }, 17), "",
                17});
  br.addColumn({"Brutto", col([](const Item& i) { return rt::strNum(i.invoice.gross, 10, 2); }, 10),
                "", 10});
  br.addColumn({"Dowod", col([](const Item& i) { return bookedText(i); }, 12), "", 12});
  br.setFrame([&](k::Screen&) {
    t.screen().clear(0, 0, 0, 79, t.colors().standard);
    t.say(0, 0, "KSeF - faktury zakupu");
    t.say(0, 50, "pozycji:" + std::to_string(items.size()));
    t.screen().clear(24, 0, 24, 79, t.colors().standard);
    t.say(24, 0, "Enter-do dowodu zakupu  F2-wszystkie propozycje (?)  Esc-koniec");
  });
  auto take = [&](Item& i, const std::string& hh, const std::string& rd, const std::string& nrd) {
    if (rt::Status st = takeInto(s, i.invoice, hh, rd, nrd); !st.ok()) {
      store::showMessage(s, st.message(), 3);
      return false;
    }
    // rd and nrd must have the stored padding here, or took finds no document to update.
    book.took(Booked{hh, rd, nrd, ""}, i.invoice.ksef_number);
    return find(i);
  };
  shell::KeyTable keys;
  keys.on(k::K_ENTER, [&] {
    Item* i = row();
    if (!i || i->taken()) return;
    if (i->booked) {
      if (shell::OKNO(
              s, "Przypisac do " + bookedText(*i).substr(0, bookedText(*i).size() - 2) + " ?", "T"))
        (void)take(*i, i->booked->hh, i->booked->rd, i->booked->nrd);
    } else {
      // The fields are as wide as the stored ones. A typed "2" is passed on as "       2",
      // right-aligned in eight characters.
      Value rd(std::string(3, ' ')), nrd(std::string(8, ' '));
      // The prompt is drawn over a row of the list, which is put back before any message or
      // refresh.
      const auto saved = t.screen().save(22, 0, 22, 79);
      rt::ui::Form g(t);
      g.say(22, 0, "Dowod zakupu (rodzaj, numer):");
      g.get(22, 30, rd, "@!");
      g.get(22, 34, nrd, "99999999");
      (void)g.read();
      t.screen().restore(saved);
      if (g.abandoned() || rt::trimAll(rd.text()).empty()) return;
      (void)take(*i, rt::trimAll(s.vars()[shell::HH]), rd.text(),
                 rt::padLeft(rt::trimAll(nrd.text()), 8));
    }
    (void)br.refreshCurrent();
  });
  keys.on(k::K_F2, [&] {
    if (!shell::OKNO(s, "Przypisac wszystkie propozycje ?", "T")) return;
    // Documents holding another KSeF number are skipped. The first failure ends the run, and
    // invoices taken before it stay taken.
    for (Item& i : items)
      if (i.booked && !i.taken() && i.booked->ksef.empty())
        if (!take(i, i.booked->hh, i.booked->rd, i.booked->nrd)) break;
    (void)br.refreshAll();
  });
  (void)br.goTop();
  (void)br.refreshAll();
  shell::RegisterLoop loop(s, br, keys);
  auto ended = loop.run();
  if (!ended.ok()) store::showMessage(s, ended.status().message(), 3);
}

}  // namespace ksef
