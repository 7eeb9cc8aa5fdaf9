// Batch notes: one credit or debit note (NOU, NOO) of the same amount and
// text for every party of the register that shares the K_E, KOMU and KIER
// of the party the entry form was opened at. The list is made first
// without writing; generating lists only the notes that were stored, each
// one a header, an item and the party's turnover in one edit.
#pragma once

#include <string>
#include <vector>

#include "settlements/cash.h"

namespace settlements {

struct BatchNotes {
  std::string rd;   // "NOU" or "NOO"
  std::string nrd;  // the first note's number
  rt::Date data;
  std::string text;
  Grosze amount = 0;
  char kto = 'O';
  std::string odb;  // the party the form was opened at
};

// The list of the batch (report "NO_total"); with `generate` the notes are
// stored as they are listed, a note whose store failed is left out of the
// list and named in `failed`.
std::vector<std::string> batchNotes(Session& s, const BatchNotes& b, bool generate,
                                    std::vector<std::string>* failed = nullptr);

}  // namespace settlements
