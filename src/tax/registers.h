// The VAT registers of a period: the daily sales register (REJE_FV,
// printed by REJ_FV_RU_SD), the daily purchase register (REJE_PZ, REJ_PZ)
// and the register of one kind over a range of days (REJ_FV_PZ, printed by
// R_FV_PZ). Each reads the stored documents through the one classifier,
// prints the 160-column text into the station's print file and changes no
// document: what the old registers mended in the tables (headers without
// lines under missing numbers) is listed on the print instead.
#pragma once

#include <string>

#include "rt/core/status.h"
#include "shell/base/session.h"
#include "tax/print_lines.h"

namespace tax {

struct RegisterChoice {
  rt::Date from, to;         // a day for the daily registers
  std::string skip_index{};  // "Pominac indeks"
  std::string skip_word{};   // "Pominac slowo w nazwie"
  std::string warehouses{};  // "Wybrac magazyny"
  std::string kind{};        // the period register's kind
  std::string odb{};         // "Wybrac odbiorce"
  bool summary_only = false;
  // Purchases: 1 invoices (not booked from a delivery note), 2 only those
  // booked from one ("WZ " in the header text), 3 both, 4 50/50, 5 the
  // internal invoices, 6 reverse charge (by the header text); with "[PN]"
  // kinds 7 only those settled next month, 8 all others.
  int basis = 3;
  // Sales kinds with a delivery date: 1 any, 2 empty or in the period, 3
  // before it, 4 after it.
  int delivery = 1;
  std::string currency{};  // export kinds: blank all, "PLN" only PLN, else that one
  double takings = 0;      // "Jaki byl utarg sklepu" for kinds "NA SKLEP"
};

// The prints themselves, for a choice already made.
rt::Result<PrintLines> REJ_FV_RU_SD(shell::Session& s, const RegisterChoice& c);
rt::Result<PrintLines> REJ_PZ(shell::Session& s, const RegisterChoice& c);
rt::Result<PrintLines> R_FV_PZ(shell::Session& s, const RegisterChoice& c);
rt::Result<PrintLines> R_FV_23(shell::Session& s, const RegisterChoice& c);
// The reverse-charge register with its summary and its list by tax
// number; `skip_index` and `skip_word` are the index and the word to keep.
rt::Result<PrintLines> R_FV__0(shell::Session& s, const RegisterChoice& c);

// The dialogues, then the print handed to the viewer; false when the
// operator left or nothing was printed.
bool REJE_FV(shell::Session& s);
bool REJE_PZ(shell::Session& s);
bool REJ_FV_PZ(shell::Session& s, int version);
bool REJ_HURT(shell::Session& s);

void registerRegisters(shell::Routines& r);

}  // namespace tax
