// The operator's road to JPK_VAT(1): the dialogue (JPK_VAT), the list of
// collected rows with exclusion and its sums (JPK_BROWSER), the help page,
// the control print (DRUK_JPK) and the company data for the tax files
// (DANE_FIRMAJPK); and the registration of the tax routines by name.
#pragma once

#include <string>
#include <vector>

#include "shell/base/session.h"
#include "tax/jpk_rows.h"

namespace tax {

// The whole dialogue; false when it ended without a file.
bool JPK_VAT(shell::Session& s);

// The list; rows excluded with Space (or "-", "+" for all) keep `excluded`.
// For JPK_V7M (`v7m` its version) F7 edits a row's GTU codes and procedure
// markers, and for version 3 the KSeF column shows the number or the
// marker chosen by rule, which F6 changes (OFF, BFK, DI).
void JPK_BROWSER(shell::Session& s, std::vector<JpkRow>& rows, rt::Date from, rt::Date to,
                 int v7m = 0);

// The control print of the rows not excluded, into the station's print file.
bool DRUK_JPK(shell::Session& s, const std::vector<JpkRow>& rows, rt::Date from, rt::Date to);

// Shows the company data for the tax files for editing, at once when any
// of it is missing; Esc keeps the stored values. False when the data is
// still incomplete afterwards (the file would not pass the schema).
bool DANE_FIRMAJPK(shell::Session& s);

// The sums of the rows not excluded: VAT and net of sales and purchases.
struct JpkTotals {
  double vat_s = 0, vat_z = 0, net_s = 0, net_z = 0;
  int count = 0;
};
JpkTotals jpkTotals(const std::vector<JpkRow>& rows);

void registerTax(shell::Routines& r);

}  // namespace tax
