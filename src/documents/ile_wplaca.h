// The settlement side of a posted document: the document value a party
// owes or is owed, the farmer levy withheld from a purchase from a farmer,
// the open item of fa_n and the party's running turnover (OBWN, OBMA).
// Pure rules here, one for posting and for the settlement replay of a
// month closing, which writes again from the stored header what posting
// wrote under the same locks as the document.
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

// A document as the settlements take it: the one being posted, or a
// stored header read again (its NETTO + VAT as the total, its KWOTA, where
// posting keeps M_WPLATA, as the amount paid).
struct SettlementDoc {
  double netto = 0, vat = 0;
  double total = 0;  // the document total of the finishing dialogue
  double paid = 0;   // M_WPLATA
  double kurs = 0;   // M_KURS
  bool correction = false;
  LevyInput levy;  // its netto is taken from `netto`
};
struct SettlementEntry {
  double value = 0, paid = 0, levy = 0;
  // The item's amounts as on the document; the party's in PLN, as the
  // balances are rebuilt from the items.
  Settlement st;
  // The item carries KURS, WALUTA and WALUTA_X (and KURS_1 when above 0).
  bool rated = false;
};
SettlementEntry settlementEntry(const Kind& k, const SettlementDoc& d);

// An amount of an item of that rate in PLN.
double inPln(double x, double kurs);

// Card payments settled with the card operator ("POLKARD.---"): the item
// goes to that party of zf instead of the document's.
inline constexpr std::string_view kCardOperator = "POLKARD ";
bool cardOperatorPays(std::string_view spz, bool polkard_marker);

}  // namespace documents
