// The company data that only the tax files need (firmajpk in the working
// directory, one record): the tax office code and the address parts.
#pragma once

#include <string>

#include "rt/core/status.h"
#include "shell/base/session.h"

namespace tax {

struct FirmaJpk {
  std::string kod_us, regon, woj, pow, gmina, ulica, nr_domu, poczta;
};

// Creates the table anew, empty.
bool TWORZ_FIRMAJPK(shell::Session& s);
// Stores the values in the one record (added when the table is empty),
// creating the table when it is missing; the record is written under its
// lock.
rt::Status storeFirmaJpk(shell::Session& s, const FirmaJpk& v);

}  // namespace tax
