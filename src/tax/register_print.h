// The 160-column layout shared by the VAT registers: the company heading,
// the column headings of sales and purchases by period, the document row
// (L0_DRUKUJ), the kind, group and register totals (L1_DRUKUJ, L2_DRUKUJ,
// L3_DRUKUJ) with the continuation line of the further slots, the
// structure of a purchase group and the takings settlement (ROZL_PZ).
#pragma once

#include <string>
#include <vector>

#include "shell/base/session.h"
#include "tax/print_lines.h"
#include "tax/vat_docs.h"
#include "tax/vat_lines.h"

namespace tax {

// "dd.mm.rr", as the registers print dates.
std::string shortDate(rt::Date d);

// The amounts of one level: the slots, the rounding differences, the
// currency value.
struct LevelSums {
  Sums sums;
  double reszta = 0, reszta_p = 0;
  double currency = 0;
  void add(const LevelSums& o);
};

enum class Side { kSales, kPurchases };

struct RegisterStyle {
  Side side = Side::kSales;
  rt::Date period;               // the first day of the period (captions by year)
  bool gross_value = true;       // J_REJ_NETT = "N": the value column shows gross
  bool wide = true;              // J_BOGATY_R = "T" or purchases
  bool rrr = false;              // RRR.TXT
  bool delivery_date = false;    // DATA_WYD.TXT or DATA_WZ.TXT: "Data dos." on the rows
  bool wz_basis = false;         // " Nr WZ      " in place of " Nr faktury "
  bool reverse = false;          // the not-subject column captioned "oo"
  bool period_register = false;  // the basic period register's captions
  std::string branch;            // J_FV_SYMBO, trimmed
};

class RegisterPrinter {
 public:
  RegisterPrinter(shell::Session& s, PrintLines& out, RegisterStyle st)
      : s_(s), out_(out), st_(std::move(st)) {}

  // The printer set-up (ESC 3 / ESC ! or the PCL string).
  void setup(bool pitch22 = false);
  // The company lines and the branch line.
  void company();
  void columnHeading();

  // The row of a document; `lp` its running number.
  // `levy`: the farmer levy printed under the row when not zero.
  void document(int lp, const VatDocument& d, const LevelSums& sums, double levy = 0);
  // A total: 1 the kind ("Razem w dniu"), 2 the group ("LACZNIE"), 3 the
  // register.
  void kindTotal(const std::string& rd, bool farmer, rt::Date day, const LevelSums& l,
                 bool j_sd_kind, double levy = 0);
  void groupTotal(const LevelSums& l, bool purchase_kind, double takings, double levy = 0);
  void registerTotal(const LevelSums& l);

  const RegisterStyle& style() const { return st_; }
  PrintLines& out() { return out_; }

 private:
  std::string amounts(const LevelSums& l, bool document_row, const VatDocument* d) const;
  std::string continuation(const Sums& s, const std::string& prefix) const;
  void secondTotal(const LevelSums& l);
  void structure(const LevelSums& l, double shares[kSlots]);
  void takings(const LevelSums& l, const double shares[kSlots], double t);
  std::string valueOf(const LevelSums& l, bool kind_level) const;
  void levyLine(double levy);

  shell::Session& s_;
  PrintLines& out_;
  RegisterStyle st_;
};

// "999 999 999.99", "9 999 999.99", "99999.99" (blank for zero).
std::string n14(double x);
std::string v12(double x);

}  // namespace tax
