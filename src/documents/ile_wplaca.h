// The settlement side of a posted document: the document value a party
// owes or is owed, the farmer levy withheld from a purchase from a farmer,
// the open item of fa_n and the party's running turnover (OBWN, OBMA).
// Pure rules here; posting writes them under the same locks as the
// document.
#pragma once

#include <string>

#include "documents/kinds.h"
#include "rt/core/date.h"

namespace documents {

// An issue kind: R_P "R" or "M", or a sale correction "KS".
bool issueFamily(const Kind& k);
// A receipt kind: R_P "P", or a purchase correction "KZ".
bool receiptFamily(const Kind& k);

struct LevyInput {
  double netto = 0;
  rt::Date date;       // of the document
  rt::Date data_rr;    // M_DATA_RR, the cut-over date
  std::string period;  // HH, "rr\mm"
  bool whole = false;  // the marker "ROLNIK.RR0"
};
// A purchase from a farmer: "ROLNIK" in the description, not "ROLNIK.---".
bool farmerPurchase(const Kind& k);
// The levy on such a purchase (0 when none applies).
double farmerLevy(const Kind& k, const LevyInput& in);

// The entry of fa_n and the change of the party's turnover.
struct Settlement {
  double OBWN = 0, OBMA = 0;              // the entry
  double party_OBWN = 0, party_OBMA = 0;  // added to the party's record
};
// `value` the document value, `paid` M_WPLATA, `levy` the farmer levy.
Settlement settlementOf(const Kind& k, double value, double paid, double levy);

// Whether the payment form writes no settlement item ("G" cash, "B").
bool paidAtOnce(std::string_view spz);

}  // namespace documents
