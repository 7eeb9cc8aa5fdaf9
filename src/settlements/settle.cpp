/*
 * Moves items between the open items and the settlement journal and keeps the party accounts in
 * step. Marking holds the screen's choice with running totals; settle and net pass the marked
 * items to moveItems, which queues removals, journal copies and account changes in one store::Edit
 * for the caller to write. withdraw and USTAL_KO work from a netting's journal batch, as
 * nettingBatch finds it. The journal is only read and appended to here. Accounts move by
 * differences in PLN grosze, except in rebuild, which sets the sums outright.
 */
#include "settlements/settle.h"

#include <map>

#include "master/parties.h"
#include "rt/core/xtext.h"
#include "rt/table/fields.h"
#include "store/names.h"
#include "store/station.h"
#include "store/views.h"

namespace settlements {

using rt::Status;
using rt::Value;
using rt::table::WorkArea;
namespace fa = store::fa_n;

namespace {

constexpr int kJournalArea = store::areaOf("fa_nx");
const std::string kRData = std::string(store::field("fa_nx", "R_DATA"));
const std::string kRCzas = std::string(store::field("fa_nx", "R_CZAS"));

// Queues a copy of the item with the run's date and time. nettingBatch later recognises a batch by
// this stamp, so the entries of one run must share the same Stamp.
void journalEntry(store::Edit& e, Session& s, const Item& i, const Stamp& st) {
  store::Edit::Part& p = e.append(s.areas().area(kJournalArea));
  putItem(p, i);
  p.set(kRData, Value(st.date)).set(kRCzas, Value(st.time));
}

Status needTables(Session& s) {
  if (!s.areas().area(store::kFaNArea).used()) return Status::NotFound("Plik fa_N niedostepny");
  if (!s.areas().area(kJournalArea).used()) return Status::NotFound("Plik fa_nx niedostepny");
  return Status::Ok();
}

// The marked items, their accounts' reductions and the journal batch in
// one edit; `extra` adds to the edit before it is written.
Status moveItems(Session& s, store::Edit& e, const std::vector<Item>& items, const Stamp& stamp,
                 std::map<std::string, Turnover>& delta) {
  WorkArea& f = s.areas().area(store::kFaNArea);
  for (const Item& i : items) {
    // Record 0 means the item has no place in the table yet, so there is nothing to lock, compare
    // or remove.
    if (i.rec == 0) return Status::Invalid("pozycja " + i.reference() + " nie zapisana");
    // Reductions are gathered by party, so an account with several marked items is changed once,
    // by their sum. A debit of 123.00 and a credit of 123.00 make d.wn = d.ma = -12300.
    Turnover& d = delta[i.party()];
    d.wn -= i.plnWn();
    d.ma -= i.plnMa();
    // The record is compared with the copy the screen read before it is removed, which is how a
    // stale marking is refused.
    e.record(f, i.rec).check([i](store::EditFields& x) { return sameItem(x, i); }).remove();
    journalEntry(e, s, i, stamp);
  }
  // The key is the one-character kto followed by the party's code. This runs after the items, so
  // whatever the caller put into delta beforehand is written here too.
  for (const auto& [party, d] : delta) {
    auto acc = findAccount(s, party[0], party.substr(1));
    if (!acc.ok()) return acc.status();
    addTurnover(e.record(*acc->area, acc->rec), d);
  }
  return Status::Ok();
}

// Puts the register areas back where the screen had them after an edit
// moved them.
struct KeepPositions {
  // Areas that are not open are passed over, so a missing register does not matter here.
  explicit KeepPositions(Session& s) : s_(s) {
    for (int a : {store::kZoArea, store::areaOf("zd"), store::areaOf("zp"), store::areaOf("zf"),
                  store::kFaNArea}) {
      WorkArea& w = s.areas().area(a);
      if (w.used()) at_.emplace_back(a, w.recno());
    }
  }
  ~KeepPositions() {
    // A position of 0 is not restored. A failed move is logged, since a destructor has no status
    // to return.
    for (auto [a, rec] : at_)
      if (rec > 0) store::logFailure(s_, s_.areas().area(a).goTo(rec), "powrot na pozycje");
  }
  Session& s_;
  std::vector<std::pair<int, uint32_t>> at_;
};

}  // namespace

// Called with sign 1 when an item becomes marked and -1 when it stops being so. PLN sums use the
// item's rate, raw sums do not: 100.00 EUR at 4.0 adds 40000 to LWN and 10000 to LWNUSD.
void Marking::count(const Item& i, int sign) {
  if (i.wn != 0) {
    t_.LW += sign;
    t_.LWN += sign * i.plnWn();
    t_.LWNUSD += sign * i.wn;
  }
  if (i.ma != 0) {
    t_.LM += sign;
    t_.LMA += sign * i.plnMa();
    t_.LMAUSD += sign * i.ma;
  }
}

// The flag, the item's zap and the totals change together here. The index is not checked and must
// be below items().size().
void Marking::toggle(size_t i) {
  marked_[i] = !marked_[i];
  items_[i].zap = marked_[i] ? "X" : " ";
  count(items_[i], marked_[i] ? 1 : -1);
}

void Marking::markAll() {
  // The totals start from zero, or items marked earlier would be counted twice.
  t_ = {};
  for (size_t i = 0; i < items_.size(); ++i) {
    marked_[i] = true;
    items_[i].zap = "X";
    count(items_[i], 1);
  }
}

void Marking::clear() {
  t_ = {};
  for (size_t i = 0; i < items_.size(); ++i) {
    marked_[i] = false;
    items_[i].zap = " ";
  }
}

void Marking::add(const Item& i, bool mark) {
  items_.push_back(i);
  // Entered unmarked first, so that toggle does the marking and the item reaches the totals
  // exactly once.
  marked_.push_back(false);
  if (mark) toggle(items_.size() - 1);
}

std::vector<Item> Marking::markedItems() const {
  std::vector<Item> out;
  for (size_t i = 0; i < items_.size(); ++i)
    if (marked_[i]) out.push_back(items_[i]);
  return out;
}

std::set<std::string> Marking::currencies() const {
  std::set<std::string> out;
  for (size_t i = 0; i < items_.size(); ++i)
    if (marked_[i]) out.insert(items_[i].currency());
  return out;
}

// Two EUR items of 100.00 at 4.0 and 4.1 balance: 40000 and 41000 differ in PLN, but the raw sums
// are both 10000. With nothing marked both sides are zero and the result is true, so settle tests
// for an empty list itself.
bool Marking::balanced() const {
  // A EUR invoice never balances against a PLN payment of the same figure.
  if (currencies().size() > 1) return false;
  return t_.LWN == t_.LMA || t_.LWNUSD == t_.LMAUSD;
}

bool Marking::severalParties() const {
  std::set<std::string> parties;
  for (size_t i = 0; i < items_.size(); ++i)
    if (marked_[i]) parties.insert(items_[i].party());
  return parties.size() > 1;
}

Stamp stampNow(Session& s) { return {s.today(), s.clock().time()}; }

rt::Result<Moved> settle(Session& s, const std::vector<Item>& marked, const Stamp& stamp) {
  RT_TRY(needTables(s));
  if (marked.empty()) return Status::Invalid("nic nie zaznaczono");
  // Declared before the edit, so it is destroyed after it and puts the positions back once the
  // edit has finished with the areas. The other functions here keep the same order.
  KeepPositions keep(s);
  store::Edit e(s);
  std::map<std::string, Turnover> delta;
  RT_TRY(moveItems(s, e, marked, stamp, delta));
  RT_TRY(e.write());
  Moved m;
  m.items = marked;
  m.pln = sums(marked);
  return m;
}

// Works out the KO pair without writing. Marked debits of 100.00 and credits of 60.00 in PLN give
// an amount of 4000: the balancing item gets it as credit, the remainder as debit.
Netting plannedNetting(Session& s, const Marking& m) {
  const Totals& t = m.totals();
  const std::set<std::string> cur = m.currencies();
  const bool one = cur.size() <= 1;
  Netting n;
  Grosze amount;
  if (one) {
    const Grosze raw = t.LWNUSD - t.LMAUSD;
    // When the raw sides are equal, the PLN difference picks the side. The amount is then 0, which
    // net refuses.
    n.debit_larger = raw > 0 || (raw == 0 && t.LWN - t.LMA >= 0);
    amount = raw < 0 ? -raw : raw;
  } else {
    // Mixed currencies are netted in PLN.
    const Grosze d = t.LWN - t.LMA;
    n.debit_larger = d >= 0;
    amount = d < 0 ? -d : d;
  }
  Item ko;
  ko.rd = "KO ";
  ko.mag = "0";
  ko.spz = "P";
  ko.data = ko.termin = s.today();
  std::string text;
  for (const Item& i : m.markedItems()) {
    // The party comes from the first marked item that has a kto.
    if (ko.kto.empty()) {
      ko.kto = i.kto;
      ko.odb = i.odb;
    }
    const Grosze larger = n.debit_larger ? i.wn : i.ma;
    // The remainder takes currency and rate from the last item on the larger side that has a
    // currency. With mixed currencies it keeps none, because the amount is already in PLN.
    if (one && larger > 0 && !i.currency().empty()) {
      ko.waluta = i.waluta;
      ko.waluta_x = i.waluta_x;
      ko.kurs = i.kurs;
    }
    // The text is overwritten by later matches, so the last fitting item names the pair. An
    // invoice "FV" with number 2 gives "FV-2"; other kinds pass on the first 12 characters of
    // their own text.
    const std::string tresc12 = rt::padRight(i.tresc, 12).substr(0, 12);
    if (i.rd.starts_with("F") && i.mag != "0" && i.rd.find('-') == std::string::npos && i.wn > 0)
      text = rt::trimRight(i.rd) + "-" + rt::trimLeft(i.nrd);
    else if (i.rd.starts_with("P") && i.mag != "0" && !rt::trimAll(tresc12).empty())
      text = tresc12;
    else if (i.rd == "KO " && !rt::trimAll(tresc12).empty())
      text = tresc12;
  }
  if (text.empty()) text = "KO " + s.today().dtoc();
  ko.tresc = rt::padRight(text, 12).substr(0, 12);
  // Both halves start as the same item and differ in the side that holds the amount and in zap.
  // nettingBatch relies on this likeness.
  n.balancing = n.remainder = ko;
  (n.debit_larger ? n.balancing.ma : n.balancing.wn) = amount;
  n.balancing.zap = "X";  // marked with the batch, as its journal copy shows
  n.remainder.zap = " ";
  (n.debit_larger ? n.remainder.wn : n.remainder.ma) = amount;
  return n;
}

rt::Result<Netting> net(Session& s, const Marking& m, const Stamp& stamp) {
  RT_TRY(needTables(s));
  if (m.severalParties()) return Status::Invalid("kompensata tylko dla jednego kontrahenta");
  const std::vector<Item> marked = m.markedItems();
  if (marked.size() < 2) return Status::Invalid("ZAZNACZ COS JESZCZE");
  Netting n = plannedNetting(s, m);
  if (n.remainder.wn == 0 && n.remainder.ma == 0) return Status::Invalid("nic do kompensaty");
  KeepPositions keep(s);
  store::Edit e(s);
  std::map<std::string, Turnover> delta;
  // The remainder is entered before moveItems runs, because moveItems queues the account changes
  // at its end. For 100.00 against 60.00 the debit moves by 4000 - 10000 = -6000 and the credit by
  // -6000, so an account of 10000 and 6000 ends at 4000 and 0.
  Turnover& d = delta[n.remainder.party()];
  d.wn += n.remainder.plnWn();
  d.ma += n.remainder.plnMa();
  RT_TRY(moveItems(s, e, marked, stamp, delta));
  // The balancing item goes straight to the journal. It was never open, so it has no part in the
  // account's change.
  journalEntry(e, s, n.balancing, stamp);
  store::Edit::Part& rest = e.append(s.areas().area(store::kFaNArea));
  putItem(rest, n.remainder);
  RT_TRY(e.write());
  n.remainder.rec = rest.recno();
  return n;
}

rt::Result<Batch> nettingBatch(Session& s, const Item& ko) {
  RT_TRY(needTables(s));
  WorkArea& j = s.areas().area(kJournalArea);
  // The balancing item: same party, date and kind, the remainder's
  // amount on the other side. The latest such batch is the one whose
  // remainder is open (an earlier one was withdrawn).
  struct Entry {
    Item i;
    std::string stamp;
  };
  std::vector<Entry> all;
  // The journal's position and order are noted and put back before st is examined, so a scan that
  // breaks off also restores them.
  const uint32_t at = j.recno();
  const int order = j.order();
  Status st = j.setOrder(0);
  if (st.ok()) st = j.goTop();
  for (; st.ok() && !j.eof(); st = j.skip(1)) {
    if (j.deleted()) continue;
    Item i = readItem(j);
    if (i.party() != ko.party()) continue;
    // Date and time are joined into one string, so batches can be told apart by a single
    // comparison.
    all.push_back({i, rt::table::date(j, kRData).dtos() + rt::table::text(j, kRCzas)});
  }
  store::logFailure(s, j.setOrder(order), "fa_nx");
  if (at > 0) store::logFailure(s, j.goTo(at), "fa_nx");
  RT_TRY(st);
  const Entry* bal = nullptr;
  // Later matches replace earlier ones, so the last in the journal wins. A remainder with debit
  // 4000 matches a balancing item with credit 4000. The pointer stays valid because `all` no
  // longer grows.
  for (const Entry& x : all)
    if (x.i.rd == ko.rd && x.i.data == ko.data && x.i.ma - x.i.wn == ko.wn - ko.ma) bal = &x;
  if (!bal) return Status::NotFound("Nie znalazlem");
  Batch b;
  b.balancing = bal->i;
  // The balancing item is left out by its record number, since other entries of the batch may also
  // be KO items.
  for (const Entry& x : all)
    if (x.stamp == bal->stamp && x.i.rec != bal->i.rec) b.entries.push_back(x.i);
  return b;
}

rt::Status withdraw(Session& s, const Item& ko) {
  if (!rt::exactEq(ko.rd, "KO ")) return Status::Invalid("To nie wyglada na kompensate");
  auto b = nettingBatch(s, ko);
  if (!b.ok()) return b.status();
  auto acc = findAccount(s, ko.kto.empty() ? ' ' : ko.kto[0], ko.odb);
  if (!acc.ok()) return acc.status();
  KeepPositions keep(s);
  store::Edit e(s);
  WorkArea& f = s.areas().area(store::kFaNArea);
  e.record(f, ko.rec).check([ko](store::EditFields& x) { return sameItem(x, ko); }).remove();
  // The account gains the restored items and loses the remainder. Entries of 10000 debit and 6000
  // credit with a remainder of 4000 debit give +6000 on both sides.
  Turnover d = sums(b->entries);
  d.wn -= ko.plnWn();
  d.ma -= ko.plnMa();
  // The entries come back without the marks they carried into the journal. The journal itself
  // stays as it is.
  for (Item i : b->entries) {
    i.r_p = " ";
    i.zap = " ";
    putItem(e.append(f), i);
  }
  // The restored items and the removed remainder balance alike, but each
  // side of the account must follow its items.
  addTurnover(e.record(*acc->area, acc->rec), d);
  return e.write();
}

rt::Result<Item> USTAL_KO(Session& s, const Item& ko, const Batch& b) {
  Grosze saldo = 0;
  for (const Item& i : b.entries) {
    if (i.currency() != ko.currency()) return ko;
    saldo += i.wn - i.ma;
  }
  // With no entries, or with a saldo that already fits, nothing is locked or written.
  if (b.entries.empty() || saldo == ko.wn - ko.ma) return ko;
  Item after = ko;
  // The saldo goes to one side and the other is cleared. Entries of 110.00 debit and 60.00 credit
  // turn a remainder of 4000 into 5000.
  after.wn = saldo > 0 ? saldo : 0;
  after.ma = saldo < 0 ? -saldo : 0;
  auto acc = findAccount(s, ko.kto.empty() ? ' ' : ko.kto[0], ko.odb);
  if (!acc.ok()) return acc.status();
  KeepPositions keep(s);
  store::Edit e(s);
  e.record(s.areas().area(store::kFaNArea), ko.rec)
      .check([ko](store::EditFields& x) { return sameItem(x, ko); })
      .set(fa::OBWN, Value(zl(after.wn)))
      .set(fa::OBMA, Value(zl(after.ma)));
  addTurnover(e.record(*acc->area, acc->rec),
              {after.plnWn() - ko.plnWn(), after.plnMa() - ko.plnMa()});
  RT_TRY(e.write());
  return after;
}

rt::Status setRate(Session& s, const Item& i, std::string_view waluta, double kurs) {
  auto acc = findAccount(s, i.kto.empty() ? ' ' : i.kto[0], i.odb);
  if (!acc.ok()) return acc.status();
  Item after = i;
  after.waluta = rt::trimAll(waluta);
  // Without a currency the rate is stored as 0, whatever the caller passed.
  after.kurs = after.waluta.empty() ? 0 : kurs;
  after.waluta_x = after.currency().empty() ? "" : "X";
  KeepPositions keep(s);
  store::Edit e(s);
  e.record(s.areas().area(store::kFaNArea), i.rec)
      .check([i](store::EditFields& x) { return sameItem(x, i); })
      .set(fa::WALUTA, Value(after.waluta))
      .set(fa::WALUTA_X, Value(after.waluta_x))
      .set(fa::KURS, Value(after.kurs))
      .set(fa::KURS_1, Value(i.kurs));
  // The amount stays and its PLN value moves: 100.00 EUR going from 4.0 to 4.25 adds 42500 - 40000
  // = 2500 to the account. The former rate is kept in KURS_1.
  addTurnover(e.record(*acc->area, acc->rec),
              {after.plnWn() - i.plnWn(), after.plnMa() - i.plnMa()});
  return e.write();
}

// The sums replace the stored figures instead of being added to them, so a wrong account is put
// right and a second run changes nothing more.
rt::Status rebuild(Session& s, char kto, std::string_view odb) {
  auto acc = findAccount(s, kto, odb);
  if (!acc.ok()) return acc.status();
  KeepPositions keep(s);
  store::Edit e(s);
  const std::string code(odb);
  e.record(*acc->area, acc->rec).check([&s, kto, code](store::EditFields& x) {
    // Read while the account is locked: a posting waits for the lock.
    auto items = openItems(s, kto, code);
    if (!items.ok()) return items.status();
    const Turnover t = sums(*items);
    x.set(store::zo::OBWN, Value(zl(t.wn)));
    x.set(store::zo::OBMA, Value(zl(t.ma)));
    return Status::Ok();
  });
  return e.write();
}

rt::Status rebuildAll(Session& s, char kto) {
  const master::PartyRegister* r = master::partyRegisterOf(kto);
  if (!r) return Status::NotFound(std::string("Brak kartoteki ") + kto);
  WorkArea& a = s.areas().area(r->area);
  // The codes are collected before the first rebuild, so the scan does not depend on the
  // register's position while accounts are being edited. Each account is an edit of its own: after
  // a failure the ones already rebuilt stay so.
  std::vector<std::string> codes;
  const uint32_t at = a.recno();
  Status st = a.goTop();
  for (; st.ok() && !a.eof(); st = a.skip(1))
    if (!a.deleted()) codes.push_back(rt::trimRight(store::get(a, store::zo::ODB)));
  if (at > 0) store::logFailure(s, a.goTo(at), std::string(r->table));
  RT_TRY(st);
  for (const std::string& c : codes) RT_TRY(rebuild(s, kto, c));
  return Status::Ok();
}

// Compares without changing any figures; a missing account or unreadable items come back as a
// failure, not as false.
rt::Result<bool> accountAgrees(Session& s, char kto, std::string_view odb) {
  auto acc = findAccount(s, kto, odb);
  if (!acc.ok()) return acc.status();
  RT_TRY(acc->area->goTo(acc->rec));
  const Turnover stored = turnover(*acc->area);
  auto items = openItems(s, kto, odb);
  if (!items.ok()) return items.status();
  return stored == sums(*items);
}

}  // namespace settlements
