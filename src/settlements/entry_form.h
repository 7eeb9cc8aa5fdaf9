// The entry form of cash and payment documents, EW_NAL_ZOB.
#pragma once

#include <string>

#include "settlements/cash.h"

namespace settlements {

// What the form opens with: kind, the "Za co" document and the amount.
struct EntryPreset {
  std::string rd, za_rd, za_nrd;
  double amount = 0;
};

// The form for the party M_KTO + M_ODB; false when nothing was stored.
bool EW_NAL_ZOB(Session& s, const EntryPreset& preset = {});

}  // namespace settlements
