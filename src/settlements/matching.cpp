/*
 * Shows a party's open items in a browse screen, lets the operator mark some of them, and then
 * settles, nets or pays what is marked. FA_N_ROZLICZANIE reads the items and hands them to Screen,
 * which keeps them in a Marking whose totals decide what the keys do: a balanced marking is
 * settled, an unbalanced one is netted or gets a cash document. Changes to stored records go
 * through an edit that checks the item is still as it was read, so the copies on screen have to be
 * kept in step with the tables. The functions ahead of Screen build payment texts, split names and
 * store the payment documents.
 */
#include "settlements/matching.h"

#include "documents/loop.h"
#include "documents/print/channel.h"
#include "documents/print/view.h"
#include "master/operators.h"
#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/io/file.h"
#include "rt/table/fields.h"
#include "rt/text/codepage.h"
#include "rt/text/picture.h"
#include "rt/ui/browse.h"
#include "rt/ui/form.h"
#include "rt/ui/menu.h"
#include "settlements/cash_print.h"
#include "settlements/document_view.h"
#include "settlements/netting_note.h"
#include "settlements/scratch.h"
#include "shell/base/byname.h"
#include "shell/base/dialogs.h"
#include "shell/base/globals.h"
#include "shell/base/markers.h"
#include "shell/base/params.h"
#include "shell/base/register.h"
#include "shell/base/vars.h"
#include "store/edit.h"
#include "store/names.h"
#include "store/station.h"
#include "store/store_hooks.h"
#include "store/views.h"

namespace settlements {

using rt::Status;
using rt::Value;
namespace k = rt::term;

namespace {

// Separates the browse columns and also the two sums of the totals line, so the sums stand under
// their columns.
const std::string kBar = "\xB3";

void say(Session& s, std::string_view text, double seconds = 3) {
  store::showMessage(s, text, seconds);
}

}  // namespace

// Each item gives one part, chosen by its side: a nonzero wn gives the reference, an "RR" item its
// number and date, and any other the first 12 characters of its text. Items FV-1 (wn 100.00) and a
// payable with the text "12/A" give "FV-1,12/A".
std::string paymentText(const std::vector<Item>& marked) {
  std::string out;
  for (const Item& i : marked) {
    std::string part;
    if (i.wn != 0)
      part = i.reference();
    else if (rt::trimAll(i.rd) == "RR")
      part = "RR-" + rt::trimLeft(i.nrd) + " z " + i.data.dtoc();
    else
      part = rt::trimAll(rt::padRight(i.tresc, 12).substr(0, 12));
    // Tests what is collected so far, not the position, so empty leading parts leave no comma at
    // the front.
    if (!out.empty()) out += ",";
    out += part;
  }
  return out;
}

// Splits a name over two lines of 43 characters. A name that fits goes on the second line with the
// first left blank. A longer one is cut after the last separator found between positions 43 and
// 20, and the separator stays on the first line. A 48-character name with a space at position 40,
// and no separator in 41 to 43, gives 40 characters and then 8.
std::pair<std::string, std::string> NOWE_M_NODB(std::string_view name) {
  const std::string n = rt::trimAll(name);
  if (n.size() <= 43) return {std::string(43, ' '), rt::padRight(n, 43)};
  const std::string breaks = " -.,/_=+\\";
  for (size_t p = 43; p >= 20; --p)
    if (breaks.find(n[p - 1]) != std::string::npos)
      return {rt::padRight(n.substr(0, p), 43), rt::padRight(n.substr(p, 50 - p), 43)};
  // No separator in reach: the last 8 characters move down and the first line ends in a hyphen. At
  // most 42 characters are taken so that the hyphen still fits in 43; a 50-character name gives 42
  // plus "-" and then 8.
  const size_t cut = n.size() - 8;
  return {rt::padRight(n.substr(0, std::min<size_t>(cut, 42)) + "-", 43),
          rt::padRight(n.substr(cut), 43)};
}

// Collects the open items of the parties in the register whose REGON field gives the same CYFRY
// result as this party's. Codes are gathered first and items read afterwards, party by party, so
// the result is ordered by date only within one party.
rt::Result<std::vector<Item>> taxNumberItems(Session& s, char kto, std::string_view odb) {
  auto acc = findAccount(s, kto, odb);
  if (!acc.ok()) return acc.status();
  rt::table::WorkArea& a = *acc->area;
  RT_TRY(a.goTo(acc->rec));
  const std::string nip = master::CYFRY(store::get(a, store::zo::REGON));
  std::vector<std::string> codes;
  // An empty number would match each party that has none, so the list is then limited to the party
  // itself.
  if (nip.empty()) {
    codes.push_back(rt::trimRight(odb));
  } else {
    RT_TRY(a.goTop());
    while (!a.eof()) {
      if (!a.deleted() && master::CYFRY(store::get(a, store::zo::REGON)) == nip)
        codes.push_back(rt::trimRight(store::get(a, store::zo::ODB)));
      RT_TRY(a.skip(1));
    }
    // The scan ends past the last record; this puts the shared register area back on the party.
    RT_TRY(a.goTo(acc->rec));
  }
  std::vector<Item> out;
  for (const std::string& c : codes) {
    auto items = openItems(s, kto, c);
    if (!items.ok()) return items.status();
    for (Item i : *items) {
      // The text is replaced by the party's code in the returned copy, so that a mixed list shows
      // whose item each row is.
      i.tresc = rt::padRight(c, 12);
      out.push_back(i);
    }
  }
  return out;
}

namespace {

// The marking's currency when it is one foreign currency.
std::optional<Item> foreignCurrency(const Marking& m) {
  // Mixed currencies, or a single empty code (PLN), give nullopt, and the document is then made in
  // PLN. Otherwise the first marked item is returned, as the carrier of the currency code and
  // rate.
  const auto cur = m.currencies();
  if (cur.size() != 1 || cur.begin()->empty()) return std::nullopt;
  for (const Item& i : m.markedItems()) return i;
  return std::nullopt;
}

// Fills a cash document for one party without storing it. The party comes from the given item,
// with register 'O' when the item names none.
CashDocument documentFor(Session& s, std::string_view rd, const Item& party, Grosze amount,
                         const std::optional<Item>& cur, const std::string& text) {
  CashDocument d;
  d.rd = std::string(rd);
  // Made in another period than today's: dated its last day.
  d.data = s.today();
  if (const auto p = workingPeriod(s); p && !p->holds(d.data)) d.data = p->last;
  d.kto = party.kto.empty() ? 'O' : party.kto[0];
  d.odb = party.odb;
  d.text = text;
  // Callers pass a signed difference of the two sides; the document takes only its size.
  d.amount = amount < 0 ? -amount : amount;
  if (cur) {
    d.waluta = cur->waluta;
    d.kurs = cur->kurs;
  }
  // A debit note falls due 14 days after its own date, which may already have been moved to the
  // period's last day: 31 May gives 14 June.
  if (rt::beginsEq(rd, "NOO")) d.termin = d.data + 14;
  return d;
}

}  // namespace

// Stores one document for the whole marking and adds its item, marked, to the list. The amount is
// payables less receivables, in the foreign currency when there is just one and in PLN otherwise:
// payables of 500.00 against receivables of 200.00 give 300.00. The party is that of the first
// marked item, so callers must rule out several parties first.
rt::Result<StoredCash> PP_DODAJ(Session& s, Marking& m, std::string_view rd,
                                const std::string& text) {
  const std::vector<Item> marked = m.markedItems();
  if (marked.empty()) return Status::Invalid("ZAZNACZ COS");
  const Totals& t = m.totals();
  const auto cur = foreignCurrency(m);
  const Grosze amount = cur ? t.LMAUSD - t.LWNUSD : t.LMA - t.LWN;
  // A marking already in balance has nothing left to pay and is answered like an empty one.
  if (amount == 0) return Status::Invalid("ZAZNACZ COS");
  auto r = storeCash(s, documentFor(s, rd, marked.front(), amount, cur, text));
  if (!r.ok()) return r;
  // Adding the payment as marked brings it into the totals, which is what lets Esc offer to
  // settle. The list has grown, so the screen must rebuild its rows afterwards.
  m.add(r->item, true);
  return r;
}

// The station's digits in the name keep one station's flag apart from another's.
std::string severalPartiesFlag(Session& s) { return "NIP_FA" + print::stationDigits(s) + ".TXT"; }

// The flag is a copy of the parameter file, or an empty file when there is none. The Esc handler
// tests only whether it exists, and removes it.
rt::Status raiseSeveralPartiesFlag(Session& s) {
  std::string data;
  if (s.paths().exists(shell::kParamFile)) {
    auto r = rt::io::readWholeFile(s.fs(), s.path(shell::kParamFile));
    if (!r.ok()) return r.status();
    data = *r;
  }
  return rt::io::writeFileAtomic(s.fs(), s.paths().lower(severalPartiesFlag(s)), data);
}

// Stores a separate document for each marked item, made out to that item's own party. The marking
// is const and gets no payments added, so it does not come into balance; Screen remembers this
// case in several_paid_. The first failure ends the loop, and nothing here takes back the
// documents stored before it.
rt::Status ODB_PP_DODAJ(Session& s, const Marking& m, std::string_view rd) {
  int count = 0;
  for (const Item& i : m.markedItems()) {
    const Grosze amount = i.ma - i.wn;
    // An item whose two sides are equal needs no payment and is not counted.
    if (amount == 0) continue;
    Item party = i;
    auto r = storeCash(s, documentFor(s, rd, party, amount, std::nullopt, paymentText({i})));
    if (!r.ok()) return r.status();
    ++count;
    say(s,
        rt::trimAll(rd) + rt::trimAll(r->nrd) + rt::transform(Value(zl(amount)), "999999999.99") +
            rt::transform(Value(count), "99999"),
        1);
  }
  return Status::Ok();
}

namespace {

// The header of the item's document in the working period (same kind,
// number and party, NETTO + VAT or KWOTA equal to the item's amount) takes
// the item's new currency and rate; false when there is none to change.
bool headerRate(Session& s, const Item& i) {
  rt::table::WorkArea& h = s.areas().area(store::kDowodArea);
  if (!h.used() || !rt::table::has(h, "WALUTA") || !rt::table::has(h, "KURS")) return false;
  const std::string hh = s.vars()[shell::HH];
  const std::string d = i.data.dtos();
  // Turns the item's date into the form of HH: "20240517" gives "24\05". An item of another month
  // is left alone, since the open header table belongs to the working period.
  if (d.size() < 6 || hh.size() < 5 || d.substr(2, 2) + "\\" + d.substr(4, 2) != hh) return false;
  // The header area is shared with other code, so its order and position are noted here and put
  // back before anything is written.
  const int order = h.order();
  const uint32_t at = h.recno();
  uint32_t rec = 0;
  // Adds the two sides, so an item with only one filled gives that side's amount: wn 123.00 and ma
  // 0 give 123.00.
  const double amount = zl(i.wn + i.ma);
  // Compares as whole grosze, because the sum of two doubles such as NETTO + VAT may differ from
  // the amount in its last bits.
  auto eq = [](double a, double b) { return grosze(a) == grosze(b); };
  if (h.setOrder(1).ok() && h.seek(Value(i.rd + i.nrd)).ok())
    for (; h.found() && !h.eof();) {
      // Several headers can share a kind and number, so the walk goes on over equal keys until
      // party and amount fit too, and stops at the first other key.
      if (store::get(h, store::dowod::RD) != i.rd || store::get(h, store::dowod::NRD) != i.nrd)
        break;
      const double nv = store::get(h, store::dowod::NETTO) + store::get(h, store::dowod::VAT);
      if (!h.deleted() &&
          rt::exactEq(rt::trimAll(store::get(h, store::dowod::ODB)), rt::trimAll(i.odb)) &&
          (eq(nv, amount) || eq(store::get(h, store::dowod::KWOTA), amount))) {
        rec = h.recno();
        break;
      }
      if (!h.skip(1).ok()) break;
    }
  // Restored whether or not a header was found; a failure here is only logged, as the search
  // result still stands.
  store::logFailure(s, h.setOrder(order), "dowod");
  if (at > 0) store::logFailure(s, h.goTo(at), "dowod");
  if (rec == 0) return false;
  store::Edit e(s);
  e.record(h, rec)
      .set(store::dowod::WALUTA, Value(i.waluta))
      .set(store::dowod::KURS, Value(i.kurs))
      .set(store::dowod::KURS_1, Value(i.kurs_1))
      .set(store::dowod::WALUTA_X, Value(i.waluta_x));
  Status st = e.write();
  if (!st.ok()) {
    // The failure is shown here, and the caller just omits its success message. The item's own
    // rate, already written by setRate, stays.
    store::showEditFailure(s, st, "dowod nie poprawiony");
    return false;
  }
  return true;
}

// The settlement screen of one list of items. m_ owns the items and their marks, src_ holds rows
// that only point into m_ by position, and br_ draws src_. Whatever adds or replaces items must
// call reload(), and whatever changes a stored item must change its copy in m_ as well, or a later
// sameItem check compares with an outdated image.
class Screen {
 public:
  Screen(Session& s, char kto, std::string odb, std::vector<Item> items, bool keep_register)
      : s_(s),
        kto_(kto),
        odb_(std::move(odb)),
        m_(std::move(items)),
        br_(src_, options()),
        keep_register_(keep_register) {
    reload();
    columns();
  }
  bool run();

 private:
  static rt::ui::BrowseOptions options() {
    // The browse takes rows 0 to 10; rows 11 and 12 belong to totals(). Its first item stands on
    // row 2, which the field positions in editText and itemRate count on.
    rt::ui::BrowseOptions o;
    o.top = 0;
    o.bottom = 10;
    o.column_sep = kBar;
    return o;
  }
  // Row ids are positions in m_ plus one, so 0 and ids past the end give null. The pointer leads
  // into m_'s vector and does not survive refill() or an added item, so handlers that go on to
  // change things copy the item first.
  const Item* current() const {
    const auto* row = src_.current();
    return row && row->id > 0 && row->id <= m_.items().size() ? &m_.items()[row->id - 1] : nullptr;
  }
  // The row key is the date followed by the position padded to 6, so that items of one date
  // compare in list order: position 3 on 17 May 2024 gives "20240517     3". The new rows are
  // assigned to the same src_ object that br_ was built on.
  void reload() {
    std::vector<rt::ui::MemorySource::Row> rows;
    for (size_t i = 0; i < m_.items().size(); ++i) {
      const Item& x = m_.items()[i];
      rows.push_back({x.data.dtos() + rt::padLeft(std::to_string(i), 6), {}, i + 1});
    }
    src_ = rt::ui::MemorySource(std::move(rows));
  }
  void columns();
  void totals();
  void markedSaldo();
  void settleMarked();
  void netMarked();
  void payment();
  bool bankDate(const StoredCash& r, std::string_view rd);
  void review(bool withdrawal);
  void deleteItem();
  void editText();
  void itemRate();
  void keyLine() {
    k::Terminal& t = s_.term();
    t.say(24, 0, "Spacja-Zaznaczenie     F3-KP/KW/PP/Wezwanie      F10-ROZLICZENIE     Esc-Wyjscie",
          t.colors().standard);
    // Draws the key names again in bright over the line above. The columns are counted from that
    // text, so a change of its wording must move them too.
    for (auto [col, key] : {std::pair{0, "Spacja"}, {23, "F3"}, {49, "F10"}, {69, "Esc"}})
      t.say(24, col, key, k::Attr{15, 0});
  }
  void viewDocument();
  // Opened from the register's list (no mode), the list's rows stay in
  // sight below the screen's own.
  void clearOwnRows() {
    k::Terminal& t = s_.term();
    const k::Attr c = t.colors().standard;
    if (!keep_register_) return t.screen().clear(0, 0, 24, 79, c);
    // Rows 13 to 22 are left untouched for the register's list.
    t.screen().clear(0, 0, 12, 79, c);
    t.screen().clear(23, 0, 24, 79, c);
  }
  bool receiptCorrected(const Item& item);
  void printMarked();
  // An invalid-input status carries a message meant for the operator and is shown as it is; other
  // failures go through the edit failure display with what was not done.
  void told(const Status& st, std::string_view not_done) {
    if (st.code() == rt::Code::kInvalid)
      say(s_, st.message());
    else
      store::showEditFailure(s_, st, not_done);
  }
  // Reads the party's items again after a change that may add or remove some. The marks are lost
  // with the old Marking, and a failed read leaves an empty list.
  void refill() {
    auto items = openItems(s_, kto_, odb_);
    m_ = Marking(items.ok() ? *items : std::vector<Item>{});
    reload();
    (void)br_.goTop();
  }

  Session& s_;
  char kto_;
  std::string odb_;
  Marking m_;
  rt::ui::MemorySource src_;
  // Must stay declared after src_, since members are built in this order and the browser is given
  // src_.
  rt::ui::Browser br_;
  bool keep_register_;
  bool several_paid_ = false;   // payments per item made: the marking is done
  bool currency_view_ = false;  // raw amounts and rates instead of PLN
  bool done_ = false;
  bool leave_ = false;  // a step asked to leave the screen
};

void Screen::columns() {
  const bool dollar =
      shell::marker(s_, shell::Marker::kDolar) || shell::marker(s_, shell::Marker::kWalDbf);
  // Both pictures are 10 characters wide, so the layout is the same; dropping the space between
  // thousands makes room for amounts up to 9999999.99 where currencies are used.
  const std::string money = dollar ? "@Z 9999999.99" : "@Z 999 999.99";
  // Wraps a function of an item into a browse column. The item is looked up when the cell is
  // drawn, and an empty list gives a blank cell.
  auto col = [this](std::string h, std::function<Value(const Item&)> f, std::string pic = {}) {
    br_.addColumn(rt::ui::BrowseColumn(
        std::move(h),
        [this, f]() -> rt::Result<Value> {
          const Item* i = current();
          return i ? f(*i) : Value("");
        },
        std::move(pic)));
  };
  col(
      " ", [](const Item& i) { return Value(rt::padRight(i.zap, 1)); }, "!");
  col("Data ks.", [](const Item& i) { return Value(i.data); });
  col(
      "Rd -   Numer", [](const Item& i) { return Value(i.rd + "-" + i.nrd); },
      std::string(12, '!'));
  col(
      "Tresc       ",
      [this](const Item& i) {
        // Code (3), two spaces and rate (12) fill the column's 17 characters exactly: "EUR" at
        // 4.3215 shows as "EUR      4.321500". Items without a rate keep their text in this view
        // too.
        if (currency_view_ && i.kurs > 0)
          return Value(rt::padRight(
              rt::padRight(i.waluta, 3) + "  " + rt::transform(Value(i.kurs), "99999.999999"), 17));
        return Value(rt::padRight(i.tresc, 17));
      },
      std::string(17, '!'));
  col(
      "M", [](const Item& i) { return Value(rt::padRight(i.mag, 1)); }, "!");
  col(
      "P", [](const Item& i) { return Value(rt::padRight(i.spz, 1)); }, "!");
  col("Termin z", [](const Item& i) { return Value(i.termin); });
  col(
      "Naleznosci", [this](const Item& i) { return Value(zl(currency_view_ ? i.wn : i.plnWn())); },
      money);
  col(
      "Zobowiazan", [this](const Item& i) { return Value(zl(currency_view_ ? i.ma : i.plnMa())); },
      money);
}

// Draws the sums under the two money columns and the balance below them. In the currency view the
// raw amounts are added, so that the sums agree with the column contents.
void Screen::totals() {
  k::Terminal& t = s_.term();
  const k::Attr c = t.colors().standard;
  Turnover sum = sums(m_.items());
  if (currency_view_) {
    sum = {};
    for (const Item& i : m_.items()) {
      sum.wn += i.wn;
      sum.ma += i.ma;
    }
  }
  t.screen().clear(11, 0, 11, 79, c);
  // Only the right part of row 12 is cleared, because the title with the Tab hint may stand at its
  // left.
  t.screen().clear(12, 54, 12, 79, c);
  t.say(11, 59,
        rt::transform(Value(zl(sum.wn)), "@Z 9999999.99") + kBar +
            rt::transform(Value(zl(sum.ma)), "@Z 9999999.99"),
        c);
  // The balance goes under the side that is larger, always as a positive number: 300.00 against
  // 500.00 puts 200.00 under the payables. Columns 54 and 65 make the 15-character picture end in
  // line with the sum above.
  const Grosze b = sum.wn - sum.ma;
  if (b >= 0)
    t.say(12, 54, rt::transform(Value(zl(b)), "@Z 999999999999.99"), c);
  else
    t.say(12, 65, rt::transform(Value(zl(-b)), "@Z 999999999999.99"), c);
}

void Screen::markedSaldo() {
  k::Terminal& t = s_.term();
  const k::Attr c = t.colors().standard;
  t.screen().clear(23, 44, 23, 79, c);
  const Totals& x = m_.totals();
  // LW and LM count the marked items of the two sides, so with nothing marked the area is just
  // left blank.
  if (x.LW + x.LM == 0) return;
  t.say(23, 47, "Saldo", c);
  t.say(23, 53, "X", k::Attr{15, 0});
  t.say(23, 54, ":", c);
  t.say(23, 55,
        rt::transform(Value(zl(x.LWN - x.LMA)), "999 999 999.99") +
            rt::transform(Value(zl(x.LWNUSD - x.LMAUSD)), "@Z 9999 999.99"),
        c);
}

// The list is not read again after settling, because both keys that lead here leave the screen.
void Screen::settleMarked() {
  auto r = settle(s_, m_.markedItems(), stampNow(s_));
  if (!r.ok()) told(r.status(), "nic nie rozliczono");
}

// Shows the netting note first and books only afterwards: leaving the preview, the note-only
// marker or a "no" each end here with nothing booked.
void Screen::netMarked() {
  if (m_.severalParties()) {
    say(s_, "Kompensata tylko dla jednego kontrahenta");
    return;
  }
  // The print callback works on its own copy of the marking, not on the screen's.
  const Marking m = m_;
  if (!print::VIEW_DRUK(
          s_,
          [m](Session& x) {
            for (const std::string& l : KOMPENSDRUK(x, m)) print::out(x).line(l);
          },
          print::NAZWA_PLIK(s_, "KOMPENS")))
    return;
  if (shell::marker(s_, shell::Marker::kKompensaNot)) return;
  if (!shell::OKNO(s_, "Kompensowac ?", "N")) return;
  auto r = net(s_, m_, stampNow(s_));
  if (!r.ok()) told(r.status(), "nic nie skompensowano");
}

// Offers the documents that suit the side that is larger, then stores and prints the chosen one.
// Leaving the menu or sending a letter clears the marks; a stored payment keeps them, so that Esc
// can settle.
void Screen::payment() {
  const Totals& t = m_.totals();
  if (m_.markedItems().empty() || t.LWN == t.LMA) {
    s_.term().bell();
    say(s_, "ZAZNACZ COS");
    return;
  }
  const bool payables = t.LWN < t.LMA;
  std::vector<std::pair<std::string, std::string>> choices;  // prompt, kind
  if (payables)
    choices = {{"POLECENIE PRZELEWU ", "PP "},
               {"DOWOD KW           ", storedKind(s_, "KW ")},
               {"NOTA OBCIAZENIOWA  ", "NOO"}};
  else
    choices = {{"DOWOD KP           ", storedKind(s_, "KP ")},
               {"NOTA UZNANIOWA     ", "NOU"},
               {"WEZWANIE DO ZAP\x88"
                "ATY",
                "WEZWANIE"},
               {"PRZYPOMNIENIE      ", "PRZYPOMNIENIE"}};
  k::Terminal& t_ = s_.term();
  const k::Attr c = t_.colors().standard;
  // The prompts start on row 11, so four choices need the box down to row 15 and three down to 14.
  const int bottom = choices.size() == 4 ? 15 : 14;
  t_.screen().clear(10, 38, bottom, 60, c);
  rt::ui::Menu menu(t_);
  for (size_t i = 0; i < choices.size(); ++i)
    menu.prompt(11 + static_cast<int>(i), 40, choices[i].first);
  const int pick = menu.run();
  auto reset = [this] {
    m_.clear();
    (void)br_.refreshAll();
  };
  // The menu numbers its prompts from 1 and gives 0 when it is left without a choice.
  if (pick == 0) return reset();
  const std::string rd = choices[static_cast<size_t>(pick - 1)].second;
  if (rd == "WEZWANIE" || rd == "PRZYPOMNIENIE") {
    // The letters read the marked items from the station's scratch.
    if (Status st = writeScratch(s_, m_); !st.ok()) {
      say(s_, st.message());
      return reset();
    }
    (void)shell::callByName(s_, rd);
    return reset();
  }
  // The entry "-NOU" in the rights text takes this right away. The marks stay, so another document
  // can be chosen.
  if (rd == "NOU" && s_.vars()[shell::M_PRAWA2].find("-NOU") != std::string::npos) {
    say(s_, "Brak praw -NOU");
    return;
  }
  // Copied before PP_DODAJ, which adds the payment itself to the marking; the printout has to list
  // only the items being paid.
  const std::vector<Item> paid = m_.markedItems();
  const std::string text = paymentText(paid);
  if (m_.severalParties()) {
    Status st = ODB_PP_DODAJ(s_, m_, rd);
    if (!st.ok()) told(st, "dowod nie zapisany");
    // The payments made this way stay open: the next Esc settles nothing.
    several_paid_ = true;
    // Raised even when some of the documents failed, since others may already be stored.
    st = raiseSeveralPartiesFlag(s_);
    if (!st.ok()) told(st, severalPartiesFlag(s_) + " nie zapisany");
    return;
  }
  auto r = PP_DODAJ(s_, m_, rd, text);
  if (!r.ok()) {
    told(r.status(), "dowod nie zapisany");
    return;
  }
  // PP_DODAJ has added an item to m_, so the rows are rebuilt before the browser moves.
  reload();
  (void)br_.goBottom();
  if (rt::beginsEq(rd, "PP"))
    (void)shell::callByName(s_, "PP_DRUK");
  else
    (void)printCash(s_, r->item.rd, r->nrd, paid, true);
  if (bankDate(*r, rd)) leave_ = true;
}

// With "NR_BANKU.TXT" a transfer, note or deposit form remembers the bank
// it goes through (chosen by PP_DRUK, or PP_DRUK1 for the others) and may
// take another date of the same month; the screen is left then.
bool Screen::bankDate(const StoredCash& r, std::string_view rd) {
  // Returns true only when the bank was stored, and the caller then leaves the screen. A missing
  // marker or field, a zero amount, another kind of document or no chosen bank end it with nothing
  // written.
  rt::table::WorkArea& h = s_.areas().area(store::kDowodArea);
  const std::string k = rt::trimAll(r.item.rd);
  if (!shell::marker(s_, shell::Marker::kNrBanku) || r.item.wn + r.item.ma == 0 ||
      !rt::table::has(h, "NR_BANKU") ||
      !(k.starts_with("PP") || k == "NOU" || k == "NOO" || k == "BDW"))
    return false;
  if (!rt::beginsEq(rd, "PP")) (void)shell::callByName(s_, "PP_DRUK1");
  const double bank = static_cast<double>(s_.vars()[shell::M_NR_BANKU]);
  if (bank <= 0) return false;
  const rt::Date was = r.item.data;
  Value date(was);
  rt::ui::Form f(s_.term());
  // The year and month must stay the same, because the document belongs to that month's tables:
  // for 17 May 2024 a date of 31 May passes and 1 June does not.
  f.sayGet(22, 0, "DATA:", date).valid([was](Value& v) {
    return !v.date().empty() && v.date().dtos().substr(0, 6) == was.dtos().substr(0, 6);
  });
  f.read();
  // Leaving the form keeps the old date, but the bank is still stored.
  const rt::Date now = f.abandoned() ? was : date.date();
  store::Edit e(s_);
  store::Edit::Part& hp = e.record(h, r.header).set(store::dowod::NR_BANKU, Value(bank));
  // Header and item get the new date in one edit, so they cannot end up with different dates. The
  // check makes the edit depend on the item still being as it was stored.
  if (now != was) {
    hp.set(store::dowod::DATA, Value(now));
    e.record(s_.areas().area(store::kFaNArea), r.item.rec)
        .check([i = r.item](store::EditFields& x) { return sameItem(x, i); })
        .set(store::fa_n::DATA, Value(now));
  }
  Status st = e.write();
  if (!st.ok()) {
    told(st, "bank nie zapamietany");
    return false;
  }
  // The copy in the list must follow the stored date, or settling it on the way out would compare
  // against the old image.
  for (Item& i : m_.items())
    if (i.rec == r.item.rec) i.data = now;
  return true;
}

// Shows the note of a stored netting and then either brings its item into agreement with the batch
// or, with `withdrawal`, undoes the netting after a question. The note comes first in both cases,
// so the operator sees what is about to change.
void Screen::review(bool withdrawal) {
  const Item* i = current();
  if (!i || !rt::exactEq(i->rd, "KO ")) {
    say(s_, "To nie wyglada na kompensate");
    return;
  }
  const Item ko = *i;
  auto b = nettingBatch(s_, ko);
  if (!b.ok()) {
    say(s_, "Nie znalazlem");
    say(s_, "Nie znalazlem");
    return;
  }
  const Batch batch = *b;
  (void)print::VIEW_DRUK(
      s_,
      [ko, batch](Session& x) {
        for (const std::string& l : KOMPENS_8_DRUK(x, ko, batch)) print::out(x).line(l);
      },
      print::NAZWA_PLIK(s_, "KOMPENS"));
  if (!withdrawal) {
    auto set = USTAL_KO(s_, ko, batch);
    if (!set.ok()) return told(set.status(), "kompensata nie uzgodniona");
    const size_t at = src_.current()->id - 1;
    // A marked item is unmarked with its old amounts and marked again with the new ones, so that
    // the marking's totals do not keep the old values.
    const bool was_marked = m_.marked(at);
    if (was_marked) m_.toggle(at);
    m_.items()[at] = *set;
    if (was_marked) m_.toggle(at);
    (void)br_.refreshCurrent();
    totals();
    return;
  }
  if (!shell::OKNO(s_, "Wycofac kompensate ?", "N")) return;
  Status st = withdraw(s_, ko);
  if (!st.ok()) return told(st, "kompensata nie wycofana");
  // Withdrawing can bring several items back, so the whole list is read again instead of one row
  // being changed.
  refill();
}

// Removes an item and takes its value off the party's account. Items without a number are passed
// over, and both the question and the password come before anything is touched.
void Screen::deleteItem() {
  const Item* i = current();
  if (!i || rt::trimAll(i->nrd).empty()) return;
  const Item item = *i;
  if (!shell::OKNO(s_, "Skasowac " + rt::trimAll(item.rd) + "-" + rt::trimLeft(item.nrd) + " ?",
                   "N"))
    return;
  if (!master::HASLO_AWARYJNE(s_)) {
    s_.term().bell();
    s_.term().bell();
    say(s_, "NIE MASZ PRAWA !!!");
    return;
  }
  auto acc = findAccount(s_, item.kto.empty() ? 'O' : item.kto[0], item.odb);
  if (!acc.ok()) return say(s_, "Nie kasowalem.");
  store::Edit e(s_);
  e.record(s_.areas().area(store::kFaNArea), item.rec)
      .check([item](store::EditFields& f) { return sameItem(f, item); })
      .remove();
  // Goes in the same edit as the removal, so the account stays equal to the sum of its open items.
  // The PLN value is taken off: wn 100.00 at a rate of 4.00 lowers OBWN by 400.00.
  addTurnover(e.record(*acc->area, acc->rec), {-item.plnWn(), -item.plnMa()});
  Status st = e.write();
  if (!st.ok()) return told(st, "Nie kasowalem.");
  refill();
  say(s_, "Skasowalem");
}

void Screen::editText() {
  const Item* i = current();
  if (!i) return;
  const Item item = *i;
  Value text(rt::padRight(item.tresc, 17));
  rt::ui::Form f(s_.term());
  f.get(2 + br_.rowPos(), 26, text, std::string(17, '!'));
  f.read();
  // Trailing blanks do not count as a change, so confirming the old text writes nothing.
  if (f.abandoned() || rt::trimRight(text.text()) == rt::trimRight(item.tresc)) return;
  store::Edit e(s_);
  e.record(s_.areas().area(store::kFaNArea), item.rec)
      .check([item](store::EditFields& x) { return sameItem(x, item); })
      .set(store::fa_n::TRESC, Value(rt::padRight(text.text(), 12).substr(0, 12)));
  Status st = e.write();
  if (!st.ok()) return told(st, "tresc nie poprawiona");
  say(s_, "Poprawilem fa_n");
  // Cut to 12 characters just as it was stored, so the next sameItem check on this row still
  // matches.
  m_.items()[src_.current()->id - 1].tresc = rt::padRight(text.text(), 12).substr(0, 12);
  (void)br_.refreshCurrent();
}

// Alt-F4: the item's amount entered in its currency gives its rate; the
// account moves with the item's PLN value in the same edit (setRate).
void Screen::itemRate() {
  const Item* i = current();
  if (!i) return;
  const Item item = *i;
  if (!master::HASLO_AWARYJNE(s_)) {
    s_.term().bell();
    s_.term().bell();
    say(s_, "NIE MASZ PRAWA !!!");
    return;
  }
  Value wn(zl(item.wn)), ma(zl(item.ma));
  rt::ui::Form f(s_.term());
  const int row = 2 + br_.rowPos();
  f.get(row, 59, wn, "@Z 9999999.99");
  f.get(row, 70, ma, "@Z 9999999.99");
  f.read();
  if (f.abandoned()) return;
  // Both amounts must be nonzero and of the same sign, which rules out a division by zero and a
  // negative rate.
  auto same = [](Grosze a, Grosze b) { return a != 0 && b != 0 && (a > 0) == (b > 0); };
  double kurs = item.kurs;
  // The rate is the stored amount divided by the entered one: 432.10 stored and 100.00 entered
  // give 4.321. The payable side is tried first, and if neither side fits, the rate stays and the
  // method ends below.
  if (same(grosze(ma.num()), item.ma))
    kurs = shell::NEWROUND(zl(item.ma) / ma.num(), 6);
  else if (same(grosze(wn.num()), item.wn))
    kurs = shell::NEWROUND(zl(item.wn) / wn.num(), 6);
  const std::string waluta = rt::trimAll(item.waluta);
  if (kurs == item.kurs) return;
  // Code and rate must go together: either both are there or both are missing. An item without a
  // currency code therefore cannot be given a rate here.
  if (!(waluta.empty() && kurs == 0) && !(!waluta.empty() && kurs != 0)) return;
  Status st = setRate(s_, item, waluta, kurs);
  if (!st.ok()) return told(st, "kurs nie poprawiony");
  say(s_, "Poprawilem fa_n");
  // The image the list will hold from now on, with the previous rate kept in kurs_1. headerRate
  // copies its currency fields to the document, in an edit of its own after setRate has succeeded.
  Item after = item;
  after.waluta = waluta;
  after.kurs = waluta.empty() ? 0 : kurs;
  after.kurs_1 = item.kurs;
  after.waluta_x = after.currency().empty() ? "" : "X";
  if (headerRate(s_, after)) say(s_, "Poprawilem dowod");
  m_.items()[src_.current()->id - 1] = after;
  (void)br_.refreshAll();
  totals();
}

// Enter on an item other than a netting: its document as stored; one of
// an earlier month is read from that month's tables.
void Screen::viewDocument() {
  const Item* i = current();
  if (!i) return;
  const Item item = *i;
  // The open tables hold only the working period, so the item's month decides where its document
  // is read from.
  if (periodDirOf(item.data) != std::string(s_.vars()[shell::HH])) {
    auto lines = earlierDocument(s_, item);
    if (!lines.ok()) return say(s_, lines.status().message());
    const std::vector<std::string> l = *lines;
    (void)print::VIEW_DRUK(
        s_,
        [l](Session& x) {
          for (const std::string& line : l) print::out(x).line(line);
        },
        print::NAZWA_PLIK(s_, "PODGLAD"));
  } else {
    (void)documents::DBU_DOW(s_, documents::Mode::kView, item.rd, item.nrd);
    // The document view has drawn over the screen, so its fixed parts are put back as well as the
    // browse.
    clearOwnRows();
    keyLine();
    (void)br_.refreshAll();
    markedSaldo();
  }
  // Done for both ways of viewing. After a correction the list no longer matches the tables, so
  // the screen is left.
  if (receiptCorrected(item)) leave_ = true;
}

// A goods receipt whose payable item no longer says what its header posts
// may take the header's amount; the party's turnover is rebuilt then.
bool Screen::receiptCorrected(const Item& item) {
  // Three outcomes are kept apart: a failure is shown, an empty value means there is no amount to
  // compare, and an amount equal to the item's needs no change.
  auto due = receiptPayable(s_, item);
  if (!due.ok()) {
    say(s_, due.status().message());
    return false;
  }
  if (!*due || **due == item.ma) return false;
  const std::string amount = rt::trimAll(rt::transform(Value(zl(**due)), "999 999 999.99"));
  if (!shell::OKNO(s_, "Poprawic zobowiazanie " + item.reference() + " na " + amount + " ?", "N"))
    return false;
  Status st = correctPayable(s_, item, **due);
  if (!st.ok()) {
    told(st, "zobowiazanie nie poprawione");
    return false;
  }
  // Runs after the item has been corrected. If it fails, that is told, but the result is still
  // true because the stored item has changed.
  st = rebuild(s_, item.kto.empty() ? kto_ : item.kto[0], item.odb);
  if (!st.ok()) told(st, "obroty nie przeliczone");
  say(s_, "Poprawilem fa_n");
  return true;
}

// Alt-F3: the marked documents with goods, one after another, by the
// document reprint.
void Screen::printMarked() {
  // Items with mag "0" or without a number are passed over. The routine is looked up once before
  // the loop, so its absence is reported a single time.
  const std::vector<Item> marked = m_.markedItems();
  if (marked.empty()) return;
  if (!s_.routines().has("RAP_FAK")) return shell::notAvailable(s_, "RAP_FAK");
  for (const Item& i : marked) {
    if (i.mag == "0" || rt::trimAll(i.nrd).empty()) continue;
    const Value args[] = {Value(i.rd), Value(i.nrd)};
    (void)shell::callByName(s_, "RAP_FAK", args);
  }
  (void)br_.refreshAll();
}

// Binds the keys, runs the browse until a key leaves it, and puts back the screen found on entry.
// The scratch is written before anything is drawn, so a failure there leaves the display as it
// was.
bool Screen::run() {
  if (Status st = writeScratch(s_, m_); !st.ok()) {
    say(s_, st.message());
    return false;
  }
  k::Terminal& t = s_.term();
  const k::Region saved = t.screen().saveAll();
  clearOwnRows();
  keyLine();
  // The totals are hung on the browser's frame, so they are drawn along with it.
  br_.setFrame([this](k::Screen&) { totals(); });
  shell::KeyTable keys([this](int n) { return master::PRAWA(s_, n); });
  shell::RegisterLoop loop(s_, br_, keys);
  // A user whose name contains "(R)" loses only F3, the key that makes payment documents.
  const bool review_only = s_.vars()[shell::M_NAZWISKO].find("(R)") != std::string::npos;
  keys.on(k::K_SPACE, [this] {
    if (!current()) return;
    m_.toggle(src_.current()->id - 1);
    (void)br_.refreshCurrent();
    markedSaldo();
  });
  keys.on('+', [this] {
    m_.markAll();
    (void)br_.refreshAll();
    markedSaldo();
  });
  // Needs at least two marked items. Equal sides are settled, as 100.00 against 100.00, and
  // unequal ones netted, as 100.00 against 60.00. Either way the marks are cleared and the screen
  // is left, even when the operator declined or the step failed.
  keys.on(k::K_F10, [this, &loop] {
    const Totals& x = m_.totals();
    if (x.LW + x.LM < 2) {
      s_.term().bell();
      say(s_, x.LW + x.LM == 1 ? "ZAZNACZ COS JESZCZE" : "BAW SIE CZYMS INNYM LUB ZAZNACZ COS");
      return;
    }
    if (m_.balanced())
      settleMarked();
    else
      netMarked();
    m_.clear();
    loop.leave();
  });
  keys.on(k::K_ESC, [this, &loop] {
    // Payments per item count as balancing the marking, as a payment
    // added to it does.
    if ((m_.balanced() || several_paid_) && !m_.markedItems().empty()) {
      // An existing flag means payments were made per item: it is removed and no question is
      // asked. several_paid_ covers the case where the flag could not be written.
      const std::string flag = severalPartiesFlag(s_);
      if (s_.paths().exists(flag))
        store::logFailure(s_, s_.fs().remove(s_.path(flag)), flag);
      else if (!several_paid_ && shell::OKNO(s_, "ROZLICZYC ?", "T"))
        settleMarked();
    }
    s_.term().screen().clear(23, 44, 23, 79, s_.term().colors().standard);
    loop.leave();
  });
  keys.on(k::K_F3,
          [this, &loop] {
            payment();
            markedSaldo();
            if (leave_) loop.leave();
          })
      .when([review_only] { return !review_only; });
  keys.on(k::altF(2), [this] {
    Status st = rebuild(s_, kto_, odb_);
    if (!st.ok()) told(st, "obroty nie przeliczone");
  });
  keys.on(k::ctrlF(2), [this] {
    if (!shell::OKNO(s_,
                     "Zrobic Alt_F2 dla ca\x88"
                     "ej bazy?",
                     "N"))
      return;
    Status st = rebuildAll(s_, kto_);
    if (!st.ok()) told(st, "obroty nie przeliczone");
  });
  // A netting is reviewed and any other item shown as its document; leave_ is set when a
  // correction made the list outdated.
  keys.on(k::K_ENTER, [this, &loop] {
    const Item* i = current();
    if (i && rt::exactEq(i->rd, "KO "))
      review(false);
    else
      viewDocument();
    if (leave_) loop.leave();
  });
  keys.on(k::K_F9, [this] { review(false); });
  // Needs right 7 and also M_NR equal to "0".
  keys.on(k::altF(4), [this] { itemRate(); }).right(7).when([this] {
    return rt::trimAll(s_.vars()[shell::M_NR]) == "0";
  });
  keys.on(k::altF(3), [this] { printMarked(); });
  keys.on(k::altF(8), [this] {
    review(true);
    (void)br_.refreshAll();
  });
  keys.on(k::ctrlF(8), [this] { deleteItem(); }).right(7);
  keys.on(k::K_F4, [this] { editText(); });
  const bool dollar =
      shell::marker(s_, shell::Marker::kDolar) || shell::marker(s_, shell::Marker::kWalDbf);
  keys.on(k::K_TAB,
          [this] {
            // Only the flag is switched; the column functions read it at each drawing, so a
            // refresh is enough to change the amounts, the text column and the totals.
            currency_view_ = !currency_view_;
            const master::PartyRegister* r = master::partyRegisterOf(kto_);
            // Customers with e-mail and remarks keep their title a row lower.
            const rt::table::WorkArea* reg = r ? &s_.areas().area(r->area) : nullptr;
            const int row = kto_ == 'O' && reg && reg->used() && rt::table::has(*reg, "E_MAIL") &&
                                    rt::table::has(*reg, "E_UWAGI")
                                ? 13
                                : 12;
            s_.term().say(row, 0,
                          rt::fromUtf8(r ? r->title : "") + std::string(10, ' ') +
                              (currency_view_ ? "TAB - tresc         " : "TAB = SALDO WALUTOWE"),
                          k::Attr{15, 4});
            (void)br_.refreshAll();
          })
      .when([dollar] { return dollar; });
  (void)br_.goBottom();
  auto r = loop.run();
  // Restored also when the loop ended with a failure, which the caller learns from the result.
  t.screen().restore(saved);
  return r.ok();
}

}  // namespace

// Entry point for the party named by M_KTO and M_ODB, with register 'O' when none is set. Mode 157
// gathers the items of parties sharing the tax number, and mode 0 leaves the register's list
// visible below. False means that the items could not be read, the scratch could not be written or
// the loop failed, not that nothing was settled.
bool FA_N_ROZLICZANIE(Session& s, int mode) {
  const std::string kto_text = s.vars()[shell::M_KTO];
  const char kto = kto_text.empty() ? 'O' : kto_text[0];
  const std::string odb = rt::trimRight(s.vars()[shell::M_ODB]);
  auto items = mode == 157 ? taxNumberItems(s, kto, odb) : openItems(s, kto, odb);
  if (!items.ok()) {
    say(s, items.status().message());
    return false;
  }
  Screen screen(s, kto, odb, *items, mode == 0);
  return screen.run();
}

}  // namespace settlements
