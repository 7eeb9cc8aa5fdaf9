// The cash report of a day or a period: every cash movement of the
// document headers with the opening and the closing balance of the cash
// desk. One rule decides which header moves cash and by how much, for the
// report's lines and for the movements before its first day that make its
// opening balance, so a day's opening is always the day before's closing.
// A report reads only; a duplicate header is passed over, never deleted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settlements/items.h"

namespace settlements {

struct CashEntry {
  uint32_t rec = 0;
  std::string rd, nrd, text, spz, odb, zap;
  rt::Date data;
  bool receipt = true;
  Grosze amount = 0;    // on its side, before vouchers
  Grosze vouchers = 0;  // value of the vouchers taken instead of cash
  // What the entry adds to the cash: a cash receipt less its vouchers, a
  // payment whatever its form (negative), a non-cash receipt nothing.
  Grosze movement() const;
};

// The opening cash balance: the cash account of pk's first record, and
// (unless J_TOCZ_KAS is "N") the movements dated before `from`.
rt::Result<Grosze> BO_KASY(Session& s, rt::Date from);

struct CashReport {
  rt::Date from, to;
  std::string operators;  // selected operator numbers; empty: all
  Grosze previous = 0;    // without an operator selection
  Grosze receipts = 0, payments = 0, vouchers = 0;
  std::vector<CashEntry> entries;
  // With J_SD_RAZEM "T" the cash receipts of the retail receipt kind are
  // one closing line "sprzedaz bez rachunkow" instead of one each.
  bool retail_summed = false;
  Grosze retail = 0, retail_vouchers = 0;
  Grosze closing() const { return receipts - payments + (operators.empty() ? previous : 0); }
};

// kNotFound ("BRAK OPERACJI") when no header lies within the dates.
rt::Result<CashReport> cashReport(Session& s, rt::Date from, rt::Date to,
                                  std::string operators = "");

// The printed report, line by line.
std::vector<std::string> cashReportLines(Session& s, const CashReport& r);

// RAP_RK([operator]): the dialog, then the report through the viewer.
bool RAP_RK(Session& s, std::string_view op = "");

}  // namespace settlements
