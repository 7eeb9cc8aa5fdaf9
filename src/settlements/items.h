// Settlement items and party accounts as whole grosze. An item of fa_N is
// read once into an Item (amounts as integer grosze, never as text that
// overflows at a million), valued in PLN at its own rate, and found again
// under a lock by the image it was read with. The party account is the
// register record of the party (zo, zd, zp, zf) whose OBWN and OBMA must
// equal the PLN sums of the party's open items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/date.h"
#include "rt/core/status.h"
#include "rt/table/workarea.h"
#include "shell/base/session.h"
#include "store/edit.h"

namespace settlements {

using shell::Session;
using Grosze = int64_t;

// An amount of two decimals as grosze, rounded half away from zero.
Grosze grosze(double amount);
double zl(Grosze g);
// The value in PLN of `amount` kept at `kurs` (NEWROUND(amount × KURS, 2)
// when the rate is above 0, else the amount).
Grosze pln(Grosze amount, double kurs);

struct Item {
  uint32_t rec = 0;  // in fa_N; 0 for an item not stored
  std::string r_p, rd, nrd, mag, tresc, kto, odb, spz, waluta_x, waluta, zap;
  rt::Date data, termin;
  double tez = 0, kurs = 0, dolar = 0, kurs_1 = 0;
  Grosze wn = 0, ma = 0;  // as stored, in the item's currency

  Grosze plnWn() const { return pln(wn, kurs); }
  Grosze plnMa() const { return pln(ma, kurs); }
  // The currency the raw amounts are in: "" for PLN (no code, "PLN", or no
  // rate above 0).
  std::string currency() const;
  // The party key of fa_N's order 2: register letter + code (8).
  std::string party() const;
  // Kind + "-" + number, both trimmed ("FV-1").
  std::string reference() const;
};

// The current record of fa_N or fa_nx.
Item readItem(const rt::table::WorkArea& a);
// Puts every field of the item the table has into an edit of a record.
void putItem(store::Edit::Part& p, const Item& i);
// Under the lock: the stored record is still the item as it was read.
rt::Status sameItem(store::EditFields& f, const Item& i);

// Register letter + code padded to 8.
std::string partyKey(char kto, std::string_view odb);

// The party's open items by date, and in table order within a date.
rt::Result<std::vector<Item>> openItems(Session& s, char kto, std::string_view odb);
// Every open item of fa_N.
rt::Result<std::vector<Item>> allItems(Session& s);

// The party's account record: its register's work area and record.
struct Account {
  rt::table::WorkArea* area = nullptr;
  uint32_t rec = 0;
};
// kNotFound when the register has no such code.
rt::Result<Account> findAccount(Session& s, char kto, std::string_view odb);

// The account's OBWN and OBMA as stored.
struct Turnover {
  Grosze wn = 0, ma = 0;
  bool operator==(const Turnover&) const = default;
};
Turnover turnover(const rt::table::WorkArea& a);
// Adds `delta` to the account within an edit, computed from what is stored
// under the lock.
void addTurnover(store::Edit::Part& p, Turnover delta);

// The first and last day of the working period (HH "rr\mm"); nullopt when
// HH does not name one.
struct PeriodDays {
  rt::Date first, last;
  bool holds(rt::Date d) const { return !(d < first) && !(last < d); }
};
std::optional<PeriodDays> workingPeriod(Session& s);

// The PLN sums of a list of items.
Turnover sums(const std::vector<Item>& items);

}  // namespace settlements
