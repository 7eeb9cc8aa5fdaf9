/*
 * Works out what a document leaves in the settlements and in the party's turnover. settlementEntry
 * drives the rest: it picks the document value and the paid amount, gets the levy from farmerLevy,
 * lets settlementOf place the three on the OBWN and OBMA sides, and rounds last. No state is kept
 * between calls.
 */
#include "documents/ile_wplaca.h"

#include "rt/core/xtext.h"
#include "shell/base/globals.h"

namespace documents {

bool issueFamily(const Kind& k) { return k.R_P == "R" || k.R_P == "M" || k.group() == "KS"; }
bool receiptFamily(const Kind& k) { return k.R_P == "P" || k.group() == "KZ"; }

bool farmerPurchase(const Kind& k) {
  return k.purchase() && k.has(store::Keyword::kRolnik) && !k.has(store::Keyword::kRolnikOff);
}

double farmerLevy(const Kind& k, const LevyInput& in) {
  if (!farmerPurchase(k) || in.netto == 0 || rt::trimAll(k.RD).empty()) return 0;
  // The levy exists from July 2009 on.
  if (in.period < "09\\07") return 0;
  // From data_rr on, only a net value of 500 or more bears the levy; a data_rr of 1 January 2001
  // lifts that limit.
  const bool applies =
      in.data_rr == rt::Date::fromYmd(2001, 1, 1) || in.date < in.data_rr || in.netto >= 500;
  if (!applies) return 0;
  return shell::NEWROUND(0.001 * in.netto, in.whole ? 0 : 2);
}

Settlement settlementOf(const Kind& k, double value, double paid, double levy) {
  Settlement st;
  const bool farmer = farmerPurchase(k) && value != 0;
  st.OBWN = issueFamily(k) ? value : paid;
  if (receiptFamily(k))
    st.OBMA = value - levy;
  else
    st.OBMA = farmer ? 0 : paid;
  if (issueFamily(k)) {
    st.party_OBWN = value;
    st.party_OBMA = paid;
  } else if (farmer) {
    // With a value of 1000, a levy of 1 and 999 paid, the party gets 999 on OBMA; the payment is
    // not added to its turnover.
    st.party_OBMA = value - levy;
  } else {
    st.party_OBWN = paid;
    st.party_OBMA = value;
  }
  return st;
}

bool paidAtOnce(std::string_view spz) { return spz == "G" || spz == "B"; }

double inPln(double x, double kurs) { return kurs > 0 ? shell::NEWROUND(x * kurs, 2) : x; }

bool cardOperatorPays(std::string_view spz, bool polkard_marker) {
  return polkard_marker && spz == "C";
}

SettlementEntry settlementEntry(const Kind& k, const SettlementDoc& d) {
  SettlementEntry e;
  auto round2 = [](double x) {
    const double r = shell::NEWROUND(x, 2);
    // Turns a negative zero left by rounding into a plain 0.
    return r == 0 ? 0.0 : r;
  };
  // Internal and reverse-charge purchases owe their net value only.
  const bool net_only =
      k.purchase() && (k.has(store::Keyword::kWewn) || k.has(store::Keyword::kOdwrotne));
  e.value = round2(k.sale() ? d.netto + d.vat : net_only ? d.netto : d.total);
  e.paid = net_only && d.paid != 0 ? d.netto : d.paid;
  LevyInput li = d.levy;
  li.netto = d.netto;
  e.levy = farmerLevy(k, li);
  e.st = settlementOf(k, e.value, e.paid, e.levy);
  e.st.OBWN = round2(e.st.OBWN);
  e.st.OBMA = round2(e.st.OBMA);
  e.rated = (d.kurs > 0 && d.kurs != 1) || d.correction;
  // A rate of 0 makes inPln pass amounts through. At 4.20 a value of 100 stays 100 in the entry
  // but counts as 420 for the party.
  const double kurs = e.rated ? d.kurs : 0;
  e.st.party_OBWN = round2(inPln(e.st.party_OBWN, kurs));
  e.st.party_OBMA = round2(inPln(e.st.party_OBMA, kurs));
  return e;
}

}  // namespace documents
