// The JPK_VAT(1) file of 2016 (version 1-0) for a date range that may span
// several periods, from the same rows as JPK_V7M: the header, the company
// with its address from firmajpk, every row not excluded and the control
// sums, checked against the schema before it is offered.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "rt/core/status.h"
#include "shell/base/session.h"
#include "tax/jpk_rows.h"
#include "tax/jpk_v7m.h"

namespace tax {

struct Vat1Options {
  rt::Date from, to;
  int cel = 1;              // M_CEL: 1 new, 2 correction
  std::string sides = "S";  // CO_WYSLAC: "S", "Z" or both
  std::string mode = "1";   // J_USUN_PL for KONWERTUTF
};

// The XML text (UTF-8 with its byte-order mark, CR LF).
std::string vat1Xml(const Company& c, const std::vector<JpkRow>& rows, const Vat1Options& o,
                    std::time_t now);

// "JPK_VAT_yyyy-mm-dd_yyyy-mm-dd" + sides + ".XML"
std::string vat1Name(const Vat1Options& o);

// Collects the range (FUN_JPK), writes "JPK_XML\" + name (or `out`) and
// checks it; the rows are given back for the list and the control print.
rt::Result<JpkFile> writeVat1(shell::Session& s, const Vat1Options& o,
                              const std::vector<JpkRow>& rows, const std::string& out = "");

}  // namespace tax
