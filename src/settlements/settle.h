// Settling open items against each other: the marking and its running
// totals, the settlement of a balanced marking into one journal batch, the
// netting of unequal sides with its KO pair, the withdrawal of a netting,
// and the rebuild of a party's account from its items. Every change of
// items and accounts goes through one store::Edit: the accounts' locks and
// every item's lock first, each item checked still open and unchanged,
// then all or nothing, and each account reduced by exactly what moved.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "settlements/items.h"

namespace settlements {

// The marked totals of the matching screen: counts of marked items with a
// non-zero debit (LW) and credit (LM), their PLN sums (LWN, LMA) and their
// raw sums (LWNUSD, LMAUSD).
struct Totals {
  int LW = 0, LM = 0;
  Grosze LWN = 0, LMA = 0, LWNUSD = 0, LMAUSD = 0;
};

class Marking {
 public:
  Marking() = default;
  explicit Marking(std::vector<Item> items) : items_(std::move(items)), marked_(items_.size()) {}

  const std::vector<Item>& items() const { return items_; }
  std::vector<Item>& items() { return items_; }
  bool marked(size_t i) const { return marked_[i]; }
  void toggle(size_t i);
  void markAll();
  void clear();
  // Adds an item (a payment just stored) to the list, marked or not.
  void add(const Item& i, bool mark);
  std::vector<Item> markedItems() const;
  const Totals& totals() const { return t_; }
  // The codes of the marked items' currencies ("" for PLN).
  std::set<std::string> currencies() const;
  // Balanced: the PLN sides or the raw sides are equal, judged only when
  // every marked item is in one currency.
  bool balanced() const;
  // The marked items belong to more than one party.
  bool severalParties() const;

 private:
  void count(const Item& i, int sign);
  std::vector<Item> items_;
  std::vector<bool> marked_;
  Totals t_;
};

// The time stamp of one settlement run.
struct Stamp {
  rt::Date date;
  std::string time;  // hh:mm:ss
};
Stamp stampNow(Session& s);

// What a settlement moved.
struct Moved {
  std::vector<Item> items;  // into the journal
  Turnover pln;             // taken off the accounts
};

// Moves the marked items into the settlement journal as one batch and
// takes their PLN values off each item's own party account. All or
// nothing: an item settled, deleted or changed elsewhere since it was read
// moves nothing (kNotFound / kChanged); a lock held elsewhere is kLocked.
rt::Result<Moved> settle(Session& s, const std::vector<Item>& marked, const Stamp& stamp);

// The KO pair of a netting.
struct Netting {
  Item balancing;  // the smaller side, straight into the journal
  Item remainder;  // the larger side, left open
  bool debit_larger = true;
};
// The KO pair the netting of the marking would make today (not written).
Netting plannedNetting(Session& s, const Marking& m);
// Nets an unbalanced marking of one party: the marked items and the
// balancing item move into one journal batch, the remainder stays open,
// and the account takes off what moved and adds the remainder.
rt::Result<Netting> net(Session& s, const Marking& m, const Stamp& stamp);

// Withdraws the netting whose open remainder is `ko`: the batch's items
// of the party (but the balancing item) come back open, the remainder is
// deleted, and the account follows both. kNotFound when the batch is not
// in the journal ("Nie znalazlem") or the remainder is no longer open.
rt::Status withdraw(Session& s, const Item& ko);
// The journal entries of the netting whose remainder is `ko`: the batch
// entries of its party in journal order, the balancing item first in
// `balancing`. Empty when not found.
struct Batch {
  Item balancing;
  std::vector<Item> entries;
};
rt::Result<Batch> nettingBatch(Session& s, const Item& ko);

// USTAL_KO: the open remainder `ko` takes the saldo its batch prints
// (the entries' debit less credit) when they differ, the account moving by
// the change of its PLN value; the item as it now stands. Left alone when
// the entries are not all in the remainder's currency.
rt::Result<Item> USTAL_KO(Session& s, const Item& ko, const Batch& b);

// Sets the item's currency and rate (Alt-F4); the account takes the
// change of the item's PLN value in the same edit.
rt::Status setRate(Session& s, const Item& i, std::string_view waluta, double kurs);

// Rebuilds the party's OBWN and OBMA as the PLN sums of its open items,
// read while its account is locked.
rt::Status rebuild(Session& s, char kto, std::string_view odb);
// The same for every account of the register of `kto`; the first failure.
rt::Status rebuildAll(Session& s, char kto);

// Whether the stored account equals the sums of the party's open items.
rt::Result<bool> accountAgrees(Session& s, char kto, std::string_view odb);

}  // namespace settlements
