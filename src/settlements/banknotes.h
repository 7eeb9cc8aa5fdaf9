// The banknote count (DBU_BILON): the cash counted by denomination, 200
// down to 0.01, with its running total, and the print of the count that
// makes the total the amount handed over. Used by the cash handover; the
// cashier settlement shows the difference from the amount expected. The
// count stands in the station's scratch table "kasjer\bb" + station, one
// row per denomination, written as each count is typed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settlements/items.h"

namespace settlements {

struct BanknoteCount {
  std::string description;
  // The cashier settlement: the amount the count should come to (SALDO).
  std::optional<Grosze> expected;
  std::vector<int> counts = std::vector<int>(denominations().size(), 0);

  // The denominations in grosze, largest first.
  static const std::vector<Grosze>& denominations();
  // "  200", "  0.5", " 0.05".
  static std::string label(Grosze denomination);
  Grosze value(size_t i) const { return counts[i] * denominations()[i]; }
  Grosze total() const;
};

// The station's count table, "kasjer\bbNN.dbf".
std::string banknoteTable(Session& s);

// The count table of one screen: recreated with one row per denomination
// (BANKNOTY, ILOSC, WARTOSC, SALDO), held exclusively while it is open.
class BanknoteTable {
 public:
  explicit BanknoteTable(Session& s);
  ~BanknoteTable();
  // Creates the table afresh with the count's rows; "Plik " + name +
  // " niedostepny" when it cannot be made or opened.
  rt::Status open(const BanknoteCount& c);
  // Writes the row of denomination `i` and the SALDO of every row after it.
  rt::Status write(const BanknoteCount& c, size_t i);
  rt::Status close();

 private:
  Session& s_;
  rt::table::WorkArea a_;
};

// The print "ZESTAWIENIE BANKNOTOW", line by line.
std::vector<std::string> banknoteLines(Session& s, const BanknoteCount& c);

// The count screen; the counted total once printed (F5, or at Esc when not
// printed yet), 0 when nothing was counted. With `expected` it is the
// cashier settlement: the amount due (asked when 0) less the float typed
// as "ZALICZKA:", and the SALDO of the count against it.
Grosze DBU_BILON(Session& s, std::string_view description = {},
                 std::optional<Grosze> expected = std::nullopt);

}  // namespace settlements
